/*
 * Chooses between two routes: when SniffMediaContainer reports Asf and our demultiplexer can be
 * added, its outputs are rendered and that result is final; in any other case the graph renders
 * the name itself.
 */
#include "engine/RenderMedia.h"

#include "filters/product/wmf/WmfDemuxFilter.h"
#include "settings/MediaContainer.h"

HRESULT RenderMedia(IGraphBuilder2& graph, const QString& name)
{
    if (SniffMediaContainer(name) == MediaContainerKind::Asf) {
        if (const auto demultiplexer = AddWindowsMediaSource(graph, name))
            return RenderDemultiplexerOutputs(graph, **demultiplexer);
    }
    return graph.RenderFile(name);
}

HRESULT RenderDemultiplexerOutputs(IGraphBuilder2& graph, IBaseFilter& demultiplexer)
{
    const HRESULT result = graph.ConnectFilterOutputs(demultiplexer, nullptr);
    // S_FALSE would pass a success test, so it is turned into a failure code.
    return result == S_FALSE ? VFW_E_CANNOT_RENDER : result;
}
