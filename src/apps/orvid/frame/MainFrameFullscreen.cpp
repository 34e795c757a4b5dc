/*
 * Takes the main window in and out of full screen and decides when its controls show there.
 * Entering may move the window to another monitor and change that monitor's mode; the mode before
 * is kept in m_modeBeforeFullscreen until leaving puts it back. While full screen lasts, pointer
 * moves and a single-shot timer both lead to ShowFullscreenControls, which shows or hides the bars
 * and sets the timer again. AddFullscreenTimers must have run for the controls to hide by
 * themselves.
 */
#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/ChildViewPlayer.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "settings/Settings.h"
#include "skin/FrameBars.h"
#include "skin/Skin.h"
#include "skin/Topbar.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

// Built afresh at each use, so a changed setting takes effect at the next pointer move or timeout.
FullScreenControls ControlsOfSettings()
{
    const AppSettings& settings = CurrentSettings();
    return {settings.FullScreenCtrls, settings.FullScreenCtrlsTimeOut};
}

/// The monitor that the settings name for full screen; null for "Current" or one no longer there.
QScreen* FullscreenScreen(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String("Current"))
        return nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

} // namespace

void CMainFrame::ToggleFullscreen(bool keepResolution)
{
    // A true result means that the Direct3D full-screen window has handled the switch, and the
    // main window keeps its state.
    if (ToggleD3DFullscreenWindow())
        return;
    if (isFullScreen())
        LeaveFullscreen();
    else
        EnterFullscreen(keepResolution);
    PlaceVideoWindow(false);
}

void CMainFrame::EnterFullscreen(bool keepResolution)
{
    const AppSettings& settings = CurrentSettings();
    // Noted before showFullScreen, which clears the maximized state; LeaveFullscreen reads it to
    // choose between a maximized and a normal window.
    m_maximizedBeforeFullscreen = isMaximized();
    QScreen* target = FullscreenScreen(settings.FullScreenMonitor);
    if (target && target != screen()) {
        if (QWindow* window = windowHandle())
            window->setScreen(target);
        move(target->geometry().topLeft());
    }
    if (!target)
        target = screen();
    // The mode is changed before the window is shown full screen, so that the window takes the
    // size of the new mode.
    if (!keepResolution && target)
        SetFullscreenMode(target->name());
    showFullScreen();
    ShowFullscreenControls(ControlsOfSettings().Entered());
}

void CMainFrame::SetFullscreenMode(const QString& monitor)
{
    const AppSettings& settings = CurrentSettings();
    const std::optional<ScreenMode> before = CurrentScreenMode(monitor);
    if (!before)
        return;
    // Starts from the current mode, replaces it by the resolution of the settings if one is valid,
    // and then lets the film's frame rate choose among the monitor's modes. Where no mode suits,
    // the choice so far stays.
    ScreenMode mode = *before;
    if (settings.FullscreenRes.valid) {
        const DisplayMode& wanted = settings.FullscreenRes;
        mode = {wanted.width, wanted.height, wanted.bitsPerPixel, wanted.refreshRate};
    }
    // The picture moves evenly when the monitor refreshes a whole number of times for each of its frames.
    const auto session = Session();
    if (settings.MonitorAutoRefreshRate && session && session->graph)
        mode = ModeForFrameRate(ListScreenModes(monitor), mode, FrameRateOf(*session->graph)).value_or(mode);
    // The old mode is kept only when a different one was really set, so leaving full screen does
    // not touch a monitor that was not changed.
    if (mode != *before && SetScreenMode(monitor, mode))
        m_modeBeforeFullscreen.emplace(monitor, *before);
}

void CMainFrame::LeaveFullscreen()
{
    // Stopped first, so that a pending timeout cannot follow once the bars are back.
    m_fullScreenControlsTimer.stop();
    m_skin->ShowCaptionAndMenu(!CurrentSettings().HideCaptionMenu);
    m_wndView->Player().SetPlayerStripShown(true);
    RestoreScreenMode();
    if (m_maximizedBeforeFullscreen)
        showMaximized();
    else
        showNormal();
}

void CMainFrame::RestoreScreenMode()
{
    // The exchange empties the stored mode as it is read, so a second call does nothing.
    if (const auto before = std::exchange(m_modeBeforeFullscreen, std::nullopt))
        SetScreenMode(before->first, before->second);
}

void CMainFrame::ShowFullscreenControls(const ControlsShowing& showing)
{
    if (!isFullScreen() && !isVisible())
        return;
    const bool caption = showing.shown && !CurrentSettings().HideCaptionMenu;
    const bool changed =
        m_skin->Caption().isVisible() != caption || m_wndView->Player().IsPlayerStripShown() != showing.shown;
    // The timer is set even when nothing visible changes: each further pointer move starts the
    // wait again and keeps the controls up.
    if (showing.hideAfterMs)
        m_fullScreenControlsTimer.start(*showing.hideAfterMs);
    else
        m_fullScreenControlsTimer.stop();
    // Pointer moves come in quick succession, and this spares a new layout of the bars and the
    // picture for each of them.
    if (!changed)
        return;
    m_skin->ShowCaptionAndMenu(caption);
    m_wndView->Player().SetPlayerStripShown(showing.shown);
    PlaceVideoWindow(false);
}

bool CMainFrame::IsOnFullscreenControls(QPoint global) const
{
    const QRect area = geometry();
    const int top = m_skin->Caption().height() + m_skin->Topbar().GetLayoutHeight();
    const int bottom = Skin().FramePlayerHeight();
    // QRect::bottom() is the last row inside, hence the + 1. For a window from 0 to 1079 and a
    // player bar 60 high, rows 1020 to 1079 count as on the controls.
    return global.y() < area.top() + top || global.y() >= area.bottom() + 1 - bottom;
}

void CMainFrame::OnFullscreenPointerMove(QPoint global)
{
    // A move event at an unchanged position is ignored, so a resting pointer does not bring the
    // controls back.
    if (!isFullScreen() || global == m_lastFullscreenPointer)
        return;
    m_lastFullscreenPointer = global;
    ShowFullscreenControls(ControlsOfSettings().PointerMoved(IsOnFullscreenControls(global)));
}

void CMainFrame::AddFullscreenTimers()
{
    m_fullScreenControlsTimer.setSingleShot(true);
    connect(&m_fullScreenControlsTimer, &QTimer::timeout, this, [this] {
        // Full screen may have ended before the timeout is handled. The pointer's place is asked
        // for now, since it may rest on the controls.
        if (isFullScreen())
            ShowFullscreenControls(ControlsOfSettings().TimedOut(IsOnFullscreenControls(QCursor::pos())));
    });
}
