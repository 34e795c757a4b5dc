#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/DiscOpening.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/DiscTexts.h"
#include "apps/orvid/frame/FilePositions.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/RenderFailure.h"
#include "apps/orvid/frame/SourcePresenter.h"
#include "effects/RightToolbar.h"
#include "engine/FGManagerKinds.h"
#include "filters/decoders/switcher/AudioSwitcherFilter.h"
#include "filters/splitters/base/SplitterInterfaces.h"
#include "musicbox/GraphUtilities.h"
#include "platform/graph/Topology.h"
#include "platform/stock/video/VideoInterfaces.h"
#include "preview/Preview.h"
#include "settings/Settings.h"

#include "content/ProductContext.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <thread>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

bool OnUiThread()
{
    return QThread::currentThread() == qApp->thread();
}

} // namespace

void CMainFrame::OpenFiles(const QStringList& files, const QStringList& subtitles, REFERENCE_TIME start)
{
    auto request = std::make_unique<OpenFileData>();
    request->files = files;
    request->subtitleFiles = subtitles;
    if (!files.isEmpty() && CurrentSettings().AutoloadSubtitles) {
        for (const QString& path : SubtitleFilesBeside(files.front())) {
            if (!request->subtitleFiles.contains(path))
                request->subtitleFiles.push_back(path);
        }
    }
    request->startTime = start;
    OpenMedia(std::move(request));
}

void CMainFrame::OpenMedia(std::unique_ptr<OpenMediaData> owned)
{
    // The newest request wins over one that still waited.
    m_deferredOpen.reset();
    // A slide show gives the preview up to what opens.
    if (m_rightBar)
        m_rightBar->TaskView().SlideShowPanel().StopSlideShow();
    if (m_iMediaLoadState != LoadState::Closed)
        CloseMedia();
    // A close still running on the graph thread, as after a failed open: the open follows it, never lost.
    if (m_iMediaLoadState == LoadState::Closing) {
        m_deferredOpen = std::move(owned);
        return;
    }
    if (m_iMediaLoadState != LoadState::Closed)
        return;

    const std::shared_ptr<OpenMediaData> request = std::move(owned);
    AppSettings& settings = CurrentSettings();
    if (auto* file = dynamic_cast<OpenFileData*>(request.get()); file && !file->files.isEmpty()) {
        if (settings.RememberFilePos) {
            const int index = SelectFilePosition(settings.FilePositions, file->files.front());
            settings.CurrentFilePositionIndex = index;
            if (file->startTime == 0)
                file->startTime = settings.FilePositions[size_t(index)].Position;
        }
    }
    const bool isDevice = dynamic_cast<OpenDeviceData*>(request.get()) != nullptr;
    const bool onGraphThread = !isDevice && m_pGraphThread && CurrentSettings().EnableWorkerThreadForOpening;
    // The open counts as loading from the moment it is posted, so that a close or another open meanwhile waits for it.
    const auto session = std::make_shared<MediaSession>();
    {
        const std::lock_guard lock(m_sessionMutex);
        m_session = session;
    }
    m_fOpeningAborted = false;
    m_noteWhileClosed.clear();
    SetLoadState(LoadState::Loading);
    PublishSettings();
    m_openedThroughThread = onGraphThread;
    if (onGraphThread)
        m_pGraphThread->Post([this, request, session, token = m_graphJobs.Enter()] { DoOpenMedia(request, session); });
    else
        DoOpenMedia(request, session);
}

bool CMainFrame::IsOpenAborted(const MediaSession& session) const
{
    return session.abandoned || m_fOpeningAborted;
}

void CMainFrame::PostToFrame(const std::shared_ptr<MediaSession>& session, std::function<void()> action)
{
    QMetaObject::invokeMethod(
        this,
        [this, weak = std::weak_ptr<MediaSession>(session), action = std::move(action)] {
            const auto current = weak.lock();
            if (current && !current->abandoned && Session() == current)
                action();
        },
        Qt::QueuedConnection);
}

