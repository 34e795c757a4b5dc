/*
 * Runs the stock demultiplexer on generated, handmade and damaged files and counts what reaches
 * the capture sinks. Most tests let RenderFile build the graph around sinks added beforehand, then
 * play, pause or seek it; sinks must therefore be in the graph before the file is rendered.
 */
#include "StockGraph.h"
#include "platform/stock/StockDemultiplexer.h"
#include "support/FreshProcess.h"
#include "support/Process.h"

#include <random>

namespace {

using Demultiplexer = StockGraph;

TEST_F(Demultiplexer, LeavesOurOwnFormatsAlone)
{
    for (const char* name :
         {"a.mp4", "a.mov", "a.mkv", "a.mpg", "a.ts", "a.mp3", "a.aac", "a.ac3", "a.flv", "a.ogg", "a.rm"}) {
        const auto source = graph->AddSourceFilter(FfmpegFixture(name, "-f lavfi -i sine=d=0.3"), name);
        ASSERT_TRUE(source);
        // ConnectDirect lets no other filter step in, so the refusal is the demultiplexer's own.
        EXPECT_EQ(graph->ConnectDirect(*(*source)->EnumPins()[0], *Add<CStockDemultiplexer>()->Pins()[0], nullptr),
                  VFW_E_INVALID_FILE_FORMAT)
            << name;
    }
}

TEST_F(Demultiplexer, ReadsBareRealAudio)
{
    // A version 3 header without titles, and ten frames of 20 ms.
    using namespace std::string_view_literals;
    // The length comes with the literal's sv suffix; without it the text would end at the first
    // zero byte.
    Bytes file = ToBytes(AsBytes(".ra\xFD\0\3\0\x18\0\0\0\0\0\0\0\0\0\0\0\0\0\xC8\0\0\0\0\0\4lpcJ"sv));
    file.resize(file.size() + 10 * 20);
    const auto sound = Add<CCaptureSink>(kPcm);
    ASSERT_EQ(graph->RenderFile(ScratchFile("bare.ra", file)), S_OK);
    ASSERT_EQ(PlayToEnd(*graph), S_OK);
    EXPECT_EQ(sound->Payload().size(), 10u * 160 * 2);
}

TEST_F(Demultiplexer, ABlockedStreamDoesNotStarveTheOther)
{
    const auto blocked = Add<CCaptureSink>(kI420, CCaptureSink::Mode::Presented);
    const auto sound = Add<CCaptureSink>(kPcm);
    ASSERT_EQ(graph->RenderFile(Film()), S_OK);
    Control()->Pause();
    // The film's whole sound must arrive while the pictures are held: 4 s * 48000 * 4 bytes =
    // 768000.
    EXPECT_TRUE(WaitUntil([&] { return sound->Payload().size() == 4 * 48000 * 4; }));
    EXPECT_LE(blocked->Count(), 1u);
}

TEST_F(Demultiplexer, PicturesRiseInTimeBetweenStartAndStopAtTheRate)
{
    const auto pictures = Add<CCaptureSink>(kI420);
    Add<CCaptureSink>(kPcm);
    ASSERT_EQ(graph->RenderFile(Film()), S_OK);
    EXPECT_EQ(Seeking()->GetDuration().ValueOr(0), 4 * kUnitsPerSecond);
    ASSERT_EQ(Seeking()->SetRate(2), S_OK);
    ASSERT_EQ(Seeking()->SetPositions(SeekPosition::At(30 * kFrameTime), SeekPosition::At(75 * kFrameTime)), S_OK);
    ASSERT_EQ(PlayToEnd(*graph), S_OK);

    const std::vector<CapturedSample> samples = pictures->Samples();
    // Frames 30 to 74 make 45 pictures. Their times restart at 0 and lie half a frame time apart
    // at rate 2, so sample 10 starts at 5 frame times.
    ASSERT_EQ(samples.size(), 45u);
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(samples[i].properties.start, int(i) * kFrameTime / 2);
}

TEST_F(Demultiplexer, ASmallFileCannotMakeTheLibraryTakeMoreThanItCouldHold)
{
    // An information list that claims 4 GiB, with a first entry of nothing: what follows reads as an entry as large
    // as it says.
    Bytes bytes = FileContents(FfmpegFixture("tagged.avi", "-f lavfi -i testsrc=s=32x24:r=5:d=1 -c:v mjpeg -q 31"));
    const std::string_view text = AsText(bytes);
    // A list is "LIST", a 4-byte size and then its kind, so it starts 8 bytes before "INFO" and
    // its size lies at 4.
    const size_t list = text.find("INFO") - 8;
    const size_t entry = text.find("ISFT");
    ASSERT_LT(entry, bytes.size());
    ASSERT_EQ(text.substr(list, 4), "LIST");
    std::fill_n(&bytes[list + 4], 4, 0xFF);
    std::fill_n(&bytes[entry + 4], 4, 0);
    const QString path = ScratchFile("huge list.avi", bytes);

    // A process of its own keeps the memory of earlier tests out of the peak.
    const FreshProcessCost cost = CostInFreshProcess("render", [&] { graph->RenderFile(path); });
    ASSERT_GE(cost.peakBytes, 0) << cost.failure;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A sanitizer's own memory would count too.
    EXPECT_LT(cost.peakBytes, (int64_t(64) << 20) + 10 * std::ssize(bytes));
#endif
}

TEST_F(Demultiplexer, DamagedFilesEndWithoutHarm)
{
    std::mt19937 random(1);
    for (int round = 0; round < 20; ++round) {
        Bytes bytes = FileContents(Film());
        // The rounds take the whole film, a half, a third and a quarter in turn.
        bytes.resize(bytes.size() / (1 + round % 4));
        // Every tenth write lands in the first 300 bytes, so the headers are hit in each round.
        for (int i = 0; i < 100; ++i)
            bytes[random() % (i % 10 ? bytes.size() : 300)] = uint8_t(random());
        graph = MakeCom<CFilterGraph>();
        Add<CCaptureSink>(kI420);
        Add<CCaptureSink>(kPcm);
        // A refusal to render is a good end too; a file that does render must not hang.
        if (Succeeded(graph->RenderFile(ScratchFile("damaged.avi", bytes)))) {
            EXPECT_NE(PlayToEnd(*graph), VFW_E_TIMEOUT);
        }
    }
}

} // namespace
