#include "apps/orvid/frame/MainFrame.h"

#include "effects/RightToolbar.h"
#include "effects/TaskView.h"

#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/FrameCapture.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/SourcePresenter.h"
#include "content/ProductContext.h"
#include "content/camera/VirtualCamera.h"
#include "preview/Preview.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QStatusBar>
#include <QTimer>

#include <malloc.h>

#include <thread>

namespace {

constexpr auto kAbortInterval = std::chrono::milliseconds(50);
/// How long the preview stays empty after a close before the idle picture comes back.
constexpr auto kIdlePictureDelay = std::chrono::milliseconds(300);
/// How long an open is given to notice that it was aborted, before its thread is left to itself.
constexpr auto kAbortLimit = std::chrono::milliseconds(5000);

/// The command-line switches that outlive a close: the after-playback actions, /open, /play and /nofocus.
constexpr uint32_t kSwitchesKeptByClose =
    CL_OPEN | CL_PLAY | CL_CLOSE | CL_STANDBY | CL_HIBERNATE | CL_SHUTDOWN | CL_LOGOFF | CL_NOFOCUS;

} // namespace

void CMainFrame::CloseMedia()
{
    // A close, or an open after it, ends an open that waited for the last close.
    m_deferredOpen.reset();
    if (m_iMediaLoadState == LoadState::Closing)
        return;
    // Playback and the screen capture do not go on together.
    if (myToolRightClientScreenCapture* screen = m_rightBar ? m_rightBar->TaskView().BuiltScreenCapturePane() : nullptr)
        screen->CloseCaptureArea();
    if (m_iMediaLoadState == LoadState::Loaded) {
        RememberFilePosition();
        if (PlayState() == MediaState::Running)
            OnPause();
    }

    auto waited = std::chrono::milliseconds(0);
    while (m_iMediaLoadState == LoadState::Loading) {
        m_fOpeningAborted = true;
        if (const auto session = Session(); session && session->building)
            session->building.load()->Abort();
        if (waited > kAbortLimit && m_pGraphThread) {
            QApplication::beep();
            ReplaceGraphThread();
            break;
        }
        std::this_thread::sleep_for(kAbortInterval);
        waited += kAbortInterval;
    }
    m_fOpeningAborted = false;
    m_closedMessage.clear();
    m_noteWhileClosed.clear();
    AbortReload();

    SetLoadState(LoadState::Closing);
    StopOsd();
    m_commands.Send(Command::PostCloseMedia);
    if (!m_pGraphThread || !m_openedThroughThread || !CloseOnGraphThread())
        DoCloseMedia();
    m_lastFile.clear();
    m_keyFrames.clear();
    if (m_pFullscreenWnd)
        m_pFullscreenWnd->hide();
}

bool CMainFrame::CloseOnGraphThread()
{
    // A stop or a release that hangs in a filter must not hang the window: after the limit the close is left to its
    // thread, with its graph, and the window goes on closed.
    const auto leftBehind = std::make_shared<std::atomic<bool>>(false);
    const auto result = m_pGraphThread->Run(
        [this, leftBehind, token = m_graphJobs.Enter()] { DoCloseMedia(leftBehind.get()); }, kAbortLimit);
    if (result == CGraphThread::RunResult::NotPosted)
        return false;
    if (result == CGraphThread::RunResult::Done)
        return true;
    *leftBehind = true;
    QApplication::beep();
    m_pGraphThread->Abandon();
    m_pGraphThread = std::make_unique<CGraphThread>();
    m_openedThroughThread = false;
    // A close that had not even started is dropped with its thread, and done here.
    if (Session())
        DoCloseMedia();
    else
        ResetAfterClose();
    return true;
}

void CMainFrame::AbortReload()
{
    const std::shared_ptr<MediaSession> session = Session();
    if (!session)
        return;
    // Set under the lock, a reload that has not begun yet does not begin.
    const std::lock_guard lock(session->reloadMutex);
    session->closing = true;
    if (session->reloading)
        session->reloading->AbortOperation();
}

void CMainFrame::RememberFilePosition()
{
    AppSettings& settings = CurrentSettings();
    const std::optional<int> index = settings.CurrentFilePositionIndex;
    if (!settings.RememberFilePos || !index || g_playbackMode != PlaybackMode::File)
        return;
    // A stop goes back to the start, where the user did not leave the file: closing the window stops it first, and
    // the position was noted before that.
    const REFERENCE_TIME position = GetPosition();
    if (position == 0 && PlayState() == MediaState::Stopped)
        return;
    // A file that was played to its end starts from the beginning next time.
    settings.FilePositions[size_t(*index)].Position = m_fEndOfStream || position >= GetDuration() ? 0 : position;
}

