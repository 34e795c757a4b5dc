/*
 * Checks torrents, magnet links, web seeds, the engine, the message pump and the file source
 * filter, mostly on real files in scratch folders. Info-hashes and base32 text are compared with
 * what aria2c and the shell's base32 print, so both programs must be installed. The engine is
 * shared state behind free functions that take no handle, so its fixture empties the cache before
 * a test and stops the engine after it. An added torrent may take a while to be ready, so the
 * tests poll its status.
 */
#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "musicbox/BTAsyncFilter.h"
#include "musicbox/BtEngine.h"
#include "musicbox/TorrentMaker.h"
#include "platform/base/Paths.h"
#include "platform/graph/Topology.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <numeric>

using namespace std::chrono_literals;

namespace {

InfoHash Counting()
{
    InfoHash hash;
    std::iota(hash.begin(), hash.end(), 1);
    return hash;
}

/// The info-hash that aria2 reads from a .torrent.
std::string OutsideInfoHash(const QString& torrent)
{
    for (const QByteArray& line : OutputOf({"aria2c", "-S", torrent}).split('\n')) {
        if (line.startsWith("Info Hash: "))
            return line.mid(11).trimmed().toStdString();
    }
    return {};
}

// Writes the files under a scratch folder and gives its path. A name may hold slashes; its
// subfolders are made before the file is opened, which would fail without them.
QString FolderOfFiles(const QString& name, const std::vector<std::pair<QString, QByteArray>>& files)
{
    const QString folder = ScratchPath(name);
    for (const auto& [file, contents] : files) {
        QDir().mkpath(QFileInfo(folder + "/" + file).absolutePath());
        QFile out(folder + "/" + file);
        out.open(QIODevice::WriteOnly);
        out.write(contents);
    }
    return folder;
}

class Engine : public testing::Test {
protected:
    Engine()
    {
        Product().Settings.WriteString(kMusicBoxSection, MusicBoxService::kListenAddress, "127.0.0.1");
        // The engine keeps magnet links and its session state under Cache, so those of an earlier
        // test must go before it starts.
        QDir(GetModuleFolderPath("Cache")).removeRecursively();
        CreateDataSubfolder("Cache");
    }
    // Runs before the members are destroyed, so closePending outlives the engine that was given
    // its address.
    ~Engine() override { BtEngineStop(); }

    const CProductContext context;
    std::atomic<bool> closePending = false;
};

} // namespace

TEST(EntryPoints, GiveTheirFixedValuesWithoutAnEngine)
{
    const CProductContext context;
    const SongRecord song = MY_MUSIC_ITEM::Make("t", "a", "p");
    BtRangeReader reader;
    reader.first = 3;
    BtEngineGetRangeStatus(reader, 0, 10, *song);
    EXPECT_EQ(reader.first, 3);
    EXPECT_EQ(reader.active, 0);
    EXPECT_FALSE(BtEngineIsReady());
    EXPECT_FALSE(BtEngineTogglePause());
    EXPECT_FALSE(BtEngineHasTorrent(Counting()));
    EXPECT_FALSE(BtEngineAddTorrentWithSeeds(song, Counting(), "x.torrent"));
    EXPECT_EQ(BtEngineMakeMagnetLink(100, "a.mp3", Counting()), "");
    EXPECT_EQ(BtEngineGetTorrentStatus(nullptr, song.get(), nullptr), BtStatusResult::Unknown);
    EXPECT_FALSE(BtEngineSetStreamRange(*song, 0, 1));
    EXPECT_EQ(BtEngineGetRangePercent(*song, 0, 1), 0);
    EXPECT_FALSE(BtEngineGetFileEntry(0, Counting()));

    const QString file = FolderOfFiles("one", {{"song.mp3", QByteArray(70000, 'x')}}) + "/song.mp3";
    const QString torrent = ScratchPath("one.torrent");
    ASSERT_TRUE(MakeTorrentFile(65536, file, torrent));
    InfoHash hash;
    EXPECT_EQ(BtReadTorrentFile(torrent, hash), 1);
    EXPECT_EQ(HexText(hash), OutsideInfoHash(torrent));
    // The file was read without trouble just above, yet it does not count as valid while no engine
    // runs; the pausing test gets true for such a file with the engine running.
    EXPECT_FALSE(BtIsValidTorrentFile(torrent));
    // A file that is no torrent gives 0 and clears the hash, which still held the torrent's.
    EXPECT_EQ(BtReadTorrentFile(file, hash), 0);
    EXPECT_EQ(hash, InfoHash{});
}

