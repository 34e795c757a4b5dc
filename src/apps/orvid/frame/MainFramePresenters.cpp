#include "apps/orvid/frame/MainFrame.h"

#include "engine/presenters/DX9AllocatorPresenter.h"
#include "settings/Settings.h"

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
            return CommandState(enabled).Checked(enabled && DSObjects::PresenterFlags::showStatistics);
        });
}
