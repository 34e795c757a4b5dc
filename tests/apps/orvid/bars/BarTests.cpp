/*
 * Checks the player's seek bar, status lines and tool bar as real widgets, through the mouse
 * events, commands and painted pixels a user would cause or see. The fixtures build on one
 * another: Bars supplies the application, the product context and the command router, while
 * SeekBar and ToolBar each add a ready-made bar of known size. Expected positions follow from
 * those sizes. Settings, the skin and the product's camera flag are shared by the whole program,
 * so tests set them first or restore them afterwards.
 */
#include "apps/orvid/bars/PlayerSeekBar.h"
#include "apps/orvid/bars/PlayerSkinRects.h"
#include "apps/orvid/bars/PlayerStatusBar.h"
#include "apps/orvid/bars/PlayerToolBar.h"
#include "content/ProductContext.h"
#include "filters/decoders/switcher/AudioSwitcher.h"
#include "platform/base/Paths.h"
#include "platform/ui/CommandRouter.h"
#include "settings/Settings.h"
#include "skin/AlphaButton.h"
#include "skin/BitmapSlider.h"
#include "skin/Skin.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <gmock/gmock.h>

#include <functional>

namespace {

// Times count units of 100 ns, so ten million of them make a second.
constexpr REFERENCE_TIME kSecond = 10'000'000;

class Bars : public testing::Test {
protected:
    // Sends the event straight to the widget, so its effect is complete on return. The last
    // argument holds the buttons still down after the event, which is why a release passes none.
    static void Press(QWidget& widget, QEvent::Type type, int x, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        const QPointF at(x, widget.height() / 2);
        QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }

    // The application keeps a reference to this count, so it has to be declared first and outlive
    // it.
    int m_argumentCount = 0;
    QApplication m_application{m_argumentCount, nullptr};
    CProductContext m_context;
    CommandRouter m_commands;
};

class SeekBar : public Bars {
protected:
    SeekBar()
    {
        m_rects.seekThumbGray = QRect(0, 0, 14, 14);
        m_rects.seekThumbActive = QRect(20, 0, 14, 14);
        m_bar.Create(m_parent);
        // The thumb is 14 wide, which leaves 214 - 14 = 200 pixels of travel. A mouse position is
        // measured from the thumb's middle: x = 7 is the start of the range and x = 207 its end.
        m_bar.resize(214, 14);
        m_bar.Enable(true);
    }

