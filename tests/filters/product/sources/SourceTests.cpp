/*
 * Runs the product's source filters in a small graph and checks the samples that reach a capturing
 * sink: pictures and animations, the preview, the title and the screen layer. A test gives the
 * source a record, then Capture connects it, runs the graph and returns the first samples. The
 * preview, title and screen sources call back into hosts or lambdas of the test, which mark pixels
 * and note times, so the order of the calls can be read from the results. These calls come while
 * the graph streams, so what they use must outlive the source.
 */
#include "content/MemoryFile.h"
#include "content/ProductContext.h"
#include "filters/product/sources/CxImageSourceFilter.h"
#include "filters/product/sources/KtvTitleSourceFilter.h"
#include "filters/product/sources/ScreenCaptureSourceFilter.h"
#include "filters/product/sources/VideoPreviewSourceFilter.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/MemAllocator.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <pthread.h>

#include <csignal>
#include <ctime>

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;

QRgb PixelOf(const CapturedSample& sample, size_t index)
{
    return reinterpret_cast<const QRgb*>(sample.data.data())[index];
}

// An empty result means that the connection was refused, which callers test for. More samples than
// asked for may have come, so the list is cut to count; after a timeout it is filled up with empty
// ones, so an index below count stays in range.
std::vector<CapturedSample> Capture(IBaseFilter& source, size_t count, const CMediaType* type = nullptr)
{
    const auto graph = MakeCom<CFilterGraph>();
    const auto sink = MakeCom<CCaptureSink>();
    graph->AddFilter(source, "Source");
    graph->AddFilter(*sink, "Sink");
    if (Failed(graph->ConnectDirect(*source.EnumPins().front(), *sink->EnumPins().front(), type)))
        return {};
    ComQuery<IMediaControl>(graph)->Run();
    EXPECT_TRUE(WaitUntil([&] { return sink->Count() >= count; }));
    std::vector<CapturedSample> samples = sink->Samples();
    samples.resize(count);
    return samples;
}

class ProductSources : public testing::Test {
protected:
    HRESULT Open(const QString& path) { return still->SetSource(MakeSourceRecord(SourceKind::Player, path)); }

    /// 4 x 2: red above blue.
    QString Flag() { return Fixture("flag.png", "convert -size 4x1 xc:red xc:blue -append \"$OUT\""); }

    CProductContext context;
    ComPtr<CCxImageSourceFilter> still = MakeCom<CCxImageSourceFilter>();
};

/// The preview of a player two rows high at the rate, made for the host.
ComPtr<CVideoPreviewSourceFilter> PreviewAt(PreviewSourceHost& host, float rate)
{
    const auto preview = MakeCom<CVideoPreviewSourceFilter>(host);
    const SourceRecord record = MakeSourceRecord(SourceKind::Player);
    record->fFrameRate = rate;
    record->nHeight = 2;
    EXPECT_EQ(preview->SetSource(record), S_OK);
    return preview;
}

