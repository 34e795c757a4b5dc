#include "LoopbackServer.h"
#include "e2e/Player.h"
#include "e2e/WindowPlaces.h"
#include "musicbox/MusicItem.h"
#include "musicbox/TorrentMaker.h"
#include "platform/base/Profile.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <csignal>
#include <mutex>
#include <numeric>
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

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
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

/// A catalogue of one category with one song, a content service that answers for its torrent, the song's web seed
/// (throttled) and a tracker, all on loopback; and the program with a data folder of its own that names them.
class StreamedSong : public testing::Test {
protected:
    StreamedSong()
    {
        m_sharedHome = qgetenv("MELODRA_HOME");
        home = ScratchPath(QString("streamed home %1").arg(++s_homes));
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        qputenv("MELODRA_HOME", home.toUtf8());
        MakeCatalogue();
    }

    ~StreamedSong() override
    {
        // The server's connections end only once a held web seed lets its requests go.
        seedHeld = false;
        player.reset();
        seeder.reset();
        qputenv("MELODRA_HOME", m_sharedHome);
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
        const SongRecord song = MY_MUSIC_ITEM::Make("Catalogue Song", "Loopback Band", "song.mp3");
        song->infoHash = made->infoHash;
        std::iota(song->fileHash.begin(), song->fileHash.end(), 0x30);
        song->sizeAndState = uint32_t(contents.size());
        const Bytes record = song->Serialize();
        WriteAll(home + "/qdepot/lib_cat.zip", "<cat name=\"Pop\" list=\"pop.dat\"/cat>");
        WriteAll(home + "/qdepot/Pop/pop.dat",
                 Packed(QByteArray(reinterpret_cast<const char*>(record.data()), qsizetype(record.size()))));
        Profile settings = Profile::InIniFile(home + "/Melodra.ini");
        settings.WriteString("MusicBox", "ServiceUrl", server.Url());
        settings.WriteString("MusicBox", "ListenAddress", "127.0.0.1");
    }

    HttpResponse Serve(const HttpRequest& request)
    {
        if (request.path.startsWith("/announce"))
            return {200, TrackerReply(peerPort)};
        if (request.path.startsWith("/qdepot/ReqID.ASP")) {
            ++serviceRequests;
            const QByteArray payload = Packed(torrentBytes);
            return {200, "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(payload.size()) + "\r\n" + payload};
        }
        if (!request.path.startsWith("/qdepot/audio/file/"))
            return {404};
        {
            std::lock_guard lock(m_pathsLock);
            seedPaths.insert(request.path);
        }
        // A held web seed answers nothing until it is let go: a source that has gone quiet.
        while (seedHeld)
            std::this_thread::sleep_for(20ms);
        return ServeBytes(request, contents, seedRate);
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
        const QPoint at = Screen(kFirstRow + QPoint(0, row * 38));
        OutputOf({"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat", "2",
                  "--delay", "80", "1"});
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

    std::set<QByteArray> SeedPaths()
    {
        std::lock_guard lock(m_pathsLock);
        return seedPaths;
    }

    QString home;
    QString torrentPath;
    QByteArray torrentBytes;
    QByteArray contents;
    std::atomic<int> seedRate = 0;
    std::atomic<bool> seedHeld = false;
    std::atomic<int> peerPort = 0;
    std::atomic<int> serviceRequests = 0;
    std::set<QByteArray> seedPaths;
    LoopbackServer server{[this](const HttpRequest& request) { return Serve(request); }};
    std::optional<ChildProcess> seeder;
    std::optional<PlayerProcess> player;

private:
    static inline int s_homes = 0;
    std::mutex m_pathsLock;
    QByteArray m_sharedHome;
};

} // namespace

/// One double-click on the catalogue song, with its web seed sending `times` its bit rate: seconds until it is heard.
double StreamedSong::StartDelay(double times)
{
    seedRate = int(kSongBytesPerSecond * times);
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
    seedHeld = true;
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

TEST_F(StreamedSong, ASongWhoseDownloadFallsBehindIsHeldAndGoesOnFromWhereItsSoundStopped)
{
    seedRate = int(kSongBytesPerSecond * 1.1);
    Start();
    DoubleClickRow(0);
    ASSERT_TRUE(SecondsUntilSound(60s));
    std::this_thread::sleep_for(4s);
    // The source goes quiet for longer than what is ahead of the sound.
    seedHeld = true;
    std::this_thread::sleep_for(9s);
    seedHeld = false;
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
