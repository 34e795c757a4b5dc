/*
 * Builds a player's graph from files that hold two tones as separate sound tracks, and checks by
 * ear, so to speak, that switching tracks changes what reaches the sink. Open renders the files
 * into one graph and finds the switcher's stream list, and SwitchWhilePlaying then changes tracks
 * while the graph runs. A track is known by its pitch: its index in the stream list is also its
 * index in kPitches, so files and inputs must be given in that order.
 */
#include "engine/FGManagerKinds.h"
#include "filters/decoders/switcher/AudioSwitcher.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/stock/StockFilters.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/Sound.h"
#include "util/GraphHelpers.h"

#include <gtest/gtest.h>

namespace {

constexpr int kPitches[] = {400, 1000};

QString ToneInput(int track)
{
    return QString("-f lavfi -i sine=f=%1:r=48000:d=60 ").arg(kPitches[track]);
}

/// A player's graph, with a clock, whose sound ends in a sink that keeps what it would have played.
class Tracks : public testing::Test {
protected:
    void Open(const QStringList& files)
    {
        RegisterStockFilters();
        // The merit above MERIT_PREFERRED makes rendering choose this sink, and the factory hands
        // out the fixture's own one, so the tests can read what arrives.
        SystemFilterMapper().RegisterFilter({.clsid = CSoundSink::kClsid,
                                             .merit = MERIT_PREFERRED + 1,
                                             .inputTypes = {{MEDIATYPE_Audio}},
                                             .hasOutput = false,
                                             .factory = [this] { return m_sink; }});
        m_graph = MakeCom<CFGManagerPlayer>();
        for (const QString& file : files)
            ASSERT_EQ(m_graph->RenderFile(file), S_OK);
        m_streams = ComQuery<IAMStreamSelect>(FindGraphFilterByClsid(CLSID_AudioSwitcher, m_graph));
        ASSERT_TRUE(m_streams);
        ASSERT_EQ(m_streams->Count(), 2);
    }

    // Waits for a tenth of a second of new 16-bit stereo sound, 19,200 bytes, and measures just
    // the last 19,200, so nothing that arrived before the call counts.
    bool Hears(int track)
    {
        const size_t before = m_sink->Payload().size();
        constexpr size_t kEnough = 4 * 4800;
        return WaitUntil([&] { return m_sink->Payload().size() >= before + kEnough; }) &&
               LeftAmplitudeAt(kPitches[track], ByteSpan(m_sink->Payload()).last(kEnough), 48000) > 0.04;
    }

    void SwitchWhilePlaying()
    {
        const auto control = ComQuery<IMediaControl>(m_graph);
        control->Run();
        ASSERT_TRUE(Hears(0));
        for (int round = 1; round <= 5; ++round) {
            // Ten quick changes without waiting end on track 1. The checked Enable below then
            // moves to track 0 in even rounds and selects track 1 again in odd ones.
            for (int burst = 0; burst < 10; ++burst) {
                m_streams->Enable(burst % 2, AMSTREAMSELECTENABLE_ENABLE);
                ApplyAudioSwitcherChannelMode(ChannelMode(burst % 3), m_graph);
            }
            ASSERT_EQ(m_streams->Enable(round % 2, AMSTREAMSELECTENABLE_ENABLE), S_OK);
            EXPECT_EQ(m_streams->Info(round % 2)->flags, AMSTREAMSELECTINFO_EXCLUSIVE);
            ASSERT_TRUE(Hears(round % 2));
        }
        EXPECT_EQ(m_streams->Enable(2, AMSTREAMSELECTENABLE_ENABLE), E_INVALIDARG);

        // The track that is held back must not hold up the other, however long that plays.
        control->Stop();
        EXPECT_EQ(PlayToEnd(*m_graph), S_OK);
        // Each tone lasts 60 seconds, so at least 55 of them must have come through.
        EXPECT_GT(m_sink->Payload().size(), 55u * 48000 * 4);
        control->Stop();
    }

    ComPtr<CSoundSink> m_sink = MakeCom<CSoundSink>(CCaptureSink::Mode::Presented);
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IAMStreamSelect> m_streams;
};

// Input 0 is mapped first, which makes the track number match the pitch.
QString TwoTracks(const QString& name, const QString& codecs)
{
    return FfmpegFixture(name, ToneInput(0) + ToneInput(1) + "-map 0 -map 1 -ac 2 " + codecs);
}

TEST_F(Tracks, OfOurOwnSplitterAndDecoder)
{
    // An ASSERT inside Open returns from Open alone, so the caller has to stop the test itself.
    ASSERT_NO_FATAL_FAILURE(Open({TwoTracks("two-sound-tracks.mkv", "-c:0 ac3 -c:1 mp2")}));
    EXPECT_TRUE(m_streams->Info(1)->name.startsWith("two-soun...mkv / ")) << m_streams->Info(1)->name.toStdString();
    SwitchWhilePlaying();
}

TEST_F(Tracks, OfTheStockSplitter)
{
    ASSERT_NO_FATAL_FAILURE(Open({TwoTracks("two.avi", "-c pcm_s16le")}));
    SwitchWhilePlaying();
}

TEST_F(Tracks, OfTwoFiles)
{
    ASSERT_NO_FATAL_FAILURE(Open(
        {FfmpegFixture("low.mka", ToneInput(0) + "-ac 2 -c mp2"), FfmpegFixture("high.wav", ToneInput(1) + "-ac 2")}));
    EXPECT_EQ(m_streams->Info(1)->name, "high.wav");
    SwitchWhilePlaying();
}

} // namespace
