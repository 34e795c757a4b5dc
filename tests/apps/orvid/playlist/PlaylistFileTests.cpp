/*
 * Writes small playlists to scratch files and checks what the parser, the saver and the exporter
 * make of them. Text goes in through raw lines or a playlist built by hand and comes back as items
 * or as bytes, so both the file format and the round trip are pinned down. One table test covers
 * how a stored name is joined to the folder of its list. The last two tests give the parser
 * damaged bytes, and a file that another process keeps rewriting while it is read.
 */
#include "apps/orvid/bars/PlaylistFiles.h"
#include "support/Fixtures.h"
#include "support/Mutate.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using testing::ElementsAre;

namespace {

// The size comes from the byte array, so the terminating zero is not written, and the line ends
// are the ones spelled out in the test.
QString WriteList(const QString& name, const QByteArray& text)
{
    return ScratchFile(name, ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), size_t(text.size())));
}

// Nothing in these tests writes to this settings file. They walk the items from begin() onwards,
// so the stored order is what they compare.
Profile NoShuffle()
{
    return Profile::InIniFile(ScratchPath("settings.ini"));
}

// An item without files gives an empty string here, so it still shows up as an extra element in a
// comparison.
QStringList FirstNames(const CPlaylist& playlist)
{
    QStringList names;
    for (const CPlaylistItem& item : playlist)
        names.append(item.fileNames.value(0));
    return names;
}

TEST(PlaylistFiles, ReadsItemsInTheOrderOfTheirNumbers)
{
    // Number 3 stands before 1 to show that numbers, not line order, sort the items. Number 2 has
    // no type line, 0 and x do not count as numbers, and the last line has no fields, so a.avi and
    // b.avi are all that is left. A second type line could double item 1, so "Type" with a capital
    // must not be taken for "type".
    const QString path = WriteList("order.orvpl", "ORVPLAYLIST\r\n"
                                                  "3,type,0\r\n"
                                                  "3,filename,b.avi\r\n"
                                                  "1,type,0\r\n"
                                                  "1,filename,a.avi\r\n"
                                                  "1,label,Rock, Pop and more\r\n"
                                                  "2,filename,untyped.avi\r\n"
                                                  "0,type,0\r\n"
                                                  "x,type,0\r\n"
                                                  "1,Type,1\r\n"
                                                  "1,subtitle,sub\\a.srt\r\n"
                                                  "broken line\r\n");
    CPlaylist playlist(NoShuffle());
    ASSERT_TRUE(ParseOrvPlaylist(playlist, path));
    const QString folder = QFileInfo(path).absolutePath();
    EXPECT_THAT(FirstNames(playlist), ElementsAre(folder + "/a.avi", folder + "/b.avi"));
    const CPlaylistItem& first = *playlist.begin();
    // The line is split at its first two commas only; the rest, with its own comma, is the label.
    EXPECT_EQ(first.label, "Rock, Pop and more");
    EXPECT_EQ(first.type, PlaylistItemKind::File);
    // A stored name may use backslashes. It is turned to slashes and then joined to the folder of
    // the playlist, not to the working directory.
    EXPECT_THAT(first.subtitleNames, ElementsAre(folder + "/sub/a.srt"));
}

TEST(PlaylistFiles, RefusesWhatIsNoOrvPlaylist)
{
    CPlaylist playlist(NoShuffle());
    // The header is compared by case, so this file is refused although its item line is well
    // formed. The same playlist goes through all three refusals, which shows that none of them
    // leaves an item behind.
    EXPECT_FALSE(ParseOrvPlaylist(playlist, WriteList("lower.orvpl", "orvplaylist\r\n1,type,0\r\n")));
    EXPECT_FALSE(ParseOrvPlaylist(playlist, ScratchPath("missing.orvpl")));
    EXPECT_FALSE(ParseOrvPlaylist(playlist, WriteList("empty.orvpl", "")));
    EXPECT_TRUE(playlist.IsEmpty());
    // A type-less number adds nothing, but the file was read.
    EXPECT_TRUE(ParseOrvPlaylist(playlist, WriteList("untyped.orvpl", "ORVPLAYLIST\n2,filename,x.avi\n")));
    // That file also ends its lines with a bare \n, so the header is recognised without \r.
    EXPECT_TRUE(playlist.IsEmpty());
}

