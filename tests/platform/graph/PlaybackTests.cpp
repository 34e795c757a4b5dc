/*
 * Plays a hundred numbered frames through a filter graph and checks what reaches the sink while
 * the graph runs, pauses, stops, seeks, steps and reconnects. Rendering has to find the registered
 * filter from kCounted to kDoubled, since the source gives the one type and the sink takes the
 * other. Stream time follows a clock moved by hand, so a test settles the graph, moves the clock,
 * waits for a frame number at the sink and then compares positions. The random commands use a
 * running clock instead, and the last test builds its own graph.
 */
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/ReferenceClock.h"
#include "platform/graph/Topology.h"
#include "platform/graph/TransformFilter.h"
#include "support/Process.h"
#include "support/ScriptedSource.h"

#include <gmock/gmock.h>

#include <random>

using namespace std::chrono_literals;

namespace {

constexpr REFERENCE_TIME kFrame = 40 * kUnitsPerMillisecond;
constexpr auto kPatience = 30s;
const CMediaType kCounted{MEDIATYPE_Video, FourCCGuid(FourCC("CNT1")), FORMAT_None};
const CMediaType kDoubled{MEDIATYPE_Video, FourCCGuid(FourCC("CNT2")), FORMAT_None};

/// Frames that hold their own number, with a sync point at every tenth.
std::vector<CapturedSample> CountedFrames(int count)
{
    std::vector<CapturedSample> frames;
    // The number is one byte, so frames stay distinct up to a count of 256. Frame 37 follows the
    // sync point at 30.
    for (int i = 0; i < count; ++i)
        frames.push_back({{uint8_t(i)}, {.start = i * kFrame, .stop = (i + 1) * kFrame, .syncPoint = i % 10 == 0}});
    return frames;
}

/// Sends each byte twice, into buffers that are too small at first.
class CDoubler final : public CTransformFilter {
public:
    static constexpr CLSID kClsid = "5B1B4F0C-6F0E-4B7B-9A53-0C7D6E3A9103"_guid;

    CDoubler() : CTransformFilter(kClsid) {}

private:
    HRESULT CheckInputType(const CMediaType& type) override { return type == kCounted ? S_OK : E_FAIL; }
    HRESULT CheckTransform(const CMediaType&, const CMediaType& out) override
    {
        return out == kDoubled ? S_OK : E_FAIL;
    }
    std::vector<CMediaType> GetOutputTypes() override { return {kDoubled}; }
    AllocatorProperties DecideBufferSize() override { return {1, 1}; }
    HRESULT Transform(IMediaSample& input, IMediaSample& output) override
    {
        // DecideBufferSize asks for a single byte, so Resize has to enlarge the buffer before both
        // copies fit: 7 comes out as 7, 7.
        std::ranges::fill(output.Resize(2), input.Data()[0]);
        return S_OK;
    }
};

/// A source that calls itself one, as a capture device does; with `file`, one that reads a file, as a file's source
/// does.
class CFlaggedSource final : public CScriptedSource, public IAMFilterMiscFlags, public IFileSourceFilter {
public:
    explicit CFlaggedSource(bool file) : CScriptedSource(kCounted, CountedFrames(1)), m_file(file) {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IAMFilterMiscFlags>(this, iid))
            return found;
        // The class derives from the interface in both cases, so this condition alone decides
        // whether a query for it succeeds here.
        if (void* found = m_file ? FindInterface<IFileSourceFilter>(this, iid) : nullptr)
            return found;
        return CScriptedSource::NonDelegatingQueryInterface(iid);
    }
    uint32_t GetMiscFlags() const override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }
    HRESULT Load(const QString&, const CMediaType*) override { return S_OK; }
    QString GetCurFile() const override { return "film.mkv"; }

private:
    const bool m_file;
};

/// A clock that moves only when the test moves it.
class CManualClock final : public CUnknown, public IReferenceClock {
public:
    REFERENCE_TIME GetTime() override { return now; }

    std::atomic<REFERENCE_TIME> now = 0;
};

class Playback : public testing::Test {
protected:
    void SetUp() override
    {
        FilterMapper().RegisterFilter({.clsid = CDoubler::kClsid,
                                       .name = "Doubler",
                                       .merit = MERIT_NORMAL,
                                       .inputTypes = {kCounted.Pair()},
                                       .factory = MakeObject<CDoubler>});
        graph->AddFilter(*source, "Source");
        graph->AddFilter(*sink, "Sink");
        ASSERT_EQ(graph->Render(source->Output()), S_OK);
        ComQuery<IMediaFilter>(graph)->SetSyncSource(clock);
    }

