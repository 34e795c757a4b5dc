/*
 * Turns the two settings and an event into what the controls do next; it keeps no timer and no
 * memory of earlier events, so the caller must carry out each answer. Disabled controls stay
 * hidden whatever happens.
 */
#include "apps/orvid/frame/FullScreenControls.h"

namespace {

constexpr int kNeverHide = -1;
constexpr int kAutoHide = 0;
constexpr int kMsPerSecond = 1000;

} // namespace

ControlsShowing FullScreenControls::ForAWhile() const
{
    return {true, m_timeOut * kMsPerSecond};
}

ControlsShowing FullScreenControls::Entered() const
{
    if (!m_enabled)
        return {};
    if (m_timeOut <= kNeverHide)
        return {true, std::nullopt};
    // The pointer's place is not known on entry, so the controls start hidden until a move reports
    // it.
    if (m_timeOut == kAutoHide)
        return {};
    return ForAWhile();
}

ControlsShowing FullScreenControls::PointerMoved(bool onControls) const
{
    if (!m_enabled)
        return {};
    if (m_timeOut <= kNeverHide)
        return {true, std::nullopt};
    if (m_timeOut == kAutoHide)
        return {onControls, std::nullopt};
    // Each move gives the full time again: a setting of 3 answers with 3000 ms.
    return ForAWhile();
}

ControlsShowing FullScreenControls::TimedOut(bool onControls) const
{
    if (!m_enabled)
        return {};
    if (m_timeOut <= kNeverHide)
        return {true, std::nullopt};
    // Controls in use stay until the pointer has left them for the whole time.
    if (onControls && m_timeOut > kAutoHide)
        return ForAWhile();
    // Reached with a time of 0, or with the pointer elsewhere, which hides the controls.
    return {onControls, std::nullopt};
}
