#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/bars/PlayerSeekBar.h"
#include "apps/orvid/bars/PlayerStatusBar.h"
#include "apps/orvid/bars/PlayerToolBar.h"
#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "content/ProductContext.h"
#include "platform/graph/GraphInterfaces.h"
#include "settings/Settings.h"
#include "skin/FrameBars.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"

#include <QFileInfo>
#include <QStatusBar>
#include <QTimer>

namespace {

/// How often the seek bar and the time follow the playback.
constexpr int kBarMilliseconds = 50;
/// The part of the right bar that "Show/Hide Task bar" takes away.
constexpr int kTaskBarWidth = 138;

} // namespace

void CMainFrame::CreateSkinParts()
{
    m_skin = new CMainFrameSkin(*this, *m_wndView, m_commands);
    m_skin->Create();
    // The right bar starts as wide as the skin says, less the task bar when that is hidden.
    Product().Ui.rightBarWidth = Skin().RightToolbarWidth() - (m_showTaskBar ? kTaskBarWidth : 0);
    m_skin->Caption().SetCloseToTray([this] { return m_closeToTray; });
    m_skin->ShowCaptionAndMenu(!CurrentSettings().HideCaptionMenu);

    // While nothing plays the view shows the user's idle picture, else the skin's.
    QString idle = Product().Preview.idleImage.Get();
    if (idle.isEmpty() || !QFileInfo(idle).isFile())
        idle = GetSkinFilePath(Product().SkinFile, "Ctrl.Preview", "Background");
    m_wndView->SetIdleImage(QImage(idle));

    // The status line of the skin shows what the window's status bar is told; the status bar itself stays hidden.
    statusBar()->hide();
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        const bool closed = m_iMediaLoadState == LoadState::Closed;
        m_skin->StatusBar().SetStatusMessage(text.isEmpty() && closed ? m_closedMessage : text);
    });

    CPlayerSeekBar& seekBar = m_skin->SeekBar();
    seekBar.Enable(false);
    connect(&seekBar, &CPlayerSeekBar::Scrolled, this, [this] {
        if (m_iMediaLoadState == LoadState::Loaded)
            SeekTo(m_skin->SeekBar().GetPos());
    });
    connect(&m_skin->ToolBar(), &CPlayerToolBar::VolumeScrolled, this, [this] { ApplyToolBarVolume(); });
    m_commands.Add(Command::VolumeMute, [this] { ApplyToolBarVolume(); });
    connect(this, &CMainFrame::LoadStateChanged, this, [this](LoadState state) {
        if (state == LoadState::Loaded)
            ApplyToolBarVolume();
        UpdateBars();
    });

    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CMainFrame::UpdateBars);
    timer->start(kBarMilliseconds);
}

void CMainFrame::UpdateBars()
{
    CPlayerToolBar& toolBar = m_skin->ToolBar();
    CPlayerSeekBar& seekBar = toolBar.SeekBar();
    if (m_iMediaLoadState != LoadState::Loaded) {
        seekBar.Enable(false);
        seekBar.SetRange(0, 100);
        seekBar.SetPos(0);
        toolBar.ShowPlayButton();
        toolBar.StatusBar().SetStatusTimerText(QStringLiteral("00:00/00:00"));
        return;
    }
    const REFERENCE_TIME duration = GetDuration();
    const REFERENCE_TIME position = GetPosition();
    if (seekBar.IsSeekEnabled() != (duration > 0))
        seekBar.Enable(duration > 0);
    seekBar.SetRange(0, duration);
    seekBar.SetPos(position);
    if (GetMediaState() == 2)
        toolBar.ShowPauseButton();
    else
        toolBar.ShowPlayButton();
    toolBar.StatusBar().SetStatusTimer(position, duration, false, StatusTimeFormat::MediaTime);
}

void CMainFrame::ApplyToolBarVolume()
{
    const auto session = Session();
    if (session && session->basicAudio)
        session->basicAudio->SetVolume(m_skin->ToolBar().GetVolume());
}
