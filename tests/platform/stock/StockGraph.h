/*
 * Gives graph tests a fixture that registers the stock filters and owns one filter graph, along
 * with a short test film and common media types. A test puts filters into the graph with Add,
 * connects their pins, and drives it through the interfaces that Control and Seeking query from
 * that same graph.
 */
#pragma once

#include "platform/graph/FilterGraph.h"
#include "platform/stock/StockFilters.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

/// 4 seconds of H.264 with B pictures at 25 a second, a sync point every second, and 16-bit PCM.
inline QString Film()
{
    // With scene cut detection off, sync points fall at pictures 0, 25, 50 and 75 and nowhere
    // else.
    return FfmpegFixture("film.avi", "-f lavfi -i testsrc2=s=160x120:r=25:d=4 -f lavfi -i sine=440:r=48000:d=4 -ac 2 "
                                     "-c:v libx264 -bf 3 -g 25 -sc_threshold 0 -c:a pcm_s16le");
}

/// A plain graph with the stock filters at hand.
class StockGraph : public testing::Test {
protected:
    StockGraph() { RegisterStockFilters(); }

    template <class Filter, class... Arguments>
    ComPtr<Filter> Add(Arguments&&... arguments)
    {
        const auto filter = MakeCom<Filter>(std::forward<Arguments>(arguments)...);
        graph->AddFilter(*filter, "Filter");
        return filter;
    }

    ComPtr<IMediaControl> Control() const { return ComQuery<IMediaControl>(graph); }
    ComPtr<IMediaSeeking> Seeking() const { return ComQuery<IMediaSeeking>(graph); }
    // The limit of a minute turns a graph that never ends into a failure instead of a hang.
    HRESULT WaitForEnd() const { return ComQuery<IMediaEventEx>(graph)->WaitForCompletion(std::chrono::minutes(1)); }

    ComPtr<CFilterGraph> graph = MakeCom<CFilterGraph>();
};

inline constexpr MediaTypePair kI420{MEDIATYPE_Video, MEDIASUBTYPE_I420};
inline constexpr MediaTypePair kPcm{MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
inline constexpr REFERENCE_TIME kFrameTime = kUnitsPerSecond / 25;
