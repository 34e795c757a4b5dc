/*
 * Checks that the file writer puts samples at their byte positions and reports failed writes, and
 * that a tee keeps capturing while its preview is blocked. The writer tests share Build, which
 * feeds two fixed samples from a scripted source into a writer, and then write on through the
 * IStream of the writer's input pin.
 */
#include "StockGraph.h"
#include "platform/stock/FileWriter.h"
#include "platform/stock/SmartTee.h"
#include "support/Process.h"
#include "support/ScriptedSource.h"

namespace {

class FileWriter : public StockGraph {
protected:
    ComPtr<CFileWriter> Build(const QString& path)
    {
        const auto writer = Add<CFileWriter>();
        writer->SetFileName(path);
        // In a byte stream the start time is a position in the file. "cd" goes to byte 2, and "e",
        // which has no time, follows it at byte 4. Bytes 0 and 1 are left for a header.
        const std::vector<CapturedSample> samples{{{'c', 'd'}, {.start = 2}}, {{'e'}}};
        graph->ConnectDirect(Add<CScriptedSource>(CMediaType{MEDIATYPE_Stream}, samples)->Output(), *writer->Pins()[0],
                             nullptr);
        return writer;
    }
};

TEST_F(FileWriter, PlacesSamplesAndTakesAHeaderAfterTheStop)
{
    const QString path = ScratchFile("out", AsBytes(std::string_view("what was there before")));
    const auto writer = Build(path);
    // Nothing of the longer old text may be left behind the five new bytes.
    writer->SetMode(AM_FILE_OVERWRITE);
    ASSERT_EQ(PlayToEnd(*graph), S_OK);
    Control()->Stop();

    const auto stream = ComQuery<IStream>(writer->EnumPins()[0]);
    EXPECT_EQ(stream->Seek(0), S_OK);
    EXPECT_EQ(stream->Write(Bytes{'a', 'b'}), S_OK);
    EXPECT_EQ(AsText(FileContents(path)), "abcde");
}

TEST_F(FileWriter, ReportsAMissingFolderAndAFullDisk)
{
    const auto writer = Build(ScratchPath("missing/out"));
    EXPECT_EQ(PlayToEnd(*graph), STG_E_FILENOTFOUND);
    // On Linux, writing to /dev/full fails as on a disk with no space left.
    writer->SetFileName("/dev/full");
    const auto stream = ComQuery<IStream>(writer->EnumPins()[0]);
    EXPECT_EQ(stream->Write(Bytes(1)), STG_E_MEDIUMFULL);
    EXPECT_EQ(stream->Commit(), STG_E_MEDIUMFULL) << "a file that lost a write is never whole";
}

TEST_F(FileWriter, CommitsWhatWasWritten)
{
    const QString path = ScratchPath("committed");
    const auto writer = Build(path);
    ASSERT_EQ(PlayToEnd(*graph), S_OK);
    EXPECT_EQ(ComQuery<IStream>(writer->EnumPins()[0])->Commit(), S_OK);
}

using SmartTee = StockGraph;

TEST_F(SmartTee, AStuckPreviewDoesNotHoldBackTheCapture)
{
    std::vector<CapturedSample> samples;
    for (uint8_t i = 0; i < 50; ++i)
        samples.push_back({{i}, {.start = i * kFrameTime}});
    const auto tee = Add<CSmartTee>();
    const auto capture = Add<CCaptureSink>();
    // In this mode the sink holds on to its first sample while the graph is paused, which makes it
    // the stuck preview.
    const auto preview = Add<CCaptureSink>(MediaTypePair(), CCaptureSink::Mode::Presented);
    ASSERT_EQ(graph->ConnectDirect(Add<CScriptedSource>(CMediaType{MEDIATYPE_Video}, samples)->Output(),
                                   *tee->Pins()[0], nullptr),
              S_OK);
    ASSERT_EQ(graph->ConnectDirect(*tee->Pins()[1], capture->Input(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(*tee->Pins()[2], preview->Input(), nullptr), S_OK);

    Control()->Pause();
    // All 50 samples must reach the capture while the preview still holds its first.
    ASSERT_TRUE(WaitUntil([&] { return capture->Count() == 50 && preview->Count() == 1; }));
    EXPECT_EQ(capture->Samples().back().properties.start, 49 * kFrameTime);
    // Preview samples carry no start time, whereas the capture keeps the source's times.
    EXPECT_FALSE(preview->Samples()[0].properties.start);
    // Running releases the preview, without which the graph could not come to its end.
    Control()->Run();
    EXPECT_EQ(WaitForEnd(), S_OK);
}

} // namespace
