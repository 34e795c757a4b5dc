// Pictures against their sound, as a viewer sees and hears them, beside mpv measured the same way in the same run:
// the lyric lines of a WAV song in the music box and in the karaoke pane against mpv's subtitles of the same lines,
// the fill of the lines, in the plain mode and in the title mode's upper row, against mpv's karaoke subtitles of the
// same fills, and a film's flashes against its beeps. Each is recorded after the start, after a seek and after a pause,
// with the screen grabbed every millisecond and the null sink's monitor in one ffmpeg process. The row compares the
// worst offset, the farthest from the sound either way; the mean and the range are among its other figures.

#include "e2e/InStep.h"
#include "platform/base/Paths.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/NullSink.h"
#include "support/XServer.h"

#include <QFile>
#include <QImage>

#include <cmath>
#include <csignal>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr auto kRecording = 7s;

struct Figures {
    Offsets musicBox;
    Offsets musicBoxFill;
    Offsets titleFill;
    Offsets karaokePane;
    Offsets film;
    Offsets peerSubtitles;
    Offsets peerFills;
    Offsets peerFlashes;
};

using Judge = Offsets (*)(const PlayerProcess::PictureAndSound& recorded);
using Recordings = std::vector<PlayerProcess::PictureAndSound>;

/// Judged once all are recorded: a busy machine judges a recording for seconds, while the media plays on, and a last
/// recording then came after the song's end and heard no beep at all.
Offsets JudgeAll(const Recordings& recordings, Judge judge)
{
    Offsets offsets;
    for (const PlayerProcess::PictureAndSound& recording : recordings)
        offsets.Add(judge(recording));
    return offsets;
}

/// The song in the music box, after the start, a seek and a pause, with the title mode's upper row where `titles`.
Offsets MusicBoxOffsets(const QString& song, Judge judge, bool titles)
{
    // Each from a song list of its own, in which the song is the first row.
    ForgetStoredState();
    if (titles) {
        QFile ini(UserDataFolder() + "/Melodra.ini");
        if (!ini.open(QIODevice::WriteOnly) || ini.write("[Settings]\nKtvLyricMode=1\n") < 0)
            throw std::runtime_error("Cannot write the settings");
    }
    PlayerProcess player;
    player.WaitForWindow();
    const MusicBoxUser user(player);
    user.OpenMusicBox();
    if (!user.AddFile(song))
        throw std::runtime_error("The music box did not take the song");
    user.PlayRow(0);
    std::this_thread::sleep_for(2s);
    user.SeekTo(kFirstSungSecond - 1, kSongLength);
    // Until the first line shows.
    std::this_thread::sleep_for(2500ms);
    const QRect area = titles ? UpperTitleRowArea(player) : user.LyricArea();
    if (area.isEmpty())
        throw std::runtime_error("No lyrics to be seen");
    Recordings recordings;
    recordings.push_back(player.RecordPictureAndSound(area, kRecording));
    user.SeekTo(kFirstSungSecond + 10, kSongLength);
    recordings.push_back(player.RecordPictureAndSound(area, kRecording));
    user.PlayPause();
    std::this_thread::sleep_for(1500ms);
    user.PlayPause();
    recordings.push_back(player.RecordPictureAndSound(area, kRecording));
    return JudgeAll(recordings, judge);
}

Offsets KaraokePaneLines()
{
    ForgetStoredState();
    const QString song = BeepingSong();
    PlayerProcess player;
    player.WaitForWindow();
    if (!OpenInKaraokePane(player, song))
        throw std::runtime_error("The karaoke pane did not open the song");
    std::this_thread::sleep_for(std::chrono::milliseconds(int(kFirstSungSecond * 1000) - 1500));
    Recordings recordings;
    for (int i = 0; i < 3; ++i)
        recordings.push_back(player.RecordPictureAndSound(MusicBoxUser(player).LyricArea(), kRecording));
    return JudgeAll(recordings, PictureOffsets);
}

Offsets FilmFlashes()
{
    PlayerProcess player({FlashingFilm()});
    player.WaitForWindow();
    Recordings recordings;
    recordings.push_back(player.RecordPictureAndSound(FilmArea(player), 5s));
    player.Click(MainSeekBarAt(player, 0.3));
    recordings.push_back(player.RecordPictureAndSound(FilmArea(player), 5s));
    player.Keys({"space"});
    std::this_thread::sleep_for(1s);
    player.Keys({"space"});
    recordings.push_back(player.RecordPictureAndSound(FilmArea(player), 5s));
    return JudgeAll(recordings, PictureOffsets);
}