// With a local folder, a relative name is joined and its ".." folded: ..\a.avi in /lists/my gives
// /lists/a.avi. A name that starts with a slash, a backslash, a drive or a scheme is already
// complete and stays as it is, backslashes included.
TEST(PlaylistFiles, MakesStoredNamesAbsolute)
{
    struct Case {
        const char* name;
        const char* folder;
        const char* path;
    };
    // With an address as the folder, a rooted name replaces the path but keeps host and port, and
    // ".." stops at the host's root. Drive, file: and video: names give an empty string, while
    // another http or https address is kept.
    for (const Case& c :
         {Case{"sub\\a.avi", "/lists", "/lists/sub/a.avi"}, Case{"..\\a.avi", "/lists/my", "/lists/a.avi"},
          Case{"../a.avi", "/lists", "/a.avi"}, Case{"\\server\\a.avi", "/lists", "\\server\\a.avi"},
          Case{"/music/a.mp3", "/lists", "/music/a.mp3"}, Case{"D:\\a.avi", "/lists", "D:\\a.avi"},
          Case{"http://host/a.mp3", "/lists", "http://host/a.mp3"},
          Case{"a.mp3", "http://host/lists", "http://host/lists/a.mp3"},
          // A list read over the network names nothing on this machine.
          Case{"/home/u/.ssh/id_rsa", "http://host:8080/lists", "http://host:8080/home/u/.ssh/id_rsa"},
          Case{"\\etc\\passwd", "http://host/lists", "http://host/etc/passwd"},
          Case{"../../../../etc/passwd", "http://host/lists", "http://host/etc/passwd"},
          Case{"D:\\a.avi", "http://host/lists", ""}, Case{"file:///etc/passwd", "https://host", ""},
          Case{"video:/dev/video0", "http://host/lists", ""},
          Case{"https://other/b.mp3", "http://host/lists", "https://other/b.mp3"}})
        EXPECT_EQ(MakePathAbsolute(c.name, c.folder), c.path) << c.name;
}