TEST(Magnet, LinksAreBuiltAndReadBack)
{
    const InfoHash hash = Counting();
    // Has the shell write the raw bytes from escapes, \x01\x02 and on, and encode them, so the
    // expected text does not come from the code under test.
    const std::string base32 = OutputOf({"bash", "-c",
                                         "printf '" + QString::fromStdString([&] {
                                             std::string escaped;
                                             for (const uint8_t byte : hash)
                                                 escaped += "\\x" + HexText({&byte, 1});
                                             return escaped;
                                         }()) +
                                             "' | base32"})
                                   .trimmed()
                                   .toStdString();
    EXPECT_EQ(Base32Encode(hash), base32);
    // The link names the file without its folder, bytes outside the plain characters are escaped
    // (é is c3 a9 in UTF-8, so %c3%a9), and the empty last argument adds nothing.
    const std::string link = BuildMagnetLink(1024, "/music/My Song é.mp3", hash, "udp://t:80/announce|x", "");
    EXPECT_EQ(link,
              "magnet:?xt=urn:btih:" + base32 + "&dn=My%20Song%20%c3%a9.mp3&tr=udp%3a%2f%2ft%3a80%2fannounce%7cx");
    // A limit of 40 gives 39 characters: the 20 of the prefix and 19 of the hash.
    EXPECT_EQ(BuildMagnetLink(40, {}, hash, {}, {}), "magnet:?xt=urn:btih:" + base32.substr(0, 19));

    EXPECT_EQ(MagnetInfoHash(link), hash);
    EXPECT_EQ(MagnetInfoHash("magnet:?dn=x&xt=urn:btih:" + HexText(hash)), hash);
    for (const std::string& bad : std::vector<std::string>{"magnet:?xt=urn:btih:ABCD", "magnet:?dn=x",
                                                           "magnet:?xt=urn:btih:" + HexText(hash).substr(2) + "zz"})
        EXPECT_FALSE(MagnetInfoHash(bad)) << bad;
}

TEST(WebSeeds, NameTheSongUnderTheFirstThreeDigitsOfItsHash)
{
    const SongRecord song = MY_MUSIC_ITEM::Make("Song", "Singer", "folder/song.Mp3");
    std::iota(song->fileHash.begin(), song->fileHash.end(), 0xa0);
    song->sizeAndState = 4321;
    const std::string hex = HexText(song->fileHash);
    // The hash begins a0a1, so its first three digits give the folders a/0/a; the size and the
    // extension, its case kept, follow the hash.
    EXPECT_EQ(SongWebSeeds("http://s", *song, "folder/song.Mp3"),
              "http://s/qdepot/audio/file/a/0/a/" + hex + ".4321.Mp3");
    EXPECT_EQ(SongWebSeeds("http://s", *song, "HTTP://m/x.ogg"),
              "HTTP://m/x.ogg|http://s/qdepot/audio/file/a/0/a/" + hex + ".4321.ogg");
}

TEST(TorrentMaker, HashesFilesButNotHiddenOnes)
{
    EXPECT_FALSE(MakeTorrentFile(65536, FolderOfFiles("hidden", {{".a", "x"}, {".b", "y"}}), {}));

    const QString folder = FolderOfFiles("album", {{"a.mp3", QByteArray(100000, 'a')}, {".hidden", "h"}});
    const QString torrent = ScratchPath("album.torrent");
    const std::optional<MadeTorrent> made =
        MakeTorrentFile(65536, folder, torrent, "http://one/announce||http://two/announce|", "http://seed/", true);
    ASSERT_TRUE(made);
    EXPECT_EQ(HexText(made->infoHash), OutsideInfoHash(torrent));
    const QByteArray shown = OutputOf({"aria2c", "-S", torrent});
    EXPECT_THAT(shown.toStdString(), testing::HasSubstr("http://one/announce"));
    EXPECT_THAT(shown.toStdString(), testing::HasSubstr("http://two/announce"));
    EXPECT_THAT(shown.toStdString(), testing::Not(testing::HasSubstr(".hidden")));
    EXPECT_TRUE(made->magnetLink.starts_with("magnet:?xt=urn:btih:"));

    // The info-hash covers the info dictionary alone, so leaving out the trackers and the web seed
    // does not change it.
    const std::optional<MadeTorrent> bare = MakeTorrentFile(65536, folder, {}, {}, {}, true);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->infoHash, made->infoHash);
    EXPECT_EQ(bare->magnetLink, "");
}

