/*
 * Plays short generated sounds through the audio switcher filter in a real graph and checks what
 * reaches the sink, as exact bytes, as the amplitude of a tone or as sample times. Play builds a
 * new graph, source and sink on each call but keeps the same switcher, so settings made on it last
 * from one Play to the next within a test. A test therefore sets the switcher, m_mode and m_ring
 * first, calls Play, and then looks at the returned bytes or at m_sink.
 */
#include "filters/decoders/switcher/AudioSwitcherFilter.h"
#include "platform/graph/FilterGraph.h"
#include "support/ScriptedSource.h"
#include "support/Sound.h"
#include "util/GraphHelpers.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

constexpr PcmFormat kCd{44100, 2, 16};

class Switcher : public testing::Test {
protected:
    /// Plays packets through the switcher, and gives the bytes that come out.
    Bytes Play(const CMediaType& type, const std::vector<CapturedSample>& packets)
    {
        const auto graph = MakeCom<CFilterGraph>();
        const auto source = MakeCom<CScriptedSource>(type, packets);
        m_sink = MakeCom<CSoundSink>();
        for (IBaseFilter* filter : std::initializer_list<IBaseFilter*>{source, m_switcher, m_sink})
            graph->AddFilter(*filter, "filter");
        EXPECT_EQ(graph->ConnectDirect(source->Output(), *FindFreePin(m_switcher, PinDirection::Input), nullptr), S_OK);
        EXPECT_EQ(graph->ConnectDirect(*m_switcher->EnumPins()[0], m_sink->Input(), nullptr), S_OK);
        // The mode and the ring are handed over before the graph runs, so one Play uses one mode
        // throughout.
        ApplyAudioSwitcherChannelMode(m_mode, graph, m_ring);
        EXPECT_EQ(PlayToEnd(*graph), S_OK);
        return m_sink->Payload();
    }

    Bytes Play(const PcmFormat& format, ByteSpan sound, size_t packetSize = 4000)
    {
        return Play(format.ToMediaType(), PacketsOf(sound, packetSize));
    }

    // Describes the latest Play. It needs at least one sample in the sink, since at() throws on an
    // empty list.
    PcmFormat OutputFormat() const { return *PcmFormat::Of(m_sink->Samples().at(0).type); }

    ComPtr<CAudioSwitcherFilter> m_switcher = MakeCom<CAudioSwitcherFilter>();
    ComPtr<CSoundSink> m_sink;
    ChannelMode m_mode = ChannelMode::Stereo;
    SpectrumRing m_ring;
};

TEST_F(Switcher, AppliesTheChannelModeToWholeStereoIntegerFrames)
{
    // Left copies the first sample over the second, and the half frame 5, 6 is dropped.
    // RemoveVocal gives half the difference and its negative: 32767 and -32768 become 32767 and
    // -32767, and the 8-bit pair 138 and 128, which is 10 and 0 around the middle, becomes 133 and
    // 123. Mode 4 does so too in 24 bits: 2569 and 521 become 1024 and -1024. Three channels and
    // float samples pass unchanged.
    const struct {
        ChannelMode mode;
        PcmFormat format;
        Bytes in;
        Bytes out;
    } cases[] = {
        {ChannelMode::Left, kCd, {1, 2, 3, 4, 5, 6}, {1, 2, 1, 2}},
        {ChannelMode::Right, {44100, 2, 24}, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 4, 5, 6}},
        {ChannelMode::RemoveVocal, kCd, {0xFF, 0x7F, 0, 0x80}, {0xFF, 0x7F, 1, 0x80}},
        {ChannelMode::RemoveVocal, {44100, 2, 8}, {200, 200, 138, 128}, {128, 128, 133, 123}},
        {ChannelMode(4), {44100, 2, 24}, {9, 10, 0, 9, 2, 0}, {0, 4, 0, 0, 0xFC, 0xFF}},
        {ChannelMode::Left, {44100, 3, 8}, {1, 2, 3}, {1, 2, 3}},
        {ChannelMode::Left, {44100, 2, 32, true}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        m_mode = c.mode;
        EXPECT_EQ(Play(c.format, c.in), c.out);
    }
}

TEST_F(Switcher, RemovesTheVoiceAndKeepsTheInstrument)
{
    m_mode = ChannelMode::RemoveVocal;
    // The 440 Hz tone is equal in both channels and cancels. The 1000 Hz tone is in the left one
    // alone and keeps half its amplitude, (0.4 - 0) / 2 = 0.2.
    const Bytes sound = Play(kCd, StereoTones(44100, {{440, 0.4, 0.4}, {1000, 0.4, 0}}));
    EXPECT_LT(LeftAmplitudeAt(440, sound, 44100), 0.4 / 1000);
    EXPECT_NEAR(LeftAmplitudeAt(1000, sound, 44100), 0.2, 0.001);
}