// The three items carry what a line format could lose: a comma in a label, blanks and two files in
// one item, the device numbers, and a name outside ASCII.
TEST(PlaylistFiles, KeepsEveryFieldThroughSavingAndReading)
{
    CPlaylist playlist(NoShuffle());
    CPlaylistItem file;
    file.label = "Live, again";
    file.fileNames = {"/music/a b.mp3", "/music/a b.ac3"};
    file.subtitleNames = {"/music/a b.srt"};
    file.duration = 5;
    playlist.AddTail(file);
    CPlaylistItem device;
    device.type = PlaylistItemKind::Device;
    device.fileNames = {"video:/dev/video0", "audio:out.monitor"};
    device.videoInput = 1;
    device.videoChannel = 2;
    device.audioInput = 3;
    device.country = 86;
    playlist.AddTail(device);
    CPlaylistItem chinese;
    chinese.fileNames = {QString::fromUtf8("/歌曲/月亮.mp4")};
    playlist.AddTail(chinese);

    const QString path = ScratchPath("round.orvpl");
    ASSERT_TRUE(SaveOrvPlaylist(playlist, path, TextEncoding::Utf8, false));
    const Bytes bytes = FileContents(path);
    const QByteArray text(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    // The text starts with the UTF-8 byte order mark, and items are numbered from 1. The \xBF
    // escape ends at the O because that is no hex digit; a header starting with A to F would be
    // drawn into the escape and need a split literal.
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBFORVPLAYLIST\r\n1,type,0\r\n1,label,Live, again\r\n"));
    // A device has no filename lines. Its two names go out under the keys video and audio, and
    // come back as the first and second file name.
    EXPECT_TRUE(text.contains("2,video,video:/dev/video0\r\n2,audio,audio:out.monitor\r\n2,vinput,1\r\n"));

    CPlaylist read(NoShuffle());
    ASSERT_TRUE(ParseOrvPlaylist(read, path));
    // This has to stop the test on failure, since the iterator below is moved twice and read
    // without a check against the end.
    ASSERT_EQ(read.GetCount(), 3);
    auto it = read.begin();
    EXPECT_EQ(it->label, file.label);
    EXPECT_EQ(it->fileNames, file.fileNames);
    EXPECT_EQ(it->subtitleNames, file.subtitleNames);
    // The file holds no duration: the list learns it again when the item plays.
    EXPECT_FALSE(text.contains("duration"));
    EXPECT_EQ(it->duration, 0);
    ++it;
    EXPECT_EQ(it->type, PlaylistItemKind::Device);
    EXPECT_EQ(it->fileNames, device.fileNames);
    EXPECT_EQ(std::tuple(it->videoInput, it->videoChannel, it->audioInput, it->country), std::tuple(1, 2, 3, 86));
    ++it;
    EXPECT_EQ(it->fileNames, chinese.fileNames);
}

// The device sits between two files on purpose: each format has to say what becomes of an item
// that has no file, and whether the items after it keep their numbers.
TEST(PlaylistFiles, ExportsEachFormat)
{
    CPlaylist playlist(NoShuffle());
    const QString folder = QFileInfo(ScratchPath("x")).absolutePath();
    CPlaylistItem a;
    a.fileNames = {folder + "/a.mp3"};
    CPlaylistItem device;
    device.type = PlaylistItemKind::Device;
    device.fileNames = {"v", "a"};
    CPlaylistItem b;
    b.fileNames = {folder + "/b \"q\".mp3"};
    playlist.AddTail(a);
    playlist.AddTail(device);
    playlist.AddTail(b);

    // ExportPlaylist returns the path it wrote, which need not be the one passed in, so the text
    // is read from there. The byte order mark is dropped to keep the expected strings plain.
    const auto text = [](const std::optional<QString>& path) {
        EXPECT_TRUE(path);
        QFile file(path.value_or(""));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).remove(QChar(0xFEFF));
    };
    const auto contains = [](const QString& text) { return testing::HasSubstr(text.toStdString()); };
    // The device gets no File line but still uses up number 2 and is counted, hence File1, File3
    // and three entries.
    EXPECT_EQ(text(ExportPlaylist(playlist, folder + "/list", PlaylistFormat::Pls, TextEncoding::Utf8)),
              "[playlist]\r\nFile1=" + folder + "/a.mp3\r\nFile3=" + folder +
                  "/b \"q\".mp3\r\nNumberOfEntries=3\r\nVersion=2\r\n");
    EXPECT_EQ(text(ExportPlaylist(playlist, folder + "/list", PlaylistFormat::M3u, TextEncoding::Utf8)),
              folder + "/a.mp3\r\n" + folder + "/b \"q\".mp3\r\n");
    // The quotes in the second name would end the href attribute early, so they are written as
    // &quot;.
    EXPECT_EQ(text(ExportPlaylist(playlist, folder + "/list.asx", PlaylistFormat::Asx, TextEncoding::Utf8)),
              "<ASX version = \"3.0\">\r\n<Entry><Ref href = \"" + folder +
                  "/a.mp3\"/></Entry>\r\n<Entry><Ref href = \"" + folder +
                  "/b &quot;q&quot;.mp3\"/></Entry>\r\n</ASX>\r\n");
    // A device entry keeps the paths full; without it they are stripped.
    EXPECT_THAT(text(ExportPlaylist(playlist, folder + "/full", PlaylistFormat::Orv, TextEncoding::Utf8)).toStdString(),
                contains("1,filename," + folder + "/a.mp3"));
    // This takes out the device, the second item. The file after it moves up from number 3 to 2,
    // and both names lose the folder they share with the list.
    playlist.RemoveAt(std::next(playlist.begin()));
    EXPECT_THAT(
        text(ExportPlaylist(playlist, folder + "/short", PlaylistFormat::Orv, TextEncoding::Utf8)).toStdString(),
        contains("1,filename,a.mp3\r\n2,type,0\r\n2,filename,b \"q\".mp3"));
    // Nothing can be created under /proc, so the write fails and the result is empty.
    EXPECT_FALSE(ExportPlaylist(playlist, "/proc/none/list", PlaylistFormat::M3u, TextEncoding::Utf8));
}

