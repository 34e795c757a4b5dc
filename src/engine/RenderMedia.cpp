#include "engine/RenderMedia.h"

#include "filters/product/wmf/WmfDemuxFilter.h"
#include "settings/MediaContainer.h"

HRESULT RenderMedia(IGraphBuilder2& graph, const QString& name)
{
    if (SniffMediaContainer(name) == MediaContainerKind::Asf) {
        if (const auto demultiplexer = AddWindowsMediaSource(graph, name))
            return graph.ConnectFilterOutputs(**demultiplexer, nullptr);
    }
    return graph.RenderFile(name);
}
