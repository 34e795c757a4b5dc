#include "CatalogueFixtures.h"
#include "LoopbackServer.h"
#include "e2e/Player.h"
#include "e2e/WindowPlaces.h"
#include "musicbox/MusicItem.h"
#include "musicbox/TorrentMaker.h"
#include "platform/base/Profile.h"
#include "support/Fixtures.h"
#include "support/Ports.h"
#include "support/Process.h"
#include "support/TracedWidgets.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

/// The catalogue's one category in the tree.
constexpr QPoint kPopCategory{753, 245};

constexpr uint32_t kPieceBytes = 65536;
/// The catalogue song at 192 kb/s: a tone whose pitch rises by 20 Hz a second from 300 Hz, so that what is heard
/// tells where in the song it is.
constexpr int kSongSeconds = 40;
constexpr int kSongBytesPerSecond = 24000;
constexpr double kLowestPitch = 300;
constexpr double kPitchRise = 20;

QString CatalogueSong()
{
    return FfmpegFixture("catalogue chirp.mp3",
                         QString("-f lavfi -i \"aevalsrc=0.5*sin(2*PI*(%1*t+%2*t*t/2)):s=44100:d=%3\" -ac 2 -b:a 192k")
                             .arg(kLowestPitch)
                             .arg(kPitchRise)
                             .arg(kSongSeconds));
}

