#include "e2e/Player.h"
#include "e2e/WindowPlaces.h"
#include "support/Fixtures.h"
#include "support/TracedWidgets.h"
#include "support/XServer.h"

#include <QFile>

#include <complex>

#include <gmock/gmock.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// More places in the main window at its default size; e2e/WindowPlaces.h holds those that other tests click too.
/// Three quarters along the pane's seek slider.
constexpr QPoint kSeekGroove{858, 152};
constexpr QPoint kChannelBox{863, 243};
/// The tool bar's channel button under the picture, and the "Play List" task with its channel menu's button.
constexpr QPoint kToolBarChannel{575, 685};
constexpr QPoint kPlayListItem{968, 305};
constexpr QPoint kPlaylistChannel{818, 695};

constexpr QRgb kFilmColour = qRgb(30, 160, 60);

bool WindowShown(const QString& title)
{
    return SearchWindows({"--onlyvisible", "--name", title}).exitCode == 0;
}

/// A green film whose own sound is silence, so that whatever is heard is the song.
QString SilentFilm()
{
    return FfmpegFixture("green film.mkv",
                         QString("-f lavfi -i color=c=0x%1:s=320x240:r=25:d=30 -f lavfi -i anullsrc=r=48000:cl=stereo "
                                 "-t 30 -c:v libx264 -pix_fmt yuv420p -c:a aac")
                             .arg(kFilmColour & 0xFFFFFF, 6, 16, QChar('0')));
}

/// Starts the player with the film playing and shows the "Ktv Settings" pane.
void ShowPaneOverFilm(PlayerProcess& player)
{
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture(ShowsColour(kFilmColour))) << "the film did not show";
    player.Click(kKtvGroup);
    std::this_thread::sleep_for(1s);
    player.Click(kKtvItem);
    std::this_thread::sleep_for(1s);
}

