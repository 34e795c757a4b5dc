/*
 * Checks how a playlist in memory behaves when items are removed, walked in order or shuffled, and
 * shown as labels. A list takes its shuffle setting from the profile it is built with. The
 * positions that AddTail returns are kept and compared later, so they have to stay valid while
 * other items are added or removed.
 */
#include "apps/orvid/bars/Playlist.h"
#include "support/Fixtures.h"
#include "support/Printers.h"

#include <gmock/gmock.h>

namespace {

Profile ShuffleProfile(bool shuffle)
{
    // The counter gives every call its own file, so two lists in one test do not share a setting.
    static int count = 0;
    Profile profile = Profile::InIniFile(ScratchPath(QStringLiteral("shuffle%1.ini").arg(++count)));
    profile.WriteInt("Settings", "ShufflePlaylistItems", shuffle ? 1 : 0);
    return profile;
}

CPlaylistItem FileItem(const QString& name)
{
    CPlaylistItem item;
    item.fileNames = {name};
    return item;
}

TEST(PlaylistModel, RemovingTheCurrentItemClearsItAndSaysSo)
{
    CPlaylist playlist(ShuffleProfile(false));
    const CPlaylist::Pos a = playlist.AddTail(FileItem("a"));
    const CPlaylist::Pos b = playlist.AddTail(FileItem("b"));
    const CPlaylist::Pos c = playlist.AddTail(FileItem("c"));
    playlist.SetPos(b);

    // RemoveAt returns true only if the removed item was the current one. Then the current
    // position becomes null instead of moving on to c. Removing the null position changes nothing
    // and returns false.
    EXPECT_FALSE(playlist.RemoveAt(a));
    EXPECT_EQ(playlist.GetPos(), b);
    EXPECT_TRUE(playlist.RemoveAt(b));
    EXPECT_TRUE(playlist.IsNull(playlist.GetPos()));
    EXPECT_FALSE(playlist.RemoveAt(playlist.Null()));
    EXPECT_EQ(playlist.GetCount(), 1);
    EXPECT_EQ(playlist.GetHeadPosition(), c);
}

TEST(PlaylistModel, WalksWrapAroundBothWays)
{
    CPlaylist playlist(ShuffleProfile(false));
    const CPlaylist::Pos a = playlist.AddTail(FileItem("a"));
    playlist.AddTail(FileItem("b"));
    const CPlaylist::Pos c = playlist.AddTail(FileItem("c"));

    CPlaylist::Pos pos = c;
    // The walk moves the position passed in and returns the item it arrives at: from c forward to
    // a, then back from a to c.
    EXPECT_EQ(playlist.GetNextWrap(pos).fileNames.first(), "a");
    EXPECT_EQ(pos, a);
    EXPECT_EQ(playlist.GetPrevWrap(pos).fileNames.first(), "c");
    EXPECT_EQ(pos, c);
}

TEST(PlaylistModel, ShuffleNeedsThreeItemsAndNeverRepeatsTheCurrentOne)
{
    // Two items are too few to shuffle, so even with the setting on the walk just alternates
    // between them.
    CPlaylist two(ShuffleProfile(true));
    const CPlaylist::Pos first = two.AddTail(FileItem("a"));
    const CPlaylist::Pos second = two.AddTail(FileItem("b"));
    CPlaylist::Pos pos = first;
    for (int i = 0; i < 10; ++i) {
        const CPlaylist::Pos before = pos;
        two.GetNextWrap(pos);
        EXPECT_EQ(pos, before == first ? second : first);
    }

    CPlaylist many(ShuffleProfile(true));
    for (const char* name : {"a", "b", "c", "d"})
        many.AddTail(FileItem(name));
    many.SetPos(many.GetHeadPosition());
    std::set<QString> picked;
    for (int i = 0; i < 200; ++i) {
        // The walk moves this copy, not the list's current position, so all 200 picks start from a
        // and must land elsewhere.
        CPlaylist::Pos next = many.GetPos();
        picked.insert(many.GetNextWrap(next).fileNames.first());
        EXPECT_NE(next, many.GetPos());
    }
    // Picks within one second differ, so the three others all come up.
    EXPECT_EQ(picked, (std::set<QString>{"b", "c", "d"}));
}

TEST(PlaylistModel, LabelsShowTitleAndTime)
{
    struct Case {
        CPlaylistItem item;
        QString name;
        QString time;
    };
    CPlaylistItem local = FileItem("/media/song.mp3");
    // Durations count units of 100 ns: 123,400,000 of them are 12.34 s, shown with one decimal as
    // 12.3s.
    local.duration = 123'400'000;
    CPlaylistItem windows = FileItem("C:\\media\\song.mp3");
    CPlaylistItem url = FileItem("http://host/dir/clip.flv");
    CPlaylistItem labelled = FileItem("/a/b.avi");
    labelled.label = "Live";
    labelled.invalid = true;
    labelled.duration = 50'000'000;
    CPlaylistItem device;
    device.type = PlaylistItemKind::Device;
    device.fileNames = {"video", "audio"};
    const QString sum(QChar(0x2211));

    // The name is the label if there is one, otherwise the last part of the first file name, split
    // at either kind of slash. "Invalid" takes the place of the 5 seconds, a device shows its
    // first name and no time, and an item without files still shows a zero time.
    for (const Case& c : std::vector<Case>{{local, "song.mp3", sum + "12.3s"},
                                           {windows, "song.mp3", sum + "0.0s"},
                                           {url, "clip.flv", sum + "0.0s"},
                                           {labelled, "Live", "Invalid"},
                                           {device, "video", ""},
                                           {CPlaylistItem(), "", sum + "0.0s"}}) {
        EXPECT_EQ(c.item.GetLabel(0), c.name);
        EXPECT_EQ(c.item.GetLabel(1), c.time) << c.name.toStdString();
        EXPECT_EQ(c.item.GetLabel(2), "");
    }
}

} // namespace
