#include "apps/orvid/app/AppCore.h"
#include "apps/orvid/frame/CommandLineMessage.h"
#include "apps/orvid/frame/ControllerNotices.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/PlaybackState.h"
#include "platform/desktop/Handover.h"
#include "settings/Settings.h"

void CMainFrame::ServeHandovers(AppCore& core)
{
    m_handoverCore = &core;
    core.StartServices([this](const QStringList& words) { return OnHandover(words); },
                       [this](Command command) { m_commands.Send(command); });
    // A controlling program sends its commands on the hand-over socket, which only this user can reach; they are taken
    // only while the player runs for a controller, and only from the process that listens on the controller's socket.
    if (HandoverServer* handover = core.Handover())
        handover->SetControllerHandler([this, handover](uint32_t command, const QByteArray& parameter) {
            return IsController(handover->CommandSender()) && OnSlaveCommand(command, parameter);
        });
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
    QStringList rest = words;
    for (const QString& link : TakeProductLinks(rest))
        PostMainFrameLink(link);
    HandleCommandLine(rest);
    return true;
}

bool CMainFrame::IsController(int64_t sender)
{
    const QString& socket = CurrentSettings().MasterWindow;
    if (socket.isEmpty() || sender <= 0)
        return false;
    // Asked once, and again when another process claims to be the controller, which may have started anew.
    if (sender != m_controllerProcess)
        m_controllerProcess = ControllerProcess(socket);
    return sender == m_controllerProcess;
}
