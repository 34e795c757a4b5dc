/*
 * Decodes sound that ffmpeg has encoded and compares it with ffmpeg's own decoding of the same
 * file. FileOf makes a row of kCases into a file, StreamOf turns that into a type and packets, and
 * Decode plays them; ExpectSameSound then finds the offset between the two results and measures
 * the noise. Further tests take the same streams damaged, cut, mixed down, passed through or
 * played twice. The Ps2 tests build their bytes by hand instead, and check against worked values.
 */
#include "Decoding.h"
#include "filters/containers/matroska/MatroskaSplitterFilter.h"
#include "support/Demux.h"
#include "support/DtsStreams.h"
#include "support/Fixtures.h"
#include "support/Mutate.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

// How the sound reaches the decoder: as the Matroska splitter's packets, as the file's bytes cut
// without regard to frames, as 2048-byte pieces of a VOB file, or as LPCM with its packet headers
// taken off.
enum class Carriage { Matroska, BareStream, DvdLpcm, HdmvLpcm };

// One encoding to test: `codec` holds ffmpeg's arguments for the encoder and the container, which
// must suit `carriage`.
struct Case {
    const char* name;
    const char* codec;
    int channels;
    Carriage carriage;
    // Left zero where it is not read: Matroska brings its own type, and HdmvStreamOf names one
    // itself.
    GUID subtype;
};

// AAC is encoded without perceptual noise substitution, because a decoder fills such bands with
// random noise of its own and no two would agree to 40 dB.
const Case kCases[] = {
    {"Mp2", "mp2 -b:a 256k -f mp2", 2, Carriage::BareStream, MEDIASUBTYPE_MPEG2_AUDIO},
    {"Mp3", "libmp3lame -f matroska", 2, Carriage::Matroska},
    {"Aac", "aac -aac_pns 0 -f matroska", 2, Carriage::Matroska},
    {"Aac51", "aac -aac_pns 0 -f matroska", 6, Carriage::Matroska},
    {"Ac3", "ac3 -b:a 384k -f matroska", 2, Carriage::Matroska},
    {"Ac351", "ac3 -b:a 640k -f ac3", 6, Carriage::BareStream, MEDIASUBTYPE_DOLBY_AC3},
    {"Dts", "dca -strict -2 -f matroska", 2, Carriage::Matroska},
    {"Dts51", "dca -strict -2 -f dts", 6, Carriage::BareStream, MEDIASUBTYPE_DTS},
    {"Vorbis", "libvorbis -f matroska", 2, Carriage::Matroska},
    {"Vorbis51", "libvorbis -f matroska", 6, Carriage::Matroska},
    {"DvdLpcm", "pcm_dvd -sample_fmt s16 -f vob", 2, Carriage::DvdLpcm, MEDIASUBTYPE_DVD_LPCM_AUDIO},
    {"HdmvLpcm", "pcm_bluray -sample_fmt s32 -mpegts_m2ts_mode 1 -f mpegts", 2, Carriage::HdmvLpcm},
    {"HdmvLpcm51", "pcm_bluray -sample_fmt s32 -mpegts_m2ts_mode 1 -f mpegts", 6, Carriage::HdmvLpcm},
    // Some tests take the rows above by their place.
    // ffmpeg's default for mono, which libmad refuses
    {"Mp2Mono384", "mp2 -b:a 384k -f mp2", 1, Carriage::BareStream, MEDIASUBTYPE_MPEG2_AUDIO},
};

/// Half a second with a gliding tone of its own in each channel.
QString FileOf(const Case& c)
{
    QStringList tones;
    // The phase 440*t*(1+t/4) rises from 440 Hz to 550 Hz in half a second. A steady tone would
    // match again at each period, while a glide has one best offset. The fourth pitch is low
    // because that place in 5.1 is the LFE channel.
    for (const int pitch : {440, 620, 830, 50, 1130, 1370})
        tones << QString("0.3*sin(2*PI*%1*t*(1+t/4))").arg(pitch);
    return FfmpegFixture(c.name, QString("-f lavfi -i 'aevalsrc=%1:c=%2:s=48000:d=0.5' -c:a %3")
                                     .arg(tones.first(c.channels).join('|'),
                                          c.channels == 6   ? "5.1"
                                          : c.channels == 1 ? "mono"
                                                            : "stereo",
                                          c.codec));
}

