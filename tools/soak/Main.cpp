// Drives the real program with seeded random commands through its web remote for a given time, under a private X
// server and sound server, and watches it: a crash, a command that gets no answer in time, or a sanitizer report in
// our code ends the run with a failure. The memory level is logged once a minute after the warm-up. What the run
// writes, recordings and remuxed files, must be readable by ffprobe.
//
// The seed and every command are printed, so that a run can be repeated.

#include "CatalogueFixtures.h"
#include "LoopbackServer.h"
#include "Remote.h"
#include "Watch.h"
#include "Window.h"

#include "apps/orvid/frame/PlaybackTexts.h"
#include "musicbox/TorrentMaker.h"
#include "platform/base/Paths.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiString.h"
#include "support/ContentPackages.h"
#include "support/DiscFixtures.h"
#include "support/FileCameras.h"
#include "support/Fixtures.h"
#include "support/NullSink.h"
#include "support/Ports.h"
#include "support/SwfListing.h"
#include "support/XServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr double kBytesPerMebibyte = 1024.0 * 1024.0;
/// The memory's slope is judged from this many samples after the warm-up, a minute apart.
constexpr size_t kLeastJudgedSamples = 20;
/// The rows of the music box's list that its default size shows.
constexpr int kMusicBoxRowsShown = 11;
/// The rows of the slide show's list that its default size shows whole.
constexpr int kSlideRowsShown = 5;
const QString kSlideShowGroup = QStringLiteral("Slide Show");

/// The media that the run opens: the formats that users sing to, a second sound track, subtitles, lyrics beside a
/// song, a damaged file, and a second song for the music box.
QStringList SoakMedia()
{
    const QString script = R"(
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=640x360:r=25:d=60 -f lavfi -i sine=frequency=440:duration=60 \
    -f lavfi -i sine=frequency=660:duration=60 -map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p -c:a aac \
    -shortest song.mp4
printf '[00:01.00]The first line\n[00:05.00]The second line\n[00:10.00]The third line\n' > song.lrc
printf '1\n00:00:01,000 --> 00:00:20,000\nA subtitle\n\n2\n00:00:21,000 --> 00:00:50,000\nAnother one\n' > film.srt
ffmpeg -nostdin -v error -y -f lavfi -i smptebars=s=720x576:r=25:d=40 -f lavfi -i sine=frequency=330:duration=40 \
    -i film.srt -map 0 -map 1 -map 2 -c:v mpeg2video -c:a ac3 -c:s srt film.mkv
ffmpeg -nostdin -v error -y -f lavfi -i mandelbrot=s=352x288:r=25 -f lavfi -i sine=frequency=550:duration=30 \
    -t 30 -c:v mpeg1video -c:a mp2 -f mpeg clip.mpg
ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=500:duration=45 -c:a libmp3lame tune.mp3
cp song.lrc tune.lrc
ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=0.3*sin(2*PI*350*t)|0.3*sin(2*PI*350*t):s=44100:d=40" \
    -c:a libmp3lame ballad.mp3
cp song.lrc ballad.lrc
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=320x240:r=25:d=20 -f lavfi -i sine=duration=20 -c:v flv1 \
    -c:a libmp3lame -ar 44100 clip.flv
head -c 150000 song.mp4 > "$OUT"
)";
    const QString damaged = Fixture("damaged.mp4", script);
    const QString folder = QFileInfo(damaged).path();
    // The run's own copies: the resync bar saves the subtitles beside the film, and other runs share the fixtures.
    const QString own = ScratchPath("media");
    QDir().mkpath(own);
    for (const char* name : {"song.lrc", "film.srt", "tune.lrc", "ballad.lrc"})
        QFile::copy(folder + u'/' + QString::fromUtf8(name), own + u'/' + QString::fromUtf8(name));
    QStringList media;
    for (const char* name : {"song.mp4", "film.mkv", "clip.mpg", "tune.mp3", "clip.flv", "damaged.mp4", "ballad.mp3"}) {
        QFile::copy(folder + u'/' + QString::fromUtf8(name), own + u'/' + QString::fromUtf8(name));
        media << own + u'/' + QString::fromUtf8(name);
    }
    return media;
}

/// Subtitles that the Load Subtitle dialog opens while a film plays: text in two formats and VobSub pictures.
QStringList LaterSubtitles()
{
    const QString index = Fixture("later.idx", R"(
printf '1\n00:00:02,000 --> 00:00:30,000\nA line loaded later\n\n' > later.srt
ffmpeg -nostdin -v error -y -i later.srt later.ass
ffmpeg -nostdin -v error -f lavfi -i color=c=black:s=720x480:r=25:d=6 -c:v mpeg2video -f dvd film.mpg
inside='between(X,210,309)*between(Y,390,419)'
ffmpeg -nostdin -v error -f lavfi -i "color=c=black:s=720x480,format=rgba,geq=r=255:g='255*(1-$inside)':b='255*(1-$inside)':a='255*between(X,200,499)*between(Y,380,429)'" -frames:v 1 one.png
cat > subs.xml <<X
<subpictures><stream>
<spu start="00:00:01.00" end="00:00:20.00" image="one.png"/>
</stream></subpictures>
X
spumux -s 0 subs.xml < film.mpg > subtitled.mpg 2> spumux.log
ffmpeg -nostdin -v error -fflags +genpts -i subtitled.mpg -map 0:v -map 0:s -c copy pictures.mkv
mkvextract pictures.mkv tracks 1:extracted.idx > /dev/null
sed 's/^langidx: 0$/size: 720x480\npalette: 00ff00, ffffff, ff0000, ffff00, 0000ff, 808080, 404040, c0c0c0, 800000, 008000, 000080, 808000, 800080, 008080, ff00ff, 000000\nlangidx: 0/' extracted.idx > "$OUT"
mv extracted.sub later.sub
)");
    const QString folder = QFileInfo(index).path();
    return {folder + "/later.srt", folder + "/later.ass", index};
}

/// An audio CD's image: three tones of 21 to 23 seconds on one BIN, with its sheet.
QString AudioCdImage()
{
    return Fixture("disc.cue", R"(
for i in 1 2 3; do
    ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=$((300 * i)):duration=2$i" -ac 2 -ar 44100 -f s16le t$i.raw
    size=$(stat -c %s t$i.raw)
    head -c $(( (2352 - size % 2352) % 2352 )) /dev/zero >> t$i.raw
done
cat t1.raw t2.raw t3.raw > disc.bin
s1=$(( $(stat -c %s t1.raw) / 2352 )); s2=$(( s1 + $(stat -c %s t2.raw) / 2352 ))
at() { printf '%02d:%02d:%02d' $(( $1 / 4500 )) $(( $1 / 75 % 60 )) $(( $1 % 75 )); }
cat > "$OUT" <<X
TITLE "Soak Album"
PERFORMER "Soak Singer"
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    TITLE "First Tone"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Second Tone"
    INDEX 01 $(at $s1)
  TRACK 03 AUDIO
    TITLE "Third Tone"
    INDEX 01 $(at $s2)
X
)");
}

/// The pictures that the slide show's own list is given, one of each kind that its dialog offers.
QStringList SlidePictures()
{
    return {
        FfmpegFixture("slide bars.jpg", "-f lavfi -i smptebars=s=640x480 -frames:v 1"),
        FfmpegFixture("slide card.png", "-f lavfi -i testsrc=s=800x600 -frames:v 1"),
        FfmpegFixture("slide rings.gif", "-f lavfi -i testsrc2=s=320x240 -frames:v 1"),
        FfmpegFixture("slide sky.bmp", "-f lavfi -i gradients=s=1024x768:seed=3 -frames:v 1"),
    };
}

/// A film with Blu-ray graphics subtitles: the picture set of the tree's own hostile-input seeds, muxed by ffmpeg.
QString PgsFilm()
{
    const QString sup = QStringLiteral(MELODRA_SOURCE_DIR "/tests/fuzz/hdmv/two-sets.sup");
    return FfmpegFixture("pgs film.mkv", "-f lavfi -i testsrc=s=720x480:r=25:d=30 -f lavfi -i sine=d=30 -i '" + sup +
                                             "' -map 0 -map 1 -map 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -c:s copy");
}

/// The slide show's packaged pictures, as the content service leaves them in the data folder: a catalogue list
/// "demo" of them all. Gives how many there are.
int WriteSlidePackages(const QStringList& pictures)
{
    const QString home = UserDataFolder();
    QDir().mkpath(home + "/qdepot/slideshow");
    QDir().mkpath(home + "/slideshow");
    std::vector<std::pair<QString, qint64>> records;
    for (const QString& picture : pictures) {
        const QString name = QFileInfo(picture).fileName().replace(' ', '-');
        WritePackage(picture, home + "/slideshow/" + name + ".duv");
        records.emplace_back(name, QFileInfo(picture).size());
    }
    WriteSlideCatalogue(home + "/qdepot/slideshow", records);
    return int(records.size());
}

