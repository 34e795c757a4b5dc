// The playback commands as a user gives them: keys, the popup menu, the menu bar and the bar of controls. What is shown
// and heard is the judge.

#include "e2e/Player.h"
#include "support/Fixtures.h"
#include "support/Sound.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kEdge = 3;
constexpr int kStripHeight = 64;
constexpr int kStripWidth = 708;

/// A minute: red, then blue from 30 s. The first audio track has 440 Hz in the middle and 1000 Hz on the left only;
/// the second is 1500 Hz.
QString TwoTrackFilm()
{
    return FfmpegFixture(
        "tracks.mp4",
        "-f lavfi -i color=red:s=320x240:r=25:d=30 -f lavfi -i color=blue:s=320x240:r=25:d=30 "
        "-f lavfi -i 'aevalsrc=0.3*sin(2*PI*440*t)+0.3*sin(2*PI*1000*t)|0.3*sin(2*PI*440*t):s=48000:d=60' "
        "-f lavfi -i sine=f=1500:d=60:sample_rate=48000 "
        "-filter_complex '[0][1]concat=n=2:v=1:a=0[v]' -map '[v]' -map 2 -map 3 "
        "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -b:a 128k");
}

void Xdo(const QStringList& arguments)
{
    OutputOf(QStringList{"xdotool"} + arguments);
}

class PlayerCommands : public testing::Test {
protected:
    /// Waits for the first picture, of that colour.
    void Open(const QString& film, QRgb first = qRgb(255, 0, 0))
    {
        player.emplace(QStringList{film});
        player->WaitForWindow();
        if (!Shows(first))
            throw std::runtime_error("The film does not show");
        // Wholly on the screen, at the size the skin gives it, which the strip's coordinates below follow.
        const QString window = QString::fromUtf8(SearchWindows({"--all", "--onlyvisible", "--pid",
                                                                QString::number(player->Id()), "--name", "Melodra"})
                                                     .output)
                                   .split('\n', Qt::SkipEmptyParts)
                                   .value(0);
        Xdo({"windowmove", "--sync", window, "0", "0"});
        std::this_thread::sleep_for(500ms);
        player->WindowPicture().save("player-commands.png");
    }

    /// Points are in the window's own coordinates.
    void MoveTo(QPoint point)
    {
        const QPoint at = player->WindowRect().topLeft() + point;
        // Without --sync, which waits for ever when the pointer is there already.
        Xdo({"mousemove", QString::number(at.x()), QString::number(at.y())});
        std::this_thread::sleep_for(50ms);
    }

    void ClickAt(QPoint point, int button = 1)
    {
        MoveTo(point);
        Xdo({"click", QString::number(button)});
    }

    void DragFromTo(QPoint from, QPoint to)
    {
        MoveTo(from);
        Xdo({"mousedown", "1"});
        for (int step = 1; step <= 10; ++step) {
            MoveTo(from + (to - from) * step / 10);
            std::this_thread::sleep_for(30ms);
        }
        Xdo({"mouseup", "1"});
    }

    /// Keys into the popup menu of the picture, or into whatever has the keyboard.
    static void TypeKeys(const QStringList& keys) { Xdo(QStringList{"key", "--delay", "60"} + keys); }

    /// Opens the popup menu of the picture and in it the submenus of `submenus`, one key each, then types `keys`.
    void Popup(const QStringList& submenus, const QStringList& keys)
    {
        // A menu is a window of its own on the screen; keys typed before it shows go to the main window instead. So
        // the menu and each submenu are waited for, each as a window of the player's that was not there: any change
        // in the screen's windows is no sign of a menu.
        const QStringList before = TopLevelWindows();
        QStringList shown = before;
        const auto waitForMenu = [&](const QString& which) {
            if (!WaitUntil([&] { return IsMenuAdded(shown); }, 10s))
                throw std::runtime_error(("The menu " + which + " does not show").toStdString());
            shown = TopLevelWindows();
        };
        const QSize size = player->WindowRect().size();
        ClickAt({size.width() / 2, size.height() / 3}, 3);
        waitForMenu("of the picture");
        for (const QString& key : submenus) {
            TypeKeys({key});
            waitForMenu(key);
        }
        TypeKeys(keys);
        // What the keys open may stay; a menu that they choose from closes.
        WaitUntil([&] { return TopLevelWindows() == before; }, 3s);
    }

