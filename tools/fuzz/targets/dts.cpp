// Files of bare DTS frames through the raw source, and the filter that takes a DVD's packet headers off them.

#include "filters/containers/avi2ac3/AVI2AC3Filter.h"
#include "filters/containers/dtsac3/DTSAC3Source.h"
#include "harness/SplitterHarness.h"
#include "platform/graph/Topology.h"

namespace {

/// The source's bare frames go through the repacker, which reads whatever headers they begin with.
ComPtr<IBaseFilter> AddRepackedSource(IFilterGraph& graph, const QString& path)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    FeedSplitter(InputOf(data, size), ".dts", AddRepackedSource);
    return 0;
}