void OpenSongInPane(PlayerProcess& player, const QString& song)
{
    player.Click(kOpenSong);
    ASSERT_TRUE(WaitUntil([] { return WindowShown("^Open Song"); })) << "no file dialog";
    std::this_thread::sleep_for(300ms);
    OutputOf({"xdotool", "type", "--delay", "10", song});
    OutputOf({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitUntil([] { return !WindowShown("^Open Song"); }));
}

/// How strong a tone is in one channel (0 left, 1 right) of the last half second heard; full scale is 1.
double HeardAmplitude(const PlayerProcess& player, int channel, double hertz)
{
    const std::vector<int16_t> heard = player.Heard();
    const size_t frames = NullSink::kRate / 2;
    const size_t total = heard.size() / NullSink::kChannels;
    if (total < frames)
        return 0;
    std::complex<double> sum;
    for (size_t frame = total - frames; frame < total; ++frame)
        sum += double(heard[frame * NullSink::kChannels + size_t(channel)]) *
               std::polar(1.0, -2 * M_PI * hertz * double(frame) / NullSink::kRate);
    return 2 * std::abs(sum) / double(frames) / INT16_MAX;
}

/// Gives the song lyrics, so that the pane shows its name on one line and its controls where this file expects them.
void WriteLyrics(const QString& song)
{
    const QByteArray lyrics = "[ti:Tone]\n[00:01.00]The first line\n[00:05.00]The second line\n";
    QFile file(song.chopped(4) + ".lrc");
    if (!file.open(QIODevice::WriteOnly) || file.write(lyrics) != lyrics.size())
        throw std::runtime_error("Cannot write the lyrics");
}

/// A song of two instruments, one in each channel, and a voice in the middle.
QString VoicedSong()
{
    const QString song =
        FfmpegFixture("voiced song.mp3",
                      "-f lavfi -i \"aevalsrc=0.2*sin(2*PI*500*t)+0.2*sin(2*PI*1000*t)|0.2*sin(2*PI*750*t)+0.2*sin("
                      "2*PI*1000*t):s=44100:d=40\" -c:a libmp3lame -b:a 192k");
    WriteLyrics(song);
    return song;
}

struct HeardSong {
    double left500, left750, left1000, right500, right750, right1000;
};

HeardSong Listen(const PlayerProcess& player)
{
    return {HeardAmplitude(player, 0, 500), HeardAmplitude(player, 0, 750), HeardAmplitude(player, 0, 1000),
            HeardAmplitude(player, 1, 500), HeardAmplitude(player, 1, 750), HeardAmplitude(player, 1, 1000)};
}

std::ostream& operator<<(std::ostream& out, const HeardSong& heard)
{
    return out << "left 500/750/1000 Hz " << heard.left500 << ' ' << heard.left750 << ' ' << heard.left1000
               << ", right " << heard.right500 << ' ' << heard.right750 << ' ' << heard.right1000;
}

/// Whether a tone is there at about this strength, or, for 0, not there.
bool Near(double heard, double expected)
{
    return expected == 0 ? heard < 0.01 : heard > expected * 0.7 && heard < expected * 1.3;
}

bool Matches(const HeardSong& heard, const HeardSong& expected)
{
    return Near(heard.left500, expected.left500) && Near(heard.left750, expected.left750) &&
           Near(heard.left1000, expected.left1000) && Near(heard.right500, expected.right500) &&
           Near(heard.right750, expected.right750) && Near(heard.right1000, expected.right1000);
}

/// The song as each channel mode gives it: "Left Channel" carries the left channel on both speakers, "Right Channel"
/// the right, and "Remove Vocal" leaves half the difference of the two, without the voice.
constexpr HeardSong kStereoSong{0.2, 0, 0.2, 0, 0.2, 0.2};
constexpr HeardSong kSongByMode[] = {
    kStereoSong,
    {0.2, 0, 0.2, 0.2, 0, 0.2},
    {0, 0.2, 0.2, 0, 0.2, 0.2},
    {0.1, 0.1, 0, 0.1, 0.1, 0},
};

/// Chooses a mode in the pane's "Audio Channel" box with the keyboard, as its list opens under the pointer.
void ChooseInChannelBox(PlayerProcess& player, int mode)
{
    player.Click(kChannelBox);
    std::this_thread::sleep_for(500ms);
    QStringList keys{"xdotool", "key", "--delay", "60", "Home"};
    for (int i = 0; i < mode; ++i)
        keys << "Down";
    // Into the open list: activating the main window would close it.
    OutputOf(keys);
    OutputOf({"xdotool", "key", "Return"});
}

bool WaitToHear(const PlayerProcess& player, const HeardSong& expected)
{
    return WaitUntil([&] { return Matches(Listen(player), expected); }, 4s);
}

/// Whether what is heard holds for three readings in a row, each of its own half second, within a generous bound: an
/// underrun on a busy machine spoils a reading, not the check.
bool KeepsHearing(const std::function<bool()>& heard)
{
    int inARow = 0;
    return WaitUntil(
        [&] {
            inARow = heard() ? inARow + 1 : 0;
            if (inARow < 3)
                std::this_thread::sleep_for(500ms);
            return inARow >= 3;
        },
        20s);
}

} // namespace

TEST(KaraokePane, ASongOpenedWhileAFilmPlaysIsHeardAtOnce)
{
    const QString song =
        FfmpegFixture("tone song.mp3", "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=44100:d=20\" "
                                       "-c:a libmp3lame -b:a 128k");
    WriteLyrics(song);

    PlayerProcess player({SilentFilm()});
    ShowPaneOverFilm(player);
    OpenSongInPane(player, song);

    EXPECT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(300) > 3000; }, 5s)) << "the song did not start";
    // It goes on by itself: neither the film nor the pane stops it.
    std::this_thread::sleep_for(3s);
    EXPECT_GT(player.LoudnessOfLast(1000), 3000) << "the song stopped";
    EXPECT_EQ(player.Close().exitCode, 0);
}