    // The bar refers to these rectangles, so they are declared before it and destroyed after it.
    PlayerSkinRects m_rects;
    QWidget m_parent;
    CPlayerSeekBar m_bar{m_rects};
};

TEST_F(SeekBar, KeepsThePositionInsideTheRange)
{
    // Bounds given the wrong way round are swapped.
    m_bar.SetRange(10, 0);
    EXPECT_EQ(m_bar.GetRange(), (std::pair<REFERENCE_TIME, REFERENCE_TIME>(0, 10)));

    m_bar.SetRange(0, 100);
    m_bar.SetPos(-5);
    EXPECT_EQ(m_bar.GetPos(), 0);
    // The position shown is held inside the range, while the raw value that was set can still be
    // read.
    EXPECT_EQ(m_bar.GetPosReal(), -5);

    // The stop counts as outside for a new range, but a position at the stop is shown at the right end.
    m_bar.SetPos(50);
    m_bar.SetRange(20, 50);
    EXPECT_EQ(m_bar.GetPos(), 20);
    m_bar.SetPos(50);
    EXPECT_EQ(m_bar.GetPos(), 50);
    EXPECT_EQ(m_bar.GetThumbRect(), QRect(200, 0, 14, 14));
    m_bar.OnStop();
    // Stopping goes back to the start of the range, which is 20 here and not zero.
    EXPECT_EQ(m_bar.GetPos(), 20);
}

TEST_F(SeekBar, AClickSeeksAndADragIsNotMovedByTheTimer)
{
    std::vector<SeekScroll> scrolls;
    QObject::connect(&m_bar, &CPlayerSeekBar::Scrolled, [&](SeekScroll code) { scrolls.push_back(code); });
    m_bar.SetRange(0, 200 * kSecond);
    // 200 pixels cover 200 seconds, so each pixel is one second, and 50 pixels past the thumb's
    // middle means 50 s.
    Press(m_bar, QEvent::MouseButtonPress, 7 + 50);
    EXPECT_EQ(m_bar.GetPos(), 50 * kSecond);
    EXPECT_TRUE(m_bar.IsDragging());
    // The camera output is switched off while the thumb is held and comes back when the drag ends.
    EXPECT_FALSE(Product().Camera.outputOn);

    // The timer's position and even a stop are ignored during the drag; otherwise the thumb would
    // jump away from under the mouse.
    m_bar.SetPos(10 * kSecond);
    m_bar.OnStop();
    EXPECT_EQ(m_bar.GetPos(), 50 * kSecond);
    Press(m_bar, QEvent::MouseMove, 7 + 150);
    EXPECT_EQ(m_bar.GetPos(), 150 * kSecond);
    Press(m_bar, QEvent::MouseButtonRelease, 7 + 150, Qt::NoButton);
    EXPECT_FALSE(m_bar.IsDragging());
    EXPECT_TRUE(Product().Camera.outputOn);
    m_bar.SetPos(10 * kSecond);
    EXPECT_EQ(m_bar.GetPos(), 10 * kSecond);
    // The press and the move report one scroll each. The release reports none, and neither do
    // positions set by the program.
    EXPECT_THAT(scrolls, testing::ElementsAre(SeekScroll::ThumbPosition, SeekScroll::ThumbTrack));
}

TEST_F(SeekBar, ADragEndsWhenTheReleaseOrTheMouseGoesElsewhere)
{
    QWidget box;
    m_bar.SetRange(0, 200 * kSecond);
    // Three ways to lose the mouse: a release that lands on another widget, a window that is
    // deactivated, and a move with no button down, meaning that the release was missed.
    const std::function<void()> elsewhere[] = {
        [&] { Press(box, QEvent::MouseButtonRelease, 3, Qt::NoButton); },
        [&] {
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(&m_bar, &deactivate);
        },
        [&] { Press(m_bar, QEvent::MouseMove, 7 + 120, Qt::NoButton); },
    };
    for (size_t i = 0; i < std::size(elsewhere); ++i) {
        Press(m_bar, QEvent::MouseButtonPress, 7 + 50);
        ASSERT_TRUE(m_bar.IsDragging());
        elsewhere[i]();
        EXPECT_FALSE(m_bar.IsDragging()) << i;
        EXPECT_TRUE(Product().Camera.outputOn) << i;
        // If the drag were still on, this call would have no effect, so it proves that the timer
        // is in charge again.
        m_bar.SetPos(10 * kSecond);
        EXPECT_EQ(m_bar.GetPos(), 10 * kSecond) << i;
    }
    // Releases elsewhere no longer concern the bar once its drag is over.
    Press(box, QEvent::MouseButtonRelease, 3, Qt::NoButton);
    EXPECT_FALSE(m_bar.IsDragging());
}

TEST_F(SeekBar, AnEmptyRangeOrAZeroWidthChannelDoesNotMove)
{
    std::vector<SeekScroll> scrolls;
    QObject::connect(&m_bar, &CPlayerSeekBar::Scrolled, [&](SeekScroll code) { scrolls.push_back(code); });
    m_bar.SetRange(0, 0);
    // With start and stop equal there is no fraction to work out; the thumb rests at the left and
    // the tip shows the same text everywhere.
    EXPECT_EQ(m_bar.GetThumbRect().x(), 0);
    Press(m_bar, QEvent::MouseButtonPress, 120);
    Press(m_bar, QEvent::MouseButtonRelease, 120, Qt::NoButton);
    EXPECT_EQ(m_bar.GetPos(), 0);
    EXPECT_EQ(m_bar.TipTextAt(120), m_bar.TipText());

    m_bar.SetRange(0, 100);
    // As wide as the thumb itself, so no travel remains, and a position must not be worked out by
    // dividing by it.
    m_bar.resize(14, 14);
    Press(m_bar, QEvent::MouseButtonPress, 10);
    Press(m_bar, QEvent::MouseButtonRelease, 10, Qt::NoButton);
    EXPECT_EQ(m_bar.GetPos(), 0);
    // One report for each of the two clicks, even though the position did not move.
    EXPECT_EQ(scrolls.size(), 2u);
}

TEST_F(SeekBar, WithoutSkinRectanglesClicksStillSeek)
{
    const PlayerSkinRects none;
    CPlayerSeekBar bar(none);
    bar.Create(m_parent);
    bar.resize(100, 10);
    bar.Enable(true);
    bar.SetRange(0, 1000);
    // Without a thumb the whole 100 pixels are travel and no half thumb is taken off, so x = 25 is
    // a quarter of 1000.
    EXPECT_EQ(bar.GetThumbRect().width(), 0);
    Press(bar, QEvent::MouseButtonPress, 25);
    EXPECT_EQ(bar.GetPos(), 250);
}

TEST_F(SeekBar, TheTipCountsMinutesPastTheHour)
{
    m_bar.SetRange(0, 4 * 3600 * kSecond);
    // The travel is 200 pixels for four hours, or 72 s a pixel. The target of 7503 s is first
    // reached 105 pixels in, at x = 112, which stands for 7560 s and gives "Pos:126:00".
    const int channel = m_bar.ChannelWidth();
    const REFERENCE_TIME target = (2 * 3600 + 5 * 60 + 3) * kSecond;
    // The first x whose time reaches the target.
    int x = 7;
    while (x < 7 + channel && 4 * 3600 * kSecond * (x - 7) / channel < target)
        ++x;
    const REFERENCE_TIME shown = 4 * 3600 * kSecond * (x - 7) / channel / kSecond;
    EXPECT_EQ(m_bar.TipTextAt(x), QStringLiteral("Pos:%1:%2").arg(shown / 60).arg(shown % 60, 2, 10, QChar('0')));
    // Left of the point where the thumb's middle can go there is no time to show.
    EXPECT_EQ(m_bar.TipTextAt(0), QString());
}

TEST(StatusTime, FormatsPositionAndDuration)
{
    // Builds a time from clock parts: the sum is in milliseconds, each worth 10,000 units.
    const auto at = [](int h, int m, int s, int ms = 0) {
        return ((h * 3600 + m * 60 + s) * 1000 + ms) * REFERENCE_TIME(10'000);
    };
    struct Case {
        REFERENCE_TIME now;
        REFERENCE_TIME duration;
        bool precise;
        StatusTimeFormat format;
        const char* text;
    };
    // Minutes run on past 59 instead of becoming hours. The position's minutes are padded to two
    // digits unless the duration is an hour or more, as "5:07/62:03" shows. The extra 5000 units
    // are half a millisecond and are cut off, not rounded. A duration of zero leaves only the
    // position, and frames are printed as plain numbers.
    const Case cases[] = {
        {at(0, 5, 7), at(1, 2, 3), false, StatusTimeFormat::MediaTime, "5:07/62:03"},
        {at(0, 5, 7), at(0, 40, 0), false, StatusTimeFormat::MediaTime, "05:07/40:00"},
        {at(1, 0, 1), at(0, 40, 0), false, StatusTimeFormat::MediaTime, "60:01/40:00"},
        {at(0, 0, 1, 234) + 5000, at(0, 0, 10), true, StatusTimeFormat::MediaTime, "00:01.234/00:10.000"},
        {at(0, 3, 0), 0, false, StatusTimeFormat::MediaTime, "03:00"},
        {120, 2400, false, StatusTimeFormat::Frame, "120/2400"},
        {120, 0, false, StatusTimeFormat::Other, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatStatusTime(c.now, c.duration, c.precise, c.format), QString(c.text));
}

TEST_F(Bars, TheStatusLinesTrimAndKeepTheirPlaces)
{
    PlayerSkinRects rects;
    QWidget parent;
    CPlayerStatusBar bar(rects);
    bar.Create(parent);
    bar.resize(200, 30);
    bar.SetStatusMessage(" Ready ");
    EXPECT_EQ(bar.GetStatusMessage(), "Ready");
    bar.SetStatusTimer(5 * kSecond, 60 * kSecond, false, StatusTimeFormat::MediaTime);
    EXPECT_EQ(bar.GetStatusTimer(), "00:05/01:00");
    // The bar's 30 pixels are split into two lines of 15, the message above the time.
    EXPECT_EQ(bar.MessageLabel().geometry(), QRect(0, 0, 200, 15));
    EXPECT_EQ(bar.TimeLabel().geometry(), QRect(0, 15, 200, 15));

    // isVisible() is true only when the parents are shown too, so the window has to be up before
    // the next checks.
    parent.show();
    bar.ShowTimer(false);
    // The new size lays out the lines again, which must not bring the hidden time line back.
    bar.resize(220, 40);
    EXPECT_FALSE(bar.TimeLabel().isVisible());
    EXPECT_TRUE(bar.MessageLabel().isVisible());

    bar.SetStatusBitmap(42);
    EXPECT_EQ(bar.StatusBitmapId(), 42);
    bar.Clear();
    EXPECT_EQ(bar.GetStatusMessage(), QString());
    EXPECT_EQ(bar.StatusBitmapId(), 0);
}

TEST_F(Bars, ALongLabelIsShortenedUntilItFits)
{
    PlayerSkinRects rects;
    const CStatusLabel label(rects, true, true);
    const QString text = "A status message far too long for the label";
    const QString fitted = label.FittedText(text, 80);
    EXPECT_TRUE(fitted.endsWith("..."));
    // Taking off the three dots has to leave an unchanged beginning of the text.
    EXPECT_TRUE(text.startsWith(fitted.chopped(3)));
    // Three pixels of the width stay free: 80 - 3 = 77.
    EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(fitted), 77);
    // A text of three characters is not shortened, however narrow the label.
    EXPECT_EQ(label.FittedText("abc", 1), "abc");
    // The last argument switches the shortening on; without it the text comes back whole.
    const CStatusLabel plain(rects, true, false);
    EXPECT_EQ(plain.FittedText(text, 80), text);
}

TEST_F(Bars, ALongLabelIsShortenedAsFourCharactersAndThenOneAtATimeWouldShortenIt)
{
    PlayerSkinRects rects;
    const CStatusLabel label(rects, true, true);
    const QFontMetrics metrics(label.font());
    // The plain but slow rule that the label's quicker method must match. A step drops four
    // characters and adds three dots, so "abcdefgh" becomes "abcd..." and then "abc...", one
    // character shorter each time. It stops when the text fits or only three characters are left.
    const auto oneAtATime = [&](QString text, int width) {
        while (metrics.horizontalAdvance(text) > width - 3 && text.size() > 3)
            text = text.left(text.size() - 4) + "...";
        return text;
    };
    // Wide and narrow letters and a Chinese character make the width jump unevenly from cut to
    // cut. The short pieces and the widths of zero and less test the lower end, where shortening
    // has to stop.
    const QString words = "Cannot open /home/user/Music/\u6b4c/a file with a long name.mp3 W i l l ii";
    for (const QString& text : {words, words.left(4), words.left(5), words.left(7), QString("WWWWWWWW")})
        for (int width : {-5, 0, 1, 4, 12, 20, 33, 60, 80, 150, 400, 1000})
            EXPECT_EQ(label.FittedText(text, width), oneAtATime(text, width)) << text.toStdString() << " " << width;

    // Two million characters, as a hand-over could once carry, are fitted with a handful of measurements.
    const QString huge(qsizetype(2'000'000), u'x');
    const QString fitted = label.FittedText(huge, 300);
    // The slow rule would take far too long on the full text. As the text is one repeated letter,
    // a beginning 40 characters longer than the result gives the same answer.
    EXPECT_EQ(fitted, oneAtATime(huge.left(fitted.size() + 40), 300));
}

TEST_F(Bars, ANoticeTooLongForTheLineScrollsThroughItAndTipsItsWholeText)
{
    PlayerSkinRects rects;
    QWidget parent;
    CPlayerStatusBar bar(rects);
    bar.Create(parent);
    bar.resize(120, 30);
    const QString notice = "Some streams could not be rendered: no decoder for video QQQQ";
    bar.SetStatusMessage(notice);
    CStatusLabel& label = bar.MessageLabel();
    EXPECT_FALSE(label.Fits());
    // Scrolling starts only once the label is on screen.
    parent.show();
    EXPECT_TRUE(label.property("scrolling").toBool());
    // It shows its start first and rests there, then moves left a pixel at a time.
    EXPECT_EQ(label.ScrollOffset(), 0);
    const QImage start = label.grab().toImage();
    QElapsedTimer waited;
    waited.start();
    // Runs the event loop, since the label moves by events, and gives up after five seconds so
    // that a label that never moves fails the test instead of hanging it.
    while (label.ScrollOffset() < 10 && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The ten pixels must not be reached sooner, which proves the rest at the start.
    EXPECT_GE(waited.elapsed(), 1900);
    EXPECT_GE(label.ScrollOffset(), 10);
    EXPECT_NE(label.grab().toImage(), start);
    parent.show();
    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&label, &tip);
    EXPECT_EQ(QToolTip::text(), notice);
    // The time ticks on meanwhile; hiding the message line for it would cancel a tip on the way.
    struct HideCounter : QObject {
        int hides = 0;
        // Only counts and returns false, so the events still reach the label.
        bool eventFilter(QObject*, QEvent* event) override
        {
            hides += event->type() == QEvent::Hide;
            return false;
        }
    } counter;
    label.installEventFilter(&counter);
    bar.SetStatusTimerText("00:01/00:20");
    bar.SetStatusTimerText("00:02/00:20");
    // A new time must lay out the time line without hiding the message even for a moment.
    EXPECT_EQ(counter.hides, 0);
    EXPECT_TRUE(bar.TimeLabel().isVisible());
    bar.SetStatusMessage("Playing");
    // A text that fits stops the scrolling and goes back to the left; otherwise it would be drawn
    // shifted.
    EXPECT_TRUE(label.Fits());
    EXPECT_FALSE(label.property("scrolling").toBool());
    EXPECT_EQ(label.ScrollOffset(), 0);
}

class ToolBar : public Bars {
protected:
    ToolBar()
    {
        // Set before the bar is created, because the settings are shared and an earlier test may
        // have left another volume or the mute on.
        CurrentSettings().Volume = 50;
        CurrentSettings().Mute = false;
        m_bar.Create(m_parent);
        m_parent.show();
        // Exactly as wide as the skin's picture, so nothing is stretched; tests that need a wider
        // bar start from here.
        m_bar.resize(Skin().FramePlayer().Width(), m_bar.height());
    }

    // Declared before the bar, so the bar is destroyed first; a Qt parent deletes the children it
    // still has, and a member must not be deleted that way.
    QWidget m_parent;
    CPlayerToolBar m_bar{m_commands};
};

TEST_F(ToolBar, TheSliderGivesHundredthsOfADecibel)
{
    struct Case {
        int position;
        int volume;
    };
    // The values fit 5000 * log10(position / 100): position 10 gives -5000, and position 50 gives
    // -1505, cut from -1505.15.
    for (const Case& c : {Case{100, 0}, Case{10, -5000}, Case{1, -10000}, Case{50, -1505}})
        EXPECT_EQ(CPlayerToolBar::VolumeOfPosition(c.position), c.volume) << c.position;

    std::vector<int> scrolled;
    QObject::connect(&m_bar, &CPlayerToolBar::VolumeScrolled, [&](int percent) { scrolled.push_back(percent); });
    // The setting keeps the position 2, while the percentage shown to the user, in the tip and in
    // the signal, is 0.
    m_bar.SetVolume(2);
    EXPECT_EQ(m_bar.VolumePercent(), 0);
    EXPECT_EQ(CurrentSettings().Volume, 2);
    EXPECT_EQ(m_bar.VolumeSlider().toolTip(), "Volume:0%");
    m_bar.SetVolume(100);
    EXPECT_EQ(m_bar.GetVolume(), 0);
    m_bar.SetMute(true);
    // Muting gives the lowest volume without moving the slider, so the signal list below holds
    // only the two volume changes.
    EXPECT_EQ(m_bar.GetVolume(), -10000);
    EXPECT_TRUE(CurrentSettings().Mute);
    EXPECT_THAT(scrolled, testing::ElementsAre(0, 100));
}

TEST_F(ToolBar, VolumeAndMuteCommandsReachTheBar)
{
    m_bar.SetVolume(50);
    EXPECT_TRUE(m_commands.Send(Command::VolumeUp));
    // One step is 8 positions: 50 goes up to 58, and two steps down lead through 50 to 42.
    EXPECT_EQ(m_bar.VolumeSlider().Pos(), 58);
    EXPECT_TRUE(m_commands.Send(Command::VolumeDown));
    EXPECT_TRUE(m_commands.Send(Command::VolumeDown));
    EXPECT_EQ(m_bar.VolumeSlider().Pos(), 42);

    EXPECT_FALSE(m_commands.StateOf(Command::VolumeMute).IsChecked());
    EXPECT_TRUE(m_commands.Send(Command::VolumeMute));
    EXPECT_TRUE(m_bar.IsMuted());
    EXPECT_TRUE(m_commands.StateOf(Command::VolumeMute).IsChecked());
    // Exactly one of the two mute buttons shows.
    EXPECT_FALSE(m_bar.Button(Command::VolumeOn)->isVisibleTo(&m_parent));
    EXPECT_TRUE(m_bar.Button(Command::VolumeOff)->isVisibleTo(&m_parent));
}

TEST_F(ToolBar, PlayAndPauseTakeTurnsAndTheModesShowOnTheirButtons)
{
    EXPECT_TRUE(m_bar.Button(Command::Play)->isVisibleTo(&m_parent));
    EXPECT_FALSE(m_bar.Button(Command::Pause)->isVisibleTo(&m_parent));
    // The two buttons are swapped as a pair, so showing one has to hide the other.
    m_bar.ShowPauseButton();
    EXPECT_FALSE(m_bar.Button(Command::Play)->isVisibleTo(&m_parent));
    EXPECT_TRUE(m_bar.Button(Command::Pause)->isVisibleTo(&m_parent));

    AlphaButton& channel = *m_bar.Button(Command::AudioChannel);
    m_bar.SetAudioChannelMode(ChannelMode::RemoveVocal);
    EXPECT_EQ(channel.toolTip(), "Remove Vocal");
    m_bar.SetAudioChannelMode(ChannelMode::Left);
    EXPECT_EQ(channel.toolTip(), "Left Channel");
    m_bar.SetPlayMode(RepeatMode::RandomPlaylist);
    EXPECT_EQ(m_bar.Button(Command::VideoRepeat)->toolTip(), "Random Playlist");
}

TEST_F(ToolBar, AWiderBarStretchesOnlyTheZone)
{
    const int imageWidth = Skin().FramePlayer().Width();
    const QRect stop = m_bar.Button(Command::Stop)->geometry();
    const QRect mute = m_bar.Button(Command::VolumeOn)->geometry();
    const QRect slider = m_bar.VolumeSlider().geometry();
    const QRect seek = m_bar.SeekBar().geometry();
    // Makes sure that the areas compared below are not empty, since equal empty rectangles would
    // prove nothing.
    EXPECT_GT(seek.width(), 0);
    EXPECT_GT(m_bar.StatusBar().width(), 0);

    m_bar.resize(imageWidth + 300, m_bar.height());
    EXPECT_EQ(m_bar.Button(Command::Stop)->geometry(), stop);
    // The controls right of the stretching zone move by the full 300 pixels, those on the left
    // stay, and the seek bar takes up the whole difference in its width.
    EXPECT_EQ(m_bar.Button(Command::VolumeOn)->geometry(), mute.translated(300, 0));
    EXPECT_EQ(m_bar.VolumeSlider().geometry(), slider.translated(300, 0));
    EXPECT_EQ(m_bar.SeekBar().geometry(), seek.adjusted(0, 0, 300, 0));
    EXPECT_EQ(m_bar.height(), Skin().FramePlayerHeight());
}

TEST_F(ToolBar, TheSeekBarAndTheStatusLinesPaintFromTheStrip)
{
    const QImage& strip = Skin().FramePlayer().image;
    const PlayerSkinRects& rects = m_bar.SkinRects();
    CPlayerSeekBar& seek = m_bar.SeekBar();
    seek.Enable(true);
    seek.SetRange(0, 100);
    seek.SetPos(50);
    // Converted to a format without transparency, so the painted pixels can be compared with the
    // strip's colours directly.
    const QImage painted = seek.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect thumb = seek.GetThumbRect();
    const int row = rects.seekLeft.height() / 2;
    // Played, the column at the left end's right edge; still to play, the column at the right end's left edge.
    EXPECT_EQ(painted.pixel(thumb.x() - 5, row), strip.pixel(rects.seekLeft.right(), rects.seekLeft.y() + row));
    // Five pixels beyond the thumb is clear of its picture, so only the channel's own colour is
    // read.
    EXPECT_EQ(painted.pixel(thumb.right() + 5, row), strip.pixel(rects.seekRight.x(), rects.seekRight.y() + row));
    EXPECT_EQ(painted.pixel(thumb.center()), strip.pixel(rects.seekThumbActive.center()));

    CPlayerStatusBar& status = m_bar.StatusBar();
    status.SetStatusMessage("Ready");
    const QImage lines = status.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Away from the text, a line shows the strip's column at the status rectangle's left edge.
    EXPECT_EQ(lines.pixel(2, 2), strip.pixel(rects.status.x(), rects.status.y() + 2));
    // The message fills the upper of two lines, so a quarter of the height runs through the middle
    // of its letters. Counting dark pixels there avoids depending on the font's exact shapes.
    int dark = 0;
    for (int x = 0; x < lines.width(); ++x)
        dark += qGray(lines.pixel(x, lines.height() / 4)) < 80;
    EXPECT_GT(dark, 0) << "the message is drawn in black";
}

TEST_F(ToolBar, ButtonsFollowTheirCommands)
{
    bool loaded = false;
    int played = 0;
    // The second function tells whether the command is available. The button does not watch it;
    // the state is taken over when UpdateControls() runs, hence the call after each change.
    m_commands.Add(
        Command::Play, [&] { ++played; }, [&] { return loaded; });
    m_commands.UpdateControls();
    EXPECT_FALSE(m_bar.Button(Command::Play)->isEnabled());
    loaded = true;
    m_commands.UpdateControls();
    // click() does nothing on a disabled button, so going on would only repeat this failure in the
    // count below.
    ASSERT_TRUE(m_bar.Button(Command::Play)->isEnabled());
    m_bar.Button(Command::Play)->click();
    EXPECT_EQ(played, 1);
}

TEST_F(Bars, ASkinWithoutPicturesStillGivesAUsableStrip)
{
    // The user's copy of the skin file comes first.
    const QString skin = UserDataFolder() + "/skins/default/default.ini";
    QDir().mkpath(QFileInfo(skin).path());
    QFile file(skin);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Names one setting and no pictures, which leaves the tool bar without its strip.
    file.write("[Globals]\nPlayerPreviewWidth=640\n");
    // Closed first, so that the text is on disk before the skin is read from it.
    file.close();
    SetSkin(std::make_unique<CSkin>(Product().SkinFile));
    // Confirms that the user's copy was really taken; with the normal skin the rest would test
    // nothing new.
    ASSERT_TRUE(Skin().FramePlayer().IsNull());

    QWidget parent;
    CPlayerToolBar bar(m_commands);
    bar.Create(parent);
    parent.show();
    bar.resize(900, bar.height());
    EXPECT_GT(bar.height(), 40);
    for (const Command command : {Command::Play, Command::Stop, Command::SkipBack, Command::SkipForward})
        EXPECT_FALSE(bar.Button(command)->geometry().isEmpty()) << int(command);
    EXPECT_GT(bar.SeekBar().width(), 600);
    EXPECT_GT(bar.StatusBar().height(), 20);
    EXPECT_GT(bar.VolumeSlider().width(), 40);
    // Eight pixels stay free at the right. The last column inside a QRect is its right(), so the
    // value is 900 - 8 - 1 = 891.
    EXPECT_EQ(bar.VolumeSlider().geometry().right(), 900 - (708 - 700) - 1);

    // The file has to go before the skin is loaded again, or the copy would be found once more and
    // the tests that follow would run without pictures.
    QFile::remove(skin);
    SetSkin(std::make_unique<CSkin>(Product().SkinFile));
}

} // namespace