    /// Whether the player shows a window now that is not among `shown`.
    bool IsMenuAdded(const QStringList& shown) const
    {
        const ProcessResult found =
            SearchWindows({"--onlyvisible", "--maxdepth", "1", "--pid", QString::number(player->Id()), "--class", ""});
        const QStringList windows = QString::fromUtf8(found.output).split('\n', Qt::SkipEmptyParts);
        return found.exitCode == 0 &&
               std::ranges::any_of(windows, [&](const QString& window) { return !shown.contains(window); });
    }

    static QStringList TopLevelWindows()
    {
        QStringList windows =
            QString::fromUtf8(SearchWindows({"--onlyvisible", "--maxdepth", "1", "--class", ""}).output)
                .split('\n', Qt::SkipEmptyParts);
        windows.sort();
        return windows;
    }

    /// A point of the seek bar, at a fraction of the media. The strip lies under the picture, 708 pixels wide in the
    /// default skin, with the right bar beside it; its seek bar is its first row.
    QPoint SeekBarAt(double fraction) const
    {
        const int thumb = 14;
        const int width = kStripWidth - 16;
        return {kEdge + 8 + thumb / 2 + int((width - thumb) * fraction), StripTop() + 13};
    }

    /// A point of the volume slider, which ends 8 pixels before the strip's right end: 0 is its left end.
    QPoint VolumeAt(double fraction) const
    {
        const int right = kEdge + kStripWidth - 8;
        return {right - 74 + int(74 * fraction), StripTop() + 44};
    }

    int StripTop() const { return player->WindowRect().height() - kEdge - kStripHeight; }

    QRgb PictureColour() const
    {
        const QImage window = player->WindowPicture();
        return window.pixel(window.width() / 3, window.height() / 3);
    }

    bool Shows(QRgb colour) const
    {
        return WaitUntil([&] { return IsNear(PictureColour(), colour); }, 10s);
    }

    /// The level of a tone on the left in the last half second heard.
    double LeftLevel(double hertz) const
    {
        const std::vector<int16_t> heard = player->Heard();
        const size_t frames = NullSink::kRate / 2;
        if (heard.size() < frames * 2)
            return 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(heard.data() + heard.size() - frames * 2);
        return LeftAmplitudeAt(hertz, ByteSpan(bytes, frames * 4), NullSink::kRate);
    }

    bool Hears(double hertz) const
    {
        return WaitUntil([&] { return LeftLevel(hertz) > 0.1; }, 10s);
    }

    bool Silent() const
    {
        return WaitUntil([&] { return LeftLevel(440) < 0.01 && LeftLevel(1000) < 0.01 && LeftLevel(1500) < 0.01; },
                         10s);
    }

    std::optional<PlayerProcess> player;
};

} // namespace

TEST_F(PlayerCommands, PauseVolumeMuteAndRemoveVocal)
{
    Open(TwoTrackFilm());
    ASSERT_TRUE(Hears(440));
    EXPECT_TRUE(Hears(1000));

    player->Keys({"ctrl+space"}); // play/pause
    EXPECT_TRUE(Silent());
    player->Keys({"ctrl+space"});
    EXPECT_TRUE(Hears(440));

    player->Keys({"ctrl+m"});
    EXPECT_TRUE(Silent());
    player->Keys({"ctrl+m"});
    EXPECT_TRUE(Hears(440));

    // The volume slider: a click left of the thumb lowers the sound.
    const double loud = LeftLevel(440);
    ClickAt(VolumeAt(0.3));
    EXPECT_TRUE(WaitUntil([&] { return LeftLevel(440) < loud * 0.85 && LeftLevel(440) > loud * 0.05; }, 10s))
        << LeftLevel(440) << " of " << loud;
    // And up again to the top from the popup menu, a page of the slider a step.
    for (int i = 0; i < 10; ++i)
        Popup({"v"}, {"u"});
    EXPECT_TRUE(WaitUntil([&] { return LeftLevel(440) > loud * 0.95; }, 10s)) << LeftLevel(440) << " of " << loud;

    // Stereo, left, right, and then the middle goes: the voice of a song.
    for (int i = 0; i < 3; ++i)
        Popup({}, {"a"});
    EXPECT_TRUE(WaitUntil([&] { return LeftLevel(440) < 0.02 && LeftLevel(1000) > 0.1; }, 10s));
    Popup({}, {"a"});
    EXPECT_TRUE(Hears(440));
}

TEST_F(PlayerCommands, ChoosesTheAudioTrackFromTheMenu)
{
    Open(TwoTrackFilm());
    ASSERT_TRUE(Hears(440));
    Popup({"t"}, {"Down", "Return"});
    EXPECT_TRUE(Hears(1500));
    EXPECT_TRUE(WaitUntil([&] { return LeftLevel(440) < 0.02; }, 10s));
    Popup({"t"}, {"Return"});
    EXPECT_TRUE(Hears(440));
}

