#include "apps/orvid/frame/VideoOSD.h"
#include "settings/Settings.h"
#include "support/OffscreenApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

/// Keeps what each kind of mixer was handed last, as the renderers do.
class FakeMixer final : public CUnknown, public IVMRMixerBitmap9, public IMFVideoMixerBitmap {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IVMRMixerBitmap9, IMFVideoMixerBitmap>(this, iid))
            return found;
        return CUnknown::NonDelegatingQueryInterface(iid);
    }

    HRESULT SetAlphaBitmap(const VMR9AlphaBitmap& bitmap) override
    {
        flags = bitmap.flags;
        shown = bitmap.flags & kVmr9AlphaBitmapDisable ? QImage() : bitmap.bitmap;
        ++calls;
        return S_OK;
    }
    HRESULT SetAlphaBitmap(const MFVideoAlphaBitmap& bitmap) override
    {
        flags = bitmap.params.flags;
        shown = bitmap.bitmap;
        ++calls;
        return S_OK;
    }
    HRESULT ClearAlphaBitmap() override
    {
        shown = {};
        ++calls;
        return S_OK;
    }

    uint32_t flags = 0;
    QImage shown;
    int calls = 0;
};

constexpr QRgb kBoxBlue = qRgb(0x00, 0x60, 0xB7);
constexpr QRgb kKeyBlack = 0xFF000000;
constexpr QSize kWindow{640, 360};
constexpr REFERENCE_TIME kSecond = 10'000'000;

class VideoOSDTest : public testing::Test {
protected:
    VideoOSDTest()
    {
        window.resize(kWindow);
        window.show();
    }

    void Attach(bool evr = false)
    {
        if (evr)
            osd.AttachEvrBitmap(window, mixer);
        else
            osd.AttachVmr9Bitmap(window, mixer);
    }

    /// Runs the event loop until `done` or the time passes.
    template <class Done>
    bool WaitFor(Done done, int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < milliseconds)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }

    OwnOffscreenApplication<QApplication> application;
    QWidget window;
    ComPtr<FakeMixer> mixer = MakeCom<FakeMixer>();
    CVideoOSD osd;
};

TEST_F(VideoOSDTest, DoesNothingUntilStarted)
{
    EXPECT_EQ(osd.DisplayMessage(OsdMessagePos::TopLeft, "Vol: 50%", 5000), S_OK);
    EXPECT_FALSE(osd.HandleLButtonDown({20, 340}));
    osd.ClearMessage();
    EXPECT_EQ(mixer->calls, 0);
}

TEST_F(VideoOSDTest, MessageBoxesSitInTheTopCornersOverTransparentBlack)
{
    Attach();
    const QString text = "Vol: 50%";
    ASSERT_EQ(osd.DisplayMessage(OsdMessagePos::TopLeft, text, kOsdForever), S_OK);
    EXPECT_EQ(mixer->flags, kVmr9AlphaBitmapFromDc | kVmr9AlphaBitmapSrcColorKey);
    ASSERT_EQ(mixer->shown.size(), kWindow);
    const QRect left = osd.MessageBox();
    EXPECT_EQ(left.left(), 10);
    EXPECT_EQ(left.top(), 10);
    // The box spans from x = 10 to the text's width + 30, exclusive.
    const int textWidth = left.right() + 1 - 30;
    EXPECT_GT(textWidth, 40);
    EXPECT_EQ(mixer->shown.pixel(left.left() + 4, left.center().y()), kBoxBlue);
    EXPECT_EQ(mixer->shown.pixel(left.left(), left.top()), qRgb(255, 255, 255)) << "the white border";
    EXPECT_EQ(mixer->shown.pixel(kWindow.width() / 2, kWindow.height() / 2), kKeyBlack);

    osd.DisplayMessage(OsdMessagePos::TopRight, text, kOsdForever);
    const QRect right = osd.MessageBox();
    EXPECT_EQ(right.width(), left.width() + 20);
    EXPECT_EQ(right.right() + 1, kWindow.width() - 10);
    EXPECT_EQ(mixer->shown.pixel(right.right() - 4, right.center().y()), kBoxBlue);
    EXPECT_EQ(mixer->shown.pixel(left.left() + 4, left.center().y()), kKeyBlack) << "the left box is gone";
}