bool CMainFrame::DoOpenMedia(std::shared_ptr<OpenMediaData> request, const std::shared_ptr<MediaSession>& session)
{
    if (m_iMediaLoadState != LoadState::Loading || Session() != session)
        return false;
    // What a disc's file or image holds is read here, beside the window.
    DiscOpening disc = OpenDiscOfRequest(*request);
    if (!disc.clips.isEmpty()) {
        // A Blu-ray folder plays from the playlist, which this open gives way to.
        DoCloseMedia();
        QMetaObject::invokeMethod(
            this, [this, clips = disc.clips] { PutClipsInPlaylist(clips); }, Qt::QueuedConnection);
        return false;
    }
    if (disc.request) {
        request = std::move(disc.request);
        // The tracks are listed whether or not the first of them opens, and before the open is told of.
        if (!disc.tracks.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, image = disc.image, tracks = disc.tracks] { PutTracksInPlaylist(image, tracks); },
                Qt::QueuedConnection);
    }
    auto* fileRequest = dynamic_cast<OpenFileData*>(request.get());
    const bool known = dynamic_cast<OpenDVDData*>(request.get()) || dynamic_cast<OpenDeviceData*>(request.get());
    if (!known && (!fileRequest || fileRequest->files.isEmpty())) {
        DoCloseMedia();
        return false;
    }

    const QString abortText = Tr(kAbortedText);
    const QString failure = BuildOpenGraph(*request, *session, abortText);
    if (session->abandoned) {
        ReleaseAbandonedOpen(*session);
        return false;
    }
    if (!failure.isEmpty()) {
        // A close or a newer open that ends this one is no failure of the file.
        const bool aborted = failure == abortText || IsOpenAborted(*session);
        DoCloseMedia();
        // A disc that failed has no title yet: its path says which it was.
        const auto* disc = dynamic_cast<const OpenDVDData*>(request.get());
        const QString name = fileRequest                        ? fileRequest->files.first()
                             : disc && request->title.isEmpty() ? QDir::cleanPath(disc->path)
                                                                : request->title;
        PostOpenFailure(name, failure, aborted);
        return false;
    }
    if (!HandOverOpenedMedia(*request, session))
        return false;
    StartOpenedPlayback(session, fileRequest ? fileRequest->startTime : 0);
    ReportFailedPins(session);
    return true;
}

QString CMainFrame::BuildOpenGraph(OpenMediaData& request, MediaSession& session, const QString& abortText)
{
    QString failure;
    const auto step = [&](const std::function<QString()>& action) {
        if (failure.isEmpty() && IsOpenAborted(session))
            failure = abortText;
        if (failure.isEmpty())
            failure = action();
        if (failure.isEmpty() && IsOpenAborted(session))
            failure = abortText;
    };
    step([&] { return CreateGraphForRequest(request, session); });
    step([&] {
        if (auto* file = dynamic_cast<OpenFileData*>(&request))
            return OpenFile(*file, session);
        if (auto* disc = dynamic_cast<OpenDVDData*>(&request))
            return OpenDisc(*disc, session);
        if (auto* device = dynamic_cast<OpenDeviceData*>(&request)) {
            const QString failure = OpenCapture(*device, session);
            return failure.isEmpty() ? PreviewCapture(*device, session) : failure;
        }
        return Tr(kInvalidInputText);
    });
    step([&] {
        SetupSubtitles(session);
        return QString();
    });
    step([&] {
        SetupVideoWindow(session);
        return QString();
    });
    step([&] {
        LoadRequestedSubtitles(request, session);
        FinishGraph(session);
        return QString();
    });
    return failure;
}

void CMainFrame::LoadRequestedSubtitles(const OpenMediaData& request, const MediaSession& session)
{
    if (!session.subtitlePresenter || m_fAudioOnly)
        return;
    for (const QString& path : request.subtitleFiles)
        LoadSubtitle(path);
    if (SettingsSnapshot()->EnableSubtitles && !SubtitleStreams().empty()) {
        m_iSubtitleSel = 0;
        SelectSubtitleStream(false);
    }
}

void CMainFrame::PostOpenFailure(const QString& file, const QString& failure, bool aborted)
{
    QMetaObject::invokeMethod(
        this,
        [this, file, failure, aborted] {
            if (aborted) {
                SetCloseMessage(failure);
                return;
            }
            SetClosedStateMessage(failure);
            // The playlist may go on to its next file at once: the status line says for a while which one failed.
            m_openFailureNotice = QString("%1: %2").arg(QFileInfo(file.trimmed()).fileName(), failure);
            ShowStatusMessage(m_openFailureNotice, kStatusNoticeMs);
            Q_EMIT OpenFailed(failure);
        },
        Qt::QueuedConnection);
}

