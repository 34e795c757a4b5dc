/*
 * Plays scripted video samples through the buffer filter into a capturing sink, and checks its
 * buffer count, the samples that come out and stopping under load. Each test calls Build first,
 * which creates the source and connects source, buffer and sink; the other objects come with the
 * fixture. Running the graph is left to the test, as the one about allocators needs only the
 * connections.
 */
#include "filters/containers/buffer/BufferFilter.h"
#include "platform/graph/FilterGraph.h"
#include "support/CaptureSink.h"
#include "support/ScriptedSource.h"

#include <gmock/gmock.h>

namespace {

class BufferFilter : public testing::Test {
protected:
    /// Samples of 100 bytes, and an empty one at 10.
    void Build(int buffers, int count = 20)
    {
        std::vector<CapturedSample> samples;
        // The fill byte is the index, so a captured sample tells which one it was; it wraps after
        // 255 in the long run.
        for (int i = 0; i < count; ++i)
            samples.push_back({Bytes(i == 10 ? 0 : 100, uint8_t(i)), {.start = int64_t(i) * 400'000}});
        source = MakeCom<CScriptedSource>(CMediaType{MEDIATYPE_Video}, samples);
        graph->AddFilter(*source, "Source");
        graph->AddFilter(*buffer, "Buffer");
        graph->AddFilter(*sink, "Sink");
        ASSERT_EQ(graph->ConnectDirect(source->Output(), *buffer->Pins()[0], nullptr), S_OK);
        // The count has to be set before the output is connected: afterwards SetBuffers answers
        // VFW_E_ALREADY_CONNECTED and the old count stays.
        ASSERT_EQ(buffer->SetBuffers(buffers), S_OK);
        ASSERT_EQ(graph->ConnectDirect(*buffer->Pins()[1], sink->Input(), nullptr), S_OK);
    }

    ComPtr<CFilterGraph> graph = MakeCom<CFilterGraph>();
    ComPtr<CScriptedSource> source;
    ComPtr<CBufferFilter> buffer = MakeCom<CBufferFilter>();
    ComPtr<CCaptureSink> sink = MakeCom<CCaptureSink>();
};

} // namespace

TEST_F(BufferFilter, PassesSamplesThroughItsQueueAndDropsAnEmptyOne)
{
    Build(30);
    EXPECT_EQ(buffer->SetBuffers(5), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(buffer->GetBuffers(), 30);
    EXPECT_EQ(buffer->SetPriority(0), E_UNEXPECTED) << "before the output is active";
    EXPECT_EQ(buffer->GetFreeBuffers(), 0);

    ASSERT_EQ(PlayToEnd(*graph), S_OK);
    const std::vector<CapturedSample> samples = sink->Samples();
    // Twenty samples less the empty one. From index 10 on, captured sample n is source sample n +
    // 1, hence the fill byte 11 and the start of 11 * 400'000 below.
    ASSERT_EQ(samples.size(), 19U);
    EXPECT_EQ(samples[10].data, Bytes(100, 11)) << "the empty one was dropped";
    EXPECT_EQ(samples[10].properties.start, 11 * 400'000);
    EXPECT_TRUE(samples[10].properties.discontinuity) << "the one after the gap";
    EXPECT_FALSE(samples[9].properties.discontinuity);
    EXPECT_FALSE(samples[11].properties.discontinuity);
    // A lower priority, which a user without privileges may set too: a higher one needs them.
    EXPECT_EQ(buffer->SetPriority(-1), S_OK);
    // The graph has not been stopped yet, so the output is still active, and with everything
    // delivered all 30 buffers are free again.
    EXPECT_EQ(buffer->GetFreeBuffers(), 30);

    int qualityNotices = 0;
    const auto events = ComQuery<IMediaEventEx>(graph);
    // A timeout of zero drains the waiting events without blocking.
    while (const auto event = events->GetEvent(std::chrono::milliseconds(0)))
        qualityNotices += event->code == EC_QUALITY_CHANGE;
    EXPECT_EQ(qualityNotices, 1);
    ComQuery<IMediaControl>(graph)->Stop();
}

TEST_F(BufferFilter, AsksForAtLeastItsCountOfBuffersOfTheInputsSize)
{
    Build(30);
    const AllocatorProperties input = ComQuery<IMemInputPin>(buffer->Pins()[0])->GetAllocator()->GetProperties();
    const AllocatorProperties output = ComQuery<IMemInputPin>(&sink->Input())->GetAllocator()->GetProperties();
    EXPECT_GE(output.bufferCount, 30);
    EXPECT_EQ(output.bufferSize, input.bufferSize);
}

TEST_F(BufferFilter, StopsWhileSamplesKeepArriving)
{
    // The queue goes when the output stops, while the source's thread may still be handing it a sample.
    Build(4, 200'000);
    const auto control = ComQuery<IMediaControl>(graph);
    // Sleeps of 0 to 4 ms in turn make the stop fall at different points of the delivery.
    for (int run = 0; run < 40; ++run) {
        ASSERT_TRUE(Succeeded(control->Run()));
        std::this_thread::sleep_for(std::chrono::milliseconds(run % 5));
        ASSERT_EQ(control->Stop(), S_OK);
    }
    // Without this the test would pass even if no sample had ever reached the sink.
    EXPECT_GT(sink->Count(), 0U);
}