TEST(KaraokePane, PlayGoesOnWithTheSongPausedWhileAFilmPlays)
{
    const QString song = FfmpegFixture(
        "long tone song.mp3",
        "-f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)|0.4*sin(2*PI*440*t):s=44100:d=60\" -c:a libmp3lame -b:a 128k");
    WriteLyrics(song);
    const QString trace = ScratchPath("pause and play widgets.txt");
    QFile::remove(trace);
    const QByteArray savedTrace = qgetenv("MELODRA_WIDGET_TRACE");
    qputenv("MELODRA_WIDGET_TRACE", trace.toUtf8());
    PlayerProcess player({SilentFilm()});
    qputenv("MELODRA_WIDGET_TRACE", savedTrace);
    ShowPaneOverFilm(player);
    OpenSongInPane(player, song);
    const auto heard = [&] { return WaitUntil([&] { return HeardAmplitude(player, 0, 440) > 0.25; }, 5s); };
    const auto quiet = [&] { return WaitUntil([&] { return player.LoudnessOfLast(300) < 100; }, 5s); };
    ASSERT_TRUE(heard()) << "the song did not start";

    // Twice over: each pause holds the song, and each "Play" after it goes on, while the film plays on.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(ClickTraced(trace, QStringLiteral("ktvPlayPause")));
        EXPECT_TRUE(quiet()) << "\"Pause\" did not hold the song: " << player.LoudnessOfLast(300);
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(ClickTraced(trace, QStringLiteral("ktvPlayPause")));
        EXPECT_TRUE(heard()) << "\"Play\" did not go on: " << HeardAmplitude(player, 0, 440);
        std::this_thread::sleep_for(2s);
        EXPECT_GT(HeardAmplitude(player, 0, 440), 0.25) << "the song stopped again";
    }
    EXPECT_TRUE(player.WaitForPicture(ShowsColour(kFilmColour))) << "the film is gone";
    EXPECT_EQ(player.Close().exitCode, 0);
}

TEST(KaraokePane, ASongOpenedWhileAFilmWithItsOwnSoundPlaysIsHeardAtOnce)
{
    // A film as a user has one, in MP4 with its own sound, and a song beside it with no lyrics of its own.
    const QString film = FfmpegFixture(
        "film with sound.mp4", QString("-f lavfi -i color=c=0x%1:s=320x240:r=25:d=30 -f lavfi -i "
                                       "\"aevalsrc=0.2*sin(2*PI*300*t)|0.2*sin(2*PI*300*t):s=48000:d=30\" -c:v libx264 "
                                       "-pix_fmt yuv420p -c:a aac -movflags +faststart")
                                   .arg(kFilmColour & 0xFFFFFF, 6, 16, QChar('0')));
    const QString song = FfmpegFixture(
        "bare tone song.mp3",
        "-f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)|0.4*sin(2*PI*440*t):s=44100:d=30\" -c:a libmp3lame -b:a 128k");
    PlayerProcess player({film});
    ShowPaneOverFilm(player);
    ASSERT_TRUE(WaitUntil([&] { return HeardAmplitude(player, 0, 300) > 0.1; }, 5s)) << "the film is not heard";
    OpenSongInPane(player, song);
    EXPECT_TRUE(WaitUntil([&] { return HeardAmplitude(player, 0, 440) > 0.25; }, 5s))
        << "the song did not start: " << HeardAmplitude(player, 0, 440);
    std::this_thread::sleep_for(3s);
    EXPECT_GT(HeardAmplitude(player, 0, 440), 0.25) << "the song stopped";
    EXPECT_EQ(player.Close().exitCode, 0);
}

