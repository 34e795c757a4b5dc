// What the main window asks of the desktop: the screen saver kept away while the window lives, the global media keys,
// and the power actions after playback.

#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/frame/PlaybackMath.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "platform/base/Notice.h"
#include "platform/desktop/GlobalMediaKeys.h"
#include "platform/desktop/IdleInhibit.h"
#include "platform/desktop/PowerActions.h"
#include "settings/Settings.h"

#include <QApplication>

void CMainFrame::SetUpIdleInhibit()
{
    // For the window's whole life, since the karaoke pane and the music box play songs on engines of their own: the
    // hold ends when the window, its parent, goes.
    m_idleInhibitor = new IdleInhibitor(QApplication::applicationName(), QDBusConnection::sessionBus(), this);
    m_idleInhibitor->SetInhibited(true);
}

bool CMainFrame::IsIdleInhibited() const
{
    return m_idleInhibitor && m_idleInhibitor->IsInhibited();
}

int CMainFrame::RegisterGlobalMediaKeys()
{
    if (!m_mediaKeys) {
        m_mediaKeys = new GlobalMediaKeys(this);
        connect(m_mediaKeys, &GlobalMediaKeys::HotKeyPressed, this, &CMainFrame::OnHotKey);
    }
    return m_mediaKeys->Register();
}

bool CMainFrame::OnHotKey(int id)
{
    if (!isActiveWindow() && !CurrentSettings().UseGlobalMedia)
        return false;
    // Every binding of that application command runs, as each may be bound to a command of its own.
    bool handled = false;
    const CommandTable table = CurrentSettings().Commands;
    for (const wmcmd& binding : table)
        if (int(binding.AppCommand) == id && binding.cmd != Command::None)
            handled = m_commands.Send(binding.cmd) || handled;
    return handled;
}

bool CMainFrame::DoAfterPlaybackAction()
{
    const uint32_t asked =
        CurrentSettings().CmdLineFlags & (CL_CLOSE | CL_STANDBY | CL_HIBERNATE | CL_SHUTDOWN | CL_LOGOFF);
    if (asked == 0)
        return false;
    if (const std::optional<PowerAction> action = PowerActionOfFlags(asked)) {
        // The program ends either way, as asked; a refusal is said where it is still seen.
        if (const HRESULT result = RunPowerAction(*action); Failed(result))
            NoticeOnce(Tr(kPowerActionFailedText).arg(DescribeResult(result)));
    }
    m_commands.Post(Command::Exit);
    return true;
}