/// mpv on a screen and a sound server of its own, as the player is on those of `PlayerProcess`.
class Peer {
public:
    explicit Peer(const QStringList& arguments)
    {
        // Without a session bus, the toolkit's accessibility would wait for one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        m_windowManager.emplace(QStringList{"openbox"});
        std::this_thread::sleep_for(1s);
        m_program.emplace(QStringList{"mpv", "--no-config", "--vo=gpu", "--gpu-sw", "--no-terminal", "--geometry=0:0",
                                      "--keep-open=yes"} +
                          arguments);
        const bool shown = WaitUntil([&] { return !Window().isEmpty(); }, 20s);
        if (!shown)
            throw std::runtime_error("mpv showed no window");
        std::this_thread::sleep_for(500ms);
    }
    ~Peer() { m_program->Signal(SIGKILL); }

    /// Its window's inside, in screen co-ordinates.
    QRect Place() const
    {
        const QString geometry = QString::fromUtf8(OutputOf({"xdotool", "getwindowgeometry", "--shell", Window()}));
        QRect place;
        for (const QString& line : geometry.split('\n')) {
            const QStringList field = line.split('=');
            if (field.size() != 2)
                continue;
            if (field[0] == "X")
                place.moveLeft(field[1].toInt());
            else if (field[0] == "Y")
                place.moveTop(field[1].toInt());
            else if (field[0] == "WIDTH")
                place.setWidth(field[1].toInt());
            else if (field[0] == "HEIGHT")
                place.setHeight(field[1].toInt());
        }
        return place;
    }

    void Keys(const QStringList& keys) const
    {
        RunProcess({"xdotool", "windowactivate", "--sync", Window()});
        OutputOf(QStringList{"xdotool", "key"} + keys);
    }

private:
    QString Window() const
    {
        return QString::fromUtf8(
                   RunProcess({"xdotool", "search", "--onlyvisible", "--pid", QString::number(m_program->Id())}).output)
            .split('\n', Qt::SkipEmptyParts)
            .value(0);
    }

    XServer m_display;
    NullSink m_sound;
    std::optional<ChildProcess> m_windowManager;
    std::optional<ChildProcess> m_program;
};

/// The middle of the first subtitle line that shows in the lower half of the window, where mpv puts it: the bright
/// pixels of the picture on a black film.
QRect SubtitleArea(const QRect& window)
{
    QRect text;
    WaitUntil(
        [&] {
            const QImage screen = QImage::fromData(OutputOf({"import", "-window", "root", "png:-"}));
            for (int y = window.center().y(); y < window.bottom() && y < screen.height(); ++y) {
                QRect row;
                for (int x = window.left(); x < window.right() && x < screen.width(); ++x)
                    if (qGray(screen.pixel(x, y)) > 200)
                        row |= QRect(x, y, 1, 1);
                // The window's frame is a bright line across it; a line of text is not.
                if (row.width() < window.width() * 3 / 4)
                    text |= row;
            }
            return !text.isEmpty();
        },
        5s);
    if (text.isEmpty())
        throw std::runtime_error("mpv showed no subtitle");
    return {text.center() - QPoint(32, 8), QSize(64, 16)};
}

/// mpv's subtitles of a film, judged by `judge` after a start, a seek and a pause.
Offsets PeerSubtitleOffsets(const QString& film, Judge judge)
{
    Peer peer({"--sid=1", QString("--start=%1").arg(kFirstSungSecond - 1), film});
    const QRect area = SubtitleArea(peer.Place());
    Recordings recordings;
    recordings.push_back(RecordScreenAndSink(area, kRecording));
    peer.Keys({"Right"});
    recordings.push_back(RecordScreenAndSink(area, kRecording));
    peer.Keys({"space"});
    std::this_thread::sleep_for(1500ms);
    peer.Keys({"space"});
    recordings.push_back(RecordScreenAndSink(area, kRecording));
    return JudgeAll(recordings, judge);
}

/// The filling song's sound beside a black picture, with its fills as karaoke subtitles: each syllable takes the sung
/// colour at its own time.
QString FillingSongFilm()
{
    QString script =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 704\nPlayResY: 576\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
        "Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default,Sans,44,&H009648FF,&H00FFFFFF,&H001E1414,&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,"
        "10,10,20,1\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    const auto clock = [](double seconds) {
        const int hundredths = int(std::lround(seconds * 100));
        return QString("0:%1:%2.%3")
            .arg(hundredths / 6000, 2, 10, QChar('0'))
            .arg(hundredths / 100 % 60, 2, 10, QChar('0'))
            .arg(hundredths % 100, 2, 10, QChar('0'));
    };
    for (double beep = kFirstSungSecond; beep < kSongLength - 1; beep += kLineSpacing)
        script += QString("Dialogue: 0,%1,%2,Default,,0,0,0,,{\\k%3}Sing{\\k1} along {\\k49}now\n")
                      .arg(clock(beep - kFillLead), clock(beep + 0.5))
                      .arg(int(std::lround(kFillLead * 100)));
    const QByteArray text = script.toUtf8();
    const QString ass =
        ScratchFile("filling song.ass", {reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size())});
    return FfmpegFixture("filling song film.mkv",
                         QString("-f lavfi -i color=black:s=704x576:r=25:d=%1 -i \"%2\" -i \"%3\" -map 0 -map 1 "
                                 "-map 2 -c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le -c:s ass")
                             .arg(kSongLength)
                             .arg(FillingSong(), ass));
}