/// The local effect list's files, in the data folder's mask folder: a movie and a picture with holes in it.
QStringList WriteLocalEffects()
{
    const QString folder = UserDataFolder() + "/mask";
    QDir().mkpath(folder);
    const QString movie = "soak scene.swf";
    const QString frame = "soak frame.png";
    const QByteArray scene = SceneMovie(true, true);
    QFile file(folder + '/' + movie);
    if (!file.open(QIODevice::WriteOnly) || file.write(scene) != scene.size())
        throw std::runtime_error("Cannot write the effect movie");
    QFile::copy(FfmpegFixture(frame, "-f lavfi -i color=c=red@0.0:s=320x240,format=rgba,"
                                     "drawbox=x=0:y=0:w=320:h=240:t=24:c=yellow -frames:v 1"),
                folder + '/' + frame);
    return {movie, frame};
}

/// The music box's catalogue of one song, as the content service leaves it in the data folder, with that service, the
/// song's web seed and a tracker that names no peer, all on loopback: the song comes from its web seed, at twice its
/// bit rate, while it plays. Its length is none of the run's own songs'.
class CatalogueService {
public:
    static constexpr int kSongSeconds = 37;
    static inline const QString kCategory = QStringLiteral("Pop");

    CatalogueService()
    {
        constexpr uint32_t kPieceBytes = 65536;
        const QString song =
            FfmpegFixture("soak catalogue.mp3",
                          QString("-f lavfi -i sine=frequency=620:duration=%1 -ac 2 -b:a 192k").arg(kSongSeconds));
        m_contents = ReadWhole(song);
        const QString torrent = ScratchPath("soak catalogue.torrent");
        const std::optional<MadeTorrent> made =
            MakeTorrentFile(kPieceBytes, song, torrent, (m_server.Url() + "/announce").toStdString());
        if (!made)
            throw std::runtime_error("Cannot make the catalogue song's torrent");
        m_torrent = ReadWhole(torrent);
        WriteCatalogue(UserDataFolder(),
                       {StoredRecord(*TorrentSongRecord("Soak Catalogue Song", "Loopback Band", made->infoHash,
                                                        uint32_t(m_contents.size()), kFirstFileByte))});
        const QString hex = QString::fromStdString(HexText(made->infoHash));
        m_cached = QString("%1/Cache/$Files$/%2/%3/%4")
                       .arg(UserDataFolder(), hex.left(1), hex.mid(1, 1), QFileInfo(song).fileName());
        // The service is named in the settings, and peers are listened for on loopback alone.
        Profile settings = Profile::InIniFile(UserDataFolder() + "/Melodra.ini");
        settings.WriteString("MusicBox", "ServiceUrl", QString::fromUtf8(m_server.Url()));
        settings.WriteString("MusicBox", "ListenAddress", "127.0.0.1");
        // The server runs from its first line on: what it serves is handed to its threads from here on.
        m_ready.store(true, std::memory_order_release);
    }

    /// Whether the program's cache holds the whole song, to the byte.
    bool CachedWhole() const
    {
        QFile cached(m_cached);
        return cached.open(QIODevice::ReadOnly) && cached.readAll() == m_contents;
    }
    int ServiceRequests() const { return m_serviceRequests; }
    int64_t SeedBytes() const { return m_seedBytes; }

private:
    /// The first byte of the song's file hash, which names its web seed's address.
    static constexpr uint8_t kFirstFileByte = 0x30;
    static constexpr int kSongBytesPerSecond = 24000;

    static QByteArray ReadWhole(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("Cannot read " + path.toStdString());
        return file.readAll();
    }

    HttpResponse Serve(const HttpRequest& request)
    {
        if (!m_ready.load(std::memory_order_acquire))
            return {503};
        if (request.path.startsWith("/announce"))
            return {200, TrackerReply(0)};
        if (request.path.startsWith("/qdepot/ReqID.ASP")) {
            ++m_serviceRequests;
            return {200, ServiceReply(Packed(m_torrent))};
        }
        if (!request.path.startsWith("/qdepot/audio/file/"))
            return {404};
        HttpResponse response = ServeBytes(request, m_contents, 2 * kSongBytesPerSecond);
        m_seedBytes += response.body.size();
        return response;
    }

    QByteArray m_contents;
    QByteArray m_torrent;
    QString m_cached;
    std::atomic<bool> m_ready = false;
    std::atomic<int> m_serviceRequests = 0;
    std::atomic<int64_t> m_seedBytes = 0;
    /// Last, so that its threads end before what they serve goes.
    LoopbackServer m_server{[this](const HttpRequest& request) { return Serve(request); }};
};

/// The options that a run changes before it presses OK, with the values that a field or a drop-down is given: each
/// changes what the program does without moving its window or starting a second one.
struct OptionChoice {
    OptionChange change;
    int low = 0;
    int high = 0;
};
const std::vector<OptionChoice>& OptionChoices()
{
    using enum OptionChange::Kind;
    static const std::vector<OptionChoice> choices = {
        {{"Player", "Display full path", Toggle}},
        {{"Player", "File name only", Toggle}},
        {{"Player", "Snap to desktop edges", Toggle}},
        {{"Player", "Keep history of recently opened files", Toggle}},
        {{"Playback", "Repeat forever", Toggle}},
        {{"Playback", "Rewind when done playing", Toggle}},
        {{"Playback", "Auto-load audio files", Toggle}},
        {{"Playback", "Auto-load subtitles", Toggle}},
        {{"Playback", "time(s)", Field}, 1, 3},
        {{"Subtitles", "Override placement", Toggle}},
        {{"Subtitles", "Round up to power of two", Toggle}},
        {{"Subtitles", "Number of subpictures to buffer ahead", Field}, 0, 5},
        {{"Subtitles", "Maximum texture resolution", Choice}, -2, 2},
        {{"Miscellaneous", "Show OSD", Toggle}},
    };
    return choices;
}

/// The sanitizers hold freed memory and its shadow for a long time: their level climbs by several MiB a minute of
/// their own, where the optimised build's wanders.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSlopeBound = 12;
#else
constexpr double kSlopeBound = 2;
#endif

struct Options {
    std::chrono::seconds length{30min};
    std::chrono::seconds warmUp{2min};
    std::chrono::milliseconds hangLimit{10s};
    /// The highest rise of the resident memory after the warm-up that passes, in MiB a minute.
    double slopeBound = kSlopeBound;
    uint32_t seed = 0;
    QString program;
    /// The commands to run, by the start of their names; all of them when empty.
    QStringList only;
    /// The X server's display number; a free one when empty.
    std::optional<int> display;
    /// Where the screen is saved when a command's outcome is not met; nowhere when empty.
    QString shots;
};

Options ReadOptions(const QCoreApplication& application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Drives Melodra with random commands and watches it.");
    parser.addHelpOption();
    parser.addOptions({
        {"minutes", "How long to run.", "N", "30"},
        {"seconds", "How long to run, for a short run.", "N"},
        {"seed", "The seed of the commands; a random one by default.", "N"},
        {"hang", "Seconds without an answer that count as a hang.", "N", "10"},
        {"program", "The program to drive.", "PATH", BinaryFolder() + "/Melodra"},
        {"only", "Runs only the commands whose names start with one of these, split by commas (\"music box\").",
         "NAMES"},
        {"display", "The X server's display number; a free one by default.", "N"},
        {"slope", "The highest rise of the memory after the warm-up, in MiB a minute.", "N",
         QString::number(kSlopeBound)},
        {"shots", "A folder for a picture of the screen at each command whose outcome was not met.", "FOLDER"},
    });
    parser.process(application);
    Options options;
    options.length = parser.isSet("seconds") ? std::chrono::seconds(parser.value("seconds").toInt())
                                             : std::chrono::minutes(parser.value("minutes").toInt());
    options.warmUp = std::min(options.warmUp, options.length / 4);
    options.hangLimit = std::chrono::seconds(parser.value("hang").toInt());
    options.seed = parser.isSet("seed") ? parser.value("seed").toUInt() : std::random_device()();
    options.program = parser.value("program");
    options.slopeBound = parser.value("slope").toDouble();
    options.only = parser.value("only").split(',', Qt::SkipEmptyParts);
    if (parser.isSet("display"))
        options.display = parser.value("display").toInt();
    options.shots = parser.value("shots");
    return options;
}

