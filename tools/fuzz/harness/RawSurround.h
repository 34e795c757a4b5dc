// Bare AC-3, E-AC-3 and DTS frames through the raw source, and the filter that takes a DVD's packet headers off
// them: what the ac3 and dts targets share.
#pragma once

#include "filters/containers/avi2ac3/AVI2AC3Filter.h"
#include "filters/containers/avi2ac3/PrivateStream.h"
#include "filters/containers/dtsac3/DTSAC3Source.h"
#include "harness/GraphSampling.h"
#include "harness/SplitterHarness.h"
#include "platform/graph/Topology.h"

/// The source's bare frames go through the repacker, which reads whatever headers they begin with.
inline ComPtr<IBaseFilter> AddRepackedSource(IFilterGraph& graph, const QString& path)
{
    const auto source = MakeCom<CDTSAC3Source>();
    graph.AddFilter(*source, "Source");
    if (Failed(source->Load(path, nullptr)))
        return nullptr;
    const auto repacker = MakeCom<CAVI2AC3Filter>();
    graph.AddFilter(*repacker, "Repacker");
    if (Failed(graph.ConnectDirect(*PinsOf(*source, PinDirection::Output).front(),
                                   *PinsOf(*repacker, PinDirection::Input).front(), nullptr)))
        return source;
    return repacker;
}

/// One input of bare frames: its layout and first headers, and sometimes the graph, reading it as a file named by
/// `extension`.
inline void FeedRawSurround(const uint8_t* data, size_t size, const char* extension)
{
    // The layout that the first frame gives, and the headers of the first chunk.
    if (const auto layout =
            dtsac3::ReadStreamLayout(InputOf(data, size).first(std::min(size, dtsac3::kStreamHeaderBytes)))) {
        Bytes headers(dvd::kWrappingBytes);
        dvd::WriteHeaders(MEDIATYPE_DVD_ENCRYPTED_PACK, std::min<size_t>(layout->chunkSize, size), layout->substreamId,
                          headers);
    }
    if (!GoesThroughGraph(size))
        return;
    StartApplication();
    FeedSplitter(InputOf(data, size), extension, AddRepackedSource);
}
