// The converter's graph without its window: the tree it shows, the streams it turns on and off, the names it proposes.

#include "engine/ConvertGraph.h"
#include "engine/GraphBuilder2.h"
#include "platform/stock/StockFilters.h"
#include "support/Fixtures.h"
#include "util/DSMPropertyBag.h"
#include "util/GraphHelpers.h"

#include <QFile>

#include <gmock/gmock.h>

using Kind = ConvertTreeItem::Kind;
using testing::ElementsAre;

namespace {

// One second with one video and one sound stream, so the tests count two streams for each file.
// The title is there to be found again in the output's properties.
QString Film()
{
    return FfmpegFixture("convert.mkv", "-f lavfi -i testsrc2=s=64x48:r=25:d=1 -f lavfi -i sine=d=1 -c:v mpeg4 "
                                        "-c:a ac3 -metadata title=Film");
}

// The stock filters are registered first, so that the graph can find them when it connects a
// source. The muxer is chosen by the output's name.
std::unique_ptr<CConvertGraph> MakeGraph()
{
    RegisterStockFilters();
    auto graph = CConvertGraph::Create(CConvertGraph::MakeMuxerFor("out.dsm"));
    EXPECT_TRUE(graph);
    return std::move(*graph);
}

// Looks one level down only; for streams under a filter it has to be called again on that filter's
// item.
std::vector<Kind> KindsBelow(const ConvertTreeItem& item)
{
    std::vector<Kind> kinds;
    for (const auto& child : item.children)
        kinds.push_back(child->kind);
    return kinds;
}

} // namespace

TEST(ConvertGraph, ShowsEachSourceWithItsStreamsResourcesAndChapters)
{
    const auto convert = MakeGraph();
    ASSERT_TRUE(convert->AppendSourceFile(Film()));
    ASSERT_EQ(convert->Files().size(), 1u);
    const ConvertTreeItem& file = *convert->Files()[0];
    EXPECT_EQ(file.fileName, Film());
    EXPECT_THAT(KindsBelow(file), ElementsAre(Kind::Pin, Kind::Pin, Kind::Resources, Kind::Chapters));
    EXPECT_EQ(convert->ProposedOutputName(), QString(Film()).replace(".mkv", ".dsm"));
    // The first source to offer a property gives it to the output.
    EXPECT_EQ(ComQuery<IDSMPropertyBag>(&convert->Muxer())->GetProperty("TITL"), "Film");

    // A disabled stream stays in the tree, not connected, and comes back into a free input.
    ConvertTreeItem& sound = *convert->Streams()[1];
    // Two inputs are connected at first. Turning the sound off leaves one, turning it on again
    // makes two, and Streams() keeps both items throughout.
    EXPECT_EQ(convert->EnableStream(sound, false), S_OK);
    EXPECT_FALSE(sound.pin->ConnectedTo());
    EXPECT_EQ(TallyPins(&convert->Muxer()).connectedInputs, 1);
    EXPECT_EQ(convert->EnableStream(sound, true), S_OK);
    EXPECT_TRUE(sound.pin->ConnectedTo());
    EXPECT_EQ(convert->Streams().size(), 2u);

    // A second file adds its branch and keeps the first proposal.
    ASSERT_TRUE(convert->AppendSourceFile(Film()));
    // The same film added again counts as a separate source: two streams and two more make four.
    EXPECT_EQ(convert->Streams().size(), 4u);
    EXPECT_EQ(convert->ProposedOutputName(), QString(Film()).replace(".mkv", ".dsm"));
    // Takes away the second file's two connections and must leave the first file's two alone.
    convert->RemoveFile(*convert->Files()[1]);
    EXPECT_EQ(TallyPins(&convert->Muxer()).connectedInputs, 2);
}

TEST(ConvertGraph, ADsmSourceProposesARemuxedName)
{
    // The capitals check that the extension is matched whatever its case.
    const QString film = ScratchPath("Film.DSM");
    ASSERT_TRUE(QFile::copy(Film(), film));
    const auto convert = MakeGraph();
    ASSERT_TRUE(convert->AppendSourceFile(film));
    // Just changing the extension would give "Film.dsm", which is the source itself where file
    // names ignore case; the added word keeps the two apart.
    EXPECT_EQ(convert->ProposedOutputName(), ScratchPath("Film (remuxed).dsm"));
}

TEST(ConvertGraph, AFileThatNothingTakesLeavesNothingBehind)
{
    const auto convert = MakeGraph();
    EXPECT_FALSE(convert->AppendSourceFile(ScratchFile("notes.txt", AsBytes(std::string_view("not a film")))));
    EXPECT_TRUE(convert->Files().empty());
    // The one filter left is the muxer: whatever was added while trying the file has been removed
    // again.
    EXPECT_EQ(convert->Graph().EnumFilters().size(), 1u);
}

TEST(ConvertGraph, AReadersSplitterShowsEveryStreamBelowIt)
{
    const QString avi = FfmpegFixture("convert.avi", "-f lavfi -i testsrc2=s=64x48:r=25:d=1 -f lavfi -i sine=d=1 "
                                                     "-c:v mpeg4 -c:a pcm_s16le");
    const auto convert = MakeGraph();
    ASSERT_TRUE(convert->AppendSourceFile(avi));
    const ConvertTreeItem& file = *convert->Files()[0];
    // Unlike the Matroska file, this one has a filter between the file and its streams. ASSERT is
    // needed, as the next line uses the first child.
    ASSERT_THAT(KindsBelow(file), ElementsAre(Kind::Filter, Kind::Resources, Kind::Chapters));
    EXPECT_THAT(KindsBelow(*file.children[0]), ElementsAre(Kind::Pin, Kind::Pin, Kind::Resources, Kind::Chapters));
    EXPECT_EQ(TallyPins(&convert->Muxer()).connectedInputs, 2);

    // Streams() lists streams at any depth, so the sound is again the second one though it lies a
    // level lower.
    ConvertTreeItem& sound = *convert->Streams()[1];
    EXPECT_EQ(convert->EnableStream(sound, false), S_OK);
    EXPECT_EQ(TallyPins(&convert->Muxer()).connectedInputs, 1);
    EXPECT_EQ(convert->EnableStream(sound, true), S_OK);
    EXPECT_EQ(TallyPins(&convert->Muxer()).connectedInputs, 2);
    // Removes the whole branch, splitter included, and leaves the muxer alone. The references to
    // the file and its sound must not be used after this.
    convert->RemoveFile(*convert->Files()[0]);
    EXPECT_EQ(convert->Graph().EnumFilters().size(), 1u);
}