Offsets PeerFlashes()
{
    Peer peer({FlashingFilm()});
    const QRect window = peer.Place();
    const QRect area(window.topLeft() + QPoint(window.width() / 3, window.height() / 3), QSize(16, 16));
    Recordings recordings;
    recordings.push_back(RecordScreenAndSink(area, 5s));
    peer.Keys({"Left"});
    recordings.push_back(RecordScreenAndSink(area, 5s));
    peer.Keys({"space"});
    std::this_thread::sleep_for(1s);
    peer.Keys({"space"});
    recordings.push_back(RecordScreenAndSink(area, 5s));
    return JudgeAll(recordings, PictureOffsets);
}

const Figures& Measured()
{
    static const Figures figures = [] {
        Figures measured;
        measured.musicBox = MusicBoxOffsets(BeepingSong(), PictureOffsets, false);
        measured.musicBoxFill = MusicBoxOffsets(FillingSong(), FillOffsets, false);
        measured.titleFill = MusicBoxOffsets(FillingSong(), FillOffsets, true);
        measured.karaokePane = KaraokePaneLines();
        measured.film = FilmFlashes();
        measured.peerSubtitles = PeerSubtitleOffsets(BeepingSongFilm(), PictureOffsets);
        measured.peerFills = PeerSubtitleOffsets(FillingSongFilm(), FillOffsets);
        measured.peerFlashes = PeerFlashes();
        return measured;
    }();
    return figures;
}

/// Of the pictures that the recordings date to within a few milliseconds, for ours and the peer's alike; those that
/// a gap between the recorder's grabs hid are counted apart.
void Report(benchmark::State& state, const Offsets& all, const Offsets& allPeer, double target)
{
    for (auto _ : state) {
    }
    const Offsets ours = all.Dated();
    const Offsets peer = allPeer.Dated();
    state.counters["undated_ours"] = double(all.ms.size() - ours.ms.size());
    state.counters["undated_peer"] = double(allPeer.ms.size() - peer.ms.size());
    if (ours.ms.empty() || peer.ms.empty()) {
        state.SkipWithError(("nothing was timed: " + ours.Describe() + " / " + peer.Describe()).c_str());
        return;
    }
    state.counters["ours_ms"] = std::abs(ours.Worst());
    state.counters["peer_ms"] = std::abs(peer.Worst());
    state.counters["ratio"] = std::abs(ours.Worst()) / std::max(std::abs(peer.Worst()), 1.0);
    state.counters["target"] = target;
    // Named so that the table's figure and its peer's are the worst offsets, ours_ms and peer_ms, alone.
    state.counters["mean_ours_ms"] = ours.Mean();
    state.counters["earliest_ours_ms"] = ours.Earliest();
    state.counters["latest_ours_ms"] = ours.Latest();
    state.counters["missing_ours"] = ours.missing;
    state.counters["mean_peer_ms"] = peer.Mean();
    state.counters["earliest_peer_ms"] = peer.Earliest();
    state.counters["latest_peer_ms"] = peer.Latest();
    state.counters["missing_peer"] = peer.missing;
}

void MusicBoxLyricOffset(benchmark::State& state)
{
    Report(state, Measured().musicBox, Measured().peerSubtitles, 1);
}

void MusicBoxFillOffset(benchmark::State& state)
{
    Report(state, Measured().musicBoxFill, Measured().peerFills, 1);
}

void TitleModeFillOffset(benchmark::State& state)
{
    Report(state, Measured().titleFill, Measured().peerFills, 1);
}

void KaraokePaneLyricOffset(benchmark::State& state)
{
    Report(state, Measured().karaokePane, Measured().peerSubtitles, 1);
}

void FilmFlashAgainstBeep(benchmark::State& state)
{
    Report(state, Measured().film, Measured().peerFlashes, 2);
}

BENCHMARK(MusicBoxLyricOffset)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MusicBoxFillOffset)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(TitleModeFillOffset)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KaraokePaneLyricOffset)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FilmFlashAgainstBeep)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
