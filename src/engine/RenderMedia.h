#pragma once

#include "engine/GraphBuilder2.h"

/// Renders a file or URL. A local Windows Media file goes through our own demultiplexer, and anything else through the
/// sources that the graph chooses.
HRESULT RenderMedia(IGraphBuilder2& graph, const QString& name);

/// Renders every output of a demultiplexer already in the graph. One that exposes no stream renders nothing, and that
/// is a failure here, where the graph manager calls it a success.
HRESULT RenderDemultiplexerOutputs(IGraphBuilder2& graph, IBaseFilter& demultiplexer);
