#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/LCDDisplay.h"

#include "apps/orvid/frame/VideoOSD.h"
#include "effects/PipPanel.h"

#include "apps/orvid/app/AppCore.h"

#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/dialogs/ConvertDlg.h"
#include "apps/orvid/dialogs/OptionPage.h"
#include "apps/orvid/frame/ChildViewPlayer.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/FrameCapture.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/Snapshots.h"
#include "capture/CaptureGraphs.h"
#include "capture/Recording.h"
#include "content/DataFiles.h"
#include "content/DspModule.h"
#include "content/ProductContext.h"
#include "effects/EffectApplyQueue.h"
#include "effects/RecordPane.h"
#include "effects/RightToolbar.h"
#include "effects/TaskView.h"
#include "musicbox/ContentService.h"
#include "musicbox/player/MusicBoxPlayer.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/stock/video/VideoInterfaces.h"
#include "preview/Preview.h"
#include "settings/Settings.h"
#include "webserver/WebServer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <thread>

std::atomic<PlaybackMode> g_playbackMode = PlaybackMode::None;

namespace {

constexpr const char* kProductName = "Melodra";
constexpr const char* kVersion = "0.918";

} // namespace

namespace {

/// How long the window waits at its end for jobs left on abandoned graph threads.
constexpr auto kLeftJobsLimit = std::chrono::seconds(10);

constexpr UiString kJobLeftText{"A media job did not end; leaving without waiting for it.",
                                "有一项媒体任务没有结束；不再等待它，就此退出。",
                                "有一項媒體工作沒有結束；不再等待它，就此結束。"};

} // namespace

CMainFrame::CMainFrame()
{
    HideDockSeparators();
    ReadFrameFlags();
    g_playbackMode = PlaybackMode::None;
    CreateParts();
    CreateDiscPlayback();
    CreateOsd();
    CreateLcd();
    CreateShaderEditorBar();
    CreateFrameCapture();
    AddCommands();
    CreatePlaylistParts();
    AcceptDrops();
    CreateCommandParts();
    ConnectKaraokePane();
    m_pGraphThread = std::make_unique<CGraphThread>();
    m_shaderLabels = CurrentSettings().ShadersList.split('|', Qt::SkipEmptyParts);
    m_title = TitleString();
    setWindowTitle(m_title);
    StartPreview();
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!OnQueryEndSession())
            manager.cancel();
    });
    CloseMedia();
    // The idle picture waits for the command line, which the start hands over before the first event: a film that
    // opens then takes its place, and the picture would only have been read and put away.
    QTimer::singleShot(0, this, [this] { ShowIdlePictureWhileIdle(); });
    SetClosedStateMessage(kReadyText);
    ApplyNoticeSettings();
}

CMainFrame::~CMainFrame()
{
    Product().CallWhenIdle(nullptr);
    // A window on its way out opens nothing more that is dropped on it.
    if (m_fileDropTarget)
        m_fileDropTarget->Revoke(*this);
    // The panes outlive this part of the window, and a song that stops as they go would still reach it.
    if (m_rightBar)
        m_rightBar->TaskView().KaraokePane().Player().disconnect(this);
    StopWebServer();
    // A window that was never closed, as in a test, still lets go of its media and of the mixer.
    if (m_iMediaLoadState != LoadState::Closed)
        CloseMedia();
    ClosePreview();
    if (m_pGraphThread && !m_pGraphThread->Quit(5000))
        m_pGraphThread->Abandon();
    m_pGraphThread.reset();
    // An open or a close left on an abandoned thread still runs in this window when its stuck call comes back. One that
    // never comes back must not keep a process without a window: the settings are saved by now, so the process ends
    // without freeing what that job still uses.
    if (!m_graphJobs.WaitForNone(kLeftJobsLimit)) {
        std::fprintf(stderr, "Melodra: %s\n", qUtf8Printable(Tr(kJobLeftText)));
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    }
    delete m_pFullscreenWnd;
}