TEST(KaraokePane, TheChannelModesOfThePaneAndThePlaylistReachTheSongWhileAFilmPlays)
{
    PlayerProcess player({SilentFilm()});
    ShowPaneOverFilm(player);
    OpenSongInPane(player, VoicedSong());
    ASSERT_TRUE(WaitToHear(player, kStereoSong)) << Listen(player);

    for (const int mode : {3, 1, 2, 0}) {
        ChooseInChannelBox(player, mode);
        EXPECT_TRUE(WaitToHear(player, kSongByMode[mode])) << "mode " << mode << ": " << Listen(player);
    }

    // The tool bar's button is the film's alone.
    ChooseInChannelBox(player, 3);
    ASSERT_TRUE(WaitToHear(player, kSongByMode[3])) << Listen(player);
    player.Click(kToolBarChannel);
    // Time for a wrong change to be heard, then the song's mode must hold.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(KeepsHearing([&] { return Matches(Listen(player), kSongByMode[3]); }))
        << "the tool bar changed the song: " << Listen(player);

    // The playlist's "Audio Channel" menu sets the song's mode too.
    player.Click(kPlayListItem);
    std::this_thread::sleep_for(1s);
    player.Click(kPlaylistChannel);
    std::this_thread::sleep_for(500ms);
    OutputOf({"xdotool", "key", "Down", "Return"});
    EXPECT_TRUE(WaitToHear(player, kStereoSong)) << "\"Default\" in the playlist's menu: " << Listen(player);
    EXPECT_EQ(player.Close().exitCode, 0);
}

TEST(KaraokePane, AClickInTheSeekGrooveOrAKeySeeksTheSong)
{
    // A low tone for its first eight seconds, a high one after.
    const QString song = FfmpegFixture(
        "seek song.mp3", "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*if(lt(t\\,8)\\,440\\,880)*t):s=44100:d=40\" -ac 2 "
                         "-c:a libmp3lame -b:a 128k");
    WriteLyrics(song);
    PlayerProcess player({SilentFilm()});
    ShowPaneOverFilm(player);
    OpenSongInPane(player, song);
    const auto hearing = [&](double hertz) {
        return WaitUntil([&] { return HeardAmplitude(player, 0, hertz) > 0.2; }, 4s);
    };
    ASSERT_TRUE(hearing(440)) << "the song did not start";

    player.Click(kSeekGroove);
    EXPECT_TRUE(hearing(880)) << "the click did not seek: " << HeardAmplitude(player, 0, 440) << " at 440 Hz";
    // The slider has the focus now.
    player.Keys({"Home"});
    EXPECT_TRUE(hearing(440)) << "the key did not seek: " << HeardAmplitude(player, 0, 880) << " at 880 Hz";
    // And it stays there: no refresh puts the song back.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(KeepsHearing([&] { return HeardAmplitude(player, 0, 440) > 0.2; }))
        << "the song left its place: " << HeardAmplitude(player, 0, 880) << " at 880 Hz";
    EXPECT_EQ(player.Close().exitCode, 0);
}

TEST(KaraokePane, TheToolBarsLeftChannelGivesTheFilmsLeftChannel)
{
    // The film's own channel mode, without a song: its switcher's "Left Channel" plays the left on both speakers.
    const QString film = FfmpegFixture(
        "two tone film.mkv",
        QString("-f lavfi -i color=c=0x%1:s=320x240:r=25:d=30 -f lavfi -i \"aevalsrc=0.2*sin(2*PI*500*t)|0.2*sin(2*PI*"
                "750*t):s=48000:d=30\" -c:v libx264 -pix_fmt yuv420p -c:a aac")
            .arg(kFilmColour & 0xFFFFFF, 6, 16, QChar('0')));
    PlayerProcess player({film});
    ShowPaneOverFilm(player);
    const HeardSong stereo{0.2, 0, 0, 0, 0.2, 0};
    ASSERT_TRUE(WaitToHear(player, stereo)) << Listen(player);
    player.Click(kToolBarChannel);
    EXPECT_TRUE(WaitToHear(player, {0.2, 0, 0, 0.2, 0, 0})) << "\"Left Channel\": " << Listen(player);
    EXPECT_EQ(player.Close().exitCode, 0);
}
