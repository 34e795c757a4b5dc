/*
 * Guards the capture settings and two callbacks with one mutex. Each setter replaces one value,
 * Snapshot copies the settings together so that a reader sees them as of a single moment, and the
 * callbacks run only after the mutex is released.
 */
#include "capture/ScreenCaptureState.h"

ScreenCaptureSnapshot ScreenCaptureState::Snapshot() const
{
    std::lock_guard lock(m_lock);
    return m_state;
}

void ScreenCaptureState::SetOpen(bool open)
{
    std::lock_guard lock(m_lock);
    m_state.open = open;
}

void ScreenCaptureState::SetRect(QRect rect)
{
    std::lock_guard lock(m_lock);
    m_state.rect = rect;
}

void ScreenCaptureState::SetCursorEffects(const ScreenCursorEffects& effects)
{
    std::lock_guard lock(m_lock);
    m_state.cursor = effects;
}

void ScreenCaptureState::SetDrawingCursor(QImage cursor)
{
    std::lock_guard lock(m_lock);
    m_state.drawingCursor = std::move(cursor);
}

void ScreenCaptureState::SetRealCursor(std::optional<CursorPicture> cursor)
{
    std::lock_guard lock(m_lock);
    m_state.realCursor = std::move(cursor);
}

void ScreenCaptureState::SetPreviewSink(ScreenPreviewSink sink)
{
    std::lock_guard lock(m_lock);
    m_preview = std::move(sink);
}

void ScreenCaptureState::SetButtonProbe(ButtonProbe probe)
{
    std::lock_guard lock(m_lock);
    m_button = std::move(probe);
}

void ScreenCaptureState::ShowPreview(const QImage& frame) const
{
    // The sink runs from a copy, outside the lock: std::mutex is not recursive, so a sink that
    // called a setter under it would deadlock. A sink replaced meanwhile can therefore still get
    // this frame.
    ScreenPreviewSink sink;
    {
        std::lock_guard lock(m_lock);
        sink = m_preview;
    }
    if (sink)
        sink(frame);
}

bool ScreenCaptureState::IsLeftButtonDown() const
{
    ButtonProbe probe;
    {
        std::lock_guard lock(m_lock);
        probe = m_button;
    }
    // Without a probe the button counts as up.
    return probe && probe();
}

ScreenCaptureState& ScreenCapture()
{
    static ScreenCaptureState state;
    return state;
}