/// The settings that turn on the web remote on a port of its own, and put photos into the run's folder. The renderer is
/// one that runs pixel shaders, with a negative among them for the effect commands.
void WriteSettings(int port)
{
    const QString pictures = ScratchPath("pictures");
    QDir().mkpath(pictures);
    QDir().mkpath(UserDataFolder());
    QFile ini(UserDataFolder() + "/Melodra.ini");
    if (!ini.open(QIODevice::WriteOnly))
        throw std::runtime_error("Cannot write the settings");
    ini.write(QString("[Settings]\nEnableWebServer=1\nWebServerPort=%1\nSnapShotPath=%2\nSnapShotExt=.jpg\n"
                      "DSVidRen=6\nAPSurfaceUsage=2\nShaders List=Negative|\n[Shaders\\0000]\nLabel=Negative\n"
                      "Target=ps_2_0\nSource0000=sampler s0 : register(s0);\n"
                      "Source0001=float4 main(float2 tex : TEXCOORD0) : COLOR\nSource0002={\n"
                      "Source0003=    return 1 - tex2D(s0, tex);\nSource0004=}\n")
                  .arg(port)
                  .arg(pictures)
                  .toUtf8());
}

/// What the commands beyond the remote and the window reach: the program for a second start that hands its command
/// line over, a disc, and graph-probe with a folder for what it remuxes.
struct Reach {
    QString program;
    QString disc;
    QString graphProbe;
    QString remuxed;
    /// Where Save As puts its copies, which are checked with the recordings at the end.
    QString saved;
    /// An audio CD's image, and subtitles that the Load Subtitle dialog opens.
    QString audioCd;
    QStringList subtitles;
    /// A film with Blu-ray graphics subtitles, and how many packaged pictures the slide show's catalogue lists.
    QString pgsFilm;
    int slidePackages = 0;
    /// The local effect list's files, by name.
    QStringList localEffects;
    /// How long a command may take that starts a program of its own.
    std::chrono::milliseconds startLimit;
    /// Where the screen is saved when a command's outcome is not met; nowhere when empty.
    QString shots;
};

/// The commands of the run, by weight. Each one is a user's action that the remote reaches.
class CommandMix {
public:
    CommandMix(const WebRemote& remote, const MainWindow& window, Reach reach, QStringList media, QStringList songs,
               QStringList pictures, uint32_t seed, QStringList only)
        : m_remote(remote),
          m_window(window),
          m_reach(std::move(reach)),
          m_media(std::move(media)),
          m_songs(std::move(songs)),
          m_pictures(std::move(pictures)),
          m_random(seed),
          m_only(std::move(only))
    {
        Add(12, "open", [this] { return Open(); });
        Add(25, "seek", [this] { return Seek(); });
        Add(8, "play/pause", [this] { return Run(Command::PlayPause); });
        Add(6, "next audio track", [this] { return Run(Command::NextOgmAudio); });
        Add(6, "audio channel", [this] { return Run(Command::AudioChannel); });
        Add(6, "subtitles on/off", [this] { return Run(Command::ToggleSubtitles); });
        Add(5, "volume", [this] { return m_remote.SetVolume(Pick(1, 100)); });
        Add(5, "jump forward", [this] { return Run(Command::JumpForwardSmall); });
        Add(5, "jump back", [this] { return Run(Command::JumpBackwardSmall); });
        Add(3, "frame step", [this] { return Run(Command::FrameStep); });
        Add(3, "faster", [this] { return Run(Command::IncreaseRate); });
        Add(3, "normal speed", [this] { return Run(Command::ResetRate); });
        Add(2, "photo", [this] { return Run(Command::PreviewPhoto); });
        Add(3, "picture", [this] { return m_remote.Get("/snapshot.jpg"); });
        Add(3, "stop", [this] { return Run(Command::Stop); });
        Add(4, "close", [this] { return Run(Command::CloseMedia); });
        Add(3, "record start", [this] { return Click([this] { m_window.StartRecording(); }); });
        Add(3, "record stop", [this] { return Click([this] { m_window.StopRecording(); }); });
        Add(4, "lyrics on/off", [this] { return Click([this] { m_window.ToggleLyrics(); }); });
        Add(2, "sing", [this] { return Click([this] { m_window.SingSong(m_songs.front()); }); });
        Add(2, "music box: add song", [this] { return Click([this] { AddMusicBoxSong(); }); });
        Add(3, "music box: play song", [this] { return Click([this] { PlayMusicBoxSong(); }); });
        Add(2, "music box: next song", [this] { return Click([this] { NextMusicBoxSong(true); }); });
        Add(2, "music box: previous song", [this] { return Click([this] { NextMusicBoxSong(false); }); });
        Add(2, "music box: remove vocal", [this] { return Click([this] { SetMusicBoxVocals(); }); });
        Add(2, "hand-over: open", [this] { return HandOver({PickMedia()}); });
        Add(2, "disc: open", [this] { return HandOver({"/dvd", m_reach.disc}); });
        Add(5, "disc: key", [this] { return DiscKey(); });
        Add(1, "camera: open", [this] { return Dialog(Command::OpenDevice, "Return"); });
        Add(2, "camera: bar", [this] { return Run(Command::ToggleCaptureBar); });
        Add(2, "camera: record start", [this] { return Run(Command::PreviewRecordStart); });
        Add(2, "camera: record stop", [this] { return Run(Command::PreviewRecordStop); });
        Add(2, "camera: photo", [this] { return Run(Command::PreviewPhoto); });
        Add(3, "effect: shader", [this] { return Shader(); });
        // The combining dialog comes only while the renderer runs shaders: without a dialog the command just ends.
        Add(1, "effect: combine", [this] { return Dialog(Command(kShaderMenu + kCombineShaders), "Return"); });
        Add(1, "effect: editor bar", [this] { return Run(Command::ToggleShaderEditorBar); });
        Add(2, "remux", [this] { return Remux(); });
        Add(1, "options: OK", [this] { return Dialog(Command::Options, "Return"); });
        Add(2, "options: change", [this] { return ChangeOption(); });
        Add(2, "slides: add", [this] { return Click([this] { AddSlides(); }); });
        Add(3, "slides: play", [this] { return Click([this] { m_window.PressSlideButton(SlideButton::Play); }); });
        Add(2, "slides: pause", [this] { return Click([this] { m_window.PressSlideButton(SlideButton::Pause); }); });
        Add(2, "slides: stop", [this] { return Click([this] { m_window.PressSlideButton(SlideButton::Stop); }); });
        Add(1, "slides: remove", [this] { return Click([this] { RemoveSlide(); }); });
        Add(1, "slides: empty", [this] { return Click([this] { EmptySlides(); }); });
        Add(5, "resync", [this] { return Resync(); });
        Add(3, "effect: 3D scene", [this] { return Click([this] { ThreeDScene(); }); });
        Add(2, "effect: colour", [this] { return Click([this] { ColourAdjust(); }); });
        Add(2, "effect: picture in picture", [this] { return Click([this] { PictureInPicture(); }); });
        Add(1, "convert", [this] { return Convert(); });
        Add(2, "menu", [this] {
            // A menu that does not come is waited for a while longer, to tell a late one from one that never comes.
            WebRemote::Answer answer = Click([this] { OpenMenu(); });
            answer.bound = kMenuLimit;
            return answer;
        });
        Add(1, "full screen", [this] { return FullScreen(); });
        Add(1, "language", [this] { return Language(); });
        Add(3, "remote: page", [this] { return RemotePage(); });
        Add(2, "subtitles: load", [this] { return LoadSubtitles(); });
        Add(1, "save as", [this] { return SaveAs(); });
        Add(2, "audio CD: open", [this] {
            m_detail = QFileInfo(m_reach.audioCd).fileName();
            return m_remote.Open(m_reach.audioCd);
        });
        Add(2, "next track", [this] { return Run(Command::NextPlaylistItem); });
        Add(4, "tool bar", [this] { return ToolBarButton(); });
        Add(2, "slides: package show", [this] { return Click([this] { PackageSlideShow(); }); });
        Add(2, "PGS film", [this] { return OpenPgsFilm(); });
        Add(1, "previous track", [this] { return Run(Command::PreviousPlaylistItem); });
        Add(2, "effect: local list", [this] { return Click([this] { LocalEffect(); }); });
        Add(2, "music box: catalogue song", [this] {
            // A streamed song takes its download's time to start.
            WebRemote::Answer answer = Click([this] { CatalogueSong(); });
            answer.bound = kStreamLimit + MainWindow::kSongLookLimit + 10s;
            return answer;
        });
        if (m_entries.empty())
            throw std::runtime_error("No command starts with " + m_only.join(", ").toStdString());
    }

