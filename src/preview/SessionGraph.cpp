/*
 * Joins one graph to the mixer as a source and keeps the id that the wizard gives for it. The
 * graph is either built here for a file, or belongs to someone else and gets a renderer added or
 * is merely fed. Only a graph built here is run and stopped here, and a thread of its own restarts
 * it at each end. Each way in lists its graph among the running ones once everything before has
 * succeeded.
 */
#include "preview/SessionGraph.h"

#include "content/ProductContext.h"
#include "engine/FGManagerKinds.h"
#include "filters/product/sources/CxImageSourceFilter.h"
#include "filters/product/sources/GraphFlashSourceFilter.h"
#include "platform/base/Notice.h"
#include "platform/base/Thread.h"
#include "platform/graph/ClassRegistry.h"
#include "preview/RunningGraphs.h"
#include "preview/mixer/MultiStreamWizard.h"

#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

/// A file that ends or fails at once is not restarted more often than this.
constexpr auto kShortestLoop = 50ms;

/// The mixer keeps a source's latest frame, so a picture need not come as often as it is drawn.
constexpr float kPictureRate = 5;

HRESULT RenderPicture(IGraphBuilder& graph, const QString& path)
{
    // A record of its own, since the filter makes the one it is given the player's.
    const auto record = std::make_shared<SOURCE_GRAPH_PARAM>();
    record->pszFile = path;
    record->fFrameRate = kPictureRate;
    const auto source = MakeCom<CCxImageSourceFilter>();
    RETURN_IF_FAILED(source->SetSource(record));
    RETURN_IF_FAILED(graph.AddFilter(*source, QString::asprintf("SourceCxImageFilter for %zx", size_t(&graph))));
    return graph.Render(source->OutputPin());
}

/// A movie file's layer plays at the output's size and rate, which the layer's record has.
HRESULT RenderMovie(IGraphBuilder& graph, const QString& path, const SOURCE_GRAPH_PARAM& layer)
{
    const SourceRecord record = MakeSourceRecord(SourceKind::Player, path);
    // The size is taken only as a pair: a layer of 1280 by 0 leaves both of the record's own
    // values.
    if (layer.nWidth > 0 && layer.nHeight > 0) {
        record->nWidth = layer.nWidth;
        record->nHeight = layer.nHeight;
    }
    if (layer.fFrameRate > 0)
        record->fFrameRate = layer.fFrameRate;
    const auto source = MakeCom<CGraphFlashSourceFilter>();
    RETURN_IF_FAILED(source->SetSource(record));
    RETURN_IF_FAILED(graph.AddFilter(*source, QString::asprintf("SourceSwfFilter for %zx", size_t(&graph))));
    return graph.Render(source->OutputPin());
}

// Only the last suffix counts, in either case: "a.SWF" is a movie, "a.swf.avi" is not.
bool IsMovieFile(const QString& path)
{
    return QFileInfo(path).suffix().compare(QStringLiteral("swf"), Qt::CaseInsensitive) == 0;
}

bool EndsPlayback(GraphEventCode code)
{
    return code == EC_COMPLETE || code == EC_USERABORT || code == EC_ERRORABORT;
}

} // namespace

HRESULT CSessionGraph::AddRenderer(IGraphBuilder& graph, const QString& name, CMultiStreamWizard& wizard)
{
    // Failures are announced only for someone else's graph; OpenFile sets m_ownGraph before it
    // calls, so its failures are just returned.
    const auto fail = [this](HRESULT result, const char* text) {
        if (!m_ownGraph)
            NoticeOnce(text);
        return result;
    };
    // The converter is optional: the graph is built without it when it cannot be created or added.
    if (const auto converter = CreateFilter(CLSID_Colour))
        graph.AddFilter(**converter, "ColorSpaceConverter");
    const auto renderer = CreateFilter(CLSID_VideoMixingRenderer9);
    if (!renderer)
        return renderer.Code();
    m_renderer = *renderer;
    if (const HRESULT result = graph.AddFilter(*m_renderer, name); Failed(result))
        return fail(result, "Failed to add VMR9 to the graph");

    const auto config = ComQuery<IVMRFilterConfig9>(m_renderer);
    if (!config)
        return fail(E_NOINTERFACE, "Cannot get IVMRFilterConfig9 from VMR9");
    // The mode has to be chosen before the renderer's pins are connected, so it is set before the
    // callers render anything.
    if (const HRESULT result = config->SetRenderingMode(VMR9Mode::Renderless); Failed(result))
        return fail(result, "Failed to set VMR9 to the renderless mode");
    const Result<SourceId> id = wizard.Attach(m_record, *m_renderer);
    if (!id)
        return fail(id.Code(), "Failed to attach graph to the wizard");
    m_id = *id;
    return S_OK;
}