bool CMainFrame::HandOverOpenedMedia(const OpenMediaData& request, const std::shared_ptr<MediaSession>& session)
{
    const QString title = request.title;
    // Whichever way it came, from the playlist or not, a file that opened is a recent one, and so are its dubs.
    const auto* fileRequest = dynamic_cast<const OpenFileData*>(&request);
    const QStringList files = fileRequest ? fileRequest->files : QStringList();
    if (OnUiThread()) {
        TakeOpenedMedia(*session);
        AddRecentFiles(files);
        SetupWindowTitle(title);
        OnPostOpenMedia();
        return true;
    }
    // Run only while this open's session is the window's.
    PostToFrame(session, [this, title, files] {
        TakeOpenedMedia(*Session());
        AddRecentFiles(files);
        SetupWindowTitle(title);
        m_commands.Send(Command::PostOpenMedia);
    });
    // The UI thread may be inside a close that waits for this thread, so it is told, never asked. It says when it has
    // taken the open; an abort is seen within the interval.
    {
        std::unique_lock lock(m_loadStateMutex);
        while (m_iMediaLoadState == LoadState::Loading && !IsOpenAborted(*session))
            m_loadStateChanged.wait_for(lock, kPollInterval);
    }
    // A close that came meanwhile wins, and what was built goes, as after a failure; else its graph would run on
    // with nobody to stop it.
    if (session->abandoned) {
        ReleaseAbandonedOpen(*session);
        return false;
    }
    if (m_iMediaLoadState == LoadState::Loading) {
        DoCloseMedia();
        return false;
    }
    return true;
}

void CMainFrame::StartOpenedPlayback(const std::shared_ptr<MediaSession>& session, REFERENCE_TIME start)
{
    const bool openPaused = (SettingsSnapshot()->CmdLineFlags & CL_OPEN) != 0;
    PostToFrame(session, [this, openPaused, start, resume = session->dvdResume] {
        m_commands.Send(Command::Pause);
        if (!openPaused)
            m_commands.Send(Command::Play);
        CurrentSettings().CmdLineFlags &= ~uint32_t(CL_OPEN);
        if (start > 0)
            OnResumePosition(start);
        if (resume)
            m_disc->Resume(resume);
    });
}

void CMainFrame::TakeOpenedMedia(MediaSession& session)
{
    if (session.dvdControl && session.dvdInfo)
        m_disc->Attach(session.dvdControl, session.dvdInfo);
    m_lastFile = session.file;
    m_keyFrames = std::move(session.keyFrames);
    g_playbackMode = session.mode;
    Product().Preview.xRay = session.xRay;
}

void CMainFrame::ReleaseAbandonedOpen(MediaSession& session)
{
    // The window has gone on without this open; what it built goes with this thread.
    if (session.events)
        session.events->SetNotifyCallback({});
    if (session.control)
        session.control->Stop();
    if (session.presenter)
        session.presenter->SetClock(nullptr);
    ForgetVideoPresenter(session);
    if (session.sessionSource != 0)
        DetachGraphFromSession(session.graph.Get());
}

QString CMainFrame::CreateGraphForRequest(const OpenMediaData& request, MediaSession& session)
{
    if (dynamic_cast<const OpenDVDData*>(&request))
        session.graph = MakeCom<CFGManagerDVD>(&VideoWindow());
    else if (dynamic_cast<const OpenDeviceData*>(&request))
        session.graph = MakeCom<CFGManagerCapture>(&VideoWindow());
    else
        session.graph = MakeCom<CFGManagerPlayer>(&VideoWindow());
    if (!session.graph)
        return Tr(kNoGraphText);
    session.building = session.graph.Get();
    session.control = ComQuery<IMediaControl>(session.graph);
    session.events = ComQuery<IMediaEventEx>(session.graph);
    session.seeking = ComQuery<IMediaSeeking>(session.graph);
    session.basicAudio = ComQuery<IBasicAudio>(session.graph);
    session.frameStep = ComQuery<IVideoFrameStep>(session.graph);
    if (!session.control || !session.events || !session.seeking)
        return Tr(kNoInterfacesText);
    session.events->SetNotifyCallback([this, weak = QPointer<CMainFrame>(this)] {
        QMetaObject::invokeMethod(
            qApp,
            [weak] {
                if (weak)
                    weak->OnGraphNotify();
            },
            Qt::QueuedConnection);
    });
    session.chapters = MakeCom<CDSMChapterBag>();
    return {};
}