    /// Runs one command; gives its name, with what it chose.
    std::pair<QString, WebRemote::Answer> Next()
    {
        int total = 0;
        for (const Entry& entry : m_entries)
            total += entry.weight;
        int left = Pick(0, total - 1);
        for (const Entry& entry : m_entries) {
            if ((left -= entry.weight) < 0) {
                m_detail.clear();
                WebRemote::Answer answer = entry.run();
                return {m_detail.isEmpty() ? entry.name : entry.name + ' ' + m_detail, std::move(answer)};
            }
        }
        return {};
    }

private:
    struct Entry {
        int weight;
        QString name;
        std::function<WebRemote::Answer()> run;
    };
    void Add(int weight, const QString& name, std::function<WebRemote::Answer()> run)
    {
        if (!m_only.isEmpty() &&
            std::ranges::none_of(m_only, [&](const QString& start) { return name.startsWith(start); }))
            return;
        m_entries.push_back({weight, name, std::move(run)});
    }
    int Pick(int low, int high) { return std::uniform_int_distribution(low, high)(m_random); }

    WebRemote::Answer Run(Command command) { return m_remote.Run(command); }
    /// What only the mouse reaches; the status that follows tells whether the window still answers. The clicks' own
    /// time is the soak's, waiting for the trace to show what it looks for (a task behind folded groups takes a dozen
    /// such waits), and is held to a bound of its own.
    static WebRemote::Answer Click(const std::function<void()>& click)
    {
        const auto started = std::chrono::steady_clock::now();
        click();
        return {.answered = true,
                .took =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started),
                .bound = kClickLimit};
    }
    QString PickMedia()
    {
        const QString& file = m_media[Pick(0, int(m_media.size()) - 1)];
        m_detail = QFileInfo(file).fileName();
        return file;
    }
    WebRemote::Answer Open() { return m_remote.Open(PickMedia()); }
    /// One of a list of commands, named in the log.
    WebRemote::Answer RunOneOf(std::initializer_list<std::pair<Command, const char*>> choices)
    {
        const auto& [command, name] = *(choices.begin() + Pick(0, int(choices.size()) - 1));
        m_detail = QString::fromUtf8(name);
        return Run(command);
    }
    WebRemote::Answer DiscKey()
    {
        return RunOneOf({{Command::DvdMenuLeft, "left"},
                         {Command::DvdMenuRight, "right"},
                         {Command::DvdMenuUp, "up"},
                         {Command::DvdMenuDown, "down"},
                         {Command::DvdMenuActivate, "activate"},
                         {Command::DvdRootMenu, "root menu"},
                         {Command::DvdTitleMenu, "title menu"},
                         {Command::NextDvdAudio, "next audio"},
                         {Command::NextDvdSubtitle, "next subtitles"},
                         {Command::ToggleDvdSubtitles, "subtitles on/off"}});
    }
    /// The resync bar's keys: a pause shows the line, and playing on leaves it and saves the subtitles.
    WebRemote::Answer Resync()
    {
        return RunOneOf({{Command::Pause, "pause"},
                         {Command::ResyncPreviousLine, "previous line"},
                         {Command::ResyncNextLine, "next line"},
                         {Command::ResyncLineEarlier, "earlier"},
                         {Command::ResyncLineLater, "later"},
                         {Command::Play, "play"},
                         {Command::ToggleSubresyncBar, "bar"}});
    }
    /// The shader menu: shaders off, the negative (its first shader), or pixel shaders on or off as a whole.
    WebRemote::Answer Shader()
    {
        switch (Pick(0, 2)) {
        case 0:
            m_detail = "off";
            return m_remote.Get(QString("/command.html?wm_command=%1").arg(kShaderMenu));
        case 1:
            m_detail = "negative";
            return m_remote.Get(QString("/command.html?wm_command=%1").arg(kShaderMenu + kFirstShader));
        default:
            m_detail = "pixel shaders on/off";
            return m_remote.Get(QString("/command.html?wm_command=%1").arg(kTogglePixelShader));
        }
    }
    /// A second start of the program, which hands its command line to the running one and ends.
    WebRemote::Answer HandOver(const QStringList& arguments)
    {
        const auto started = std::chrono::steady_clock::now();
        ChildProcess start(QStringList{m_reach.program} + arguments);
        const ProcessResult ended = start.Finish(m_reach.startLimit);
        const auto took = Since(started);
        if (ended.exitCode != 0)
            m_detail += QString(" (ended with %1)").arg(ended.exitCode);
        // A start takes its own time, under a sanitizer far more than a command does: it is held to its own bound.
        return {.body = ended.output, .answered = ended.exitCode == 0, .took = took, .bound = m_reach.startLimit};
    }
    /// The Options dialog, one of its options changed before its OK.
    WebRemote::Answer ChangeOption()
    {
        const std::vector<OptionChoice>& choices = OptionChoices();
        const OptionChoice& choice = choices[Pick(0, int(choices.size()) - 1)];
        const int value = Pick(choice.low, choice.high);
        m_detail = choice.change.page + ": " + choice.change.control;
        if (choice.change.kind != OptionChange::Kind::Toggle)
            m_detail += ' ' + QString::number(value);
        const auto started = std::chrono::steady_clock::now();
        ChildProcess request({"curl", "--silent", "--show-error", "--max-time", "30",
                              m_remote.Url(QString("/command.html?wm_command=%1").arg(int(Command::Options)))});
        if (!m_window.ChangeOption(choice.change, value)) {
            m_detail += " (not changed)";
            m_window.AnswerDialog("Escape");
        }
        const ProcessResult ended = request.Finish(kDialogLimit);
        return {.body = ended.output, .answered = ended.exitCode == 0, .took = Since(started), .bound = kDialogLimit};
    }
    /// One to three of the pictures, given to the slide show's own list at once.
    void AddSlides()
    {
        QStringList chosen;
        for (int count = Pick(1, 3); count > 0; --count)
            chosen << m_pictures[Pick(0, int(m_pictures.size()) - 1)];
        QStringList names;
        for (const QString& picture : chosen)
            names << QFileInfo(picture).fileName();
        m_detail = names.join(", ");
        if (!m_window.AddSlides(chosen))
            m_detail += " (no dialog)";
    }
    /// A picture of the slide show's list selected and taken out.
    void RemoveSlide()
    {
        const std::optional<int> count = m_window.SlideCount();
        if (!count || *count == 0) {
            m_detail = "(empty)";
            return;
        }
        const int row = Pick(0, std::min(*count, kSlideRowsShown) - 1);
        m_detail = "row " + QString::number(row);
        if (m_window.SelectSlide(row))
            m_window.PressSlideButton(SlideButton::Remove);
        else
            m_detail += " (not shown)";
    }
    /// The slide show's list emptied, or left as it was when its question is answered no. An empty list asks nothing.
    void EmptySlides()
    {
        const bool confirmed = Pick(0, 1) == 1;
        const std::optional<int> count = m_window.SlideCount();
        if (!count || *count == 0) {
            m_detail = "(empty)";
            return;
        }
        m_detail = confirmed ? "yes" : "no";
        m_window.EmptySlides(confirmed);
    }
    /// A command that opens a modal dialog, answered by a key once the dialog shows.
    WebRemote::Answer Dialog(Command command, const QString& key)
    {
        const auto started = std::chrono::steady_clock::now();
        ChildProcess request({"curl", "--silent", "--show-error", "--max-time", "30",
                              m_remote.Url(QString("/command.html?wm_command=%1").arg(int(command)))});
        if (!m_window.AnswerDialog(key))
            m_detail = "(no dialog)";
        const ProcessResult ended = request.Finish(kDialogLimit);
        // The dialog's time is the window's wait for it and for its key: the answer that follows it is what counts.
        return {.body = ended.output, .answered = ended.exitCode == 0, .took = Since(started), .bound = kDialogLimit};
    }
    /// A pane's element clicked, named in the log; one that is not shown is named too.
    void ClickInPane(const QString& group, const QString& task, const QString& name, const QString& text,
                     const QString& detail)
    {
        m_detail = detail;
        if (!m_window.ClickInPane(group, task, name, text))
            m_detail += " (not shown)";
    }
    /// The 3D effect pane: one of the scenes that its list shows whole, or its Cancel.
    void ThreeDScene()
    {
        constexpr int kScenesShown = 8;
        const int scene = Pick(-1, kScenesShown - 1);
        if (scene < 0)
            return ClickInPane("Play List", "3D Effect", "effect3DCancel", "Cancel", "cancel");
        ClickInPane("Play List", "3D Effect", "effect3DList", QString::number(scene) + '#',
                    "scene " + QString::number(scene));
    }
    /// The colour pane: one of its tints, its Cancel, or its reset.
    void ColourAdjust()
    {
        const char* const tints[] = {"Blue", "Magenta", "Red", "Yellow"};
        switch (const int choice = Pick(0, int(std::size(tints)) + 1)) {
        case int(std::size(tints)):
            return ClickInPane("Play List", "Adjust Color", "colorAdjustCancel", "Cancel", "cancel");
        case int(std::size(tints)) + 1:
            return ClickInPane("Play List", "Adjust Color", {}, "Reset all three", "reset");
        default:
            return ClickInPane("Play List", "Adjust Color", "colorAdjustList", tints[choice], tints[choice]);
        }
    }
    /// The picture in picture pane: a mask chosen, a film for the front or the back, played, paused or closed.
    void PictureInPicture()
    {
        const QString group = "Picture\nin Picture";
        const QString task = "Channel Bitmap";
        switch (Pick(0, 5)) {
        case 0: {
            const QString mask = QString("aCircle%1.jpg").arg(Pick(0, 3), 2, 10, QChar('0'));
            return ClickInPane(group, task, "pipChannelList", mask, "mask " + mask);
        }
        case 1:
        case 2: {
            const bool front = Pick(0, 1) == 0;
            const QString film = PickMedia();
            m_detail = (front ? "front " : "back ") + m_detail;
            if (!m_window.ChooseFileInPane(group, task, front ? "pip33312" : "pip33311",
                                           front ? "Foreground Movie" : "Background Movie", film))
                m_detail += " (no dialog)";
            return;
        }
        case 3:
            return ClickInPane(group, task, "pip33313", "Play", "play");
        case 4:
            return ClickInPane(group, task, "pip33314", "Pause", "pause");
        default:
            return ClickInPane(group, task, "pip33315", "Close", "close");
        }
    }
    /// One of the player bar's buttons clicked, as a user does. Play, Pause and Stop must then show in the status
    /// line, where it said a play state before; the channel and play-mode buttons are found by the mode that they show.
    WebRemote::Answer ToolBarButton()
    {
        struct Button {
            QStringList tips;
            /// The state that it leads to, and the states that it leads from.
            QString state;
            QStringList from;
        };
        const QStringList states = {"Playing", "Paused", "Stopped"};
        const Button buttons[] = {
            {{"Play"}, "Playing", {"Paused", "Stopped"}},
            {{"Pause"}, "Paused", {"Playing"}},
            {{"Stop"}, "Stopped", {"Playing", "Paused"}},
            {{"Skip back"}},
            {{"Skip forward"}},
            {{"Decrease speed"}},
            {{"Increase speed"}},
            {{"Volume On", "Volume Off"}},
            {{"Stereo", "Left Channel", "Right Channel", "Remove Vocal"}},
            {{"Play Current File Only Once", "Repeat Current File", "Random Playlist", "Repeat Playlist"}},
        };
        const Button& button = buttons[Pick(0, int(std::size(buttons)) - 1)];
        m_detail = button.tips.front();
        const auto started = std::chrono::steady_clock::now();
        const QString before = StatusText(m_remote.Status().body, 1);
        const auto shown =
            std::ranges::find_if(button.tips, [&](const QString& tip) { return m_window.ClickBarButton(tip); });
        if (shown == button.tips.end()) {
            m_detail += " (not shown)";
        } else {
            m_detail = *shown;
            // A disc says where it plays after its state.
            const auto says = [](const QString& text, const QString& state) {
                return text.section(" - ", 0, 0) == state;
            };
            // Play, Pause and Stop are off while a disc plays its menu, which plays by itself: the state stays.
            const bool discMenu = before.section(" - ", 1) == "Menu";
            const bool led = !discMenu && std::ranges::any_of(
                                              button.from, [&](const QString& state) { return says(before, state); });
            if (discMenu && !button.state.isEmpty())
                m_detail += " (off on a disc's menu)";
            else if (led &&
                     !WaitUntil([&] { return says(StatusText(m_remote.Status().body, 1), button.state); }, kStateLimit))
                Unmet(QString("(from \"%1\" the status line did not say \"%2\")").arg(before, button.state));
            else if (!led && !button.state.isEmpty() && !states.contains(before.section(" - ", 0, 0)))
                m_detail += " (no play state before)";
        }
        return {.answered = true, .took = Since(started), .bound = kStateLimit + kStateLimit};
    }
    /// A slide show of the catalogue's packaged pictures, started from one of them in the pane's list.
    void PackageSlideShow()
    {
        const int row = Pick(0, std::min(m_reach.slidePackages, kSlideRowsShown) - 1);
        m_detail = "row " + QString::number(row);
        if (!m_window.ClickInPane(kSlideShowGroup, QString("demo(%1)").arg(m_reach.slidePackages), "catalogueSlideList",
                                  QString::number(row) + '#', 2))
            Unmet("(the packages' list is not shown)");
    }
    /// One of the local effect list's files, the movie or the picture, laid over the picture or taken off again: its
    /// row's mark must turn over.
    void LocalEffect()
    {
        const QString& file = m_reach.localEffects[Pick(0, int(m_reach.localEffects.size()) - 1)];
        m_detail = file;
        QString missed;
        const std::optional<bool> applied = m_window.ToggleLocalEffect(file, missed);
        if (!applied) {
            Unmet('(' + missed + ')');
            return;
        }
        m_detail += *applied ? " on" : " off";
        ++(*applied ? localEffectsOn : localEffectsOff);
    }
    /// The catalogue's song, chosen in its category and streamed: the music box player must show it playing, its
    /// position moving on within its length. The favourites list is shown again afterwards, for the other commands.
    void CatalogueSong()
    {
        if (!m_window.ShowMusicBoxList(kCategoriesGroup, CatalogueService::kCategory)) {
            Unmet("(the catalogue's category is not shown)");
            return;
        }
        if (!m_window.PlayMusicBoxSong(0)) {
            Unmet("(its row is not shown, or the list did not look at its song)");
            m_window.ShowMusicBoxList(kFavouritesGroup, kFavouritesList);
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        // Playing: the time line of a song of its length, whose position moves on from the first one seen.
        static const QRegularExpression kTimeLine(R"(^(\d\d):(\d\d) / (\d\d):(\d\d)$)");
        std::optional<int> first;
        QString last;
        const auto playing = [&first, &last](const QString& title) {
            last = title;
            const QRegularExpressionMatch time = kTimeLine.match(title);
            const int position = time.captured(1).toInt() * 60 + time.captured(2).toInt();
            const int length = time.captured(3).toInt() * 60 + time.captured(4).toInt();
            if (!time.hasMatch() || std::abs(length - CatalogueService::kSongSeconds) > 1)
                return false;
            if (!first) {
                first = position;
                return false;
            }
            return position != *first;
        };
        if (const std::optional<QString> title = m_window.MusicPlayerTitle(playing, kStreamLimit - 5s)) {
            ++catalogueSongsPlayed;
            m_detail = QString("(%1 after %2 s)").arg(*title).arg(Since(started).count() / 1000.0, 0, 'f', 1);
        } else {
            Unmet(QString("(the player did not show it playing; its title said \"%1\")").arg(last));
        }
        m_window.ShowMusicBoxList(kFavouritesGroup, kFavouritesList);
    }
    /// The film with Blu-ray graphics subtitles, with its subtitles on: it must play.
    WebRemote::Answer OpenPgsFilm()
    {
        m_detail = QFileInfo(m_reach.pgsFilm).fileName();
        WebRemote::Answer answer = m_remote.Open(m_reach.pgsFilm);
        if (!WaitUntil(
                [&] {
                    const QByteArray status = m_remote.Status().body;
                    return StatusText(status, 0).startsWith("pgs film") && StatusText(status, 1) == "Playing";
                },
                kStateLimit))
            Unmet("(it did not play)");
        return answer;
    }
    /// One of the main menu's entries opened and closed; a menu that does not come is a check not met.
    void OpenMenu()
    {
        const char* const menus[] = {"Open", "File", "View", "Play", "Navigate", "Favorites"};
        m_detail = QString::fromUtf8(menus[Pick(0, int(std::size(menus)) - 1)]);
        QString seen;
        switch (m_window.OpenMenu(m_detail, seen)) {
        case MainWindow::MenuOutcome::Opened:
            break;
        case MainWindow::MenuOutcome::Off:
            m_detail += " (off)";
            break;
        case MainWindow::MenuOutcome::Missed:
            Unmet(seen);
            break;
        }
    }
    /// Full screen and back, each seen in the window's size. Only a picture goes full screen: without one, as for
    /// a song, the command is off and the window stays as it is.
    WebRemote::Answer FullScreen()
    {
        const bool picture = !m_remote.Get("/snapshot.jpg").body.isEmpty();
        m_detail = picture ? "" : "(no picture)";
        WebRemote::Answer answer = Run(Command::Fullscreen);
        if (!m_window.WaitForFullScreen(picture))
            Unmet(picture ? "(not full screen)" : "(full screen without a picture)");
        std::this_thread::sleep_for(std::chrono::milliseconds(Pick(200, 3000)));
        const WebRemote::Answer back = Run(Command::Fullscreen);
        if (!m_window.WaitForFullScreen(false))
            Unmet("(still full screen)");
        answer.answered = answer.answered && back.answered;
        answer.took = std::max(answer.took, back.took);
        return answer;
    }
    /// One of the Chinese interfaces for a while, seen in the remote's pages, then English again: the soak finds the
    /// window's controls by their English texts.
    WebRemote::Answer Language()
    {
        constexpr int kFirstLanguage = 32787;
        const bool simplified = Pick(0, 1) == 0;
        const UiLanguage chosen = simplified ? UiLanguage::SimplifiedChinese : UiLanguage::TraditionalChinese;
        m_detail = simplified ? "simplified Chinese" : "traditional Chinese";
        const bool stated = SaysPlayState(UiLanguage::English);
        WebRemote::Answer answer = Run(Command(kFirstLanguage + int(chosen)));
        const QByteArray page = m_remote.Get("/index.html").body;
        if (!page.contains(simplified ? R"(lang="zh-CN")" : R"(lang="zh-TW")"))
            Unmet("(the remote's page is not in it)");
        // The status line says the play state in the new language at once, as it stands.
        if (stated && !WaitUntil([&] { return SaysPlayState(chosen); }, kStateLimit))
            Unmet("(the status line did not say the play state in it)");
        std::this_thread::sleep_for(std::chrono::milliseconds(Pick(200, 2000)));
        const bool statedAgain = SaysPlayState(chosen);
        const WebRemote::Answer back = Run(Command(kFirstLanguage + int(UiLanguage::English)));
        if (!m_remote.Get("/index.html").body.contains(R"(lang="en")"))
            Unmet("(the remote's page is not in English again)");
        if (statedAgain && !WaitUntil([&] { return SaysPlayState(UiLanguage::English); }, kStateLimit))
            Unmet("(the status line did not say the play state in English again)");
        answer.answered = answer.answered && back.answered;
        answer.took = std::max(answer.took, back.took);
        return answer;
    }
    /// Whether the status line says a play state in that language; a disc says where it plays after it.
    bool SaysPlayState(UiLanguage language) const
    {
        const QString said = StatusText(m_remote.Status().body, 1).section(" - ", 0, 0);
        return std::ranges::any_of(std::initializer_list<const UiString*>{&kPlayingText, &kPausedText, &kStoppedText},
                                   [&](const UiString* state) {
                                       const char* text = language == UiLanguage::SimplifiedChinese ? state->simplified
                                                          : language == UiLanguage::TraditionalChinese
                                                              ? state->traditional
                                                              : state->english;
                                       return said == QString::fromUtf8(text);
                                   });
    }
    /// One of the remote's pages, as a phone's browser asks for it; a page without a body is no answer.
    WebRemote::Answer RemotePage()
    {
        const QString folder = QFileInfo(m_media.front()).path() + '/';
        const QString pages[] = {"/",
                                 "/index.html",
                                 "/controls.html",
                                 "/player.html",
                                 "/browser.html",
                                 "/browser.html?path=" + QString::fromLatin1(QUrl::toPercentEncoding(folder)),
                                 "/404.html",
                                 "/no such page.html"};
        const QString& page = pages[Pick(0, int(std::size(pages)) - 1)];
        m_detail = page.section('?', 0, 0);
        WebRemote::Answer answer = m_remote.Get(QString(page).replace(' ', "%20"));
        if (answer.body.isEmpty())
            answer.answered = false;
        return answer;
    }
    /// Subtitles of a file chosen in the Load Subtitle dialog; without a film, or while a disc plays, the program
    /// says why in a message that the same key closes.
    WebRemote::Answer LoadSubtitles()
    {
        const QString& file = m_reach.subtitles[Pick(0, int(m_reach.subtitles.size()) - 1)];
        m_detail = QFileInfo(file).fileName();
        return FileDialog(Command::LoadSubtitles, file);
    }
    /// A copy of the playing file through Save As, under a name of its own; the dialog adds the extension. The
    /// damaged file's copy is as damaged, and is not made.
    WebRemote::Answer SaveAs()
    {
        if (m_remote.Status().body.contains("damaged")) {
            m_detail = "(damaged file)";
            return m_remote.Status();
        }
        return FileDialog(Command::SaveAs, QString("%1/copy %2").arg(m_reach.saved).arg(++m_copies));
    }
    /// A file converted through the converter dialog; its file, in the program's own container, is remuxed by
    /// graph-probe into Matroska, which ffprobe checks at the end.
    WebRemote::Answer Convert()
    {
        const auto started = std::chrono::steady_clock::now();
        QString file = PickMedia();
        while (file.contains("damaged"))
            file = PickMedia();
        const QString converted = QString("%1/converted %2.dsm").arg(m_reach.saved).arg(++m_copies);
        ChildProcess request({"curl", "--silent", "--show-error", "--max-time", "150",
                              m_remote.Url(QString("/command.html?wm_command=%1").arg(int(Command::Convert)))});
        if (const QString missed = m_window.Convert(file, converted); !missed.isEmpty())
            m_detail += ' ' + missed;
        const ProcessResult ended = request.Finish(kConvertLimit);
        WebRemote::Answer answer{
            .body = ended.output, .answered = ended.exitCode == 0, .took = Since(started), .bound = kConvertLimit};
        if (QFileInfo::exists(converted)) {
            // The checks at the end read what ffprobe reads: the converter's own container is read back by our own.
            RemuxFile(converted, QString("%1/%2 converted.mkv").arg(m_reach.remuxed).arg(++m_remuxes));
            QFile::remove(converted);
        } else if (!m_detail.contains("(")) {
            Unmet("(no file)");
        }
        return answer;
    }
    /// A command whose file dialog is given a path; a command that shows no dialog just ends.
    WebRemote::Answer FileDialog(Command command, const QString& path)
    {
        const auto started = std::chrono::steady_clock::now();
        ChildProcess request({"curl", "--silent", "--show-error", "--max-time", "30",
                              m_remote.Url(QString("/command.html?wm_command=%1").arg(int(command)))});
        if (!m_window.AnswerDialog("Return", path))
            m_detail += " (no dialog)";
        const ProcessResult ended = request.Finish(kDialogLimit);
        return {.body = ended.output, .answered = ended.exitCode == 0, .took = Since(started), .bound = kDialogLimit};
    }
    /// A check that a command did not pass: the run goes on, and fails at its end.
    void Unmet(const QString& what)
    {
        m_detail += ' ' + what;
        unmet << m_detail;
        // The screen as it stands when the outcome is judged, named by the not-met's number.
        if (!m_reach.shots.isEmpty()) {
            QDir().mkpath(m_reach.shots);
            RunProcess({"import", "-window", "root", QString("%1/unmet-%2.png").arg(m_reach.shots).arg(unmet.size())});
        }
    }
    /// graph-probe remuxes a file into Matroska; what it writes is checked with the recordings at the end.
    WebRemote::Answer Remux()
    {
        const auto started = std::chrono::steady_clock::now();
        QString file = PickMedia();
        while (file.contains("damaged"))
            file = PickMedia();
        RemuxFile(file, QString("%1/%2 %3.mkv").arg(m_reach.remuxed).arg(++m_remuxes).arg(QFileInfo(file).baseName()));
        // Not the program's answer: the status that follows tells whether the window still answers.
        return {.answered = true, .took = Since(started), .bound = kRemuxLimit};
    }
    void RemuxFile(const QString& file, const QString& out)
    {
        ChildProcess remux({m_reach.graphProbe, file, "remux", out});
        const ProcessResult ended = remux.Finish(kRemuxLimit);
        if (ended.exitCode != 0) {
            m_detail +=
                QString(" (ended with %1: %2)").arg(ended.exitCode).arg(QString::fromUtf8(ended.errors).trimmed());
            remuxFailures << m_detail;
        }
    }
    static std::chrono::milliseconds Since(std::chrono::steady_clock::time_point started)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    }
    void AddMusicBoxSong()
    {
        const QString& song = m_songs[Pick(0, int(m_songs.size()) - 1)];
        m_detail = QFileInfo(song).fileName();
        if (m_window.AddMusicBoxSong(song))
            ++m_musicBoxSongs;
        else
            m_detail += " (no dialog)";
    }
    /// A row that holds a song, or the first row while the list is empty.
    void PlayMusicBoxSong()
    {
        const int row = Pick(0, std::clamp(m_musicBoxSongs, 1, kMusicBoxRowsShown) - 1);
        m_detail = "row " + QString::number(row);
        if (!m_window.PlayMusicBoxSong(row))
            m_detail += " (not shown, or not looked at)";
    }
    void SetMusicBoxVocals()
    {
        const bool removed = Pick(0, 1) == 1;
        m_detail = removed ? "removed" : "stereo";
        if (!m_window.SetMusicBoxVocals(removed))
            m_detail += " (not shown)";
    }
    void NextMusicBoxSong(bool forward)
    {
        if (!m_window.NextMusicBoxSong(forward))
            m_detail = "(not shown)";
    }
    WebRemote::Answer Seek()
    {
        const int64_t duration = StatusField(m_remote.Status().body, 4);
        const auto target = std::chrono::milliseconds(Pick(0, int(std::max<int64_t>(duration, 1000))));
        m_detail = QString::number(target.count()) + " ms";
        return m_remote.SeekTo(target);
    }