    bool Shows(int frame)
    {
        // The count is checked first because back() needs a sample. A frame that a later one has
        // overtaken is not found.
        return WaitUntil([&] { return sink->Count() > 0 && sink->Samples().back().data[0] == frame; });
    }

    bool Reports(GraphEventCode code)
    {
        // Events before the wanted one are dropped for good, and the patience applies to each wait
        // rather than to the whole search.
        while (const auto event = events->GetEvent(kPatience)) {
            if (event->code == code)
                return true;
        }
        return false;
    }

    void RunAndSettle()
    {
        control->Run();
        // Run can return before the change of state is complete, so the tests move the clock only
        // after this.
        ASSERT_TRUE(control->GetState(kPatience).settled);
    }

    ComPtr<CManualClock> clock = MakeCom<CManualClock>();
    ComPtr<CScriptedSource> source = MakeCom<CScriptedSource>(kCounted, CountedFrames(100));
    ComPtr<CCaptureSink> sink = MakeCom<CCaptureSink>(kDoubled.Pair(), CCaptureSink::Mode::Presented);
    // Stands before the interfaces below, because members are initialised in order of declaration
    // and those are queried from it.
    ComPtr<CFilterGraph> graph = MakeCom<CFilterGraph>();
    ComPtr<IMediaControl> control = ComQuery<IMediaControl>(graph);
    ComPtr<IMediaSeeking> seeking = ComQuery<IMediaSeeking>(graph);
    ComPtr<IMediaEventEx> events = ComQuery<IMediaEventEx>(graph);
};

} // namespace

TEST_F(Playback, WithoutAClockEverySampleArrivesOnceAndInOrder)
{
    ASSERT_EQ(PlayToEnd(*graph), S_OK);
    const Bytes payload = sink->Payload();
    ASSERT_EQ(payload.size(), 200u);
    for (size_t i = 0; i < payload.size(); ++i)
        ASSERT_EQ(payload[i], i / 2);
}

TEST_F(Playback, SamplesWaitForTheClockAndAPauseHoldsThePosition)
{
    RunAndSettle();
    clock->now += 5 * kFrame;
    ASSERT_TRUE(Shows(5));
    control->Pause();
    // Clock time that passes during a pause must not count: two more frames after the restart lead
    // from 5 to 7, not to 57.
    clock->now += 50 * kFrame;
    EXPECT_EQ(*seeking->GetCurrentPosition(), 5 * kFrame);

    RunAndSettle();
    clock->now += 2 * kFrame;
    ASSERT_TRUE(Shows(7));
    EXPECT_EQ(sink->Count(), 8u);
    EXPECT_EQ(events->WaitForCompletion(0ms), VFW_E_TIMEOUT);

    clock->now += 200 * kFrame;
    EXPECT_TRUE(Reports(EC_COMPLETE));
    EXPECT_EQ(*seeking->GetCurrentPosition(), 100 * kFrame);
}

TEST_F(Playback, APauseOnTheLastFrameDoesNotCutItShort)
{
    RunAndSettle();
    // Frame 99 lasts until 100 * kFrame, so completion is due only when the clock has moved one
    // more frame, whatever pauses come between.
    clock->now += 99 * kFrame;
    ASSERT_TRUE(Shows(99));
    control->Pause();
    EXPECT_EQ(events->WaitForCompletion(100ms), VFW_E_TIMEOUT);
    RunAndSettle();
    EXPECT_EQ(events->WaitForCompletion(100ms), VFW_E_TIMEOUT);
    clock->now += kFrame;
    EXPECT_TRUE(Reports(EC_COMPLETE));
}

TEST_F(Playback, APausedSeekShowsTheFrameThatCoversItsTarget)
{
    control->Pause();
    ASSERT_TRUE(Shows(0));
    ASSERT_EQ(seeking->SeekTo(37 * kFrame + kFrame / 2), S_OK);
    ASSERT_TRUE(Shows(37));
    // The target is halfway through frame 37. The count allows frames 0 and 37 alone, so none
    // between them may be shown.
    EXPECT_EQ(sink->Count(), 2u);
}