QString CMainFrame::OpenFile(OpenFileData& request, MediaSession& session)
{
    if (request.files.isEmpty())
        return Tr(kInvalidArgumentText);
    bool first = true;
    for (QString path : request.files) {
        path = path.trimmed();
        if (path.isEmpty() && !first)
            break;
        session.xRay = path.contains("/x-ray/", Qt::CaseInsensitive);
        const HRESULT result = RenderOneFile(path, session);
        if (Failed(result)) {
            if (first)
                return RenderFailureText(result, *session.graph);
            first = false;
            continue;
        }
        DumpGraphFilters(session.graph.Get());
        if (const QString failed = FailedPinsText(*session.graph); !failed.isEmpty())
            session.failedPins += failed;
        if (first) {
            session.file = path;
            if (request.startTime > 0)
                session.seeking->SetPositions(SeekPosition::At(request.startTime), {});
            request.title = path;
        }
        first = false;
    }

    SetupChapters(session);
    for (IBaseFilter* filter : session.graph->EnumFilters()) {
        if (const auto keyFrames = ComQuery<IKeyFrameInfo>(filter)) {
            session.keyFrames = keyFrames->ListKeyFrames().ValueOr({});
            break;
        }
    }
    session.mode = PlaybackMode::File;
    return {};
}

void CMainFrame::ReportFailedPins(const std::shared_ptr<MediaSession>& session)
{
    if (session->failedPins.isEmpty() || !SettingsSnapshot()->ReportFailedPins)
        return;
    const QString text = session->failedPins.join('\n');
    PostToFrame(session, [this, text] {
        ShowStatusMessage(text, kStatusNoticeMs);
        std::fprintf(stderr, "Melodra: %s\n", qUtf8Printable(text));
    });
}

void CMainFrame::SetupVideoWindow(MediaSession& session)
{
    QSize size;
    if (session.presenter)
        size = session.presenter->GetVideoSize(false);
    else if (session.videoPresenter)
        size = session.videoPresenter->GetVideoSize(false);
    for (IBaseFilter* filter : session.graph->EnumFilters()) {
        const auto pins = filter->EnumPins();
        if (pins.empty() || !pins.front()->ConnectedTo())
            continue;
        if (const auto image = ComQuery<IBasicVideo>(filter); image && !session.sourceImage)
            session.sourceImage = image;
        if (const auto window = ComQuery<IVideoWindow>(filter); window && !session.videoWindow) {
            session.videoWindow = window;
            session.basicVideo = ComQuery<IBasicVideo>(filter);
            if (session.basicVideo)
                size = session.basicVideo->GetVideoSize().ValueOr(size);
        }
    }
    m_fAudioOnly = size.width() <= 0 || size.height() <= 0;
}

void CMainFrame::FinishGraph(MediaSession& session)
{
    // The session's renderer stays only when it took the picture.
    if (session.sessionSource != 0) {
        const ComPtr<IBaseFilter> renderer =
            session.graph->FindFilterByName(QString::asprintf("VMR9 for %zx", size_t(session.graph.Get())));
        const auto pins = renderer ? renderer->EnumPins() : std::vector<ComPtr<IPin>>{};
        if (pins.empty() || !pins.front()->ConnectedTo()) {
            if (session.presenter)
                session.presenter->SetClock(nullptr);
            session.presenter = nullptr;
            session.subtitlePresenter = nullptr;
            DetachGraphFromSession(session.graph.Get());
            session.sessionSource = 0;
        }
    }
    RemoveUnconnectedFilters(session.graph.Get());
}

QString CMainFrame::ContentTitle() const
{
    IGraphBuilder2* graph = Graph();
    if (!graph)
        return {};
    for (const ComPtr<IBaseFilter>& filter : graph->EnumFilters()) {
        if (const auto content = ComQuery<IAMMediaContent>(filter.Get())) {
            if (const std::optional<QString> title = content->Title(); title && !title->isEmpty())
                return *title;
        }
    }
    return {};
}

void CMainFrame::SetupWindowTitle(const QString& title)
{
    QString text = "Melodra";
    if (!title.isEmpty()) {
        switch (CurrentSettings().TitleBarTextStyle) {
        case TitleBarStyle::FullPath:
            text = title + " - " + m_title;
            break;
        case TitleBarStyle::FileName: {
            QString name = title;
            if (g_playbackMode == PlaybackMode::File) {
                const QString last = title.section('/', -1);
                if (!last.isEmpty())
                    name = last;
                if (CurrentSettings().TitleBarTextTitle) {
                    if (const QString content = ContentTitle(); !content.isEmpty())
                        name = content;
                }
            } else if (g_playbackMode == PlaybackMode::Dvd) {
                name = "DVD";
            } else if (g_playbackMode == PlaybackMode::Capture) {
                name = "Live";
            }
            text = name + " - " + m_title;
            break;
        }
        default:
            break;
        }
    }
    setWindowTitle(text);
}

std::shared_ptr<MediaSession> CMainFrame::Session() const
{
    const std::lock_guard lock(m_sessionMutex);
    return m_session;
}

IGraphBuilder2* CMainFrame::Graph() const
{
    const auto session = Session();
    return session ? session->graph.Get() : nullptr;
}
