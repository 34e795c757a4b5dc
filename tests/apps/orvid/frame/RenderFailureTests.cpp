/*
 * Renders a source whose media type has no decoder and checks that both failure texts, the one for
 * the result and the one for the graph's failed pins, call the stream "other".
 */
#include "apps/orvid/frame/RenderFailure.h"
#include "engine/FGManagerKinds.h"
#include "platform/graph/MediaGuids.h"
#include "platform/stock/StockFilters.h"
#include "settings/Settings.h"
#include "support/ScriptedSource.h"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;

TEST(RenderFailure, AStreamThatIsNeitherPictureNorSoundNorTextIsNamedOther)
{
    // The settings are shared by the whole process, so they are reset to keep values from earlier
    // tests out of the graph's choice of filters.
    CurrentSettings() = {};
    RegisterStockFilters();
    const auto graph = MakeCom<CFGManagerPlayer>();
    const auto source = MakeCom<CScriptedSource>(CMediaType{MEDIATYPE_Midi, MEDIATYPE_Midi, FORMAT_None},
                                                 std::vector<CapturedSample>(1));
    // The source joins the graph before its output is rendered, and the failed pins are afterwards
    // read from that same graph.
    graph->AddFilter(*source, "Source");
    const HRESULT result = graph->Render(source->Output());
    ASSERT_TRUE(Failed(result));
    EXPECT_THAT(RenderFailureText(result, *graph).toStdString(), HasSubstr("no decoder for other "));
    EXPECT_THAT(FailedPinsText(*graph).toStdString(),
                HasSubstr("Some streams could not be rendered: no decoder for other "));
    EXPECT_TRUE(FailedPinsText(*MakeCom<CFGManagerPlayer>()).isEmpty()) << "a graph with no dead end reports none";
}

} // namespace