TEST_F(VideoOSDTest, AMessageGoesAfterItsTimeWhichASecondOneRestarts)
{
    for (const bool evr : {false, true}) {
        Attach(evr);
        osd.DisplayMessage(OsdMessagePos::TopLeft, "Audio : English", 300);
        ASSERT_FALSE(mixer->shown.isNull());
        WaitFor([] { return false; }, 200);
        osd.DisplayMessage(OsdMessagePos::TopLeft, "Audio : French", 300);
        WaitFor([] { return false; }, 200);
        EXPECT_FALSE(mixer->shown.isNull()) << "the second message restarted the time";
        EXPECT_TRUE(WaitFor([&] { return mixer->shown.isNull(); }, 2000)) << evr;
        if (!evr) {
            EXPECT_EQ(mixer->flags, kVmr9AlphaBitmapDisable);
        }
        EXPECT_EQ(osd.MessagePos(), OsdMessagePos::None);

        // Once gone, it does not come back with the next picture.
        osd.SetPosition(kSecond);
        osd.HandleMouseMove({1, 1});
        EXPECT_TRUE(mixer->shown.isNull() || mixer->shown.pixel(20, 20) == kKeyBlack);

        osd.DisplayMessage(OsdMessagePos::TopRight, "Play", kOsdForever);
        WaitFor([] { return false; }, 400);
        EXPECT_EQ(osd.MessagePos(), OsdMessagePos::TopRight) << "kept until replaced or cleared";
        osd.ClearMessage();
        osd.Detach();
    }
}

TEST_F(VideoOSDTest, SeekBarShowsOnlyInDirect3DFullScreenAndSeeksFromItsRangeStart)
{
    AppSettings& settings = CurrentSettings();
    Attach();
    osd.SetRange(10 * kSecond, 110 * kSecond);
    osd.SetPosition(10 * kSecond);
    const QPoint inBar(kWindow.width() / 2, kWindow.height() - 30);

    // Hidden, the bar takes no clicks: the bottom of the picture is the picture's.
    settings.D3DFullScreen = false;
    osd.HandleMouseMove(inBar);
    EXPECT_FALSE(osd.IsSeekBarVisible());
    EXPECT_FALSE(osd.HandleLButtonDown(inBar));
    EXPECT_EQ(osd.GetPosition(), 10 * kSecond);

    settings.D3DFullScreen = true;
    osd.HandleMouseMove(inBar);
    ASSERT_TRUE(osd.IsSeekBarVisible());
    EXPECT_EQ(osd.SeekBarRect(),
              QRect(QPoint(10, kWindow.height() - 60), QPoint(kWindow.width() - 11, kWindow.height() - 1)));
    // At the start of the range the thumb sits at the groove's left end.
    EXPECT_EQ(osd.ThumbRect().left(), osd.GrooveRect().left());
    EXPECT_EQ(mixer->shown.pixel(osd.GrooveRect().center()), qRgb(0x04, 0xC8, 0x0C));

    bool asked = false;
    QObject::connect(&osd, &CVideoOSD::SeekRequested, [&] { asked = true; });
    const QRect groove = osd.GrooveRect();
    const int travel = groove.width() - 15;
    EXPECT_TRUE(osd.HandleLButtonDown({groove.left() + travel / 2, inBar.y()}));
    EXPECT_NEAR(double(osd.GetPosition()), 60.0 * kSecond, 0.5 * kSecond);
    EXPECT_TRUE(WaitFor([&] { return asked; }, 1000));

    // Dragging the thumb past the groove's end seeks to the range's end, never beyond.
    const QPoint thumb = osd.ThumbRect().center();
    EXPECT_TRUE(osd.HandleLButtonDown(thumb));
    osd.HandleMouseMove({kWindow.width() + 200, thumb.y()});
    EXPECT_EQ(osd.GetPosition(), 110 * kSecond);
    osd.HandleMouseMove({-500, thumb.y()});
    EXPECT_EQ(osd.GetPosition(), 10 * kSecond);
    EXPECT_TRUE(osd.HandleLButtonUp(inBar));

    // Leaving the bar hides it; so does a new size of the window.
    osd.HandleMouseMove({kWindow.width() / 2, 20});
    EXPECT_FALSE(osd.IsSeekBarVisible());
    osd.HandleMouseMove(inBar);
    ASSERT_TRUE(osd.IsSeekBarVisible());
    window.resize(320, 240);
    QApplication::processEvents();
    EXPECT_FALSE(osd.IsSeekBarVisible());
    EXPECT_EQ(osd.Bitmap().size(), QSize(320, 240));
    settings.D3DFullScreen = false;
}

