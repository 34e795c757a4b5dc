/*
 * Tests which media types the null renderers accept, the helpers that inspect a filter graph, and
 * the ways to create a filter by name or from a library. The graph test joins a scripted source to
 * a null audio renderer, asks the helpers before and after the connection, and then plays to the
 * end. The loading tests register a filter and bind it by its display name, or take filters and
 * property pages out of a sample plugin.
 */
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FilterGraph.h"
#include "plugins/sample/SamplePlugin.h"
#include "support/Printers.h"
#include "support/ScriptedSource.h"
#include "util/FilterLoading.h"
#include "util/GraphHelpers.h"
#include "util/NullRenderers.h"

#include <gmock/gmock.h>

namespace {

template <class Renderer>
std::string MarkIfAccepted(const CMediaType& type, const char* mark)
{
    Renderer renderer;
    // Compares with S_OK itself, because S_FALSE, the usual answer to a refused type, would also
    // pass as a success code.
    return FindFreePin(&renderer, PinDirection::Input)->QueryAccept(type) == S_OK ? mark : "";
}

} // namespace

TEST(NullRenderers, EachTakesItsOwnStreams)
{
    const std::pair<CMediaType, std::string> cases[] = {
        {{MEDIATYPE_Video, MEDIASUBTYPE_YV12}, "Vv"},
        {{MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_MPEG2_VIDEO}, "V"},
        {{MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3_SPDIF}, "Aa"},
        {{MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DOLBY_AC3}, "A"},
        {{MEDIATYPE_Midi}, "A"},
        {{MEDIATYPE_MPEG2_PES, MEDIASUBTYPE_DVD_SUBPICTURE}, "T"},
        {{MEDIATYPE_Stream, MEDIASUBTYPE_Avi}, ""},
    };
    // The marks are joined in a fixed order, so one string tells which renderers took the type:
    // YV12 gives "Vv", while MPEG-2 video in PES packets gives "V".
    for (const auto& [type, takers] : cases) {
        EXPECT_EQ(MarkIfAccepted<CNullVideoRenderer>(type, "V") + MarkIfAccepted<CNullUVideoRenderer>(type, "v") +
                      MarkIfAccepted<CNullAudioRenderer>(type, "A") + MarkIfAccepted<CNullUAudioRenderer>(type, "a") +
                      MarkIfAccepted<CNullTextRenderer>(type, "T"),
                  takers);
    }
}

TEST(GraphHelpers, WalkAGraphThatPlaysIntoANullRenderer)
{
    const auto graph = MakeCom<CFilterGraph>();
    const auto source =
        MakeCom<CScriptedSource>(PcmFormat{8000, 1, 8}.ToMediaType(), std::vector<CapturedSample>{{{1}}});
    const auto sink = MakeCom<CNullUAudioRenderer>();
    graph->AddFilter(*source, "source");
    graph->AddFilter(*sink, "sink");
    // Nothing is connected yet, so the inner call finds no filter; the outer call and the name
    // query have to cope with that result.
    EXPECT_EQ(QueryFilterName(UpstreamFilterOf(UpstreamFilterOf(sink))), "");

    ASSERT_EQ(graph->ConnectDirect(source->Output(), *FindFreePin(sink, PinDirection::Input), nullptr), S_OK);
    EXPECT_EQ(QueryFilterName(UpstreamFilterOf(sink)), "source");
    EXPECT_EQ(PeerOfInputPin(source, &source->Output()), nullptr);
    EXPECT_EQ(FindFreePin(sink, PinDirection::Input), nullptr);
    EXPECT_THAT(TallyPins(source), testing::FieldsAre(0, 1, 0, 1));
    EXPECT_TRUE(IsAudioSinkFilter(FindGraphFilterByClsidString("{64a45125-7343-4772-9DA4-179FAC9D462C}", graph)));
    EXPECT_FALSE(IsAudioSinkFilter(source));
    EXPECT_EQ(PlayToEnd(*graph), S_OK);
}

TEST(FilterLoading, BindsDisplayNames)
{
    const FilterRegistration entry{
        .clsid = CNullTextRenderer::kClsid, .name = "Text", .factory = MakeObject<CNullTextRenderer>};
    FilterMapper().RegisterFilter(entry);
    const auto bound = BindFilterMoniker(entry.DisplayName());
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->friendlyName, "Text");
    EXPECT_TRUE(IsRegisteredDirectShowFilter(QueryFilterClsid(bound->filter).ToString()));
    EXPECT_FALSE(BindFilterMoniker("nonsense"));
}

TEST(FilterLoading, EveryFilterOfALibraryGetsItsPage)
{
    for (const CLSID& clsid : {kFirstSampleFilter, kSecondSampleFilter}) {
        const auto filter = CreateFilterFromDll(QString(kSamplePluginFile).toUpper(), clsid);
        ASSERT_EQ(filter.Code(), S_OK);
        // The first star takes the pointer out of the result and the second the filter behind it,
        // so the assertion on Code() has to come first.
        EXPECT_EQ(CreatePropertyPageFromDll(**filter, kSamplePage).Code(), S_OK);
    }
    CNullTextRenderer builtIn;
    // A filter that came from no library has no page to offer. The codes below tell a class that
    // is no filter from an unknown class and from a library that cannot be loaded.
    EXPECT_EQ(CreatePropertyPageFromDll(builtIn, kSamplePage).Code(), E_FAIL);
    EXPECT_EQ(CreateFilterFromDll(kSamplePluginFile, kSamplePage).Code(), E_NOINTERFACE);
    EXPECT_EQ(CreateFilterFromDll(kSamplePluginFile, GUID_NULL).Code(), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(CreateFilterFromDll("missing.so", kSamplePage).Code(), E_FAIL);
}