// Strips the header from each LPCM packet and joins the sound. The type gets the channel
// assignment as its one extra byte, since the decoder no longer sees the headers.
CodedStream HdmvStreamOf(const QString& file, int channels)
{
    constexpr size_t kHeaderSize = 4;
    const Bytes packets = CopiedPayload(file, "a:0");
    Bytes sound;
    // A header starts with its payload's size, big-endian. It is read from a second reader, so
    // that Take still starts at the header, which subspan then drops.
    for (ByteReader in(packets); !in.AtEnd();)
        Append(sound, in.Take(kHeaderSize + ByteReader(in.Rest()).U16BE()).subspan(kHeaderSize));
    // The assignment is the upper half of the third byte; the first packet's is used for the whole
    // stream.
    const Bytes assignment{uint8_t(packets[2] >> 4)};
    // 1001 bytes is no whole number of frames: with 6 bytes to a stereo frame it leaves 5 over, so
    // the decoder must carry the rest across packets.
    return {WaveType(MEDIASUBTYPE_HDMV_LPCM_AUDIO, channels, 24, assignment), PacketsOf(sound, 1001)};
}

CodedStream StreamOf(const Case& c)
{
    const QString file = FileOf(c);
    if (c.carriage == Carriage::HdmvLpcm)
        return HdmvStreamOf(file, c.channels);
    if (c.carriage == Carriage::Matroska) {
        const auto packets = DemuxRun(MakeCom<CMatroskaSourceFilter>(), file).Play().at(0);
        return {packets.at(0).type, packets};
    }
    CMediaType type = WaveType(c.subtype, c.channels, 16);
    if (c.carriage == Carriage::DvdLpcm)
        type.majortype = MEDIATYPE_MPEG2_PACK;
    // Pieces of 777 bytes break frames anywhere, so the decoder must find their starts and join
    // the parts itself.
    return {type, PacketsOf(FileContents(file), c.carriage == Carriage::DvdLpcm ? 2048 : 777)};
}

/// The signal-to-noise ratio of the worst channel over the middle of the sound, in dB.
double WorstSnr(std::span<const float> ours, std::span<const float> theirs, int channels, int lag, int frames)
{
    // Skips the start, where decoders still settle, and keeps `frame + lag` from going below 0 for
    // lags down to -2048.
    constexpr int kFirstFrame = 4096;
    double worst = INFINITY;
    for (int channel = 0; channel < channels; ++channel) {
        double signal = 0;
        // Keeps the division finite when both sounds are identical.
        double noise = 1e-20;
        for (int frame = kFirstFrame; frame < kFirstFrame + frames; ++frame) {
            const double wanted = theirs[frame * channels + channel];
            const double error = ours[(frame + lag) * channels + channel] - wanted;
            signal += wanted * wanted;
            noise += error * error;
        }
        // Taking the worst channel means that one swapped or silent channel is enough to fail.
        worst = std::min(worst, 10 * std::log10(signal / noise));
    }
    return worst;
}

/// Decoders differ in how much of the encoder's delay they leave out.
void ExpectSameSound(std::span<const float> ours, std::span<const float> theirs, int channels)
{
    constexpr int kLargestLag = 2048;
    // Must stop the test here, because WorstSnr indexes both sounds without checking their ends.
    ASSERT_NEAR(ours.size(), theirs.size(), kLargestLag * channels);
    std::pair<double, int> best{-INFINITY, 0};
    // Tries 4097 offsets on 256 frames each, which is cheap; the best is then judged over 16000
    // frames. The pair is ordered by its ratio first.
    for (int lag = -kLargestLag; lag <= kLargestLag; ++lag)
        best = std::max(best, {WorstSnr(ours, theirs, channels, lag, 256), lag});
    const double snr = WorstSnr(ours, theirs, channels, best.second, 16000);
    testing::Test::RecordProperty("snr", int(snr));
    EXPECT_GE(snr, 40) << "at a lag of " << best.second;
}

class Formats : public testing::TestWithParam<Case> {};

TEST_P(Formats, DecodeAsFfmpegDoesWithEveryChannelInItsPlace)
{
    const Case& c = GetParam();
    const auto samples = Decode(StreamOf(c), SurroundDecoder());
    ASSERT_FALSE(samples.empty());
    // Mask 0x3F has six bits set, one for each 5.1 speaker; mono and stereo are expected with no
    // mask.
    EXPECT_EQ(PcmFormat::Of(samples.back().type),
              (PcmFormat{48000, c.channels, 32, true, c.channels == 6 ? 0x3Fu : 0}));

    const auto ours = ValuesOf<float>(PayloadOf(samples));
    const auto theirs = ValuesOf<float>(AsBytes(FfmpegOutput("-i " + Quoted(FileOf(c)) + " -f f32le")));
    ExpectSameSound(ours, theirs, c.channels);
}