public:
    /// The remuxes that graph-probe could not do, each with its reason.
    QStringList remuxFailures;
    /// The commands whose outcome was not what they asked for.
    QStringList unmet;
    /// How many times the catalogue's song was seen playing.
    int catalogueSongsPlayed = 0;
    /// How many times a local effect's row was seen applied, and taken off.
    int localEffectsOn = 0;
    int localEffectsOff = 0;

private:
    /// The shader menu's first command.
    /// The shader menu's commands: off, the combining dialog, the editor, then each shader.
    static constexpr int kShaderMenu = 4200;
    static constexpr int kCombineShaders = 1;
    static constexpr int kFirstShader = 3;
    static constexpr int kTogglePixelShader = 32770;
    static constexpr std::chrono::milliseconds kRemuxLimit = 2min;
    static constexpr std::chrono::milliseconds kDialogLimit = 40s;
    static constexpr std::chrono::milliseconds kConvertLimit = 2min;
    /// How long a play state may take to show once it is asked for: longer than a notice on the status line stays.
    static constexpr std::chrono::milliseconds kStateLimit = 12s;
    static constexpr std::chrono::milliseconds kMenuLimit = 40s;
    static constexpr std::chrono::milliseconds kClickLimit = 30s;
    /// How long a streamed song may take to be seen playing, from its double-click.
    static constexpr std::chrono::milliseconds kStreamLimit = 45s;
    static inline const QString kFavouritesList = QStringLiteral("Default");
    static inline const QString kFavouritesGroup = QStringLiteral("My Favorites");
    static inline const QString kCategoriesGroup = QStringLiteral("Music Categories");

    const WebRemote& m_remote;
    const MainWindow& m_window;
    Reach m_reach;
    int m_remuxes = 0;
    int m_copies = 0;
    QStringList m_media;
    /// The songs that the karaoke pane and the music box play.
    QStringList m_songs;
    /// The pictures that the slide show is given.
    QStringList m_pictures;
    /// How many songs the music box's list holds.
    int m_musicBoxSongs = 0;
    std::mt19937 m_random;
    QStringList m_only;
    std::vector<Entry> m_entries;
    QString m_detail;
};

