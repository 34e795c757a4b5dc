/*
 * Searches depth first for a chain of filters. `Build` tries a direct connection, then the filters
 * already in the graph, then the registry. Each candidate goes through `BuildThrough`, which
 * connects one of its inputs and hands its outputs to `BuildOutputs`, and that calls `Build` again
 * for each. The recursion ends at a direct connection to the target or at a filter with no open
 * output. On failure the level that connected a pin or added a filter undoes it before trying the
 * next.
 */
#include "platform/graph/ChainBuilder.h"

#include "platform/graph/ClassRegistry.h"
#include "platform/graph/Topology.h"

HRESULT ChainBuilder::Build(IPin& output, IPin* target)
{
    if (output.ConnectedTo() || (target && target->ConnectedTo()))
        return VFW_E_ALREADY_CONNECTED;
    if (target && Succeeded(m_graph.ConnectDirect(output, *target, nullptr)))
        return S_OK;

    for (IBaseFilter* filter : m_graph.EnumFilters()) {
        // The target's own filter was already tried directly above, and going through it could not
        // end at its own input.
        if (target && filter == &target->Filter())
            continue;
        if (const HRESULT result = BuildThrough(output, *filter, target); Succeeded(result))
            return result;
    }
    return BuildThroughRegistry(output, target);
}

HRESULT ChainBuilder::BuildThroughRegistry(IPin& output, IPin* target)
{
    // With a target, or when only existing renderers may be used, a new filter that ends the
    // stream is no help, so it must have an output.
    FilterQuery query{.needsOutput = target || m_mode == RenderMode::ExistingRenderers};
    for (const CMediaType& type : output.EnumMediaTypes())
        query.inputTypes.push_back(type.Pair());

    for (const FilterRegistration& candidate : SystemFilterMapper().EnumMatchingFilters(query)) {
        if (!m_graph.ShouldOperationContinue())
            return E_ABORT;
        // One of each class in a chain, or a converter would feed another for ever.
        if (AnyUpstream(output.Filter(), [&](IBaseFilter& filter) { return filter.GetClassID() == candidate.clsid; }))
            continue;
        const auto filter = candidate.CreateFilter();
        if (!filter || Failed(m_graph.AddFilter(**filter, candidate.name)))
            continue;
        if (const HRESULT result = BuildThrough(output, **filter, target); Succeeded(result))
            return result;
        m_graph.RemoveFilter(**filter);
    }
    return target ? VFW_E_CANNOT_CONNECT : VFW_E_CANNOT_RENDER;
}

HRESULT ChainBuilder::BuildThrough(IPin& output, IBaseFilter& filter, IPin* target)
{
    for (IPin* input : OpenPinsOf(filter, PinDirection::Input)) {
        if (Failed(m_graph.ConnectDirect(output, *input, nullptr)))
            continue;
        if (const HRESULT result = BuildOutputs(filter, target); Succeeded(result))
            return result;
        m_graph.Disconnect(output);
    }
    return VFW_E_CANNOT_CONNECT;
}

HRESULT ChainBuilder::BuildOutputs(IBaseFilter& filter, IPin* target)
{
    bool someBuilt = false;
    bool someLeft = false;
    for (IPin* output : OpenPinsOf(filter, PinDirection::Output)) {
        const HRESULT result = Build(*output, target);
        if (result == E_ABORT || (target && Succeeded(result)))
            return result;
        someBuilt |= Succeeded(result);
        someLeft |= result != S_OK;
    }
    if (target)
        return VFW_E_CANNOT_CONNECT;
    // A filter without open outputs never enters the loop and gives S_OK, which is how a renderer
    // completes a chain. With two outputs, one rendered and one failed, the result is
    // VFW_S_PARTIAL_RENDER; a partial result from deeper down sets both flags and stays partial.
    if (!someLeft)
        return S_OK;
    return someBuilt ? VFW_S_PARTIAL_RENDER : VFW_E_CANNOT_RENDER;
}