TEST_P(Formats, SurviveDamageAndGoOnAfterIt)
{
    CodedStream whole = StreamOf(GetParam());
    whole.packets.resize(std::min<size_t>(whole.packets.size(), 56));
    const size_t wholeSize = PayloadOf(Decode(whole, SurroundDecoder())).size();

    uint32_t resumed = 0;
    const uint32_t variants = VariantCount(20);
    for (uint32_t seed = 0; seed < variants; ++seed) {
        CodedStream damaged = whole;
        // Seeds 2 and 3, then 4 and 5, and so on: no two variants damage a packet with the same
        // seed.
        for (const size_t i : {2, 3})
            damaged.packets[i].data = Mutate(whole.packets[i].data, seed * 2 + i);
        // More than half of the undamaged output shows that decoding went on after the two bad
        // packets.
        resumed += PayloadOf(Decode(damaged, SurroundDecoder())).size() > wholeSize / 2;

        // Now the packets are whole and the format block is damaged. The type may be refused or
        // the sound wrong; Decode must just return in time.
        damaged = whole;
        damaged.packets.resize(4);
        damaged.type.format = Mutate(whole.type.format, seed);
        Decode(damaged, SurroundDecoder());
    }
    EXPECT_EQ(resumed, variants);
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(, Formats, testing::ValuesIn(kCases), [](const auto& info) { return info.param.name; });

TEST(Surround, IsMixedDownToStereoByDefault)
{
    // The 5.1 rows of AAC, AC-3 and DTS.
    for (const Case& c : {kCases[3], kCases[5], kCases[7]}) {
        const auto samples = Decode(StreamOf(c), MakeCom<CMpaDecFilter>());
        ASSERT_FALSE(samples.empty()) << c.name;
        EXPECT_EQ(PcmFormat::Of(samples.back().type), (PcmFormat{48000, 2, 16})) << c.name;
        // Tones of 0.3 peak near 9830 in 16 bits, so 5000 rules out silence and a badly weakened
        // mix.
        EXPECT_GT(std::ranges::max(ValuesOf<int16_t>(PayloadOf(samples))), 5000) << c.name;
    }
}

TEST(Surround, DecodesTheCoreOfHighDefinitionDtsAsFfmpegDoes)
{
    const QString file = HighDefinitionDts(FileOf(kCases[7]));
    const QString told = QString::fromUtf8(RunProcess({"mkvmerge", "-i", file}).output);
    // Makes sure that the file made here is seen as high definition; otherwise the test would just
    // repeat plain DTS.
    ASSERT_TRUE(told.contains("DTS-HD Master Audio")) << told.toStdString();
    // The option stands before the input because it is meant for ffmpeg's decoder, which then
    // ignores the extension.
    const auto theirs = ValuesOf<float>(AsBytes(FfmpegOutput("-core_only 1 -i " + Quoted(file) + " -f f32le")));

    const QString matroska = Fixture("dtshd.mkv", "mkvmerge -q -o \"$OUT\" " + Quoted(file));
    const auto packets = DemuxRun(MakeCom<CMatroskaSourceFilter>(), matroska).Play().at(0);
    const CodedStream carriages[] = {{WaveType(MEDIASUBTYPE_DTS, 6, 16), PacketsOf(FileContents(file), 777)},
                                     {packets.at(0).type, packets}};
    for (const CodedStream& stream : carriages) {
        SCOPED_TRACE(&stream == carriages ? "bare" : "in Matroska");
        ExpectSameSound(ValuesOf<float>(PayloadOf(Decode(stream, SurroundDecoder()))), theirs, 6);
    }
}

TEST(Surround, PassesThroughAsFfmpegWrapsIt)
{
    const auto decoder = MakeCom<CMpaDecFilter>();
    // A negative layout asks for the coded frames to be passed through instead of decoded.
    decoder->SetSpeakerLayout(SurroundFormat::Ac3, -kStereoLayout);
    const auto samples = Decode(StreamOf(kCases[5]), decoder);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples[0].type.Format<WAVEFORMATEX>()->wFormatTag, WAVE_FORMAT_DOLBY_AC3_SPDIF);
    // An AC-3 frame has 1536 samples, 32 ms at 48 kHz, so each output sample here carries one
    // frame.
    EXPECT_EQ(samples[1].properties.start, 32 * kUnitsPerMillisecond);
    EXPECT_TRUE(PayloadOf(samples) ==
                ToBytes(AsBytes(FfmpegOutput("-i " + Quoted(FileOf(kCases[5])) + " -c copy -f spdif"))));
}

