// The screen capture's shared state, which the pane changes on the UI thread while the source's streaming thread
// grabs: each frame reads a whole copy of it. The thread checker's build tells of any unguarded access.

#include "capture/ScreenCaptureState.h"
#include "capture/ScreenGrabber.h"
#include "content/ProductContext.h"
#include "support/Fixtures.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

/// A cursor whose hot spot and colour say its size, so that a copy torn between two changes shows.
CursorPicture CursorOfSide(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor(side, 0, 0));
    return {image, QPoint(side, side), uint32_t(side)};
}

} // namespace

TEST(ScreenCaptureState, TheStreamingThreadReadsAWholeCopyWhileThePaneChangesIt)
{
    CProductContext product;
    ScreenCaptureState& state = ScreenCapture();
    std::atomic<bool> done = false;
    std::atomic<int> torn = 0;
    std::atomic<int> previews = 0;
    std::atomic<int64_t> grabs = 0;
    std::thread streaming([&] {
        Bytes pixels(size_t(64) * 48 * 4);
        uint64_t counter = 0;
        QImage drawn(64, 48, QImage::Format_RGB32);
        while (!done) {
            Frame frame = Frame::Packed(pixels.data(), {64, 48});
            CaptureScreenFrame(&frame, false);
            const ScreenCaptureSnapshot copy = state.Snapshot();
            if (copy.realCursor) {
                const CursorPicture& cursor = *copy.realCursor;
                const int side = cursor.image.width();
                if (cursor.hotSpot != QPoint(side, side) || cursor.serial != uint32_t(side) ||
                    qRed(cursor.image.pixel(0, 0)) != side)
                    ++torn;
            }
            if (copy.rect.width() != copy.rect.height() * 2)
                ++torn;
            DrawCursorEffects(drawn, copy.rect.topLeft(), copy.rect.center(), copy, state.IsLeftButtonDown(), counter);
            state.ShowPreview(drawn);
            ++grabs;
        }
    });
    state.SetPreviewSink([&](const QImage& frame) { previews += frame.isNull() ? 0 : 1; });
    for (int round = 0; round < 2000 || grabs < 200; ++round) {
        const int side = 8 + round % 64;
        state.SetOpen(round % 2 == 0);
        state.SetRect(QRect(round % 100, 0, 2 * side, side));
        state.SetCursorEffects(
            {.hide = false, .highlight = round % 3 != 0, .highlightSize = side, .style = round % 13});
        state.SetRealCursor(CursorOfSide(side));
        QImage tool(side, side, QImage::Format_ARGB32);
        tool.fill(Qt::blue);
        state.SetDrawingCursor(round % 5 == 0 ? QImage() : tool);
        state.SetButtonProbe([round] { return round % 2 == 0; });
    }
    done = true;
    streaming.join();
    state.SetPreviewSink({});
    state.SetButtonProbe({});
    state.SetRealCursor(std::nullopt);
    state.SetDrawingCursor({});
    state.SetOpen(false);
    EXPECT_EQ(torn, 0);
    EXPECT_GT(previews, 0);
}
