/*
 * Turns the shared capture settings into finished frames. CaptureScreenFrame checks that the area
 * is open, has GrabScreenRect copy the screen and draw the pointer, and then hands the same image
 * to the recording, the virtual camera's frame and the preview. The first two read its rows
 * bottom-up through a view without a copy, while the preview takes the image itself.
 */
#include "capture/ScreenGrabber.h"

#include "capture/Recording.h"
#include "capture/ScreenCursors.h"
#include "content/ProductContext.h"
#include "content/frames/Scaling.h"
#include "preview/Preview.h"

#include <QPainter>

namespace {

constexpr int kSmallestSide = 16;
constexpr int kWidthStep = 4;
constexpr int kHeightStep = 2;

/// Opened at the first grab and kept: its connection serves every grab of the process.
ScreenGrab* Grabber()
{
    // The result is kept even when it is null, so a failed opening is not tried again.
    static const std::unique_ptr<ScreenGrab> grab = ScreenGrab::Open();
    return grab.get();
}

QColor ColourOf(uint32_t colorref)
{
    // The lowest byte is red: 0x00FFFF gives red 255, green 255 and blue 0, which is yellow.
    return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

/// The frame as the recorder and the scaler take it: bottom row first, here by walking the rows backwards.
ConstFrame BottomUp(const QImage& image)
{
    // It starts at the last row and has a negative stride. The view owns no pixels, so the image
    // must outlive it.
    return {image.constScanLine(image.height() - 1), image.width(), image.height(), -int(image.bytesPerLine())};
}

} // namespace

QSize RoundedGrabSize(QSize size)
{
    // The minimum comes before the rounding and is itself a multiple of both steps, so the result
    // cannot fall below it: 1023 x 601 becomes 1020 x 600, and 10 x 10 becomes 16 x 16.
    const int width = std::max(size.width(), kSmallestSide) / kWidthStep * kWidthStep;
    const int height = std::max(size.height(), kSmallestSide) / kHeightStep * kHeightStep;
    return {width, height};
}

bool CanGrabScreen()
{
    return Grabber() != nullptr;
}

void DrawCursorEffects(QImage& frame, QPoint origin, QPoint pointer, const ScreenCaptureSnapshot& state,
                       bool buttonDown, uint64_t& counter)
{
    const ScreenCursorEffects& effects = state.cursor;
    if (effects.hide)
        return;
    // From screen coordinates to the frame's own.
    const QPoint at = pointer - origin;
    QPainter painter(&frame);
    if (effects.highlight) {
        // The disc keeps what lies under it in its colour's channels: a pen colour AND the screen.
        painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ColourOf(effects.highlightColour));
        const int size = effects.highlightSize;
        painter.drawEllipse(QRect(at.x() - size / 2, at.y() - size / 2, size, size));
        // Back to normal blending, or the pointer's picture would be combined with the screen bit
        // by bit as well. The disc comes first so that the pointer lies on top.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // A drawing tool's cursor goes before the chosen style; style 0 draws nothing until a real
    // cursor was reported.
    if (!state.drawingCursor.isNull()) {
        painter.drawImage(at - kDrawingCursorHotSpot, state.drawingCursor);
    } else if (effects.style == 0) {
        if (state.realCursor)
            painter.drawImage(at - state.realCursor->hotSpot, state.realCursor->image);
    } else {
        const AnimatedCursorInfo info = AnimatedCursor(effects.style);
        // The counter moves only here, so hidden, real and drawing cursors leave the animation
        // where it was.
        const int step = AnimationStep(info.steps, buttonDown, counter);
        painter.drawImage(at - info.hotSpot, AnimatedCursorStep(effects.style, step));
    }
}

QImage GrabScreenRect(QRect rect, bool hideCursor, bool opaque)
{
    if (rect.isEmpty())
        return {};
    ScreenGrab* grab = Grabber();
    if (!grab)
        return {};
    // The corner stays put, so a rectangle below the minimum grows to the right and downwards.
    const QRect area(rect.topLeft(), RoundedGrabSize(rect.size()));
    QImage frame = grab->Grab(area, opaque);
    if (frame.isNull() || hideCursor)
        return frame;
    const ScreenCaptureSnapshot state = ScreenCapture().Snapshot();
    if (state.cursor.hide)
        return frame;
    if (const std::optional<QPoint> pointer = grab->Pointer()) {
        // Kept between calls, since each grab draws just one step of the animation.
        static uint64_t counter = 0;
        DrawCursorEffects(frame, area.topLeft(), *pointer, state, ScreenCapture().IsLeftButtonDown(), counter);
    }
    return frame;
}

void CaptureScreenFrame(Frame* destination, bool recordNow)
{
    const ScreenCaptureSnapshot state = ScreenCapture().Snapshot();
    if (!state.open)
        return;
    RecorderSlot& slot = Product().Recording.screen;
    const bool record = slot.state.IsRecording() || recordNow;
    const bool relay = destination && GetVcamGraphState() == FilterState::Running;
    const QImage frame = GrabScreenRect(state.rect, state.cursor.hide);
    // An empty rectangle or a failed grab ends here, before anything is recorded, relayed or
    // shown.
    if (frame.isNull())
        return;
    if (record)
        WriteRecordingFrame(slot, BottomUp(frame));
    if (relay)
        ScaleRgb32(*destination, BottomUp(frame));
    ScreenCapture().ShowPreview(frame);
}