/// Where in the song the heard stereo samples [at, at + count) lie, by the pitch their zero crossings give.
double SongSecondAt(const std::vector<int16_t>& heard, size_t at, size_t count)
{
    int crossings = 0;
    for (size_t i = at + 2; i < at + count; i += 2)
        crossings += (heard[i - 2] < 0) != (heard[i] < 0) ? 1 : 0;
    const double pitch = crossings / 2.0 / (double(count / 2) / NullSink::kRate);
    return (pitch - kLowestPitch) / kPitchRise;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

/// Whether the process has ended (a zombie counts as ended).
bool Ended(pid_t id)
{
    QFile stat(QString("/proc/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

/// The song with its first piece replaced by a piece from 30 s into it: heard, it would start at a pitch far too high.
QByteArray WithAForeignFirstPiece(QByteArray contents)
{
    const qsizetype from = 30 * kSongBytesPerSecond;
    contents.replace(0, kPieceBytes, contents.mid(from, kPieceBytes));
    return contents;
}

/// A catalogue of one category with one song, a content service that answers for its torrent, the song's web seed
/// (throttled), a tracker and an outside seeder (aria2, with DHT, local discovery and peer exchange off), all on
/// loopback; and the program with a data folder of its own that names them.
class StreamedSong : public testing::Test {
protected:
    StreamedSong()
    {
        m_sharedHome = qgetenv("MELODRA_HOME");
        home = ScratchPath(QString("streamed home %1").arg(++s_homes));
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        qputenv("MELODRA_HOME", home.toUtf8());
        m_sharedTrace = qgetenv("MELODRA_WIDGET_TRACE");
        tracePath = home + "/widgets.txt";
        qputenv("MELODRA_WIDGET_TRACE", tracePath.toUtf8());
        MakeCatalogue();
    }

    ~StreamedSong() override
    {
        // The server's connections end only once a held web seed lets its requests go, and a held seeder ends only
        // once it goes on.
        HoldSources(false);
        player.reset();
        seeder.reset();
        qputenv("MELODRA_HOME", m_sharedHome);
        qputenv("MELODRA_WIDGET_TRACE", m_sharedTrace);
    }

    void MakeCatalogue()
    {
        const QString torrent = ScratchPath("catalogue song.torrent");
        const std::optional<MadeTorrent> made =
            MakeTorrentFile(kPieceBytes, CatalogueSong(), torrent, (server.Url() + "/announce").toStdString());
        ASSERT_TRUE(made);
        torrentPath = torrent;
        torrentBytes = ReadAll(torrent);
        contents = ReadAll(CatalogueSong());
        infoHash = made->infoHash;
        WriteCatalogue(home, {SongRecordBytes("Catalogue Song", 0x30, made->infoHash)});
        cachedSong = home + "/Cache/$Files$/" + QString::fromStdString(HexText(infoHash).substr(0, 1)) + "/" +
                     QString::fromStdString(HexText(infoHash).substr(1, 1)) + "/catalogue chirp.mp3";
        Profile settings = Profile::InIniFile(home + "/Melodra.ini");
        settings.WriteString("MusicBox", "ServiceUrl", server.Url());
        settings.WriteString("MusicBox", "ListenAddress", "127.0.0.1");
    }

    /// A record of the catalogue whose file hash counts up from `firstByte`.
    QByteArray SongRecordBytes(std::string_view title, uint8_t firstByte, const InfoHash& hash) const
    {
        return StoredRecord(*TorrentSongRecord(title, "Loopback Band", hash, uint32_t(contents.size()), firstByte));
    }

    /// The content service's answer for the song whose file hash `fcrc` names: its torrent, packed.
    virtual HttpResponse ServiceAnswer(const QByteArray& /*fcrc*/) { return {200, ServiceReply(Packed(torrentBytes))}; }

    HttpResponse Serve(const HttpRequest& request)
    {
        if (request.path.startsWith("/announce")) {
            // The program's peer id begins with its own mark; the seeder announces too.
            if (request.path.contains("peer_id=-MD")) {
                ++announces;
                std::lock_guard lock(m_pathsLock);
                announceTimes.push_back(std::chrono::steady_clock::now());
            }
            return {200, TrackerReply(peerPort)};
        }
        if (request.path.startsWith("/qdepot/ReqID.ASP")) {
            ++serviceRequests;
            // The song's file hash is asked for in the address or in the body of the post.
            const QByteArray fields = request.path + '&' + request.body + '&';
            const qsizetype at = fields.indexOf("fcrc=") + 5;
            return ServiceAnswer(fields.mid(at, fields.indexOf('&', at) - at));
        }
        if (!request.path.startsWith("/qdepot/audio/file/") || webSeedOff)
            return {404};
        {
            std::lock_guard lock(m_pathsLock);
            seedPaths.insert(request.path);
        }
        // A held web seed answers nothing until it is let go: a source that has gone quiet.
        while (seedHeld)
            std::this_thread::sleep_for(20ms);
        const bool corrupt = !damaged.isEmpty() && (alwaysDamaged || !corruptServed);
        HttpResponse response = ServeBytes(request, corrupt ? damaged : contents, seedRate);
        if (corrupt && response.rangeStart >= 0 && response.rangeStart < kPieceBytes)
            corruptServed = true;
        servedBytes += response.body.size();
        ++seedRequests;
        return response;
    }

    /// aria2 seeding the song's file from `folder` at `rate` bytes a second, on loopback, as the one peer that the
    /// tracker names.
    void StartSeeder(const QString& folder, int rate)
    {
        const int port = FreeLocalPort();
        seeder.emplace(OutsideSeederCommand(torrentPath, folder, port, rate));
        // The program hears of it when it announces: it must be there by then.
        ASSERT_TRUE(WaitUntil([port] { return Accepts(port); }, 10s)) << "aria2 does not listen";
        peerPort = port;
    }

    void StartSeeder(int rate) { StartSeeder(QFileInfo(CatalogueSong()).absolutePath(), rate); }

    void StopSeeder()
    {
        peerPort = 0;
        seeder.reset();
    }

    /// The web seed and the seeder, each sending half of `times` the song's bit rate.
    void StartSources(double times)
    {
        seedRate = int(kSongBytesPerSecond * times / 2);
        StartSeeder(int(kSongBytesPerSecond * times / 2));
    }

    /// Holds every source, or lets them go on: the web seed answers nothing, and the seeder stops where it is.
    void HoldSources(bool held)
    {
        seedHeld = held;
        if (seeder)
            seeder->Signal(held ? SIGSTOP : SIGCONT);
    }

    /// The text of the first traced control of that kind for which `test` holds, once there is one.
    std::optional<TracedElement> WaitForTraced(const std::function<bool(const TracedElement&)>& test,
                                               std::chrono::seconds timeout = 20s)
    {
        std::optional<TracedElement> found;
        WaitUntil(
            [&] {
                for (const TracedElement& line : ReadTracedWidgets(tracePath).elements) {
                    if (test(line)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    /// What a row of the song list says of its song's download, once it says something for which `test` holds.
    std::optional<QString> WaitForRowStatus(int row, const std::function<bool(const QString&)>& test,
                                            std::chrono::seconds timeout = 20s)
    {
        const QPoint at = Screen(kFirstRow + QPoint(0, row * kRowHeight));
        const std::optional<TracedElement> line = WaitForTraced(
            [&](const TracedElement& l) {
                return l.kind == "item" && l.rect.top() <= at.y() && at.y() <= l.rect.bottom() && test(l.text);
            },
            timeout);
        return line ? std::optional(line->text) : std::nullopt;
    }

    /// What the mini player's title line says, once it says something for which `test` holds.
    std::optional<QString> WaitForPlayerTitle(const std::function<bool(const QString&)>& test,
                                              std::chrono::seconds timeout = 20s)
    {
        const QRect player = QRect(Screen({700, 400}), QSize(200, 80));
        const std::optional<TracedElement> line = WaitForTraced(
            [&](const TracedElement& l) { return l.kind == "label" && player.intersects(l.rect) && test(l.text); },
            timeout);
        return line ? std::optional(line->text) : std::nullopt;
    }

    /// Whether the song in the program's cache is the whole song, to the byte.
    bool CachedSongIsWhole() const
    {
        return QFileInfo(cachedSong).size() == contents.size() &&
               RunProcess({"cmp", "-s", CatalogueSong(), cachedSong}).exitCode == 0;
    }

    void Start()
    {
        player.emplace();
        player->WaitForWindow();
        player->Click(kMusicBoxTab);
        std::this_thread::sleep_for(1500ms);
        player->Click(kPopCategory);
        // The list examines its songs once a second: the song is online once the engine runs.
        std::this_thread::sleep_for(2500ms);
    }

    QPoint Screen(QPoint inWindow) const { return player->WindowRect().topLeft() + inWindow; }

    void DoubleClickRow(int row)
    {
        const QPoint at = Screen(kFirstRow + QPoint(0, row * kRowHeight));
        ClickOnScreen(at, 2);
    }

    /// Seconds from now until the sink hears the song, or empty.
    std::optional<double> SecondsUntilSound(std::chrono::seconds timeout)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!WaitUntil([&] { return player->LoudnessOfLast(100) > 1000; }, timeout))
            return std::nullopt;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    double StartDelay(double times);

    /// Seconds from `from` to the program's first announce after it, or empty.
    std::optional<double> SecondsUntilAnnouncedAfter(std::chrono::steady_clock::time_point from)
    {
        std::lock_guard lock(m_pathsLock);
        const auto next = std::ranges::find_if(announceTimes, [&](auto at) { return at >= from; });
        if (next == announceTimes.end())
            return std::nullopt;
        return std::chrono::duration<double>(*next - from).count();
    }

    /// The longest wait between two of the program's announces so far.
    double LongestSecondsBetweenAnnounces()
    {
        std::lock_guard lock(m_pathsLock);
        double longest = 0;
        for (size_t i = 1; i < announceTimes.size(); ++i)
            longest = std::max(longest, std::chrono::duration<double>(announceTimes[i] - announceTimes[i - 1]).count());
        return longest;
    }

    std::set<QByteArray> SeedPaths()
    {
        std::lock_guard lock(m_pathsLock);
        return seedPaths;
    }

    QString home;
    QString tracePath;
    QString cachedSong;
    InfoHash infoHash{};
    QString torrentPath;
    QByteArray torrentBytes;
    QByteArray contents;
    std::atomic<int> seedRate = 0;
    std::atomic<bool> seedHeld = false;
    std::atomic<int> peerPort = 0;
    std::atomic<int> serviceRequests = 0;
    /// The program's announces to the tracker, and when each came.
    std::atomic<int> announces = 0;
    std::vector<std::chrono::steady_clock::time_point> announceTimes;
    std::atomic<int64_t> servedBytes = 0;
    std::atomic<int> seedRequests = 0;
    /// The web seed answers 404 to every request.
    std::atomic<bool> webSeedOff = false;
    /// What the web seed sends in place of the song until it has sent a byte of its first piece; empty for the song.
    QByteArray damaged;
    /// It sends the damaged copy every time.
    std::atomic<bool> alwaysDamaged = false;
    std::atomic<bool> corruptServed = false;
    std::set<QByteArray> seedPaths;
    LoopbackServer server{[this](const HttpRequest& request) { return Serve(request); }};
    std::optional<ChildProcess> seeder;
    std::optional<PlayerProcess> player;

private:
    static inline int s_homes = 0;
    std::mutex m_pathsLock;
    QByteArray m_sharedHome;
    QByteArray m_sharedTrace;
};

} // namespace

/// One double-click on the catalogue song, with its web seed and its seeder together sending `times` its bit rate:
/// seconds until it is heard.
double StreamedSong::StartDelay(double times)
{
    StartSources(times);
    Start();
    DoubleClickRow(0);
    const std::optional<double> seconds = SecondsUntilSound(60s);
    EXPECT_TRUE(seconds) << "one double-click did not play the song";
    // One layout of the web seed's address: the first three digits of the song's file hash.
    for (const QByteArray& path : SeedPaths())
        EXPECT_TRUE(path.startsWith("/qdepot/audio/file/3/0/3/303132")) << path.toStdString();
    EXPECT_EQ(serviceRequests, 1);
    return seconds.value_or(60);
}

TEST_F(StreamedSong, OneDoubleClickPlaysItSoonAtTwiceItsBitRate)
{
    // The figure is recorded; how it stands against the 5 s aimed for is the benchmarks' to say.
    RecordProperty("StartSecondsAt2x", std::to_string(StartDelay(2)));
}

TEST_F(StreamedSong, OneDoubleClickPlaysItSoonAtATenthMoreThanItsBitRate)
{
    RecordProperty("StartSecondsAt1.1x", std::to_string(StartDelay(1.1)));
}

TEST_F(StreamedSong, ClosingTheWindowOrAskingToEndWhileItBuffersEndsTheProgram)
{
    StartSources(2);
    HoldSources(true);
    for (const bool byWindow : {true, false}) {
        Start();
        DoubleClickRow(0);
        // The song waits for its first piece, which never comes.
        std::this_thread::sleep_for(3s);
        ASSERT_LT(player->LoudnessOfLast(300), 1000);
        const auto start = std::chrono::steady_clock::now();
        const pid_t id = player->Id();
        if (byWindow) {
            const ProcessResult result = player->Close(20s);
            EXPECT_EQ(result.exitCode, 0) << "closed by its window";
        } else {
            ::kill(id, SIGTERM);
            EXPECT_TRUE(WaitUntil([id] { return Ended(id); }, 20s)) << "alive 20 s after SIGTERM";
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        RecordProperty(byWindow ? "SecondsToEndByWindow" : "SecondsToEndBySigterm", std::to_string(seconds));
        player.reset();
    }
}

TEST_F(StreamedSong, ThePeersAreListenedForOnlyWhileASongDownloadsAndOnlyOnTheListenAddress)
{
    const auto listening = [&] { return ListeningSockets(player->Id()); };
    const auto shown = [](const std::set<ListeningSocket>& sockets) {
        std::string text;
        for (const ListeningSocket& socket : sockets)
            text += " " + socket.address.toStdString() + ":" + std::to_string(socket.port);
        return text;
    };
    // With no content service, the catalogue shown and a song asked for.
    Profile::InIniFile(home + "/Melodra.ini").WriteString("MusicBox", "ServiceUrl", "");
    Start();
    DoubleClickRow(0);
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(listening().empty()) << "listening with no content service on" << shown(listening());
    player.reset();

    Profile::InIniFile(home + "/Melodra.ini").WriteString("MusicBox", "ServiceUrl", server.Url());
    StartSources(2);
    HoldSources(true);
    Start();
    EXPECT_TRUE(listening().empty()) << "listening before a song downloads on" << shown(listening());
    DoubleClickRow(0);
    ASSERT_TRUE(WaitUntil([&] { return !listening().empty(); }, 20s)) << "not listening while the song downloads";
    const std::set<ListeningSocket> sockets = listening();
    for (const ListeningSocket& socket : sockets)
        EXPECT_EQ(socket.address, "127.0.0.1") << "listening on" << shown(sockets);
    RecordProperty("ListeningWhileDownloading", shown(sockets));
}

TEST_F(StreamedSong, ASongWhoseDownloadFallsBehindIsHeldAndGoesOnFromWhereItsSoundStopped)
{
    StartSources(1.1);
    Start();
    DoubleClickRow(0);
    ASSERT_TRUE(SecondsUntilSound(60s));
    std::this_thread::sleep_for(4s);
    // The sources go quiet for longer than what is ahead of the sound.
    HoldSources(true);
    std::this_thread::sleep_for(9s);
    HoldSources(false);
    std::this_thread::sleep_for(20s);

    // The first silence after the start is the stall: the song must go on after it where it stopped.
    const std::vector<int16_t> heard = player->Heard();
    constexpr size_t kChunk = NullSink::kRate / 10 * 2;
    const auto loud = [&](size_t at) {
        double sum = 0;
        for (size_t i = at; i < at + kChunk; i += 2)
            sum += double(heard[i]) * heard[i];
        return std::sqrt(sum / (kChunk / 2)) > 1000;
    };
    size_t at = 0;
    while (at + kChunk <= heard.size() && !loud(at))
        at += kChunk;
    while (at + kChunk <= heard.size() && loud(at))
        at += kChunk;
    const size_t stallStart = at;
    while (at + kChunk <= heard.size() && !loud(at))
        at += kChunk;
    ASSERT_LT(at + 3 * kChunk, heard.size()) << "the sound did not come back";
    const double stallSeconds = double(at - stallStart) / 2 / NullSink::kRate;
    ASSERT_GT(stallSeconds, 0.5) << "no stall";
    const double before = SongSecondAt(heard, stallStart - 2 * kChunk, kChunk);
    const double after = SongSecondAt(heard, at + kChunk, kChunk);
    RecordProperty("StallSeconds", std::to_string(stallSeconds));
    RecordProperty("SongSecondsSkippedOverTheStall", std::to_string(after - before - 0.3));
    // The chunks measured lie 0.3 s of song apart.
    EXPECT_NEAR(after - before, 0.3, 0.6)
        << "the song went on at " << after << " s after stopping at " << before << " s, " << stallSeconds << " s later";
}

TEST_F(StreamedSong, ASongComesWholeFromItsWebSeedAndAnOutsideSeederTogether)
{
    // Each sends the song's bit rate.
    seedRate = kSongBytesPerSecond;
    StartSeeder(kSongBytesPerSecond);
    Start();
    DoubleClickRow(0);
    ASSERT_TRUE(SecondsUntilSound(60s)) << "the song was not heard";
    EXPECT_TRUE(WaitUntil([&] { return CachedSongIsWhole(); }, 90s))
        << "the song did not arrive whole: " << servedBytes << " bytes came from the web seed";
    RecordProperty("WebSeedBytes", std::to_string(servedBytes));
    RecordProperty("SongBytes", std::to_string(contents.size()));
    EXPECT_GT(servedBytes, kPieceBytes) << "the web seed sent nothing";
    EXPECT_LT(servedBytes, contents.size() * 9 / 10) << "the seeder sent nothing";
}

TEST_F(StreamedSong, ASeederThatComesBackIsFoundAtTheTrackersIntervalAndTheSongGoesOn)
{
    webSeedOff = true;
    StartSeeder(kSongBytesPerSecond * 6 / 5);
    Start();
    DoubleClickRow(0);
    ASSERT_TRUE(SecondsUntilSound(60s)) << "the song was not heard";
    std::this_thread::sleep_for(3s);
    StopSeeder();
    const auto buffering = [](const QString& text) { return text.startsWith("Buffering...("); };
    ASSERT_TRUE(WaitForPlayerTitle(buffering, 45s)) << "the song never stalled";
    // It waits for the seeder, and goes on with none. What the seeder had written into its socket before it ended
    // may still let it play a while after the stall was first shown: the song must have stayed silent for longer
    // than the tracker's interval.
    ASSERT_TRUE(WaitUntil([&] { return player->LoudnessOfLast(6000) < 100; }, 30s))
        << "the song went on without a seeder";
    const int announcesBefore = announces;
    // Another seeder, on another port that the tracker names: the tracker asks to be asked again every 5 s.
    StartSeeder(kSongBytesPerSecond * 6 / 5);
    const auto seederBack = std::chrono::steady_clock::now();
    const std::optional<double> back = SecondsUntilSound(60s);
    const int announcesMeanwhile = announces - announcesBefore;
    if (const std::optional<double> announced = SecondsUntilAnnouncedAfter(seederBack))
        RecordProperty("SecondsUntilAnnounced", std::to_string(*announced));
    // The tracker's interval, with a second for the engine's look at its trackers and one for a busy machine.
    const double longest = LongestSecondsBetweenAnnounces();
    RecordProperty("LongestSecondsBetweenAnnounces", std::to_string(longest));
    EXPECT_LE(longest, 7.0) << "the tracker asked to be asked again every 5 s";
    RecordProperty("SecondsUntilHeardAgain", std::to_string(back.value_or(60)));
    RecordProperty("ProgramAnnouncesUntilHeardAgain", announcesMeanwhile);
    EXPECT_TRUE(back) << "the song did not go on; " << announcesMeanwhile << " announces meanwhile";
    EXPECT_GE(announcesMeanwhile, 1) << "the song went on before the tracker was asked again";
}

/// The first loud moment heard, and the second of the song that it lies at.
static std::optional<double> FirstHeardSongSecond(const std::vector<int16_t>& heard)
{
    constexpr size_t kChunk = NullSink::kRate / 10 * 2;
    for (size_t at = 0; at + 4 * kChunk <= heard.size(); at += kChunk) {
        double sum = 0;
        for (size_t i = at; i < at + kChunk; i += 2)
            sum += double(heard[i]) * heard[i];
        if (std::sqrt(sum / (kChunk / 2)) > 1000)
            return SongSecondAt(heard, at + 2 * kChunk, kChunk);
    }
    return std::nullopt;
}

TEST_F(StreamedSong, APieceThatFailsItsHashIsNeverHeardAndIsFetchedAgain)
{
    // The web seed's first answer for the first piece holds the song's bytes from 30 s in.
    damaged = WithAForeignFirstPiece(contents);
    seedRate = kSongBytesPerSecond * 2;
    StartSeeder(kSongBytesPerSecond);
    Start();
    DoubleClickRow(0);
    ASSERT_TRUE(SecondsUntilSound(60s)) << "the song was not heard";
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(corruptServed) << "the damaged piece was never sent";
    const std::optional<double> second = FirstHeardSongSecond(player->Heard());
    ASSERT_TRUE(second);
    RecordProperty("FirstHeardSongSecond", std::to_string(*second));
    EXPECT_LT(*second, 2) << "the song started " << *second << " s in: the damaged piece was heard";
    QFile cached(cachedSong);
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cached.read(kPieceBytes) == contents.left(kPieceBytes)) << "the first piece was not fetched again";
}

TEST_F(StreamedSong, ASongWhosePieceNeverMatchesItsHashIsGivenUpAndSaysSo)
{
    damaged = WithAForeignFirstPiece(contents);
    alwaysDamaged = true;
    seedRate = kSongBytesPerSecond * 4;
    const QString folder =
        QFileInfo(ScratchFile("damaged seed/" + QFileInfo(CatalogueSong()).fileName(), AsBytes(damaged))).path();
    StartSeeder(folder, kSongBytesPerSecond * 4);
    Start();
    DoubleClickRow(0);
    EXPECT_TRUE(WaitForRowStatus(
        0, [](const QString& text) { return text == "Cannot download"; }, 60s))
        << seedRequests << " requests to the web seed";
    EXPECT_TRUE(WaitForPlayerTitle([](const QString& text) {
        return text.startsWith("The song cannot be downloaded");
    })) << "the mini player does not say so";
    const int requests = seedRequests;
    std::this_thread::sleep_for(5s);
    EXPECT_LE(seedRequests - requests, 1) << "the web seed is still asked";
    RecordProperty("WebSeedRequestsUntilGivenUp", requests);
    EXPECT_LT(player->LoudnessOfLast(5000), 1000) << "something was heard";
}

TEST_F(StreamedSong, AStalledSongShowsTheDownloadsOwnPercentage)
{
    seedRate = kSongBytesPerSecond * 11 / 10;
    StartSeeder(kSongBytesPerSecond / 4);
    Start();
    DoubleClickRow(0);
    ASSERT_TRUE(SecondsUntilSound(60s)) << "the song was not heard";
    std::this_thread::sleep_for(4s);
    HoldSources(true);
    const std::optional<QString> title =
        WaitForPlayerTitle([](const QString& text) { return text.startsWith("Buffering...("); }, 40s);
    ASSERT_TRUE(title) << "the stall was not shown";
    const int shown = title->mid(int(strlen("Buffering...("))).split('%').value(0).toInt();
    // The row is drawn anew on its own timer, so it may show the percentage of a moment before the stall; with the
    // sources held it comes to what the player shows.
    const std::optional<QString> row = WaitForRowStatus(0, [shown](const QString& text) {
        return text.contains("%,") && std::abs(text.split('%').value(0).toInt() - shown) <= 1;
    });
    HoldSources(false);
    ASSERT_TRUE(row);
    const int downloaded = row->split('%').value(0).toInt();
    RecordProperty("ShownPercent", shown);
    RecordProperty("RowPercent", downloaded);
    EXPECT_GT(shown, 0) << title->toStdString();
    EXPECT_NEAR(shown, downloaded, 1) << title->toStdString() << " while the row shows " << row->toStdString();
}

/// Songs whose torrents the content service does not give, each answered in its own wrong way.
class BadServiceAnswers : public StreamedSong {
protected:
    struct Case {
        uint8_t firstByte;
        const char* row;
        const char* player;
    };
    static constexpr Case kCases[] = {
        {0x40, "Bad answer", "The content service's answer is unreadable"},
        {0x50, "Bad length", "The content service's answer has the wrong length"},
        {0x60, "Bad torrent", "The song's torrent from the content service is damaged"},
        {0x70, "HTTP 500", "The content service failed: HTTP 500"},
    };

    BadServiceAnswers()
    {
        QByteArrayList records;
        for (const Case& c : kCases) {
            InfoHash hash{};
            hash.fill(c.firstByte);
            records.push_back(SongRecordBytes(std::string("Song ") + c.row, c.firstByte, hash));
        }
        WriteCatalogue(home, records);
    }

    HttpResponse ServiceAnswer(const QByteArray& fcrc) override
    {
        const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Length: ";
        const QByteArray torrent = Packed(torrentBytes);
        const QByteArray notZlib = torrent.left(4) + "this is no zlib stream at all";
        switch (fcrc.left(2).toInt(nullptr, 16)) {
        case 0x40:
            return {200, "<html><body>Service busy</body></html>"};
        case 0x50:
            return {200, head + QByteArray::number(torrent.size() + 7) + "\r\n" + torrent};
        case 0x60:
            return {200, head + QByteArray::number(notZlib.size()) + "\r\n" + notZlib};
        default:
            return {500, "busy"};
        }
    }
};

TEST_F(BadServiceAnswers, EachRowAndTheMiniPlayerSayWhatFailed)
{
    Start();
    for (int row = 0; row < int(std::size(kCases)); ++row) {
        const Case& c = kCases[row];
        DoubleClickRow(row);
        EXPECT_TRUE(WaitForRowStatus(row, [&](const QString& text) { return text == c.row; }))
            << "row " << row << " does not say " << c.row;
        EXPECT_TRUE(WaitForPlayerTitle([&](const QString& text) { return text == c.player; }))
            << "the mini player does not say " << c.player;
    }
}