// A seek or a pause shows its message over the bar; when that goes, the bar under the pointer stays, with either mixer.
TEST_F(VideoOSDTest, AMessageThatGoesLeavesTheSeekBarUnderThePointer)
{
    CurrentSettings().D3DFullScreen = true;
    const QPoint inBar(kWindow.width() / 2, kWindow.height() - 30);
    for (const bool evr : {false, true}) {
        Attach(evr);
        osd.HandleMouseMove(inBar);
        ASSERT_TRUE(osd.IsSeekBarVisible());
        osd.DisplayMessage(OsdMessagePos::TopLeft, "00:00:05 / 00:00:20", 100);
        const QRect box = osd.MessageBox();
        ASSERT_TRUE(WaitFor([&] { return osd.MessagePos() == OsdMessagePos::None; }, 2000));
        ASSERT_FALSE(mixer->shown.isNull()) << evr;
        EXPECT_EQ(mixer->shown.pixel(osd.GrooveRect().center()), qRgb(0x04, 0xC8, 0x0C)) << evr;
        EXPECT_EQ(mixer->shown.pixel(box.center()), kKeyBlack) << evr;
        if (!evr) {
            EXPECT_FALSE(mixer->flags & kVmr9AlphaBitmapDisable);
        }
        // Taken off the bar, the pointer takes it away as before.
        osd.HandleMouseMove({inBar.x(), 20});
        EXPECT_FALSE(osd.IsSeekBarVisible());
        osd.Detach();
    }
    CurrentSettings().D3DFullScreen = false;
}

TEST_F(VideoOSDTest, ANarrowWindowHasNoGrooveToSeekAlong)
{
    CurrentSettings().D3DFullScreen = true;
    window.resize(50, 80);
    Attach();
    osd.SetRange(0, 100 * kSecond);
    osd.SetPosition(30 * kSecond);
    const QPoint inBar(25, 60);
    osd.HandleMouseMove(inBar);
    ASSERT_TRUE(osd.IsSeekBarVisible());
    EXPECT_LE(osd.GrooveRect().width(), 15);
    for (int x = osd.SeekBarRect().left(); x <= osd.SeekBarRect().right(); ++x)
        osd.HandleLButtonDown({x, inBar.y()});
    EXPECT_EQ(osd.GetPosition(), 30 * kSecond);

    // A window of no size draws nothing.
    window.resize(0, 0);
    QApplication::processEvents();
    EXPECT_EQ(osd.DisplayMessage(OsdMessagePos::TopLeft, "Vol: 1%", 100), S_OK);
    CurrentSettings().D3DFullScreen = false;
}

// The mixer stretches its bitmap over the window: a message on show when the window changes its size (full screen, a
// zoom) is drawn again at the new size, its box as large as before and in its corner, with either mixer.
TEST_F(VideoOSDTest, AMessageOnShowIsDrawnAgainAtTheWindowsNewSize)
{
    for (const bool evr : {false, true}) {
        window.resize(kWindow);
        QApplication::processEvents();
        Attach(evr);
        osd.DisplayMessage(OsdMessagePos::TopRight, "> x 2.0", kOsdForever);
        const QSize box = osd.MessageBox().size();
        window.resize(1280, 720);
        QApplication::processEvents();
        ASSERT_EQ(mixer->shown.size(), QSize(1280, 720)) << evr;
        EXPECT_EQ(osd.MessageBox(), QRect(QPoint(1280 - 10 - box.width(), 10), box)) << evr;
        EXPECT_EQ(mixer->shown.pixel(osd.MessageBox().left() + 4, osd.MessageBox().center().y()), kBoxBlue) << evr;
        EXPECT_EQ(mixer->shown.pixel(1280 - 10 - box.width() - 2, 10 + box.height() / 2), kKeyBlack) << evr;
        osd.Detach();
    }
}

TEST_F(VideoOSDTest, MovedToAnotherWindowItPaintsAndMeasuresThere)
{
    Attach();
    osd.DisplayMessage(OsdMessagePos::TopRight, "Vol: 50%", kOsdForever);
    QWidget screen;
    screen.resize(1280, 720);
    screen.show();
    osd.MoveToWindow(screen);
    EXPECT_EQ(osd.Window(), &screen);
    EXPECT_EQ(osd.Bitmap().size(), QSize(1280, 720));
    EXPECT_EQ(osd.SeekBarRect().bottom(), 719);
    // The message moves to the new window's top right corner at once.
    EXPECT_EQ(mixer->shown.size(), QSize(1280, 720));
    EXPECT_EQ(osd.MessageBox().right(), 1280 - 11);
    EXPECT_EQ(mixer->shown.pixel(osd.MessageBox().center()), kBoxBlue);
    // And it follows that window's size, not the old one's.
    screen.resize(1024, 576);
    QApplication::processEvents();
    EXPECT_EQ(osd.Bitmap().size(), QSize(1024, 576));
    window.resize(200, 100);
    QApplication::processEvents();
    EXPECT_EQ(osd.Bitmap().size(), QSize(1024, 576));
}

} // namespace
