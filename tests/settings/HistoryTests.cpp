/*
 * Checks the lists of remembered discs, favourites and recent names: what goes to the front, what
 * falls off the end and how duplicates are treated. Disc positions and recent names are changed in
 * memory here, while favourites go to the settings store at once, so that test chooses a store
 * first.
 */
#include "settings/Persistence.h"
#include "settings/Settings.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(History, DiscsComeToTheFrontAndTheOldestDrops)
{
    AppSettings s;
    for (uint64_t disc = 1; disc <= 20; ++disc) {
        EXPECT_TRUE(s.NewDvd(disc));
        s.CurrentDvdPosition()->Title = uint32_t(disc);
        s.CurrentDvdPosition()->Timecode = {1, 2, 3, 4};
    }
    // A known disc is found where it stands and not moved: after 20 insertions at the front, disc
    // n is at 20 - n, so disc 5 is at 15.
    EXPECT_FALSE(s.NewDvd(5));
    EXPECT_EQ(s.CurrentDvdPositionIndex, 15);
    EXPECT_EQ(s.CurrentDvdPosition()->Title, 5u);

    EXPECT_TRUE(s.NewDvd(21));
    EXPECT_EQ(s.CurrentDvdPositionIndex, 0);
    // The new disc's entry starts blank, with nothing left of the titles and times set above.
    EXPECT_EQ(s.DvdPositions[0].Title, 0u);
    EXPECT_EQ(s.DvdPositions[0].Timecode, Timecode{});
    EXPECT_EQ(s.DvdPositions[1].DiscId, 20u);
    EXPECT_FALSE(std::ranges::any_of(s.DvdPositions, [](const DvdPosition& p) { return p.DiscId == 1; }));

    s.ResetPositions();
    EXPECT_EQ(s.CurrentDvdPosition(), nullptr);
    EXPECT_EQ(s.CurrentFilePosition(), nullptr);
}

TEST(History, FavoritesAreKeptInTheStore)
{
    ChooseSettingsStore();
    AppSettings& s = CurrentSettings();
    s.AddFav(FavoriteKind::Dvds, "disc one");
    s.AddFav(FavoriteKind::Dvds, "disc two");
    s.AddFav(FavoriteKind::Dvds, "disc one");
    s.AddFav(FavoriteKind::Dvds, "Disc One");
    // Names are compared with case, so the second "disc one" is dropped but "Disc One" is kept.
    EXPECT_EQ(s.GetFav(FavoriteKind::Dvds), (QStringList{"disc one", "disc two", "Disc One"}));
    EXPECT_TRUE(s.GetFav(FavoriteKind::Files).isEmpty());
    s.SetFav(FavoriteKind::Dvds, {"only"});
    EXPECT_EQ(SettingsProfile().ReadString("Favorites\\DVDs", "Name0"), "only");
    EXPECT_TRUE(SettingsProfile().ReadString("Favorites\\DVDs", "Name1").isEmpty());
    s.SetFav(FavoriteKind(3), {"nowhere"});
    EXPECT_TRUE(s.GetFav(FavoriteKind(3)).isEmpty());
}

TEST(History, RecentNamesComeToTheFront)
{
    CRecentFileAndURLList list{"Recent File List", "File"};
    list.Add("@DEVICE:cm:{xyz}");
    EXPECT_TRUE(list.names.isEmpty());
    list.Add("http://host/Live.mp3");
    list.Add("relative.mp3");
    list.Add("/c.mp3");
    EXPECT_EQ(list.names,
              (QStringList{"/c.mp3", QDir::current().absoluteFilePath("relative.mp3"), "http://host/Live.mp3"}));
    list.Add("http://host/Live.mp3");
    EXPECT_EQ(list.names.front(), "http://host/Live.mp3");
    EXPECT_EQ(list.names.size(), 3);
    for (int i = 0; i < 25; ++i)
        list.Add(QString("/%1.mp3").arg(i));
    EXPECT_EQ(list.names.size(), CRecentFileAndURLList::kCapacity);
    EXPECT_EQ(list.names.front(), "/24.mp3");
    // Of the 25 names the last 20 remain, /24 down to /5, and the three earlier entries are gone.
    EXPECT_EQ(list.names.back(), "/5.mp3");
}