TEST(MpegAudio, KeepsTheLastFrame)
{
    // No frame follows the last one to confirm its length, so it must come out when the stream
    // ends. The decoder gives one sample for each frame.
    EXPECT_EQ(Decode(StreamOf(kCases[0]), MakeCom<CMpaDecFilter>()).size(),
              ProbedPackets(FileOf(kCases[0]), "a:0").size());
}

TEST(MpegAudio, KeepsTimeThroughFramesWhoseDataCameBeforeASeek)
{
    CodedStream stream = StreamOf(kCases[1]);
    // An MP3 frame may keep part of its data in earlier frames. With ten packets gone, the first
    // ones left lack theirs, yet each must still yield a sample or the later sound would move.
    stream.packets.erase(stream.packets.begin(), stream.packets.begin() + 10);
    EXPECT_EQ(Decode(stream, MakeCom<CMpaDecFilter>()).size(), stream.packets.size());
}

TEST(Seeking, LeavesNothingOfTheOldPositionInTheSound)
{
    for (const Case& c : {kCases[1], kCases[2], kCases[4], kCases[8]}) {
        CodedStream stream = StreamOf(c);
        stream.packets.erase(stream.packets.begin(), stream.packets.begin() + 10);
        stream.packets.resize(8);
        const Bytes first = PayloadOf(Decode(stream, MakeCom<CMpaDecFilter>()));
        EXPECT_FALSE(first.empty()) << c.name;
        // The second decoder plays to the end, seeks to 0 and plays again. Equal bytes mean that
        // no overlap or half-read frame was carried over from the first pass.
        EXPECT_TRUE(PayloadOf(Decode(stream, MakeCom<CMpaDecFilter>(), 0)) == first) << c.name;
    }
}

Bytes Ps2Body(ByteSpan blocks)
{
    using namespace std::string_view_literals;
    // The literal needs its `sv` suffix: as a plain C string it would end at the first zero byte.
    Bytes stream = ToBytes(AsBytes("SShd\4\0\0\0infoSSbd\0\0\0\0"sv));
    Append(stream, blocks);
    return stream;
}

TEST(Ps2, DecodesBlocksOnlyAfterTheBodyMarker)
{
    const auto decode = [](const CMediaType& type, ByteSpan bytes) {
        return ValuesOf<int16_t>(PayloadOf(Decode({type, PacketsOf(bytes, 64)}, MakeCom<CMpaDecFilter>())));
    };
    const Bytes pcm{1, 0, 2, 0, 3, 0, 4, 0};
    // An interleave of 4 bytes puts 1 and 2 in the first channel and 3 and 4 in the second, so the
    // frames are 1, 3 and 2, 4.
    EXPECT_THAT(decode(Ps2Type(MEDIASUBTYPE_PS2_PCM, 2, 4), Ps2Body(pcm)), testing::ElementsAre(1, 3, 2, 4));
    // Without the marker the same bytes give silence of the same length.
    EXPECT_THAT(decode(Ps2Type(MEDIASUBTYPE_PS2_PCM, 2, 4), pcm), testing::ElementsAre(0, 0, 0, 0));

    // Predictor 1 keeps 15/16 of the last sample; the nibbles 4 and -1 are shifted right by 2.
    Bytes group{0x12, 0, 0x04, 0x0F};
    // A group is 16 bytes: two of header and 14 with two nibbles each, low one first, which makes
    // 28 samples. 4 gives 16384 >> 2 = 4096; the 0 after it gives 4096 * 15/16 = 3840; -1 gives
    // 3600 - 1024 = 2576.
    group.resize(16);
    const auto adpcm = decode(Ps2Type(MEDIASUBTYPE_PS2_ADPCM, 1, 16), Ps2Body(group));
    ASSERT_EQ(adpcm.size(), 28u);
    EXPECT_THAT(std::vector(adpcm.begin(), adpcm.begin() + 3), testing::ElementsAre(4096, 3840, 3600 - 1024));
}

TEST(Ps2, SurvivesDamage)
{
    const Bytes whole = Ps2Body(Bytes(512, 0x35));
    for (uint32_t seed = 0; seed < VariantCount(); ++seed) {
        for (const GUID& subtype : {MEDIASUBTYPE_PS2_PCM, MEDIASUBTYPE_PS2_ADPCM}) {
            // Runs through 0 to 3 channels and interleaves of 0, 16, 32, 1, 17 and 33, a cycle of
            // 24 seeds that includes shapes the decoder should refuse.
            const CMediaType type = Ps2Type(subtype, seed % 4, seed / 4 % 3 * 16 + seed / 12 % 2);
            Decode({type, PacketsOf(Mutate(whole, seed), 100)}, MakeCom<CMpaDecFilter>());
        }
    }
}

} // namespace
