#include "SplitterHarness.h"

#include "platform/graph/FilterGraph.h"
#include "platform/graph/Topology.h"
#include "platform/stock/NullRenderer.h"

#include <cstdlib>

namespace {

/// Longer than any input may take: the fuzzer's own time-out reports a slow input first.
constexpr std::chrono::seconds kLongestPlay{20};

CFilterGraph& Graph()
{
    static const ComPtr<CFilterGraph> graph = [] {
        auto made = MakeCom<CFilterGraph>();
        ComQuery<IMediaFilter>(made)->SetSyncSource(nullptr);
        return made;
    }();
    return *graph;
}

/// Runs the graph until every stream has ended. A graph that never ends is a fault.
void PlayFrom(REFERENCE_TIME from)
{
    CFilterGraph& graph = Graph();
    if (Failed(ComQuery<IMediaSeeking>(&graph)->SetPositions(SeekPosition::At(from), {})))
        return;
    if (Succeeded(ComQuery<IMediaControl>(&graph)->Run()) &&
        ComQuery<IMediaEventEx>(&graph)->WaitForCompletion(kLongestPlay) == VFW_E_TIMEOUT)
        std::abort();
    ComQuery<IMediaControl>(&graph)->Stop();
}

} // namespace

void FeedSplitter(ByteSpan input, const QString& extension, const AddReader& add)
{
    const QString path = InputPath(extension);
    ServeInMemory(path, input);
    CFilterGraph& graph = Graph();
    int connected = 0;
    if (const ComPtr<IBaseFilter> splitter = add(graph, path)) {
        for (const ComPtr<IPin>& output : PinsOf(*splitter, PinDirection::Output)) {
            if (output->ConnectedTo())
                continue;
            const auto sink = MakeCom<CDiscardingRenderer>();
            graph.AddFilter(*sink, "Sink");
            connected += Succeeded(graph.ConnectDirect(*output, *PinsOf(*sink, PinDirection::Input).front(), nullptr));
        }
    }
    // With no stream there is nothing to end. Half of the inputs, by their length, are played again from the middle,
    // which costs as much as the first play and reaches the seeking code.
    if (connected > 0) {
        PlayFrom(0);
        const auto duration = ComQuery<IMediaSeeking>(&graph)->GetDuration();
        if (input.size() % 2 == 1 && duration && *duration > 0)
            PlayFrom(*duration / 2);
    }
    for (const ComPtr<IBaseFilter>& filter : graph.EnumFilters())
        graph.RemoveFilter(*filter);
    // The events hold their senders: taken now, the input's filters go now, and none outlives the settings that a
    // filter saves as it goes.
    const auto events = ComQuery<IMediaEventEx>(&graph);
    while (events->GetEvent(std::chrono::milliseconds(0))) {
    }
    ServeInMemory({}, {});
}