void CMainFrame::ReadFrameFlags()
{
    CProductContext& product = Product();
    const Profile& profile = product.Settings;
    // Named by the text in the interface language, as the right bar writes it.
    m_taskBarHidden = mdrToolRightbar::IsTaskBarHiddenStored(profile);
    const ProductOptions options = ProductOptions::Load(profile);
    m_closeToTray = options.closeToTray;
    ApplyProductOptions(options);
    if (!options.HasWorkFolder())
        product.Recording.folder.Set(CreateDataSubfolder("Output"));
}

void CMainFrame::CreateParts()
{
    m_wndView = new CChildView(*this);
    setCentralWidget(m_wndView);
    m_pFullscreenWnd = new CFullscreenWnd(*this);
    statusBar()->setSizeGripEnabled(false);
    CreateSkinParts();
    connect(this, &CMainFrame::ClosedStateMessageChanged, this, [this](const QString& text) {
        if (m_iMediaLoadState == LoadState::Closed)
            statusBar()->showMessage(text);
    });
    connect(this, &CMainFrame::LoadStateChanged, this, &CMainFrame::StatusChanged);
    // The status box names the play state as a command changes it, not at the status timer's next tick, which each
    // play and pause starts afresh.
    connect(this, &CMainFrame::PlayStateNoticed, this, &CMainFrame::StatusChanged);
    connect(this, &CMainFrame::LoadStateChanged, this, [this](LoadState state) {
        if (state == LoadState::Closed && m_iMediaLoadState == LoadState::Closed && m_deferredOpen)
            OpenMedia(std::move(m_deferredOpen));
    });
    connect(this, &CMainFrame::StatusChanged, this, [this] { statusBar()->showMessage(GetStatusBarText()); });
}

void CMainFrame::AddCommands()
{
    m_commands.Add(
        Command::CloseMedia, [this] { CloseMedia(); },
        [this] { return m_iMediaLoadState == LoadState::Loading || m_iMediaLoadState == LoadState::Loaded; });
    m_commands.Add(
        Command::PostOpenMedia, [this] { OnPostOpenMedia(); },
        [this] { return m_iMediaLoadState == LoadState::Loading; });
    m_commands.Add(
        Command::PostCloseMedia, [this] { OnPostCloseMedia(); },
        [this] { return m_iMediaLoadState == LoadState::Closing; });
    m_commands.Add(Command::Exit, [this] { close(); });
    m_commands.Add(Command::Convert, [] {
        const AppSettings& settings = CurrentSettings();
        CConvertDlg dialog({settings.EnableWebServer, settings.WebServerPort});
        if (dialog.IsReady())
            dialog.exec();
    });
    RegisterPlaybackCommands();
    RegisterDiscCommands();
    RegisterCaptureCommands();
    RegisterProductCommands();
    RegisterMenuCommands();
    RegisterShaderCommands();
    AddPlacementCommands();
    AddPresenterCommands();
    AddLayoutCommands();
    ResyncBar();
    AddSnapshotCommands();
    AddSaveCopyCommand();
    AddSubtitleDbCommands();
    AddFavoriteCommands();
    AddFileCommands();
}

void CMainFrame::StartPreview()
{
    // The mixer takes every picture, and shows the idle picture while nothing plays; the window shows what it mixes.
    // Without OpenGL the graphs show their own pictures, and the view the idle one.
    const auto process = [this](ConstFrame frame, REFERENCE_TIME drawnAt) {
        RecordPreviewFrame(frame, drawnAt);
        TakePendingPhoto(frame);
        if (processPreviewFrame)
            processPreviewFrame(frame);
    };
    CChildViewPlayerVideo& picture = m_wndView->PlayerVideo();
    if (!picture.StartPreview(process)) {
        ShowIdleImage();
        return;
    }
    m_previewRenderer = picture.Renderer();
}

void CMainFrame::ClosePreview()
{
    if (!m_previewRenderer)
        return;
    m_wndView->PlayerVideo().ClosePreview();
    m_previewRenderer = nullptr;
}

