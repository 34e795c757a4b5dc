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
    core.StartServices([this](Command command) { m_commands.Send(command); });
    ConnectHandovers(core.Handover());
    // Stopping goes back to the start: where the file was is noted first.
    connect(&m_commands, &CommandRouter::Sending, this, [this](Command command) {
        if (command == Command::Stop && GetLoadState() == LoadState::Loaded)
            RememberFilePosition();
    });
    StartPositionSaver();
}

void CMainFrame::ConnectHandovers(HandoverServer& server)
{
    m_handovers = &server;
    server.SetHandler([this](const QStringList& words) { return OnHandover(words); });
    // A controlling program sends its commands on the hand-over socket, which only this user can reach; they are taken
    // only while the player runs for a controller, and only from the process that listens on the controller's socket.
    server.SetControllerHandler([this, &server](uint32_t command, const QByteArray& parameter) {
        return IsController(server.CommandSender()) && OnSlaveCommand(command, parameter);
    });
    // A command line that came while media loaded is acted on once the window is free.
    connect(this, &CMainFrame::LoadStateChanged, &server, [&server](LoadState state) {
        if (state == LoadState::Loaded || state == LoadState::Closed)
            server.SetBusy(false);
    });
}

HandoverAnswer CMainFrame::OnHandover(const QStringList& words)
{
    if (m_iMediaLoadState == LoadState::Loading || m_iMediaLoadState == LoadState::Closing)
        return HandoverAnswer::Later;
    if (!CurrentSettings().MasterWindow.isEmpty() && m_handovers && m_handovers->CommandSender() != 0)
        return HandoverAnswer::Refused;
    QStringList rest = words;
    for (const QString& link : TakeProductLinks(rest))
        PostMainFrameLink(link);
    HandleCommandLine(rest);
    return HandoverAnswer::Taken;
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
