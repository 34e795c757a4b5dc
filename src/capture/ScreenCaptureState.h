#pragma once

// What the screen capture's frames are made from, shared by the pane on the UI thread and the grabber on the screen
// source's streaming thread: the pane sets it, the grabber reads a locked copy for each frame.

#include "platform/desktop/ScreenGrab.h"

#include <QImage>
#include <QRect>

#include <functional>
#include <mutex>

/// The cursor effects of grabbed frames.
struct ScreenCursorEffects {
    bool hide = false;
    bool highlight = true;
    /// 0x00BBGGRR, as the pane's colour table has it.
    uint32_t highlightColour = 0x00FFFF;
    /// The disc's diameter, in pixels.
    int highlightSize = 32;
    /// 0 the pointer's own picture, 1 to 12 the built-in animated ones.
    int style = 0;
};

struct ScreenCaptureSnapshot {
    bool open = false;
    /// The capture rectangle, on the screen.
    QRect rect;
    ScreenCursorEffects cursor;
    /// While drawing is on: the drawing tool's cursor, whose hot spot is its bottom-left pixel.
    QImage drawingCursor;
    /// As the mouse hook reported it last; none without the hook.
    std::optional<CursorPicture> realCursor;
};

/// Receives each grabbed frame for the finder strip's preview, on the grabbing thread: it posts an owned copy.
using ScreenPreviewSink = std::function<void(const QImage& frame)>;
/// Whether the first mouse button is down now, from the mouse hook; any thread.
using ButtonProbe = std::function<bool()>;

class ScreenCaptureState {
public:
    ScreenCaptureSnapshot Snapshot() const;
    void SetOpen(bool open);
    void SetRect(QRect rect);
    void SetCursorEffects(const ScreenCursorEffects& effects);
    /// A null image while drawing is off.
    void SetDrawingCursor(QImage cursor);
    void SetRealCursor(std::optional<CursorPicture> cursor);
    void SetPreviewSink(ScreenPreviewSink sink);
    void SetButtonProbe(ButtonProbe probe);
    void ShowPreview(const QImage& frame) const;
    bool IsLeftButtonDown() const;

private:
    mutable std::mutex m_lock;
    ScreenCaptureSnapshot m_state;
    ScreenPreviewSink m_preview;
    ButtonProbe m_button;
};

/// The one of the process.
ScreenCaptureState& ScreenCapture();
