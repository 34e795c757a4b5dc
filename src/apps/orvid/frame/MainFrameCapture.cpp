// The window's capture: the device chooser, the graph after the open devices, and recording.

#include "apps/orvid/bars/CameraPane.h"
#include "apps/orvid/bars/PlayerCaptureBar.h"
#include "apps/orvid/dialogs/ComPropertySheet.h"
#include "apps/orvid/dialogs/OpenCapDeviceDlg.h"
#include "apps/orvid/dialogs/TunerCountries.h"
#include "apps/orvid/frame/FrameCapture.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/SourcePresenter.h"
#include "capture/CaptureFormats.h"
#include "effects/DeferredPane.h"
#include "effects/PipPanel.h"
#include "effects/RightToolbar.h"
#include "platform/ui/TaskPanel.h"
#include "preview/Preview.h"
#include "settings/Persistence.h"
#include "settings/Settings.h"

#include <QLayout>
#include <QMessageBox>

#include <sys/resource.h>

namespace {

/// The nice values of the priorities; raising one needs the right to, and without it the capture runs as it is.
constexpr int kHighPriority = -10;
constexpr int kAboveNormalPriority = -5;

void SetProcessPriority(int nice)
{
    setpriority(PRIO_PROCESS, 0, nice);
}

int PriorityOf(ProcessPriority priority)
{
    return priority == ProcessPriority::AboveNormal ? kAboveNormalPriority : 0;
}

} // namespace

void CMainFrame::CreateFrameCapture()
{
    CaptureFrameHost host;
    host.showFailure = [this](const QString& text) { QMessageBox::warning(this, "Melodra", text); };
    host.attachPreview = [this] {
        if (const auto session = Session())
            AttachSourceToSession(*session);
    };
    host.detachPreview = [this] {
        const auto session = Session();
        if (!session || session->sessionSource == 0)
            return;
        if (session->presenter)
            session->presenter->SetClock(nullptr);
        session->presenter = nullptr;
        session->subtitlePresenter = nullptr;
        DetachGraphFromSession(session->graph.Get());
        session->sessionSource = 0;
    };
    host.takeSubtitleSide = [this](IGraphBuilder2& graph) {
        const auto session = Session();
        if (!session)
            return;
        if (const auto retained = graph.FindRetained<ISubPicAllocatorPresenter>(true))
            session->subtitlePresenter = retained;
        else if (session->presenter)
            session->subtitlePresenter = session->presenter;
    };
    host.cleanGraph = [this] {
        if (const auto session = Session())
            RemoveDanglingFilters(session->graph.Get());
    };
    m_capture = std::make_unique<FrameCapture>(std::move(host));

    CaptureDialogHost dialog;
    dialog.choices = [this]() -> CaptureChoices& { return m_capture->Choices(); };
    dialog.buildCaptureGraph = [this](CapturePreview video, bool videoCapture, CapturePreview audio,
                                      bool audioCapture) {
        return BuildCaptureGraph(video, videoCapture, audio, audioCapture);
    };
    dialog.startCapture = [this] { return StartCapture(); };
    dialog.stopCapture = [this] { return StopCapture(); };
    dialog.recording = [this] { return m_playback.recording; };
    dialog.showMessage = [this](const QString& text) { QMessageBox::warning(this, "Melodra", text); };
    m_wndCaptureBar = new CPlayerCaptureBar(SettingsProfile(), std::move(dialog), this);
    LoadControlBar(*m_wndCaptureBar, Qt::TopDockWidgetArea, true);
}

void CMainFrame::SetupCaptureBar(bool opened)
{
    CPlayerCaptureDialog& dialog = m_wndCaptureBar->m_capdlg;
    CCaptureGraph* graph = opened ? m_capture->Graph() : nullptr;
    if (!graph)
        dialog.RecordingEnded();
    dialog.SetupVideoControls(graph ? m_capture->videoName : QString(), graph ? graph->VideoConfig() : nullptr);
    dialog.SetupVideoInputs(graph ? graph->VideoDevice() : nullptr);
    if (graph) {
        // A playlist's device item names its input and channel.
        dialog.SetVideoInput(m_capture->videoInput);
        TuneChannel(dialog, m_capture->videoChannel);
    }
    dialog.SetupAudioControls(graph ? m_capture->audioName : QString(), graph ? graph->AudioConfig() : nullptr,
                              graph ? ComQuery<IAudioInputLines>(graph->AudioDevice()) : nullptr);
    if (graph)
        dialog.SetAudioInput(m_capture->audioInput);
    // The bar is there while a device plays.
    if (m_wndCaptureBar->isVisible() != (graph != nullptr)) {
        m_wndCaptureBar->setVisible(graph != nullptr);
        // Showing the bar takes its height from the view, hiding it gives the view more: the window follows both ways.
        layout()->activate();
        FitWindowToSkinLayout();
    }
    if (m_cameraPane) {
        if (graph)
            m_cameraPane->RefreshCameraList();
        m_cameraPane->MirrorCaptureFormats();
    }
}