TEST_F(ProductSources, APictureInMemoryRepeatsInItsOwnSizeAtTheRecordsRate)
{
    const auto file = *CMemoryFile::Register("/mask/flag.png", MakeFileFromBytes(FileContents(Flag())));
    ASSERT_EQ(Open(file->Name()), S_OK);
    const auto samples = Capture(*still, 3);
    EXPECT_EQ(samples[2].data.size(), 4u * 2 * 4);
    EXPECT_EQ(PixelOf(samples[2], 0), kBlue);
    // Times are in units of 100 ns. The record's rate, left as it was made, is 25 a second or
    // 400,000 units a frame, so the third sample starts at 2 * 400,000.
    EXPECT_EQ(samples[2].properties.start, 800'000);
    EXPECT_EQ(samples[2].properties.stop, 1'200'000);
}

TEST_F(ProductSources, TheReceiverMayChooseAWiderOrFlippedBufferButNoSmallerOne)
{
    ASSERT_EQ(Open(Flag()), S_OK);
    const auto captureAs = [&](int width, int height) {
        CMediaType type = still->OutputPin().EnumMediaTypes().front();
        type.Format<VIDEOINFOHEADER>()->bmiHeader.biWidth = width;
        type.Format<VIDEOINFOHEADER>()->bmiHeader.biHeight = height;
        return Capture(*still, 1, &type);
    };
    EXPECT_TRUE(captureAs(3, 2).empty());
    EXPECT_TRUE(captureAs(4, 1).empty());
    // In a buffer 16 pixels wide the second row starts at index 16, and the negative height puts
    // the red top row first: index 3 is the last of its four pixels.
    const CapturedSample wide = captureAs(16, -2).at(0);
    EXPECT_EQ(PixelOf(wide, 3), kRed);
    EXPECT_EQ(PixelOf(wide, 16), kBlue);
}

TEST_F(ProductSources, AnAnimationLoopsAndEachSampleCarriesTheDelayBeforeIt)
{
    ASSERT_EQ(
        Open(Fixture("three.gif", "convert -size 4x4 -delay 3 xc:red -delay 0 xc:lime -delay 7 xc:blue \"$OUT\"")),
        S_OK);
    std::vector<std::pair<QRgb, int>> seen;
    for (const CapturedSample& sample : Capture(*still, 4))
        seen.emplace_back(PixelOf(sample, 0),
                          (*sample.properties.stop - *sample.properties.start) / kUnitsPerMillisecond);
    // The file's delays are 30, 0 and 70 ms. Green carries red's 30, and red, when the loop
    // returns to it, blue's 70. Blue would carry green's 0 and gets 50 instead, as does the first
    // sample, which has no frame before it.
    EXPECT_EQ(seen, (decltype(seen){{kRed, 50}, {kGreen, 30}, {kBlue, 50}, {kRed, 70}}));
}

TEST_F(ProductSources, APageOfAnotherSizeIsFitted)
{
    ASSERT_EQ(Open(Fixture("pages.tif", "convert -size 8x4 xc:red -size 40x40 xc:blue -depth 8 \"$OUT\"")), S_OK);
    const CapturedSample second = Capture(*still, 2)[1];
    ASSERT_EQ(second.data.size(), 8u * 4 * 4);
    // The first page sets the output to 8 x 4. The square page shrinks to 4 x 4 in the middle,
    // columns 2 to 5, so index 0 is in the empty border and index 4 in the picture.
    EXPECT_EQ(PixelOf(second, 0), 0u);
    EXPECT_EQ(PixelOf(second, 4), kBlue);
}

TEST_F(ProductSources, TransparencyIsBlackAndWhatIsNoPictureFails)
{
    // These bytes are a whole PNG, so it is the name's ending that makes this fail; the next file
    // has a right ending but stops after 40 bytes.
    EXPECT_TRUE(Failed(Open(ScratchFile("flag.txt", FileContents(Flag())))));
    EXPECT_TRUE(Failed(Open(ScratchFile("cut.png", ByteSpan(FileContents(Flag())).first(40)))));
    ASSERT_EQ(Open(Fixture("clear.gif", "convert -size 4x4 xc:white -transparent white \"$OUT\"")), S_OK);
    EXPECT_THAT(Capture(*still, 1)[0].data, testing::Each(0));
}

TEST_F(ProductSources, ThePreviewPassesEachMixedFrameOnWhateverTheRate)
{
    struct Host final : PreviewSourceHost {
        // Adding and multiplying give different results in a different order: mixing first makes
        // (0 + 1) * 3 = 3, while overlays first would make 0 * 3 + 1 = 1.
        void MixFrame(Frame frame) override { ++frame.pixels[0]; }
        void DrawOverlays(Frame frame, REFERENCE_TIME) override { frame.pixels[0] *= 3; }
        void ProcessPreviewFrame(ConstFrame frame, REFERENCE_TIME) override { processed.push_back(frame.pixels[0]); }

        Bytes processed;
    };

    for (const float rate : {0.0f, 5000.0f}) {
        Host host;
        const auto preview = PreviewAt(host, rate);
        const CapturedSample first = Capture(*preview, 1)[0];
        EXPECT_EQ(first.data.at(0), 3) << "the overlays go on the mixed picture";
        EXPECT_EQ(first.properties.start, std::nullopt);
        EXPECT_EQ(host.processed.at(0), 3);
    }
}

/// Holds a thread for two and a half periods of 10 frames a second, wherever it is, as a busy machine can.
class HoldThread {
public:
    HoldThread()
    {
        struct sigaction action {};
        action.sa_handler = [](int) {
            // The handler runs on the thread that the signal is sent to, so sleeping in it stops
            // that thread wherever it is. POSIX allows nanosleep in a signal handler.
            const timespec hold{0, 250'000'000};
            nanosleep(&hold, nullptr);
        };
        sigaction(kSignal, &action, &m_before);
    }
    ~HoldThread() { sigaction(kSignal, &m_before, nullptr); }
    void Hold(pthread_t thread) { pthread_kill(thread, kSignal); }

private:
    static constexpr int kSignal = SIGUSR2;
    struct sigaction m_before {};
};

TEST_F(ProductSources, ThePreviewDrawsAndHandsOnEachFrameForATickOfItsTimerHoweverLateItsThreadWakes)
{
    struct Host final : PreviewSourceHost {
        void MixFrame(Frame) override { drawnAt.push_back(SteadyTime()); }
        void DrawOverlays(Frame, REFERENCE_TIME at) override { overlaysFor.push_back(at); }
        void ProcessPreviewFrame(ConstFrame, REFERENCE_TIME at) override
        {
            // Written before handed goes up, so that a thread which sees handed at 2 finds the
            // streaming thread's id here.
            thread = pthread_self();
            ticks.push_back(at);
            ++handed;
        }

        std::vector<REFERENCE_TIME> drawnAt, overlaysFor, ticks;
        std::atomic<pthread_t> thread{};
        std::atomic<int> handed = 0;
    } host;
    const auto preview = PreviewAt(host, 10);

    // Between two frames the streaming thread waits for its tick; held there, it wakes a few ticks late.
    HoldThread holder;
    std::thread hold([&] {
        if (WaitUntil([&] { return host.handed >= 2; })) {
            // By then the streaming thread should be waiting for the tick that comes 100 ms after
            // the last. Held from about 30 to 280 ms, it misses the ticks at 100 and 200, so one
            // later step is longer than a period.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            holder.Hold(host.thread);
        }
    });
    constexpr size_t kFrames = 6;
    Capture(*preview, kFrames);
    // The helper uses host and holder by reference, so it must end before they go; a std::thread
    // destroyed unjoined would end the program.
    hold.join();

    const REFERENCE_TIME period = kUnitsPerSecond / 10;
    ASSERT_GE(host.ticks.size(), kFrames);
    EXPECT_EQ(host.overlaysFor, host.ticks) << "the overlays are drawn for the tick that the picture is placed by";
    // Also those drawn as the stream stopped: a wait that the stop ended draws nothing, so no tick is drawn twice.
    bool skipped = false;
    for (size_t i = 0; i < host.ticks.size(); ++i) {
        EXPECT_LE(host.ticks[i], host.drawnAt[i]) << i << ": the tick has come";
        if (i > 0) {
            const REFERENCE_TIME step = host.ticks[i] - host.ticks[i - 1];
            // A late wake may leave ticks out but must not shift the grid: a step of 100 or 300 ms
            // passes, one of 250 ms does not.
            EXPECT_EQ(step % period, 0) << i << ": " << step;
            EXPECT_GE(step, period) << i;
            skipped |= step > period;
        }
    }
    EXPECT_TRUE(skipped) << "the held thread missed ticks";
}

TEST_F(ProductSources, FramesDueBetweenTheTicksGoOutAtTheirTimesForTheWindowAlone)
{
    // Each tick's frame is 1; two more are due, a third and two thirds of a period after every tick, drawn over it as
    // 2 and 3: each is asked for after the frame before it.
    struct Host final : PreviewSourceHost {
        void MixFrame(Frame frame) override { frame.pixels[0] = 1; }
        void DrawOverlays(Frame, REFERENCE_TIME at) override
        {
            ticks.push_back(at);
            sinceTick = 0;
        }
        void ProcessPreviewFrame(ConstFrame frame, REFERENCE_TIME) override { processed.push_back(frame.pixels[0]); }
        std::optional<REFERENCE_TIME> DueBetweenTicks() override
        {
            // sinceTick counts the frames drawn since the tick, which sets it back to 0. At 0 and
            // 1 the next is due 33.3 and 66.7 ms after the tick; at 2 there is none until the next
            // tick.
            if (sinceTick == 2)
                return std::nullopt;
            return ticks.back() + period * (sinceTick + 1) / 3;
        }
        bool DrawBetweenTicks(Frame frame) override
        {
            drawnAt.push_back(SteadyTime());
            frame.pixels[0] = uint8_t(2 + sinceTick++);
            return true;
        }

        REFERENCE_TIME period = kUnitsPerSecond / 10;
        std::vector<REFERENCE_TIME> ticks, drawnAt;
        int sinceTick = 0;
        Bytes processed;
    } host;
    const std::vector<CapturedSample> samples = Capture(*PreviewAt(host, 10), 9);
    std::vector<int> sent;
    for (const CapturedSample& sample : samples)
        sent.push_back(sample.data.at(0));
    EXPECT_THAT(sent, testing::ElementsAre(1, 2, 3, 1, 2, 3, 1, 2, 3));
    EXPECT_THAT(host.processed, testing::Each(1)) << "the recorder and the camera see the ticks' frames only";
    ASSERT_GE(host.ticks.size(), 3U);
    ASSERT_GE(host.drawnAt.size(), 6U);
    for (size_t i = 0; i < 3; ++i) {
        for (size_t k = 0; k < 2; ++k) {
            // Two extra frames follow each tick, so entry 2 * i + k is extra frame k of tick i:
            // entry 3 is the second one after the second tick.
            const REFERENCE_TIME drawn = host.drawnAt.at(2 * i + k);
            EXPECT_GE(drawn, host.ticks[i] + host.period * REFERENCE_TIME(k + 1) / 3) << i << ": not before it is due";
            EXPECT_LT(drawn, host.ticks[i] + host.period) << i << ": before the next tick";
        }
    }

    // A frame effect animates by the frames it sees: none is drawn between the ticks then.
    context.FrameEffects.SelectEffect(int(FrameEffect::UnderWater));
    // The same host serves the second run, so its count is noted here and must not grow.
    const size_t drawn = host.drawnAt.size();
    EXPECT_EQ(Capture(*PreviewAt(host, 10), 3).size(), 3U);
    EXPECT_EQ(host.drawnAt.size(), drawn);
    context.FrameEffects.DisableEffect();
}

TEST_F(ProductSources, ATypeOnASampleThatTheFrameDoesNotFitIsDroppedAndTheConnectedOneKept)
{
    struct Pin final : CTimerPacedSourcePin {
        using CTimerPacedSourcePin::CopyFrameRows;
        using CTimerPacedSourcePin::CTimerPacedSourcePin;
        void DrawFrame(Frame, REFERENCE_TIME) override {}
    };
    const auto source = MakeCom<CProductSourceFilter<IProductSourceFilter, Pin>>(GUID{});
    const SourceRecord record = MakeSourceRecord(SourceKind::Player);
    record->nWidth = 4;
    record->nHeight = 2;
    ASSERT_EQ(source->SetSource(record), S_OK);
    const auto graph = MakeCom<CFilterGraph>();
    const auto sink = MakeCom<CCaptureSink>();
    graph->AddFilter(*source, "Source");
    graph->AddFilter(*sink, "Sink");
    // The graph is connected but not run, so the test makes the calls to CopyFrameRows itself,
    // with the connected 4 x 2 type to fall back on.
    ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), *sink->EnumPins().front(), nullptr), S_OK);

    const std::array<uint32_t, 8> pixels{1, 2, 3, 4, 5, 6, 7, 8};
    const ConstFrame frame = ConstFrame::Packed(reinterpret_cast<const uint8_t*>(pixels.data()), {4, 2});
    for (const int width : {3, 8}) {
        CMediaType changed = source->OutputPin().EnumMediaTypes().front();
        changed.Format<VIDEOINFOHEADER>()->bmiHeader.biWidth = width;
        const ComPtr<IMediaSample> sample = MakeSample(Bytes(4));
        sample->Properties().mediaType = changed;
        ASSERT_EQ(source->OutputPin().CopyFrameRows(*sample, frame), S_OK) << width;
        EXPECT_EQ(sample->Properties().mediaType.has_value(), width == 8) << width;
        // A width of 3 cannot hold a row of four pixels, so the connected type gives 4 * 2 * 4 =
        // 32 bytes; a width of 8 gives 64. The sample starts with 4 bytes, so the copy has to
        // resize it.
        EXPECT_EQ(sample->Data().size(), size_t(width == 8 ? 8 : 4) * 2 * 4) << width;
        // The second row starts at the pitch of the type that the rows were copied in.
        const auto* copied = reinterpret_cast<const uint32_t*>(sample->Data().data());
        // The rows begin with 1 and 5, so the absolute difference is 4 whichever of them comes
        // first in memory.
        EXPECT_EQ(std::abs(int(copied[width == 8 ? 8 : 4]) - int(copied[0])), 4) << width;
    }
}