TEST_F(Playback, RateAndPositionOutlastAStop)
{
    RunAndSettle();
    clock->now += 10 * kFrame;
    ASSERT_EQ(seeking->SetRate(2.0), S_OK);
    RunAndSettle();
    // At double rate five frames of clock time cover ten of film, from 10 to 20; after the stop
    // one more covers two, which gives 22.
    clock->now += 5 * kFrame;
    ASSERT_TRUE(Shows(20));

    control->Stop();
    EXPECT_EQ(*seeking->GetCurrentPosition(), 20 * kFrame);
    RunAndSettle();
    clock->now += kFrame;
    EXPECT_TRUE(Shows(22));
}

TEST_F(Playback, StepsMoveThePositionAndEndAtTheLastFrame)
{
    const auto stepper = ComQuery<IVideoFrameStep>(graph);
    // Each pair is a step and the frame it must end on. From 4, a step of 500 ends at 99, and one
    // more stays there yet still reports completion.
    for (const auto& [frames, expected] : {std::pair(1, 1), {3, 4}, {500, 99}, {1, 99}}) {
        ASSERT_EQ(stepper->Step(frames), S_OK);
        ASSERT_TRUE(Reports(EC_STEP_COMPLETE));
        EXPECT_EQ(sink->Samples().back().data[0], expected);
        EXPECT_EQ(*seeking->GetCurrentPosition(), expected * kFrame);
    }
}

TEST_F(Playback, ARefusedReconnectionLeavesTheGraphPlaying)
{
    RunAndSettle();
    clock->now += 10 * kFrame;
    // The sink takes kDoubled, so this type is refused, and the graph must keep its old connection
    // and run on from frame 10.
    EXPECT_TRUE(Failed(graph->Reconnect(sink->Input(), &kCounted)));
    EXPECT_EQ(control->GetState(kPatience).state, FilterState::Running);
    clock->now += 3 * kFrame;
    EXPECT_TRUE(Shows(13));
}

TEST_F(Playback, AFailedSearchLeavesNoFilterBehind)
{
    const auto second = MakeCom<CScriptedSource>(kCounted, CountedFrames(1));
    EXPECT_EQ(graph->AddFilter(*second, "Source"), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(graph->Render(second->Output()), VFW_E_CANNOT_RENDER);
    // Both sources, the sink and the doubler of the first connection; a doubler left from the
    // failed search would make five.
    EXPECT_EQ(graph->EnumFilters().size(), 4u);
    EXPECT_FALSE(second->Output().ConnectedTo());
}

TEST_F(Playback, AnyOrderOfCommandsEndsWell)
{
    ComQuery<IMediaFilter>(graph)->SetSyncSource(MakeCom<CReferenceClock>());
    std::mt19937 random(1);
    // Results are ignored, since a command may be refused in the state it meets. Seeks go up to
    // frame 109, past the end at 100.
    const std::function<void()> commands[] = {
        [&] { control->Run(); },
        [&] { control->Pause(); },
        [&] { control->Stop(); },
        [&] { seeking->SeekTo(REFERENCE_TIME(random() % 110) * kFrame); },
        [&] { seeking->SetRate(double(1 + random() % 50)); },
        [&] { ComQuery<IVideoFrameStep>(graph)->Step(1); },
        [&] { graph->Reconnect(source->Output(), nullptr); },
    };
    for (int i = 0; i < 2000; ++i)
        commands[random() % std::size(commands)]();

    seeking->SeekTo(95 * kFrame);
    control->Run();
    EXPECT_EQ(events->WaitForCompletion(kPatience), S_OK);
    EXPECT_TRUE(Shows(99));
}

TEST(LiveSources, OnlyWhatADeviceFeedsIsFedLiveNotWhatAFilesSourceFeeds)
{
    for (const bool file : {false, true}) {
        SCOPED_TRACE(file ? "file" : "device");
        const auto graph = MakeCom<CFilterGraph>();
        const auto source = MakeCom<CFlaggedSource>(file);
        const auto sink = MakeCom<CCaptureSink>(kCounted.Pair(), CCaptureSink::Mode::Presented);
        graph->AddFilter(*source, "Source");
        graph->AddFilter(*sink, "Sink");
        ASSERT_EQ(graph->ConnectDirect(source->Output(), sink->Input(), nullptr), S_OK);
        // Both sources carry the source flag, so only the file interface tells them apart.
        EXPECT_EQ(IsFedLive(*sink), !file);
    }
}