void CMainFrame::TuneChannel(CPlayerCaptureDialog& dialog, int channel)
{
    if (channel < 0)
        return;
    // The tuner changes its channel while nothing streams.
    const bool running = PlayState() == MediaState::Running;
    if (running)
        m_commands.Send(Command::Pause);
    dialog.SetChannel(channel);
    if (running)
        m_commands.Send(Command::Play);
}

void CMainFrame::CreateCameraPane()
{
    if (!m_rightBar)
        return;
    CameraPaneHost host;
    host.openCamera = [this](const QString& displayName) {
        ReleasePipCamera(displayName);
        m_commands.Send(Command::CloseMedia);
        auto request = std::make_unique<OpenDeviceData>();
        request->displayNames = {displayName, QString()};
        OpenMedia(std::move(request));
    };
    host.closeCamera = [this] { CloseMedia(); };
    host.expert = [this] { OnFileOpenDevice(); };
    host.adjust = [this] {
        const auto session = Session();
        if (!session || !session->videoCapture)
            return;
        CComPropertySheet sheet(m_cameraPane->CameraList().currentText(), m_cameraPane);
        if (sheet.AddPages(ComPtr<IUnknown>(session->videoCapture)) > 0) {
            sheet.move(30, 30);
            sheet.exec();
        }
    };
    host.cameraOpen = [this] { return m_capture->Graph() != nullptr; };
    host.loading = [this] { return m_iMediaLoadState == LoadState::Loading; };
    host.dialog = [this]() -> CPlayerCaptureDialog* { return m_wndCaptureBar ? &m_wndCaptureBar->m_capdlg : nullptr; };
    // The pane's grid of formats, watermark and effects is dear to make: it is built as it first shows, unless the
    // start needs it.
    mdrToolRightbarViewTask& tasks = m_rightBar->TaskView();
    m_cameraPaneHost = new DeferredPaneOf<myToolRightClientCamera>(
        &tasks,
        [host = std::move(host)](QWidget& parent) {
            return new myToolRightClientCamera(SettingsProfile(), host, &parent);
        },
        [this](myToolRightClientCamera& pane) {
            m_cameraPane = &pane;
            pane.MirrorCaptureFormats();
        });
    m_cameraPaneHost->hide();
    tasks.SetCameraPane(m_cameraPaneHost);
    if (m_wndCaptureBar) {
        m_wndCaptureBar->m_capdlg.formatsChanged = [this] {
            if (m_cameraPane)
                m_cameraPane->MirrorCaptureFormats();
        };
    }
    if (!myToolRightClientCamera::NeededAtStart(SettingsProfile()))
        return;
    // The camera chosen last opens at start when the pane says so.
    if (myToolRightClientCamera* pane = CameraPane(); pane->AutoOpen())
        QTimer::singleShot(0, this, [this] { m_cameraPane->OnDeviceChanged(); });
}

myToolRightClientCamera* CMainFrame::CameraPane() const
{
    return m_cameraPaneHost ? static_cast<myToolRightClientCamera*>(&m_cameraPaneHost->Pane()) : nullptr;
}

void CMainFrame::RegisterCaptureCommands()
{
    m_commands.Add(
        Command::OpenDevice, [this] { OnFileOpenDevice(); },
        [this] { return CommandState(m_iMediaLoadState != LoadState::Loading && !IsFullscreenWindowActive()); });
}

void CMainFrame::OnFileOpenDevice()
{
    COpenCapDeviceDlg chooser(SettingsProfile(), this);
    if (chooser.exec() != QDialog::Accepted || (chooser.ChosenVideo().isEmpty() && chooser.ChosenAudio().isEmpty()))
        return;
    // One camera is never open twice: the picture in picture gives its own up.
    if (m_pipPanel && !chooser.ChosenVideo().isEmpty())
        m_pipPanel->ClosePip();
    auto request = std::make_unique<OpenDeviceData>();
    request->displayNames = {chooser.ChosenVideo(), chooser.ChosenAudio()};
    OpenMedia(std::move(request));
}