void CMainFrame::ReplaceGraphThread()
{
    // The stuck open keeps its own graph alive; it is released when that thread comes back, never under its feet.
    if (const auto session = Session())
        session->abandoned = true;
    m_pGraphThread->Abandon();
    m_pGraphThread = std::make_unique<CGraphThread>();
    m_openedThroughThread = false;
    SetLoadState(LoadState::Closing);
}

void CMainFrame::DoCloseMedia(const std::atomic<bool>* leftBehind)
{
    // Once the window has gone on without this close, its thread only lets go of the graph.
    const auto gone = [leftBehind] { return leftBehind && leftBehind->load(); };
    std::shared_ptr<MediaSession> session;
    {
        const std::lock_guard lock(m_sessionMutex);
        session = std::exchange(m_session, nullptr);
    }
    if (!session || !session->graph) {
        if (!gone())
            SetLoadState(LoadState::Closed);
        return;
    }
    if (!gone())
        SetLoadState(LoadState::Closing);
    if (session->events)
        session->events->SetNotifyCallback({});
    if (!session->abandoned && session->control)
        session->control->Stop();
    if (session->presenter) {
        session->presenter->SetClock(nullptr);
        session->presenter->SetSubPicProvider(nullptr);
    }
    ForgetVideoPresenter(*session);
    if (!session->abandoned && session->sessionSource != 0)
        DetachGraphFromSession(session->graph.Get());
    if (gone())
        return;
    // An abandoned open's graph goes with the thread that still builds it.
    const bool release = !session->abandoned;
    if (release)
        session.reset();
    if (gone())
        return;
    std::this_thread::sleep_for(kAbortInterval);
    // The graph's threads freed its pictures into arenas of their own, which keep the pages of what was freed until
    // a large block goes there again: film after film, the resident memory climbed by megabytes a minute. They go
    // back to the system with the film.
    if (release)
        malloc_trim(0);
    ResetAfterClose();
}

void CMainFrame::ResetAfterClose()
{
    g_playbackMode = PlaybackMode::None;
    m_fEndOfStream = false;
    m_fBuffering = false;
    ClearSubtitles();
    QMetaObject::invokeMethod(
        this,
        [this, given = m_commandLinesAfterClose.load()] {
            SetCloseMessage(Tr(kClosedText));
            AppSettings& settings = CurrentSettings();
            // The switches of a command line that this close made way for hold for the open that follows.
            if (given == m_commandLinesAfterClose)
                settings.CmdLineFlags &= kSwitchesKeptByClose;
            // An open that followed at once has chosen its own entries already.
            if (m_iMediaLoadState == LoadState::Closed)
                settings.ResetPositions();
        },
        Qt::QueuedConnection);
    SetLoadState(LoadState::Closed);
}

void CMainFrame::ShowNoteOnceClosed(const QString& text, int milliseconds)
{
    const LoadState state = m_iMediaLoadState;
    if (state != LoadState::Closing && state != LoadState::Closed) {
        ShowStatusMessage(text, milliseconds);
        return;
    }
    m_noteWhileClosed = text;
    SetClosedStateMessage(text);
}

void CMainFrame::SetCloseMessage(const QString& text)
{
    SetClosedStateMessage(m_noteWhileClosed.isEmpty() ? text : m_noteWhileClosed);
}

void CMainFrame::OnPostCloseMedia()
{
    // The disc's commands end with the close; its navigator goes with the graph.
    m_disc->Detach();
    m_capture->Detach();
    SetupCaptureBar(false);
    m_bufferingText.clear();
    m_playback.noSeek = false;
    m_wndView->SetVideoRect({});
    setWindowTitle(m_title);
    ApplyOnTop();
    // The camera's graph runs on, paused by the user alone; where the user chose it, the camera shows black until
    // something plays again.
    if (m_previewRenderer && Product().Camera.blackWhenClosed) {
        Product().Camera.blackened = true;
        WriteVirtualCameraFrame({});
    }
    // The idle picture comes back when nothing follows: between two films it would only flash.
    QTimer::singleShot(kIdlePictureDelay, this, [this] { ShowIdlePictureWhileIdle(); });
}

void CMainFrame::ShowIdlePictureWhileIdle()
{
    if (m_previewRenderer && m_iMediaLoadState == LoadState::Closed && !IsMainPicturePresent())
        PlayPreviewBackground();
}
