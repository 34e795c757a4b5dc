/*
 * Builds the graph that plays one file and ties its picture to the window. RenderOneFile first
 * tries to give the session to the mixer, then chooses a source by the file's extension, and after
 * a success takes up the presenter the graph brought. Two roads exclude each other here: a
 * non-zero sessionSource means that the mixer draws the picture, and TakeVideoPresenter then
 * leaves the session alone. Callbacks that come on other threads are queued to the window, and
 * ForgetVideoPresenter undoes the links that TakeVideoPresenter made.
 */
#include "apps/orvid/frame/ChapterSources.h"
#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/frame/RendererChoice.h"
#include "apps/orvid/frame/SourcePresenter.h"
#include "content/Pictures.h"
#include "content/ProductContext.h"
#include "engine/RenderMedia.h"
#include "engine/presenters/DX9AllocatorPresenter.h"
#include "engine/presenters/PresentedFrames.h"
#include "filters/product/sources/CxImageSourceFilter.h"
#include "filters/product/sources/GraphFlashSourceFilter.h"
#include "platform/graph/BasePin.h"
#include "preview/Preview.h"
#include "settings/Settings.h"

#include <QFileInfo>

namespace {

// Size and frame rate are copied from the camera settings at this moment, but the colour
// adjustment is a pointer to the shared Effects, so later changes to them show through the record.
SourceRecord MakePlayerRecord(const QString& path)
{
    const VCamConfig& camera = Product().CameraConfig;
    auto record = std::make_shared<SOURCE_GRAPH_PARAM>();
    record->nKind = SourceKind::Player;
    record->pszFile = path;
    record->nWidth = camera.width;
    record->nHeight = camera.height;
    record->fFrameRate = camera.frameRate;
    record->pColourAdjust = &Product().Effects;
    return record;
}

/// The filters that a failed attempt left in the graph.
std::vector<ComPtr<IBaseFilter>> FiltersAddedSince(IFilterGraph& graph, const std::vector<ComPtr<IBaseFilter>>& before)
{
    std::vector<ComPtr<IBaseFilter>> added = graph.EnumFilters();
    // The returned pointers keep the filters alive while the caller takes them out of the graph.
    std::erase_if(added, [&](const ComPtr<IBaseFilter>& filter) { return std::ranges::count(before, filter) != 0; });
    return added;
}

} // namespace

/// Gives the graph to the mixer once, with the presenter that draws its subtitles in between.
static void AttachToSession(MediaSession& session, const QString& path, CMainFrame& frame)
{
    // A chosen renderer that exists takes the pane itself.
    if (session.sessionSource != 0 || RoadOf(SettingsSnapshot()->DSVidRen) != RendererRoad::Mixer)
        return;
    const ComPtr<IVMRSurfaceAllocator9> mixer = GetSessionPresenter();
    if (!mixer)
        return;
    const SourceRecord record = MakePlayerRecord(path);
    // The mixer calls this on its own thread; the frame is reached through its event queue, and not at all once gone.
    record->onCaptured = [frame = QPointer<CMainFrame>(&frame)](SourceCapture capture) {
        QMetaObject::invokeMethod(
            frame.get(),
            [frame, capture = std::move(capture)] {
                if (frame)
                    frame->OnSourceCaptured(capture);
            },
            Qt::QueuedConnection);
    };
    const SourceId id = AttachSourceGraphToSession(*session.graph, record);
    if (id == 0)
        return;
    // From here on the session counts as the mixer's: a second call returns at the top.
    session.sessionSource = id;
    // The renderer is found by a name that holds the graph's address in hexadecimal: a graph at
    // 0x1a2b gives "VMR9 for 1a2b". It has to match the name under which the renderer was added.
    const ComPtr<IBaseFilter> renderer =
        session.graph->FindFilterByName(QString::asprintf("VMR9 for %zx", size_t(session.graph.Get())));
    if (const auto notify = ComQuery<IVMRSurfaceAllocatorNotify9>(renderer)) {
        session.presenter = MakeCom<CSourcePresenter>(mixer, id);
        // The presenter has its clock before the renderer is told to use it.
        session.presenter->SetClock(session.seeking.Get());
        session.subtitlePresenter = session.presenter;
        notify->AdviseSurfaceAllocator(id, session.presenter.Get());
    }
}