/// The resident set after the warm-up, once a minute: its first value, its highest, its last, and its slope.
struct MemoryLog {
    std::optional<int64_t> first;
    int64_t highest = 0;
    int64_t last = 0;
    std::vector<int64_t> samples;

    void Add(int64_t bytes)
    {
        first = first.value_or(bytes);
        highest = std::max(highest, bytes);
        last = bytes;
        samples.push_back(bytes);
    }
    /// The least-squares rise in MiB a minute; none before three samples, where one step would be all of it.
    std::optional<double> Slope() const
    {
        const size_t n = samples.size();
        if (n < 3)
            return {};
        const double meanX = double(n - 1) / 2;
        double meanY = 0;
        for (const int64_t bytes : samples)
            meanY += double(bytes) / kBytesPerMebibyte / double(n);
        double over = 0;
        double under = 0;
        for (size_t i = 0; i < n; ++i) {
            over += (double(i) - meanX) * (double(samples[i]) / kBytesPerMebibyte - meanY);
            under += (double(i) - meanX) * (double(i) - meanX);
        }
        return over / under;
    }
};

void Say(const char* format, auto... values)
{
    std::printf(format, values...);
    std::printf("\n");
    std::fflush(stdout);
}

/// A private X server on the display given, so as to keep clear of other runs' chosen displays, or on a free one.
class Display {
public:
    explicit Display(std::optional<int> number)
    {
        if (!number) {
            m_free.emplace();
            return;
        }
        m_chosen.emplace(QStringList{"Xvfb", ':' + QString::number(*number), "-displayfd", "1", "-nolisten", "tcp",
                                     "-noreset", "-screen", "0", "1366x768x24"});
        // The server prints its number once it accepts clients.
        if (!WaitUntil([this] { return m_chosen->Output().endsWith('\n'); }))
            throw std::runtime_error("Xvfb did not start on display " + std::to_string(*number));
        qputenv("DISPLAY", ':' + QByteArray::number(*number));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

private:
    std::optional<XServer> m_free;
    std::optional<ChildProcess> m_chosen;
};

/// The window is asked to close, as its close button does. A dialog that came after its command had given up is on
/// top, and takes the key itself: each key closes one window, so the window is asked again while the program runs.
ProcessResult CloseProgram(ChildProcess& program)
{
    constexpr int kCloseRounds = 4;
    for (int round = 0; round < kCloseRounds && !HasEnded(program.Id()); ++round) {
        const QString window = QString::fromUtf8(
            SearchWindows({"--all", "--onlyvisible", "--pid", QString::number(program.Id()), "--name", "Melodra"})
                .output.split('\n')
                .value(0));
        if (window.isEmpty())
            break;
        RunProcess({"xdotool", "windowactivate", "--sync", window});
        RunProcess({"xdotool", "key", "alt+F4"});
        WaitUntil([&] { return HasEnded(program.Id()); }, 20s);
    }
    return program.Finish(2min);
}

int OurReports(const QString& errors)
{
    return int(std::ranges::count_if(SanitizerReports(errors, MELODRA_SOURCE_DIR),
                                     [](const SanitizerReport& report) { return report.ours; }));
}

int ReportSanitizers(const QString& errors)
{
    int ours = 0;
    int foreign = 0;
    for (const SanitizerReport& report : SanitizerReports(errors, MELODRA_SOURCE_DIR)) {
        if (report.ours) {
            ++ours;
            Say("--- sanitizer report in our code:\n%s", qPrintable(report.text));
        } else {
            ++foreign;
        }
    }
    Say("sanitizer reports: %d in our code, %d elsewhere", ours, foreign);
    return ours;
}

/// The recordings in the data folder's output and the files in `written` (remuxed, saved as), and how many of them
/// ffprobe cannot read.
std::pair<int, int> CheckRecordings(const QStringList& written)
{
    int count = 0;
    int unreadable = 0;
    QFileInfoList files = QDir(UserDataFolder() + "/Output").entryInfoList(QDir::Files);
    for (const QString& folder : written)
        files += QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files) {
        if (file.suffix().toLower() == "jpg")
            continue;
        ++count;
        const ProcessResult probe = RunProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                                "default=noprint_wrappers=1:nokey=1", file.filePath()});
        if (probe.exitCode != 0 || probe.output.trimmed().toDouble() <= 0) {
            ++unreadable;
            Say("unreadable recording %s: %s", qPrintable(file.fileName()), probe.errors.constData());
        }
    }
    return {count, unreadable};
}