TEST_F(Engine, AddsATorrentOnceFromALinkOrAFileAndPauses)
{
    BtEngineStart({}, &closePending);
    BtEngineStart({}, &closePending);
    EXPECT_TRUE(BtEngineIsReady());
    // Each call gives the new state, so three calls leave the engine paused.
    for (const bool paused : {true, false, true})
        EXPECT_EQ(BtEngineTogglePause(), paused);

    const QString file = FolderOfFiles("linked", {{"song.mp3", QByteArray(200000, 's')}}) + "/song.mp3";
    const QString torrent = ScratchPath("linked.torrent");
    const std::optional<MadeTorrent> made = MakeTorrentFile(65536, file, torrent);
    ASSERT_TRUE(made);
    const std::string hex = HexText(made->infoHash);
    // A link is filed by the first two hex digits of its hash: ab12... goes to a/b/ab12....magnet.
    const QString magnetFile =
        GetModuleFolderPath(QString("Cache/$Torrent$/%1/%2/%3.magnet").arg(hex[0]).arg(hex[1]).arg(hex.c_str()));

    // The same torrent twice, by base32 and then by hex. A link gives the hash but no list of
    // files, hence NoMetadata below.
    BtEngineAddTorrent({}, BuildMagnetLink(1024, file, made->infoHash, {}, {}));
    BtEngineAddTorrent({}, "magnet:?xt=urn:btih:" + hex);
    EXPECT_TRUE(BtEngineHasTorrent(made->infoHash));
    EXPECT_TRUE(QFile::exists(magnetFile));
    const SongRecord song = MY_MUSIC_ITEM::Make("", "", "song.mp3");
    song->infoHash = made->infoHash;
    EXPECT_EQ(BtEngineGetTorrentStatus(nullptr, song.get(), nullptr), BtStatusResult::NoMetadata);

    // The .torrent supplies what the link lacked: the status becomes Filled and the stored link is
    // no longer needed, so its file goes.
    BtEngineAddTorrent(torrent);
    EXPECT_TRUE(WaitUntil(
        [&] { return BtEngineGetTorrentStatus(nullptr, song.get(), nullptr) == BtStatusResult::Filled; }, 10s));
    EXPECT_FALSE(QFile::exists(magnetFile));
    const std::optional<BtFileEntry> entry = BtEngineGetFileEntry(0, made->infoHash);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->size, 200000);
    EXPECT_EQ(entry->path, "song.mp3");
    EXPECT_TRUE(BtIsValidTorrentFile(torrent));

    const std::string other(40, 'a');
    BtEngineAddTorrent({}, "magnet:?xt=urn:btih:" + other);
    const QString otherMagnet = GetModuleFolderPath(QString("Cache/$Torrent$/a/a/%1.magnet").arg(other.c_str()));
    EXPECT_TRUE(QFile::exists(otherMagnet));

    // Stopped here, not left to the fixture, to see what a stop leaves on disk: the session state
    // but not the link.
    BtEngineStop();
    EXPECT_GT(GetFileSize64(GetModuleFolderPath("Cache/$Resume$/.ses_state")), 0);
    EXPECT_FALSE(BtEngineIsReady());
    EXPECT_FALSE(QFile::exists(otherMagnet)) << "magnet links are kept for one run";
}

