#pragma once

#include "platform/graph/GraphInterfaces.h"

/// The plain graph's search for the filters between an output pin and an input pin, or a renderer where the target
/// is null. Filters of the graph come first, then those of the registry by merit. A failed search leaves no trace.
class ChainBuilder {
public:
    ChainBuilder(IGraphBuilder& graph, RenderMode mode) : m_graph(graph), m_mode(mode) {}

    HRESULT Build(IPin& output, IPin* target);
    /// Takes one of the filter's open outputs to the target, or each of them to a renderer.
    HRESULT BuildOutputs(IBaseFilter& filter, IPin* target);

private:
    HRESULT BuildThrough(IPin& output, IBaseFilter& filter, IPin* target);
    HRESULT BuildThroughRegistry(IPin& output, IPin* target);

    IGraphBuilder& m_graph;
    const RenderMode m_mode;
};