QString CMainFrame::PreviewCapture(OpenDeviceData& request, MediaSession& session)
{
    // The session is the window's only once the open is handed over; the graph is built on it before that.
    {
        const std::lock_guard lock(m_sessionMutex);
        if (m_session.get() != &session)
            return {};
    }
    m_capture->Attach(session);
    m_capture->videoName = request.displayNames[0];
    m_capture->audioName = request.displayNames[1];
    m_capture->videoInput = request.videoInput;
    // A request without a channel tunes the one the device had when it was last released.
    m_capture->videoChannel = ChannelToTune(SettingsProfile(), request.displayNames[0], request.videoChannel);
    m_capture->audioInput = request.audioInput;
    CCaptureGraph& graph = *m_capture->Graph();
    // A tuner takes the standard of the country chosen for it.
    if (session.videoCapture)
        ApplyTunerCountry(*session.videoCapture, SettingsProfile().ReadInt("CaptureVid", "Country", 1));
    // The format stored for the camera becomes its pin's before anything connects.
    if (const std::optional<CMediaType> stored = LoadDeviceMediaType(SettingsProfile(), request.displayNames[0]))
        graph.choices.videoType = *stored;
    const CaptureBuild build = graph.Rebuild(CapturePreview::Preview, false, CapturePreview::Preview, false);
    if (session.videoCapture && !build.videoShown) {
        // A stored format that the camera no longer takes leaves it to its own.
        graph.choices.videoType = {};
        if (!graph.Rebuild(CapturePreview::Preview, false, CapturePreview::Preview, false).videoShown)
            return Tr(kCameraShowsNothingText);
    }
    return {};
}

bool CMainFrame::BuildCaptureGraph(CapturePreview videoPreview, bool videoCapture, CapturePreview audioPreview,
                                   bool audioCapture)
{
    CCaptureGraph* graph = m_capture->Graph();
    const auto session = Session();
    if (!graph || !session)
        return false;
    const bool loaded = IsLoaded();
    const MediaState state = loaded ? PlayState() : MediaState::NotLoaded;
    const REFERENCE_TIME position = loaded ? GetPosition() : 0;
    if (state != MediaState::Stopped && state != MediaState::NotLoaded)
        m_commands.Send(Command::Stop);
    m_capture->lastBuild = graph->Rebuild(videoPreview, videoCapture, audioPreview, audioCapture);
    SetupVideoWindow(*session);
    ApplyVolumeAndBalance();
    OpenSetupStatusBar(*session);
    if (loaded) {
        SeekTo(position);
        if (state == MediaState::Paused)
            m_commands.Send(Command::Pause);
        else if (state == MediaState::Running)
            m_commands.Send(Command::Play);
        else if (state == MediaState::Stopped)
            m_commands.Send(Command::Stop);
    }
    return true;
}

bool CMainFrame::StartCapture()
{
    CCaptureGraph* graph = m_capture->Graph();
    if (!graph || m_playback.recording || !(graph->choices.multiplexer || graph->choices.fileWriter))
        return false;
    SetProcessPriority(kHighPriority);
    const CaptureChoices& choices = graph->choices;
    BuildCaptureGraph(choices.videoPreview, true, choices.audioPreview, true);
    // A recording chain that could not be built stays a preview: nothing is recorded.
    const bool recorded = m_capture->lastBuild.videoRecorded || m_capture->lastBuild.audioRecorded;
    if (!recorded || m_capture->lastBuild.recordingFailed) {
        BuildCaptureGraph(choices.videoPreview, false, choices.audioPreview, false);
        SetProcessPriority(PriorityOf(CurrentSettings().Priority));
        return false;
    }
    m_commands.Send(Command::Play);
    m_playback.recording = true;
    return true;
}

bool CMainFrame::StopCapture()
{
    CCaptureGraph* graph = m_capture->Graph();
    if (!graph || !m_playback.recording || !(graph->choices.multiplexer || graph->choices.fileWriter))
        return false;
    ShowStatusMessage(Tr(kCompletingText), kStatusNoteMs);
    m_playback.recording = false;
    BuildCaptureGraph(graph->choices.videoPreview, false, graph->choices.audioPreview, false);
    SetProcessPriority(PriorityOf(CurrentSettings().Priority));
    return true;
}

void CMainFrame::OnCaptureDeviceLost()
{
    m_playback.recording = false;
    m_commands.Send(Command::CloseMedia);
    ShowNoteOnceClosed(Tr(kCameraLostText), kStatusNoticeMs);
}

void CMainFrame::ForgetCaptureSettingsUnlessKept()
{
    if (m_wndCaptureBar)
        m_wndCaptureBar->m_capdlg.SaveSettings();
    if (m_cameraPane)
        m_cameraPane->ForgetCaptureSettingsUnlessKept();
    else
        myToolRightClientCamera::ForgetCaptureSettingsUnlessStoredKept(SettingsProfile());
}