/// How the commands went: the first failure, if any, how many ran, and the memory after the warm-up.
struct RunLog {
    QString failure;
    int count = 0;
    MemoryLog memory;
};

/// Runs commands until the time is up or one fails: the program ends, stops answering, or reports in our code.
RunLog DriveProgram(const Options& options, const ChildProcess& program, const WebRemote& remote,
                    const MainWindow& window, CommandMix& commands)
{
    RunLog log;
    // The clicks are aimed by the window's place: one that moves on its own is named, with the command before.
    QRect placed = window.Rect();
    const auto started = std::chrono::steady_clock::now();
    auto nextMemoryLog = started + options.warmUp;
    while (log.failure.isEmpty() && std::chrono::steady_clock::now() - started < options.length) {
        const auto [name, answer] = commands.Next();
        const WebRemote::Answer status = remote.Status();
        ++log.count;
        const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        Say("%8.1f s  %-28s %6lld ms  %s", at, qPrintable(name), (long long)answer.took.count(),
            status.body.left(100).constData());
        if (HasEnded(program.Id()))
            log.failure = "the program ended after " + name;
        else if (!answer.answered || !status.answered ||
                 answer.took > (answer.bound.count() > 0 ? answer.bound : options.hangLimit) ||
                 status.took > options.hangLimit)
            log.failure = "no answer in time after " + name;
        else if (std::chrono::steady_clock::now() >= nextMemoryLog) {
            nextMemoryLog += 1min;
            if (const auto bytes = StatusBytes(program.Id(), "VmRSS")) {
                log.memory.Add(*bytes);
                const auto part = [&](const char* field) {
                    return double(StatusBytes(program.Id(), field).value_or(0)) / kBytesPerMebibyte;
                };
                const double mainHeap = double(ResidentBytesOf(program.Id(), "[heap]").value_or(0)) / kBytesPerMebibyte;
                Say("memory: %.1f MiB resident (%.1f anonymous, %.1f files, %.1f shared; %.1f main heap)",
                    double(*bytes) / kBytesPerMebibyte, part("RssAnon"), part("RssFile"), part("RssShmem"), mainHeap);
            }
        }
        if (const QRect now = window.Rect(); now.topLeft() != placed.topLeft() && !now.isEmpty()) {
            Say("the window moved from %d,%d to %d,%d after %s", placed.x(), placed.y(), now.x(), now.y(),
                qPrintable(name));
            placed = now;
        }
        if (log.failure.isEmpty() && OurReports(QString::fromUtf8(program.Errors())) > 0)
            log.failure = "a sanitizer report after " + name;
        // A dialog that the command left in front is named, and closed, so that it does not take the next commands.
        if (const QString left = window.DialogLeftInFront(); log.failure.isEmpty() && !left.isEmpty()) {
            Say("a modal %s left in front after %s", qPrintable(left), qPrintable(name));
            commands.unmet << name + " (left in front: " + left + ')';
            window.AnswerDialog("Escape");
        }
        // Every seventh command waits longer, so that playback runs on between bursts.
        std::this_thread::sleep_for(std::chrono::milliseconds(log.count % 7 == 0 ? 1500 : 200));
    }
    return log;
}