QString CMainFrame::TitleString() const
{
    return QString("%1 - v%2").arg(kProductName, kVersion);
}

void CMainFrame::SetLoadState(LoadState state)
{
    m_iMediaLoadState = state;
    {
        const std::lock_guard lock(m_loadStateMutex);
    }
    m_loadStateChanged.notify_all();
    QMetaObject::invokeMethod(
        this, [this, state] { Q_EMIT LoadStateChanged(state); }, Qt::QueuedConnection);
}

void CMainFrame::SetClosedStateMessage(const UiString& text)
{
    SetClosedStateMessage(Tr(text));
    m_closedMessageText = &text;
}

void CMainFrame::SetClosedStateMessage(const QString& text)
{
    m_closedMessage = text;
    m_closedMessageText = nullptr;
    // Also for whoever watches the program from outside.
    std::fprintf(stderr, "Melodra: %s\n", qUtf8Printable(text));
    Q_EMIT ClosedStateMessageChanged(text);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    CProductContext& product = Product();
    // A later start's files would be lost in the closing window: it waits for the next player instead, also while a
    // long operation holds the close back.
    if (m_handoverCore)
        std::exchange(m_handoverCore, nullptr)->StopServing();
    hide();
    // The desktop gets back the display mode that full screen changed.
    RestoreScreenMode();
    if (m_iMediaLoadState == LoadState::Loaded)
        m_commands.Send(Command::Stop);
    if (CChildViewMusicBoxViewRightPlayer* player = CChildViewMusicBoxViewRightPlayer::Instance())
        player->OnMusicPlayerPause();
    if (product.BusyCount != 0) {
        event->ignore();
        // Nothing that waited for its click may start a recording on the closing window meanwhile.
        if (myToolRightClientRecord* record = m_rightBar ? m_rightBar->TaskView().BuiltRecordPane() : nullptr)
            record->DropWaitingCommand();
        // A request to the content service would hold the close for as long as the service takes to answer.
        if (!product.Closing.exchange(true))
            CancelServiceRequests(0);
        // Long product operations hold the close back; once the last one ends, it comes again.
        product.CallWhenIdle([this] {
            QMetaObject::invokeMethod(
                this, [this] { close(); }, Qt::QueuedConnection);
        });
        return;
    }
    OnClose();
    event->accept();
    // A close that waited for long operations comes to a window that it hid: Qt ends the program only when the last
    // visible window closes, and without this the program would run on with no window.
    QCoreApplication::quit();
}

void CMainFrame::OnClose()
{
    CProductContext& product = Product();
    if (!product.Camera.blackAtExit)
        product.Camera.outputOn = false;
    CurrentSettings().ShadersList = m_shaderLabels.isEmpty() ? QString() : m_shaderLabels.join('|') + '|';
    SaveControlBars();
    ForgetCaptureSettingsUnlessKept();
    // Recordings that are still going are finished as files; the pane's stop brings the sound up to the picture first.
    // Nothing that waits for its click, a photo included, comes after the close.
    if (myToolRightClientRecord* record = m_rightBar ? m_rightBar->TaskView().BuiltRecordPane() : nullptr) {
        record->DropWaitingCommand();
        record->StopRecording(true);
    }
    if (myToolRightClientScreenCapture* screen = m_rightBar ? m_rightBar->TaskView().BuiltScreenCapturePane() : nullptr)
        screen->CloseCaptureArea();
    StopRecordAudioCapture();
    StopScreenAudioCapture();
    StopRecording(product.Recording.preview);
    StopRecording(product.Recording.screen);
    LoadDspModuleSetChannel(0);
    if (CChildViewMusicBoxViewRightPlayer* player = CChildViewMusicBoxViewRightPlayer::Instance()) {
        // The preview is on its way out: a song that closes now must not place it again.
        disconnect(player, nullptr, this, nullptr);
        player->OnMusicPlayerPause();
        player->StopPlayer();
    }
    WaitForSongStarts();
    StopSubtitleDb();
    if (m_pipPanel)
        m_pipPanel->ClosePip();
    CloseMedia();
    // The applied effects leave the preview before it closes, and stay stored for the next start.
    FreeEffectApplyQueue(false);
    ClosePreview();
}