TEST_F(Switcher, WritesASpectrumThatPeaksInTheTonesBand)
{
    // A loud tone saturates its band; it must not wrap.
    for (const auto& [amplitude, bands] : {std::pair(0.005, 30), std::pair(0.5, 16)}) {
        std::vector<float> records(375 * SpectrumRing::kRecordStride);
        m_ring = {records, size_t(bands)};
        // About 86.13 Hz, so tones at 18 and 50 times this complete whole cycles in every 512
        // frames.
        constexpr double kBinWidth = 44100.0 / 512;
        Play(kCd, StereoTones(44100, {{18 * kBinWidth, amplitude, 0}, {50 * kBinWidth, 0, amplitude}}));

        const auto record = [&](int i) {
            return std::span(records).subspan(i * SpectrumRing::kRecordStride, bands + 1);
        };
        // The last float of a record is its time, not a band, and could win the search if it were
        // left in.
        const auto peakBand = [&](int i) {
            return std::ranges::max_element(record(i).first(bands)) - record(i).begin();
        };
        // Even records hold the left channel and odd ones the right. With 30 bands the two tones
        // belong in bands 8 and 23, with 16 bands in 4 and 12.
        EXPECT_EQ(peakBand(2), 18 * bands / 64);
        EXPECT_EQ(peakBand(3), 50 * bands / 64);
        // Times are in milliseconds. Neighbouring records of one channel are 512 frames or 11.6 ms
        // apart, and record 160 belongs to the 81st block, which ends near 940 ms.
        EXPECT_NEAR(record(4).back() - record(2).back(), 11, 2);
        EXPECT_NEAR(record(160).back(), 81 * 512 / 44.1, 15);
    }
}

TEST_F(Switcher, DownsamplesWithoutSeams)
{
    m_switcher->EnableDownsamplingTo44100(true);
    for (const int rate : {48000, 192000}) {
        const Bytes input = StereoTones(rate, {{1000, 0.5, 0}});
        const Bytes output = Play({rate, 2, 16}, input);
        EXPECT_EQ(OutputFormat(), kCd);
        EXPECT_NEAR(output.size(), 4 * 44100, 16);
        EXPECT_NEAR(LeftAmplitudeAt(1000, output, 44100), 0.5, 0.005);
        m_switcher->EnableDownsamplingTo44100(false);
        EXPECT_TRUE(Play({rate, 2, 16}, input) == input);
        m_switcher->EnableDownsamplingTo44100(true);
        // Packets of 12 bytes hold three frames each, so this matches only if the resampler
        // carries its state from packet to packet.
        EXPECT_TRUE(Play({rate, 2, 16}, input, 12) == output);
    }
    // 24-bit sound keeps its rate although downsampling is still on.
    Play({48000, 2, 24}, Bytes(60));
    EXPECT_EQ(OutputFormat().sampleRate, 48000);
}

TEST_F(Switcher, NormalisesAndBoostsAroundSilence)
{
    m_switcher->SetLevelSettings({.boost = 10});
    // The boost doubles the distance from the 8-bit middle, 128: 138 is 10 above it and becomes
    // 148. The lowest value, 0, is held at 127 below the middle, which is 1.
    EXPECT_THAT(Play({8000, 1, 8}, Bytes{128, 138, 0}), ElementsAre(128, 148, 1));

    // A peak of 0.5 falls to 0.25 in five seconds.
    m_switcher->SetLevelSettings({.normalize = true, .recover = true});
    std::vector<float> input(501, 0.125f);
    // This sample sets the peak and comes out as 0.5 / 0.5 = 1. The 500 after it last five seconds
    // at 100 a second, so the last one comes out as 0.125 / 0.25 = 0.5.
    input[0] = 0.5;
    const auto output = ValuesOf<float>(Play({100, 1, 32, true}, BytesOfValues(input), 4));
    EXPECT_EQ(output.front(), 1);
    EXPECT_NEAR(output.back(), 0.5, 0.001);
}

TEST_F(Switcher, ShiftsTimesAndContinuesThem)
{
    m_switcher->SetTimeShift(100'000);
    // 441 frames last 100,000 units. The two bytes are half a frame and give no sample. The last
    // packet has no times, so it continues from 200,005, where the first one ended after the
    // shift.
    Play(kCd.ToMediaType(), {{Bytes(4 * 441), {.start = 5, .stop = 100'005}}, {Bytes(2)}, {Bytes(4 * 441)}});
    const auto samples = m_sink->Samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].properties.start, 100'005);
    EXPECT_EQ(samples[1].properties.stop, 300'005);
}

TEST_F(Switcher, MixesIntoACustomLayout)
{
    SpeakerMapping map{.isCustom = true};
    // Entry 1 serves two-channel input, and each mask names the inputs that are summed into one
    // output. From 1 and 2 the masks give 2, 1 and 1 + 2 = 3. The fourth names a third input,
    // which stereo lacks, so it adds no output channel.
    map.sources[1] = {0b10, 0b01, 0b11, 0b100};
    m_switcher->SetSpeakerMap(map);
    EXPECT_THAT(ValuesOf<int16_t>(Play(kCd, Bytes{1, 0, 2, 0})), ElementsAre(2, 1, 3));
    EXPECT_EQ(OutputFormat(), (PcmFormat{44100, 3, 16, false, 0x7}));
}

TEST_F(Switcher, RefusesTypesWithoutAUsableLayout)
{
    using Damage = void (*)(WAVEFORMATEX&);
    // Each function spoils one field of a type that is otherwise accepted, so a refusal can only
    // come from that field.
    for (const Damage damage : std::initializer_list<Damage>{
             [](WAVEFORMATEX& wave) { wave.nChannels = 0; }, [](WAVEFORMATEX& wave) { wave.nChannels = 6; },
             [](WAVEFORMATEX& wave) { wave.nSamplesPerSec = 0; }, [](WAVEFORMATEX& wave) { wave.nBlockAlign = 0; },
             [](WAVEFORMATEX& wave) { wave.wFormatTag = WAVE_FORMAT_EXTENSIBLE; }}) {
        CMediaType type = kCd.ToMediaType();
        damage(*type.Format<WAVEFORMATEX>());
        EXPECT_EQ(m_switcher->EnumPins()[1]->QueryAccept(type), S_FALSE);
    }
}

} // namespace
