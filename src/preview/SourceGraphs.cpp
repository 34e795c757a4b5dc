/*
 * Builds, runs and takes down the private graphs that feed single layers into the mixing session.
 * Both builders keep one order: refuse a second layer of the kind, fill a new record, set up the
 * source filter from it, add the filter to a graph, attach that graph to the session, and then
 * render the source's pin. Attaching comes before rendering because it brings the renderer that
 * the pin is to reach. The returned object owns the running graph, and destroying it ends the
 * layer.
 */
#include "preview/SourceGraphs.h"

#include "content/ProductContext.h"
#include "filters/product/sources/KtvTitleSourceFilter.h"
#include "karaoke/SongLyrics.h"
#include "platform/graph/FilterGraph.h"
#include "preview/Preview.h"
#include "preview/PreviewShowing.h"
#include "util/Trace.h"

#include <thread>

namespace {

/// Lets the session's renderer give back its last surface before the graph goes.
constexpr auto kDetachPause = std::chrono::milliseconds(50);
/// What the lyric layer's drawing and its way to the mixer take, at most.
constexpr REFERENCE_TIME kLayerReady = 4 * kUnitsPerMillisecond;

// The graph's address in the name tells apart the filters of graphs that are alive at the same
// time.
QString FilterName(const char* format, const IGraphBuilder& graph)
{
    return QString::asprintf(format, size_t(&graph));
}

} // namespace

CSourceGraph::CSourceGraph(ComPtr<IGraphBuilder> graph, SourceRecord record)
    : m_graph(std::move(graph)), m_record(std::move(record))
{}

CSourceGraph::~CSourceGraph()
{
    // Streaming stops before the renderer is detached. The pause falls inside this body because
    // the members, and with them the graph, are released after it ends.
    ComQuery<IMediaControl>(m_graph)->Stop();
    DetachGraphFromSession(m_graph.Get());
    std::this_thread::sleep_for(kDetachPause);
}

std::unique_ptr<CSourceGraph> CreateKtvTitleSourceGraph()
{
    if (IsSessionKindPresent(SourceKind::KaraokeTitle))
        return nullptr;
    const CProductContext& product = Product();
    const SourceRecord record = MakeSourceRecord(SourceKind::KaraokeTitle);
    record->pKindData = product.Karaoke.song;
    record->nWidth = product.CameraConfig.width;
    record->nHeight = product.CameraConfig.height;
    record->fFrameRate = product.CameraConfig.frameRate;

    // The time handed in is ignored: the lyrics are drawn for the moment at which the layer will
    // be seen, reckoned from the steady clock plus 4 ms.
    const auto source = MakeCom<CKtvTitleSourceFilter>([](Frame frame, REFERENCE_TIME) {
        // The layer is seen with the preview's next frame that mixes it.
        RenderKtvLyricFrame(Product(), frame, GetPreviewShowing().DrawTimeForLayer(SteadyTime() + kLayerReady));
    });
    record->pSourceFilter = source;
    if (Failed(source->SetSource(record)))
        return nullptr;
    // The constructor is private and open to friends, which std::make_unique is not, hence the
    // plain `new`.
    std::unique_ptr<CSourceGraph> graph(new CSourceGraph(MakeCom<CFilterGraph>(), record));
    if (Failed(graph->Graph().AddFilter(*source, FilterName("SourceKSCFilter for %zx", graph->Graph()))))
        return nullptr;
    if (!AttachSourceGraphToSession(graph->Graph(), record))
        return nullptr;
    if (const HRESULT rendered = graph->Graph().Render(source->OutputPin()); Failed(rendered)) {
        DebugTrace("err:KtvTitle Render");
        return nullptr;
    }
    ComQuery<IMediaControl>(graph->m_graph)->Run();
    return graph;
}

std::unique_ptr<CSourceGraph> CreateScreenCaptureSourceGraph(ScreenFrameGrabber grab)
{
    if (IsSessionKindPresent(SourceKind::ScreenCapture))
        return nullptr;
    const CProductContext& product = Product();
    const SourceRecord record = MakeSourceRecord(SourceKind::ScreenCapture);
    record->nWidth = product.CameraConfig.width;
    record->nHeight = product.CameraConfig.height;
    record->fFrameRate = product.CameraConfig.frameRate;

    const auto source = MakeCom<CScreenCaptureSourceFilter>(std::move(grab));
    record->pSourceFilter = source;
    if (Failed(source->SetSource(record)))
        return nullptr;
    std::unique_ptr<CSourceGraph> graph(new CSourceGraph(MakeCom<CFilterGraph>(), record));
    if (Failed(graph->Graph().AddFilter(*source, FilterName("ScreenCaptureSourceFilter for %zx", graph->Graph()))))
        return nullptr;
    if (!AttachSourceGraphToSession(graph->Graph(), record))
        return nullptr;
    if (const HRESULT rendered = graph->Graph().Render(source->OutputPin()); Failed(rendered)) {
        DebugTrace("err:ScreenCapture Render");
        return nullptr;
    }
    ComQuery<IMediaControl>(graph->m_graph)->Run();
    return graph;
}
