#pragma once

#include "engine/GraphBuilder2.h"

/// Renders a file or URL. A local Windows Media file goes through our own demultiplexer, and anything else through the
/// sources that the graph chooses.
HRESULT RenderMedia(IGraphBuilder2& graph, const QString& name);