TEST_F(PlayerCommands, SeeksByClickAndByDrag)
{
    Open(TwoTrackFilm());
    ASSERT_TRUE(Shows(qRgb(255, 0, 0)));
    ClickAt(SeekBarAt(0.8));
    EXPECT_TRUE(Shows(qRgb(0, 0, 255)));

    DragFromTo(SeekBarAt(0.85), SeekBarAt(0.2));
    EXPECT_TRUE(Shows(qRgb(255, 0, 0)));
    EXPECT_TRUE(Hears(440));
}

TEST_F(PlayerCommands, StepsFramesWhilePaused)
{
    Open(TwoTrackFilm());
    ASSERT_TRUE(Shows(qRgb(255, 0, 0)));
    // Shortly before the picture turns blue.
    DragFromTo(SeekBarAt(0.1), SeekBarAt(0.495));
    player->Keys({"ctrl+space"});
    ASSERT_TRUE(Silent());
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(Shows(qRgb(255, 0, 0))) << "pausing holds the picture";

    // Frame Step, from the Play menu of the top bar.
    bool blue = false;
    for (int step = 0; step < 25 && !blue; ++step) {
        // The menu is a window of its own: the item's key goes to it only once it shows.
        const QStringList before = TopLevelWindows();
        TypeKeys({"alt+p"});
        ASSERT_TRUE(WaitUntil([&] { return IsMenuAdded(before); }, 10s)) << "the Play menu does not show";
        TypeKeys({"r"});
        WaitUntil([&] { return TopLevelWindows() == before; }, 3s);
        blue = WaitUntil([&] { return IsNear(PictureColour(), qRgb(0, 0, 255)); }, 1s);
    }
    EXPECT_TRUE(blue);
    EXPECT_TRUE(Silent()) << "a step keeps the sound off";
}

namespace {

/// Twelve seconds of black with a white flash and a beep together at 4 s and at 8 s, for 200 ms each.
QString FlashAndBeepFilm()
{
    return FfmpegFixture(
        "flash.mp4",
        "-f lavfi -i "
        "\"color=black:s=320x240:r=25:d=12,drawbox=c=white:t=fill:enable='between(t,4,4.2)+between(t,8,8.2)'\" "
        "-f lavfi -i \"aevalsrc='0.5*sin(2*PI*1000*t)*(between(t,4,4.2)+between(t,8,8.2))':s=48000:d=12\" "
        "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -b:a 128k");
}

} // namespace

TEST_F(PlayerCommands, FlashAndBeepArriveTogetherAlsoAfterASeek)
{
    Open(FlashAndBeepFilm(), qRgb(0, 0, 0));
    const QRect window = player->WindowRect();
    const QPoint middle = window.topLeft() + QPoint(window.width() / 3, window.height() / 3);

    const std::optional<double> lag = player->PictureAfterSoundMilliseconds(middle, 5s);
    ASSERT_TRUE(lag) << "neither the flash nor the beep came";
    EXPECT_LT(std::abs(*lag), 80);
    RecordProperty("PictureAfterSoundMs", int(std::lround(*lag)));

    ClickAt(SeekBarAt(0.55));
    const std::optional<double> lagAfterSeek = player->PictureAfterSoundMilliseconds(middle, 4s);
    ASSERT_TRUE(lagAfterSeek) << "neither the flash nor the beep came after the seek";
    EXPECT_LT(std::abs(*lagAfterSeek), 80);
    RecordProperty("PictureAfterSoundAfterSeekMs", int(std::lround(*lagAfterSeek)));
}

TEST_F(PlayerCommands, RepeatsTheFileWhenAskedTo)
{
    const QString film = FfmpegFixture(
        "short.mp4", "-f lavfi -i color=red:s=320x240:r=25:d=3 -f lavfi -i color=blue:s=320x240:r=25:d=3 "
                     "-f lavfi -i sine=f=440:d=6:sample_rate=48000 -filter_complex '[0][1]concat=n=2:v=1:a=0[v]' "
                     "-map '[v]' -map 2 -c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -b:a 128k");
    Open(film);
    // The tool bar starts by repeating the file; the mode goes round the other three and back to it.
    for (int i = 0; i < 4; ++i)
        Popup({}, {"e"});
    ASSERT_TRUE(Shows(qRgb(0, 0, 255)));
    EXPECT_TRUE(WaitUntil([&] { return IsNear(PictureColour(), qRgb(255, 0, 0)); }, 10s)) << "it starts again";
    EXPECT_TRUE(Hears(440));
}