HRESULT CSessionGraph::OpenFile(const QString& path, CMultiStreamWizard& wizard)
{
    // A plain graph would not know our own splitters and decoders.
    m_ownGraph = MakeCom<CFGManagerCustom>();
    RETURN_IF_FAILED(AddRenderer(*m_ownGraph, "VMR9 for " + QFileInfo(path).fileName(), wizard));
    const bool isPicture = GetImageFormatFromExt(path) != ImageFormat::Unknown;
    HRESULT result = isPicture           ? RenderPicture(*m_ownGraph, path)
                     : IsMovieFile(path) ? RenderMovie(*m_ownGraph, path, *m_record)
                                         : m_ownGraph->RenderFile(path);
    // Rendering can succeed without a picture, as for a file with sound alone. The renderer's
    // first pin is then unconnected, and the file counts as failed.
    if (Succeeded(result) && !m_renderer->EnumPins().front()->ConnectedTo())
        result = E_FAIL;
    if (Failed(result)) {
        // The renderer is already attached by now, so the source is taken out again and the id
        // goes back to 0.
        wizard.Detach(std::exchange(m_id, 0));
        return result;
    }

    m_record->rotCookie = RegisterGraphInRot(*m_ownGraph);
    // The thread starts only after every failure exit. Playback does not start here but with Run.
    m_looper = std::thread(&CSessionGraph::RestartAtEachEnd, this);
    return S_OK;
}

// Leaves m_ownGraph unset, so no loop thread starts and the graph's owner keeps control of
// playback.
HRESULT CSessionGraph::AttachGraph(IGraphBuilder& graph, CMultiStreamWizard& wizard)
{
    m_record->pAttachedGraph = &graph;
    RETURN_IF_FAILED(AddRenderer(graph, RendererName(graph), wizard));
    m_record->rotCookie = RegisterGraphInRot(graph);
    return S_OK;
}

HRESULT CSessionGraph::FeedGraph(IGraphBuilder& graph, CMultiStreamWizard& wizard)
{
    m_record->pAttachedGraph = &graph;
    const Result<SourceId> id = wizard.AttachFed(m_record, graph);
    if (!id)
        return id.Code();
    m_id = *id;
    m_record->rotCookie = RegisterGraphInRot(graph);
    return S_OK;
}

QString CSessionGraph::RendererName(const IGraphBuilder& graph)
{
    return QString::asprintf("VMR9 for %zx", size_t(&graph));
}

HRESULT CSessionGraph::Run()
{
    const auto control = ComQuery<IMediaControl>(m_ownGraph);
    return control ? control->Run() : E_UNEXPECTED;
}

// While the loop thread lives, an end event still in the queue can run the graph again after this
// stop; calling StopThread first rules that out.
HRESULT CSessionGraph::StopAndWait()
{
    const auto control = ComQuery<IMediaControl>(m_ownGraph);
    return control ? control->Stop() : E_UNEXPECTED;
}

void CSessionGraph::StopThread()
{
    // Set before the wake, so that the loop finds it when it checks its condition again. The join
    // means this must not be called on the loop thread itself.
    m_stop.Set();
    m_wake.Set();
    if (m_looper.joinable())
        m_looper.join();
}

// Empties the event queue, then sleeps until the graph's callback or StopThread wakes it. An abort
// restarts the file just as a normal end does.
void CSessionGraph::RestartAtEachEnd()
{
    SetThreadName("source loop");
    const auto events = ComQuery<IMediaEventEx>(m_ownGraph);
    events->SetNotifyCallback([this] { m_wake.Set(); });
    while (!m_stop.IsSet()) {
        const std::optional<GraphEvent> event = events->GetEvent(0ms);
        if (!event) {
            m_wake.Wait();
        } else if (EndsPlayback(event->code)) {
            ComQuery<IMediaSeeking>(m_ownGraph)->SetPositions(SeekPosition::At(0), {});
            Run();
            // Waiting on the stop event lets StopThread cut the pause short. At 50 ms, a file that
            // fails at once is retried at most 20 times a second.
            m_stop.Wait(kShortestLoop);
        }
    }
    // The callback holds this object's pointer, so it is removed before the thread ends.
    events->SetNotifyCallback({});
}
