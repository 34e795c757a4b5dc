#include "apps/orvid/dialogs/BuiltInLogos.h"
#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/LCDDisplay.h"
#include "skin/BitmapSlider.h"

#include "apps/orvid/bars/PlayerSeekBar.h"
#include "apps/orvid/bars/PlayerStatusBar.h"
#include "apps/orvid/bars/PlayerToolBar.h"
#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/ChildViewPlayer.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "content/ProductContext.h"
#include "effects/RightToolbar.h"
#include "platform/graph/GraphInterfaces.h"
#include "settings/Settings.h"
#include "skin/FrameBars.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QStatusBar>

namespace {

/// Media this short shows its seek bar at the start.
constexpr REFERENCE_TIME kShortestSeekableMedia = kUnitsPerSecond;

} // namespace

void CMainFrame::ShowIdleImage()
{
    // While nothing plays the view shows the product's idle picture, else the chosen logo, else the skin's.
    QImage idle = CChildView::LoadPicture(Product().Preview.idleImage.Get());
    const AppSettings& settings = CurrentSettings();
    if (idle.isNull())
        idle = ChosenLogo(settings.LogoExt, settings.LogoFile, settings.LogoID2);
    if (idle.isNull())
        idle = CChildView::LoadPicture(GetSkinFilePath(Product().SkinFile, "Ctrl.Preview", "Background"));
    m_wndView->SetIdleImage(idle);
}

void CMainFrame::CreateSkinParts()
{
    m_skin = new CMainFrameSkin(*this, m_wndView->Player(), m_commands);
    m_skin->Create();
    m_wndView->EmbedPlayerBar(m_skin->ToolBar());
    // The right bar starts as wide as the skin says, less the task bar when that is hidden.
    Product().Ui.rightBarWidth = Skin().RightToolbarWidth() - (m_taskBarHidden ? mdrToolRightbar::kTaskStripWidth : 0);
    m_skin->Caption().SetCloseToTray([this] { return m_closeToTray; });
    connect(&m_skin->Caption(), &frameCaptionbar::MinimiseClicked, this, [this] { m_minimiseAsked = true; });
    m_skin->ShowCaptionAndMenu(!CurrentSettings().HideCaptionMenu);

    ShowIdleImage();

    // The status line of the skin shows what the window's status bar is told; the status bar itself stays hidden.
    statusBar()->hide();
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        const bool closed = m_iMediaLoadState == LoadState::Closed;
        m_skin->StatusBar().SetStatusMessage(text.isEmpty() && closed ? m_closedMessage : text);
    });

    CPlayerSeekBar& seekBar = m_skin->SeekBar();
    seekBar.Enable(false);
    // With Shift held the seek goes to a key frame.
    connect(&seekBar, &CPlayerSeekBar::Scrolled, this, [this] {
        OnSeekBarMoved(m_skin->SeekBar().GetPos(), QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    connect(&m_skin->ToolBar(), &CPlayerToolBar::VolumeScrolled, this, [this] { ApplyToolBarVolume(); });
    connect(this, &CMainFrame::LoadStateChanged, this, [this](LoadState state) {
        if (state == LoadState::Loaded)
            ApplyToolBarVolume();
        UpdateBars();
    });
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
    // Only files have a position; the other modes keep what the bar shows.
    if (const auto seeking = ComQuery<IMediaSeeking>(Graph()); seeking && g_playbackMode.load() == PlaybackMode::File) {
        const REFERENCE_TIME duration = seeking->GetDuration().ValueOr(0);
        REFERENCE_TIME position = seeking->GetCurrentPosition().ValueOr(0);
        // A looping source's position runs on from its length: what shows is where it is in the loop.
        if (const auto session = Session(); session && session->loops && duration > 0)
            position %= duration;
        if (!m_fEndOfStream)
            m_playback.currentFilePosition = position;
        if (seekBar.IsSeekEnabled() != (duration > 0))
            seekBar.Enable(duration > 0);
        seekBar.SetRange(0, duration);
        if (!seekBar.IsDragging())
            seekBar.SetPos(duration != 0 && duration <= kShortestSeekableMedia ? 0 : position);
    }
    const REFERENCE_TIME duration = GetDuration();
    const REFERENCE_TIME position = GetPosition();
    if (PlayState() == MediaState::Running)
        toolBar.ShowPauseButton();
    else
        toolBar.ShowPlayButton();
    toolBar.StatusBar().SetStatusTimer(position, duration, false, StatusTimeFormat::MediaTime);
}

void CMainFrame::ApplyToolBarVolume()
{
    m_lcd->SetVolume(m_skin->ToolBar().VolumeSlider().Pos());
    if (IsLoaded() && !m_fFrameSteppingActive)
        if (const auto audio = ComQuery<IBasicAudio>(Graph()))
            audio->SetVolume(m_skin->ToolBar().GetVolume());
}
