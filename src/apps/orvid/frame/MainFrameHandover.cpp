#include "apps/orvid/app/AppCore.h"
#include "apps/orvid/frame/MainFrame.h"
#include "platform/desktop/Handover.h"
#include "settings/Settings.h"

void CMainFrame::ServeHandovers(AppCore& core)
{
    core.StartServices([this](const QStringList& words) { return OnHandover(words); },
                       [this](Command command) { m_commands.Send(command); });
    // Stopping goes back to the start: where the file was is noted first.
    connect(&m_commands, &CommandRouter::Sending, this, [this](Command command) {
        if (command == Command::Stop && GetLoadState() == LoadState::Loaded)
            RememberFilePosition();
    });
    StartPositionSaver();
    // A hand-over that came while media loaded is acted on once the window is free.
    connect(this, &CMainFrame::LoadStateChanged, this, [&core](LoadState state) {
        if (core.Handover() && (state == LoadState::Loaded || state == LoadState::Closed))
            core.Handover()->SetBusy(false);
    });
}

bool CMainFrame::OnHandover(const QStringList& words)
{
    if (m_iMediaLoadState == LoadState::Loading || m_iMediaLoadState == LoadState::Closing)
        return false;
    AppSettings& s = CurrentSettings();
    s.ParseCommandLine(words);
    if (!s.CmdLineFiles.isEmpty())
        OpenFiles(s.CmdLineFiles, s.CmdLineSubtitles, s.StartPosition);
    if (!(s.CmdLineFlags & (CL_NOFOCUS | CL_MINIMIZED))) {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
    }
    s.CmdLineFlags &= ~uint32_t(CL_NOFOCUS);
    return true;
}