TEST_F(Engine, FetchesNothingOfATorrentOfSeveralFilesUntilOneIsChosen)
{
    // The last path is 15 folders of 199 letters, 3008 characters with its slashes and file name,
    // for the check on the longest name below.
    const QString folder = FolderOfFiles("many", {{"a.mp3", QByteArray(150000, 'a')},
                                                  {"b.mp3", QByteArray(150000, 'b')},
                                                  {(QString(199, 'n') + "/").repeated(15) + "long.mp3", "n"}});
    const QString torrent = ScratchPath("many.torrent");
    const std::optional<MadeTorrent> made = MakeTorrentFile(65536, folder, torrent);
    ASSERT_TRUE(made);
    QFile::resize(GetModuleFolderPath("Cache/$Resume$/.ses_state"), 0);
    BtEngineStart({}, &closePending);
    BtEngineAddTorrent(torrent);

    const SongRecord song = MY_MUSIC_ITEM::Make("", "", "many/b.mp3", SongFlag::kTorrentFile);
    song->infoHash = made->infoHash;
    uint32_t index = 0;
    while (index < 3 && BtEngineGetFileEntry(int(index), made->infoHash)->path != "many/b.mp3")
        ++index;
    // In a record flagged kTorrentFile this field holds the index of the file in the torrent, not
    // a size.
    song->sizeAndState = index;
    EXPECT_EQ(BtEngineGetTorrentStatus(nullptr, song.get(), nullptr), BtStatusResult::Unknown);
    BtEnginePrioritizeFile(*song);
    BtTorrentStatus status;
    std::string name;
    ASSERT_TRUE(
        WaitUntil([&] { return BtEngineGetTorrentStatus(&status, song.get(), &name) == BtStatusResult::Filled; }, 10s));
    EXPECT_EQ(status.size, 150000);
    EXPECT_EQ(status.percent, 0);
    EXPECT_EQ(name, "many/b.mp3");

    // Another file of the same torrent, wrapping from 2 to 0; it was not chosen, so its status
    // stays Unknown.
    song->sizeAndState = (index + 1) % 3;
    EXPECT_EQ(BtEngineGetTorrentStatus(nullptr, song.get(), &name), BtStatusResult::Unknown);
    size_t longest = 0;
    for (int index = 0; index < 3; ++index)
        longest = std::max(longest, BtEngineGetFileEntry(index, made->infoHash)->path.size());
    EXPECT_EQ(longest, kLongestTorrentName);
    // An index that names no file, or a record that names no file, selects nothing.
    song->sizeAndState = 7;
    BtEnginePrioritizeFile(*song);
    // Past the last file there is still an entry, of size 0; without an engine there is none at
    // all.
    EXPECT_FALSE(BtEngineGetFileEntry(7, made->infoHash)->size);
}

TEST(PumpMessages, RunsWaitingEventsAndLeavesARequestToQuit)
{
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    PumpMessages();
    bool ran = false;
    QMetaObject::invokeMethod(
        &application, [&] { ran = true; }, Qt::QueuedConnection);
    // The queue takes ownership of the event. The pump must not swallow it, since exec below
    // relies on still finding it to end with 0.
    QCoreApplication::postEvent(&application, new QEvent(QEvent::Quit));
    PumpMessages();
    EXPECT_TRUE(ran);
    bool stuck = false;
    // Ends a loop that lost its quit after 5 seconds, so the test fails instead of hanging.
    QTimer::singleShot(5000, &application, [&] {
        stuck = true;
        application.exit(1);
    });
    EXPECT_EQ(application.exec(), 0);
    EXPECT_FALSE(stuck);
}

TEST(BTAsyncFilter, ReadsALocalFileWholeAndIsMadeByItsClass)
{
    RegisterMusicBoxFilters();
    const Result<ComPtr<IBaseFilter>> made = CreateFilter(CBTAsyncFilter::kClsid);
    ASSERT_TRUE(made);
    const ComPtr<IFileSourceFilter> loader = ComQuery<IFileSourceFilter>(*made);
    EXPECT_EQ(loader->Load(ScratchPath("missing.mp3"), nullptr), E_FAIL);
    const QString path = ScratchFile("local.mp3", AsBytes(std::string_view("0123456789")));
    ASSERT_EQ(loader->Load(path, nullptr), S_OK);
    EXPECT_EQ(loader->GetCurFile(), path);

    const ComPtr<IAsyncReader> reader = ComQuery<IAsyncReader>(PinsOf(**made, PinDirection::Output)[0]);
    EXPECT_EQ(reader->Length()->total, 10);
    // Reads of 4 bytes from a file of 10: whole at 2, cut to two bytes at 8, and empty at the end
    // and past it. A short read gives S_FALSE, not an error.
    for (const auto& [position, expected, result] :
         {std::tuple(2, std::string("2345"), S_OK), {8, "89", S_FALSE}, {10, "", S_FALSE}, {11, "", S_FALSE}}) {
        Bytes read(4);
        EXPECT_EQ(reader->SyncRead(position, read), result) << position;
        EXPECT_EQ(std::string(AsText(read).substr(0, expected.size())), expected);
    }

    const ComPtr<CBTAsyncFilter> empty = MakeCom<CBTAsyncFilter>();
    ASSERT_EQ(empty->Load(ScratchFile("empty.mp3", {}), nullptr), S_OK);
    Bytes read(4);
    EXPECT_EQ(ComQuery<IAsyncReader>(PinsOf(*empty, PinDirection::Output)[0])->SyncRead(0, read), S_FALSE);
}