/// Ends the program and judges the run: by its failure, the program's exit, its recordings and its reports at exit.
int Verdict(RunLog log, ChildProcess& program, const CommandMix& commands, const QStringList& written,
            double slopeBound, const CatalogueService& catalogue)
{
    if (log.failure.startsWith("no answer"))
        Say("--- stacks of the program:\n%s", qPrintable(StacksOf(program.Id())));
    const ProcessResult ended =
        log.failure.startsWith("the program ended") ? program.Finish(5s) : CloseProgram(program);
    Say("%d commands; the program ended with %d", log.count, ended.exitCode);
    if (log.memory.first)
        Say("memory after warm-up: first %.1f MiB, highest %.1f MiB, last %.1f MiB",
            double(*log.memory.first) / kBytesPerMebibyte, double(log.memory.highest) / kBytesPerMebibyte,
            double(log.memory.last) / kBytesPerMebibyte);
    const std::optional<double> slope = log.memory.Slope();
    // The level climbs for the first eight minutes or so and then falls back: a shorter row of samples holds mostly
    // the climb, and its slope says nothing of a leak.
    const bool judged = log.memory.samples.size() >= kLeastJudgedSamples;
    if (slope)
        Say("memory slope after warm-up: %.2f MiB a minute (bound %.2f%s)", *slope, slopeBound,
            judged ? "" : qPrintable(QString(", not judged from fewer than %1 samples").arg(kLeastJudgedSamples)));
    const int reports = ReportSanitizers(QString::fromUtf8(ended.errors));
    const auto [recordings, unreadable] = CheckRecordings(written);
    Say("recordings, remuxed and saved files: %d, of which ffprobe cannot read %d", recordings, unreadable);
    for (const QString& failed : commands.remuxFailures)
        Say("remux failed: %s", qPrintable(failed));
    Say("local effects: %d laid over the picture, %d taken off", commands.localEffectsOn, commands.localEffectsOff);
    Say("catalogue song: seen playing %d times; %d requests to the content service, %lld bytes from its web seed; "
        "the cached copy %s",
        commands.catalogueSongsPlayed, catalogue.ServiceRequests(), (long long)catalogue.SeedBytes(),
        catalogue.CachedWhole() ? "whole" : "not whole");
    Say("commands whose outcome was not met: %d", int(commands.unmet.size()));
    for (const QString& failed : commands.unmet)
        Say("not met: %s", qPrintable(failed));
    QString& failure = log.failure;
    if (failure.isEmpty() && ended.exitCode != 0)
        failure = QString("the program ended with %1 when asked to close").arg(ended.exitCode);
    if (failure.isEmpty() && unreadable > 0)
        failure = "a recording that ffprobe cannot read";
    if (failure.isEmpty() && judged && slope && *slope > slopeBound)
        failure = QString("the memory rose %1 MiB a minute after the warm-up").arg(*slope, 0, 'f', 2);
    if (failure.isEmpty() && !commands.remuxFailures.isEmpty())
        failure = "a remux that failed";
    if (failure.isEmpty() && !commands.unmet.isEmpty())
        failure = "a command whose outcome was not met";
    if (failure.isEmpty() && reports > 0)
        failure = "a sanitizer report at exit";
    if (!failure.isEmpty()) {
        Say("FAIL: %s\n--- the program's last words:\n%s", qPrintable(failure),
            QString::fromUtf8(ended.errors).right(6000).toUtf8().constData());
        return 1;
    }
    Say("PASS");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QCoreApplication application(argc, argv);
    const Options options = ReadOptions(application);
    IsolateProcess();
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // Reports of races and leaks let the program go on and end as it would; the run judges them, since those of other
    // libraries are not ours to mend.
    // The libraries' own copies are not checked: Qt's parallel picture scaling alone would otherwise keep the
    // sanitizer busy for minutes with races that it then suppresses, and the window would seem to hang.
    // Options already set come last and win, so that a run can try the sanitizers' own memory settings.
    qputenv("TSAN_OPTIONS", "halt_on_error=0 report_signal_unsafe=0 exitcode=0 ignore_noninstrumented_modules=1 " +
                                qgetenv("TSAN_OPTIONS"));
    qputenv("LSAN_OPTIONS", "exitcode=0 " + qgetenv("LSAN_OPTIONS"));

    const QStringList media = SoakMedia();
    const QString disc = DiscFolder();
    // A file camera, as the capture commands find it; its stream repeats while it is open.
    CameraFolder cameras;
    cameras.Plug(0, Stream422(), "Soak Camera");
    const QString remuxed = ScratchPath("remuxed");
    const QString saved = ScratchPath("saved");
    QDir().mkpath(remuxed);
    QDir().mkpath(saved);
    const int port = FreeLocalPort();
    WriteSettings(port);
    const int slidePackages = WriteSlidePackages(SlidePictures());
    const QStringList localEffects = WriteLocalEffects();
    const CatalogueService catalogue;
    const Display display(options.display);
    const NullSink sound;
    const ChildProcess windowManager({"openbox"});
    // What the windows show is traced for the clicks that find controls by their texts.
    const QString trace = ScratchPath("widgets.txt");
    qputenv("MELODRA_WIDGET_TRACE", trace.toUtf8());
    ChildProcess program({options.program, media.first()});
    qunsetenv("MELODRA_WIDGET_TRACE");
    Say("seed %u, %lld s, program %s, pid %d", options.seed, (long long)options.length.count(),
        qPrintable(options.program), program.Id());

    const WebRemote remote(port);
    if (!WaitUntil([&] { return remote.Status().body.startsWith("OnStatus("); }, 2min)) {
        Say("FAIL: the web remote never answered\n%s", program.Errors().constData());
        return 1;
    }

    const MainWindow window(program.Id(), trace);
    const QRect placed = window.Rect();
    Say("window at %d,%d, %dx%d", placed.x(), placed.y(), placed.width(), placed.height());
    window.UnfoldKaraokeTasks();
    const QStringList songs = media.filter(".mp3");
    const Reach reach{.program = options.program,
                      .disc = disc,
                      .graphProbe = BinaryFolder() + "/graph-probe",
                      .remuxed = remuxed,
                      .saved = saved,
                      .audioCd = AudioCdImage(),
                      .subtitles = LaterSubtitles(),
                      .pgsFilm = PgsFilm(),
                      .slidePackages = slidePackages,
                      .localEffects = localEffects,
                      .startLimit = options.hangLimit * 6,
                      .shots = options.shots};
    CommandMix commands(remote, window, reach, media, songs, SlidePictures(), options.seed, options.only);
    RunLog log = DriveProgram(options, program, remote, window, commands);
    return Verdict(std::move(log), program, commands, {remuxed, saved}, options.slopeBound, catalogue);
}
