/*
 * Switches the presenters' statistics display and moves the picture between the main window and a
 * separate fullscreen window. Both act on the current session's video presenter and allow for
 * there being none. The statistics flag is shared by the presenters, not kept per session.
 */
#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/VideoOSD.h"
#include "engine/presenters/DX9AllocatorPresenter.h"
#include "settings/Settings.h"

#include <QScreen>

namespace {

constexpr Command kDisplayStatistics = Command(32784);

/// Only the VMR-9 and EVR presenters with textures in every slot draw them.
bool StatisticsDrawn()
{
    const AppSettings& settings = CurrentSettings();
    return (settings.DSVidRen == VideoRendererKind::Vmr9Renderless ||
            settings.DSVidRen == VideoRendererKind::EvrCustom) &&
           settings.APSurfaceUsage == SurfaceUsage::Texture3D;
}

} // namespace

void CMainFrame::AddPresenterCommands()
{
    m_commands.Add(
        kDisplayStatistics,
        [this] {
            DSObjects::PresenterFlags::showStatistics = !DSObjects::PresenterFlags::showStatistics;
            if (const auto session = Session(); session && session->videoPresenter)
                session->videoPresenter->Paint(true);
        },
        [] {
            const bool enabled = StatisticsDrawn();
            // With the flag set but another surface usage chosen, the entry is disabled and
            // unchecked; the flag itself stays set.
            return CommandState(enabled).Checked(enabled && DSObjects::PresenterFlags::showStatistics);
        });
}

bool CMainFrame::ToggleD3DFullscreenWindow()
{
    const auto session = Session();
    const auto presenter =
        session ? ComQuery<DSObjects::CDX9AllocatorPresenter>(session->videoPresenter.Get()) : nullptr;
    // Leaving comes before the presenter check, so the fullscreen window can be hidden even when
    // the session is gone.
    if (IsFullscreenWindowActive()) {
        m_pFullscreenWnd->hide();
        if (presenter)
            presenter->SetPresentWindow(nullptr);
        m_OSD->MoveToWindow(VideoWindow());
        PlaceVideoWindow(false);
        return true;
    }
    // False means that nothing was changed.
    if (!presenter || !CurrentSettings().IsD3DFullscreen() || !m_pFullscreenWnd)
        return false;
    // On the monitor of the main window.
    if (const QScreen* monitor = screen())
        m_pFullscreenWnd->setGeometry(monitor->geometry());
    // showFullScreen fills the screen the window is on, so the geometry must be set first.
    m_pFullscreenWnd->showFullScreen();
    m_pFullscreenWnd->ShowCursor(false);
    presenter->SetPresentWindow(m_pFullscreenWnd);
    m_OSD->MoveToWindow(VideoWindow());
    PlaceVideoWindow(false);
    return true;
}
