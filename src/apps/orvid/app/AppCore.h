#pragma once

// The application's core services at start-up and exit: the command line, the settings store, the one instance of each
// data folder and its hand-over socket, and the remote-control clients.

#include "apps/orvid/app/RemoteControl.h"
#include "platform/base/KeyStore.h"

#include <QStringList>

#include <memory>
#include <optional>

class HandoverServer;
class SingleInstance;

class AppCore {
public:
    AppCore();
    ~AppCore();

    /// Reads the process's arguments, chooses the settings store, handles the switches that end start-up and loads the
    /// settings. Hands the command line over to a running instance when there is one. An exit code when the process
    /// should end now.
    ///
    /// Otherwise later starts are served from now on, or, while another instance holds the data folder, once that one
    /// has ended; a socket that cannot be served is said on the console. Their command lines wait behind this
    /// process's own until the hand-over is no longer busy.
    std::optional<int> Prepare(const QStringList& arguments);
    /// The arguments as Prepare read them: the names of existing files made absolute.
    const QStringList& CommandLine() const { return m_commandLine; }

    /// Connects the remote controls, whose buttons go to `sink`.
    void StartServices(CRemoteCtrlClient::CommandSink sink);
    /// Where the command lines wait, once Prepare has gone on with the start.
    HandoverServer& Handover() const { return *m_handover; }
    /// As the program begins to end: later starts find no instance, and wait for the lock, which is kept until exit.
    void StopServing();
    /// Connects or disconnects the clients as the settings now say.
    void ApplyRemoteSettings();
    CRemoteCtrlClient& WinLirc() { return m_winLirc; }
    CRemoteCtrlClient& UIce() { return m_uIce; }

    /// Saves the settings, as the program does when it ends.
    void SaveSettings();

private:
    /// Prepare up to the choice of what this run is.
    std::optional<int> ChooseRun();
    /// For a process that found another holding the data folder and then took it: the settings as that one left them.
    void LoadSettingsAgain();
    void ServeLaterStarts();
    /// For a process that is not the first: it serves once the lock is free, and saves only what it changes.
    void RunBesideAnother();

    QStringList m_commandLine;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<HandoverServer> m_handover;
    /// What a player that runs beside another loaded, as it would store it.
    std::optional<KeyTree> m_loadedBeside;
    CWinLircClient m_winLirc;
    CUIceClient m_uIce;
};

/// The usage message, in a message box and on standard output.
void ShowUsage();

/// Marks a process that has no display and draws into memory: it can end before a window, with a one-shot switch, the
/// usage text or a hand-over to the running player, but it shows no window and asks nothing.
void MarkWithoutDisplay();
/// In such a process, says that a display is needed, and is true: what would come next cannot be shown.
bool SaysItNeedsADisplay();
