/*
 * Builds a small filter graph with one connected pair and two loners, then checks the helpers that
 * tell connected filters from lone ones, find the switcher and remove whatever has no connection.
 * The steps run in order on one graph, because the removal changes what the later lookups see. A
 * second test checks which extensions count as audio.
 */
#include "filters/decoders/switcher/AudioSwitcherFilter.h"
#include "musicbox/GraphUtilities.h"
#include "platform/graph/FilterGraph.h"
#include "support/ScriptedSource.h"

#include <gtest/gtest.h>

namespace {

const CMediaType kText{MEDIATYPE_Text, GUID_NULL, GUID_NULL};

/// A source connected to a sink, a lone source and a lone switcher.
struct Graph {
    Graph()
    {
        graph->AddFilter(*source, "source");
        graph->AddFilter(*sink, "sink");
        graph->AddFilter(*lone, "lone");
        graph->AddFilter(*switcher, "switcher");
        // The only link in the graph: it is what lets the source and the sink outlast the removal.
        graph->ConnectDirect(source->Output(), sink->Input(), nullptr);
    }

    const ComPtr<CFilterGraph> graph = MakeCom<CFilterGraph>();
    const ComPtr<CScriptedSource> source = MakeCom<CScriptedSource>(kText, std::vector<CapturedSample>{});
    const ComPtr<CCaptureSink> sink = MakeCom<CCaptureSink>(MediaTypePair{MEDIATYPE_Text, GUID_NULL});
    const ComPtr<CScriptedSource> lone = MakeCom<CScriptedSource>(kText, std::vector<CapturedSample>{});
    const ComPtr<CAudioSwitcherFilter> switcher = MakeCom<CAudioSwitcherFilter>();
};

} // namespace

TEST(GraphUtilities, TellConnectedFiltersFromLoneOnesAndRemoveTheLoneOnes)
{
    Graph test;
    ASSERT_TRUE(test.source->Output().ConnectedTo());
    EXPECT_EQ(FilterHasConnectedPin(test.source.Get()), S_OK);
    EXPECT_EQ(FilterHasConnectedPin(test.lone.Get()), E_FAIL);
    EXPECT_EQ(FilterHasConnectedPin(nullptr), E_UNEXPECTED);

    EXPECT_EQ(FindStreamSelectFilter(test.graph.Get()), ComPtr<IBaseFilter>(test.switcher.Get()));
    RemoveUnconnectedFilters(test.graph.Get());
    // Four filters went in; the lone source and the switcher are gone, which leaves two.
    EXPECT_EQ(test.graph->EnumFilters().size(), 2u);
    EXPECT_EQ(FindStreamSelectFilter(test.graph.Get()), nullptr);

    // Without expectations: returning from a null graph and from an empty one is the check.
    RemoveUnconnectedFilters(nullptr);
    RemoveUnconnectedFilters(MakeCom<CFilterGraph>().Get());
}

TEST(GraphUtilities, KnowAudioExtensionsInAnyCase)
{
    for (const char* extension : {".mp3", ".WMA", ".Flac", ".acc", ".wav"})
        EXPECT_TRUE(IsAudioFileExtension(extension)) << extension;
    // The dot belongs to the extension, so a bare "mp3" is refused.
    for (const char* extension : {".mp4", ".aac", "mp3", ""})
        EXPECT_FALSE(IsAudioFileExtension(extension)) << extension;
}
