/*
 * Puts one slide-show record on screen as a running layer: the source filter is set up from the
 * record and added to a new graph, the session's renderer joins it, and rendering the output pin
 * connects the two.
 */
#include "filters/product/sources/SlideTransitionSourceFilter.h"
#include "platform/graph/FilterGraph.h"
#include "preview/Preview.h"
#include "preview/SourceGraphs.h"
#include "util/Trace.h"

std::unique_ptr<CSourceGraph> CreateSlideShowSourceGraph(SourceRecord record)
{
    const auto source = MakeCom<CSlideTransitionSourceFilter>();
    record->pSourceFilter = source;
    if (Failed(source->SetSource(record)))
        return nullptr;
    // From here an early return destroys the graph object, whose destructor stops and detaches it.
    std::unique_ptr<CSourceGraph> graph(new CSourceGraph(MakeCom<CFilterGraph>(), record));
    const QString name = QString::asprintf("SourceSlideShowFilter for %zx", size_t(&graph->Graph()));
    if (Failed(graph->Graph().AddFilter(*source, name)))
        return nullptr;
    if (!AttachSourceGraphToSession(graph->Graph(), record))
        return nullptr;
    if (const HRESULT rendered = graph->Graph().Render(source->OutputPin()); Failed(rendered)) {
        DebugTrace("err:SlideShow Render");
        return nullptr;
    }
    ComQuery<IMediaControl>(graph->m_graph)->Run();
    return graph;
}
