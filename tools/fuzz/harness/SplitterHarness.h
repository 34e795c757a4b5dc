#pragma once

#include "FuzzHarness.h"
#include "platform/base/Com.h"
#include "platform/graph/GraphInterfaces.h"

#include <functional>

/// Puts the filters that read the file at the path into the graph, and gives the one whose outputs are its streams,
/// or null when the file is refused.
using AddReader = std::function<ComPtr<IBaseFilter>(IFilterGraph& graph, const QString& path)>;

/// Serves the input as the file `extension` names, lets `add` read it, connects a discarding renderer to each output
/// that `add` left open,
/// and plays it all without a clock, then an input of odd length again from the middle. The graph is made once and
/// emptied after each input.
void FeedSplitter(ByteSpan input, const QString& extension, const AddReader& add);

/// The same for a source filter class, which reads the file itself.
template <class Source>
int FeedSourceOf(const uint8_t* data, size_t size, const QString& extension)
{
    StartApplication();
    FeedSplitter(InputOf(data, size), extension, [](IFilterGraph& graph, const QString& path) -> ComPtr<IBaseFilter> {
        const auto source = MakeCom<Source>();
        graph.AddFilter(*source, "Source");
        if (Failed(ComQuery<IFileSourceFilter>(source)->Load(path, nullptr)))
            return nullptr;
        return source;
    });
    return 0;
}