HRESULT CMainFrame::RenderOneFile(const QString& path, MediaSession& session)
{
    IGraphBuilder2& graph = *session.graph;
    AttachToSession(session, path, *this);
    // Listed after the session is attached, so that a failed file takes out its own filters and
    // leaves the mixer's in place.
    const std::vector<ComPtr<IBaseFilter>> before = graph.EnumFilters();

    HRESULT result = S_OK;
    // Only the last suffix counts, in either case: "intro.SWF" is taken as Flash, "intro.swf.avi"
    // is not.
    if (QFileInfo(path).suffix().compare("swf", Qt::CaseInsensitive) == 0) {
        const SourceRecord record = MakePlayerRecord(path);
        const auto source = MakeCom<CGraphFlashSourceFilter>();
        result = source->SetSource(record);
        if (Succeeded(result))
            result = graph.AddFilter(*source, QString::asprintf("SourceSwfFilter for %zx", size_t(&graph)));
        if (Succeeded(result))
            result = graph.Render(source->OutputPin());
        // Only a Flash file that rendered sets this to true; the other branches leave it as it
        // was.
        session.loops = Succeeded(result);
    } else if (GetImageFormatFromExt(path) != ImageFormat::Unknown) {
        const SourceRecord record = MakePlayerRecord(path);
        const auto source = MakeCom<CCxImageSourceFilter>();
        result = source->SetSource(record);
        if (Succeeded(result))
            result = graph.AddFilter(*source, QString::asprintf("SourceCxImageFilter for %zx", size_t(&graph)));
        if (Succeeded(result))
            result = graph.Render(source->OutputPin());
    } else {
        result = RenderMedia(graph, path);
    }
    if (Failed(result)) {
        // A half-built chain must not stay behind, or the next attempt on the same graph would
        // find its filters there.
        for (const ComPtr<IBaseFilter>& filter : FiltersAddedSince(graph, before))
            graph.RemoveFilter(*filter);
    } else {
        TakeVideoPresenter(session, path);
    }
    return result;
}

void CMainFrame::TakeVideoPresenter(MediaSession& session, const QString& path)
{
    if (session.videoPresenter || session.sessionSource != 0)
        return;
    session.videoPresenter = session.graph->FindRetained<ISubPicAllocatorPresenter>();
    if (!session.videoPresenter)
        return;
    session.subtitlePresenter = session.videoPresenter;
    // The pane is the presenter's; the preview, the virtual camera and recordings still have the film.
    if (const auto tap = ComQuery<DSObjects::IPresentedFrameTap>(session.videoPresenter.Get())) {
        const ComPtr<IVMRSurfaceAllocator9> mixer = GetSessionPresenter();
        // Without a mixer the id stays 0, no tap is set, and the presenter simply draws to the
        // pane.
        const SourceId id = mixer ? FeedGraphToSession(*session.graph, MakePlayerRecord(path)) : 0;
        if (id != 0) {
            session.presenterFeed = id;
            tap->SetFrameTap(mixer, id);
        }
    }
    if (const auto presenter = ComQuery<DSObjects::CDX9AllocatorPresenter>(session.videoPresenter.Get())) {
        // A change of the picture's shape comes on a streaming thread.
        presenter->SetPlacementHandler([frame = QPointer<CMainFrame>(this)] {
            QMetaObject::invokeMethod(
                frame.get(),
                [frame] {
                    if (frame)
                        frame->PlaceVideoWindow(false);
                },
                Qt::QueuedConnection);
        });
    }
}

void CMainFrame::ForgetVideoPresenter(MediaSession& session)
{
    // The tap goes first, so that the presenter stops passing frames under an id that the next
    // line detaches.
    if (const auto tap = ComQuery<DSObjects::IPresentedFrameTap>(session.videoPresenter.Get()))
        tap->SetFrameTap(nullptr, 0);
    // The exchange takes the id and clears it in one step, so a repeated call cannot detach the
    // same feed twice.
    DetachSessionGraphById(session.presenterFeed.exchange(0));
    if (const auto presenter = ComQuery<DSObjects::CDX9AllocatorPresenter>(session.videoPresenter.Get()))
        presenter->SetPlacementHandler({});
    if (session.videoPresenter)
        session.videoPresenter->SetSubPicProvider(nullptr);
}

void CMainFrame::SetupChapters(MediaSession& session)
{
    const std::vector<ComPtr<IBaseFilter>> filters = session.graph->EnumFilters();
    CollectChapters(filters, *session.chapters, ChapterLanguage());
}

void CMainFrame::AttachSourceToSession(MediaSession& session)
{
    // Attaches with an empty path, for a session that gets no file through RenderOneFile; it
    // changes nothing when the session already has its source.
    AttachToSession(session, {}, *this);
}