TEST_F(ProductSources, TheTitleLayerIsDrawnAnewOnClearPixelsOnlyForASong)
{
    struct Song final : SourceOwner {
        LayerPlacement Placement() const override { return {}; }
    };
    for (const bool withSong : {false, true}) {
        int draws = 0;
        const auto title = MakeCom<CKtvTitleSourceFilter>([&](Frame frame, REFERENCE_TIME) {
            // The callback leaves 0x7F in this byte, so a reused buffer that was not cleared would
            // show it here.
            EXPECT_EQ(frame.pixels[0], 0) << "each frame starts clear";
            frame.pixels[0] = 0x7F;
            ++draws;
        });
        const SourceRecord record = MakeSourceRecord(SourceKind::KaraokeTitle);
        record->nWidth = 4;
        record->nHeight = 2;
        record->fFrameRate = 1000;
        if (withSong)
            record->pKindData = std::make_shared<Song>();
        ASSERT_EQ(title->SetSource(record), S_OK);
        const std::vector<CapturedSample> samples = Capture(*title, 3);
        EXPECT_EQ(samples[2].data.at(0), withSong ? 0x7F : 0);
        EXPECT_EQ(draws >= 3, withSong);
    }
}

TEST_F(ProductSources, TheScreenLayerIsWhatTheGrabberLeftInItsFrameAtTheCamerasSizeAndRate)
{
    int grabs = 0;
    const auto screen = MakeCom<CScreenCaptureSourceFilter>([&](Frame frame) {
        // The first grab writes; later ones find the frame as it was left, as while the camera is paused.
        if (grabs++ == 0)
            std::fill_n(reinterpret_cast<QRgb*>(frame.pixels), frame.width * frame.height, kGreen);
    });
    const SourceRecord record = MakeSourceRecord(SourceKind::ScreenCapture);
    record->nWidth = 640;
    record->nHeight = 480;
    record->fFrameRate = 25;
    ASSERT_EQ(screen->SetSource(record), S_OK);
    const CMediaType type = screen->OutputPin().EnumMediaTypes().front();
    // 10,000,000 units a second / 25 frames = 400,000.
    EXPECT_EQ(type.Format<VIDEOINFOHEADER>()->AvgTimePerFrame, 400'000);
    const std::vector<CapturedSample> samples = Capture(*screen, 3);
    ASSERT_EQ(samples.size(), 3u);
    for (const CapturedSample& sample : samples) {
        EXPECT_EQ(sample.data.size(), 1'228'800u);
        // The first grab alone painted, so green in the later samples shows that the source hands
        // the grabber the same frame again without clearing it, unlike the title layer. The index
        // is the middle of the picture.
        EXPECT_EQ(PixelOf(sample, 640 * 240 + 320), kGreen);
    }
}

} // namespace