bool CMainFrame::OnQueryEndSession()
{
    close();
    return Product().BusyCount == 0;
}

namespace {

// The stored numbers of the places a bar can be in.
constexpr int kDockedTop = 0xE81B;
constexpr int kDockedLeft = 0xE81C;
constexpr int kDockedRight = 0xE81D;
constexpr int kDockedBottom = 0xE81E;
constexpr int kFloating = 0xE81F;

int StoredPlaceOf(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::LeftDockWidgetArea:
        return kDockedLeft;
    case Qt::RightDockWidgetArea:
        return kDockedRight;
    case Qt::BottomDockWidgetArea:
        return kDockedBottom;
    default:
        return kDockedTop;
    }
}

Qt::DockWidgetArea AreaOf(int stored)
{
    switch (stored) {
    case kDockedLeft:
        return Qt::LeftDockWidgetArea;
    case kDockedRight:
        return Qt::RightDockWidgetArea;
    case kDockedBottom:
        return Qt::BottomDockWidgetArea;
    default:
        return Qt::TopDockWidgetArea;
    }
}

QString BarSection(const QDockWidget& bar)
{
    return "ToolBars\\" + bar.windowTitle();
}

} // namespace

void CMainFrame::LoadControlBar(QDockWidget& bar, Qt::DockWidgetArea defaultArea, bool startsHidden)
{
    if (bar.windowTitle().isEmpty())
        return;
    const Profile& profile = Product().Settings;
    const QString section = BarSection(bar);
    const int place = profile.ReadInt(section, "DockState", StoredPlaceOf(defaultArea));
    addDockWidget(place == kFloating ? defaultArea : AreaOf(place), &bar);
    bar.setFloating(place == kFloating);
    bar.setVisible(!startsHidden && profile.ReadInt(section, "Visible", 0) != 0);
    const int width = profile.ReadInt(section + "\\State", "Width", 0);
    const int height = profile.ReadInt(section + "\\State", "Height", 0);
    if (width > 0 && height > 0)
        bar.resize(width, height);
    m_dockingBars.emplace_back(&bar);
}

void CMainFrame::SaveControlBars()
{
    Profile& profile = Product().Settings;
    for (const QPointer<QDockWidget>& bar : m_dockingBars) {
        if (!bar || bar->windowTitle().isEmpty())
            break;
        const QString section = BarSection(*bar);
        profile.WriteInt(section, "Visible", bar->isVisible() ? 1 : 0);
        profile.WriteInt(section + "\\State", "Width", bar->width());
        profile.WriteInt(section + "\\State", "Height", bar->height());
        const int place = bar->isFloating() ? kFloating : StoredPlaceOf(dockWidgetArea(bar));
        profile.WriteInt(section, "DockState", place);
        if (place == kFloating) {
            profile.WriteInt(section, "DockPosX", bar->pos().x());
            profile.WriteInt(section, "DockPosY", bar->pos().y());
        }
    }
}

void CMainFrame::RestoreFloatingBars()
{
    const Profile& profile = Product().Settings;
    const QRect area = screen() ? screen()->availableGeometry() : QRect();
    for (const QPointer<QDockWidget>& bar : m_dockingBars) {
        if (!bar || bar->windowTitle().isEmpty())
            break;
        const QString section = BarSection(*bar);
        if (profile.ReadInt(section, "DockState", 0) != kFloating)
            continue;
        int x = profile.ReadInt(section, "DockPosX", frameGeometry().right());
        int y = profile.ReadInt(section, "DockPosY", frameGeometry().top());
        if (!area.isEmpty()) {
            x = std::clamp(x, area.left(), area.right() - 1);
            y = std::clamp(y, area.top(), area.bottom() - 1);
        }
        bar->setFloating(true);
        bar->move(x, y);
    }
}