TEST(PlaylistFiles, DamagedFilesGiveAnErrorOrSkipLines)
{
    CPlaylist playlist(NoShuffle());
    for (int i = 0; i < 20; ++i)
        playlist.AddTail(CPlaylistItem{.fileNames = {QStringLiteral("/m/%1.mp3").arg(i)}});
    const QString path = ScratchPath("good.orvpl");
    ASSERT_TRUE(SaveOrvPlaylist(playlist, path, TextEncoding::Utf8, false));
    const Bytes good = FileContents(path);

    // Each variant starts again from the same good bytes, so damage does not add up and the seed
    // tells which variant failed.
    for (uint32_t seed = 0; seed < VariantCount(); ++seed) {
        CPlaylist read(NoShuffle());
        // The result is ignored because either answer is right: damage to the header refuses the
        // file, damage elsewhere may not. The limit of 40 is twice the 20 items saved.
        ParseOrvPlaylist(read, ScratchFile("damaged.orvpl", Mutate(good, seed)));
        // Repeated type lines may double an item; nothing else can appear.
        EXPECT_LE(read.GetCount(), 40);
        for (const CPlaylistItem& item : read)
            EXPECT_LE(item.fileNames.size(), 40);
    }
}

TEST(PlaylistFiles, AKilledWriterLeavesTheFormerOrTheNewList)
{
    // The path is worked out before the fork, so parent and child use the same file.
    const QString path = ScratchPath("killed.orvpl");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child stays in this endless loop until it is killed, so it does not go on to run the
    // rest of the test. Its list grows by one song per save.
    if (child == 0) {
        CPlaylist playlist(NoShuffle());
        for (int i = 0;; ++i) {
            playlist.AddTail(CPlaylistItem{.fileNames = {QStringLiteral("/music/song %1.mp3").arg(i)}});
            SaveOrvPlaylist(playlist, path, TextEncoding::Utf8, false);
        }
    }
    // The first list may take a while under the sanitizers.
    for (int wait = 0; wait < 1000 && !QFile::exists(path); ++wait)
        usleep(10'000);
    // The pauses grow from 20 to 48 ms, so the reads fall at different moments of the writer's
    // work. The checks in this loop are EXPECTs: an ASSERT would leave the test before the kill
    // and the child would go on writing.
    for (int round = 0; round < 5; ++round) {
        usleep(20'000 + round * 7'000);
        CPlaylist read(NoShuffle());
        EXPECT_TRUE(ParseOrvPlaylist(read, path));
        EXPECT_GT(read.GetCount(), 0);
    }
    // SIGKILL cannot be handled, so the writer stops wherever it happens to be. Waiting for it
    // makes sure that nothing touches the file during the last read.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    CPlaylist read(NoShuffle());
    ASSERT_TRUE(ParseOrvPlaylist(read, path));
    int i = 0;
    // How many songs were saved is not known, but whatever is there has to be an unbroken run from
    // song 0.
    for (const CPlaylistItem& item : read)
        EXPECT_EQ(item.fileNames.value(0), QStringLiteral("/music/song %1.mp3").arg(i++));
}

} // namespace
