// Where decoded sound begins and ends: at the first and last samples of the sound itself, as ffmpeg decodes it, with
// the encoder's delay, the decoder's priming and the encoder's padding left out.

#include "Decoding.h"
#include "filters/splitters/mp4/MP4SplitterFilter.h"
#include "filters/splitters/mpa/MpaSplitterFilter.h"
#include "platform/base/ByteWriter.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/ItunesTags.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kRate = 48000;
/// How far our first sample may lie from ffmpeg's: a millisecond.
constexpr int kLargestLag = kRate / 1000;

QString Glide(const QString& name, const QString& codec)
{
    return FfmpegFixture(name, "-f lavfi -i \"aevalsrc='0.3*sin(2*PI*440*t*(1+t/4))':s=48000:d=2\" -c:a " + codec);
}

Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts)
        Append(joined, part);
    return joined;
}

/// The offset of our sound against ffmpeg's, in samples, that matches best; and how well, in dB.
std::pair<int, double> BestLag(std::span<const float> ours, std::span<const float> theirs)
{
    constexpr int kFrom = 8000;
    constexpr int kLength = 4000;
    std::pair<int, double> best{0, -INFINITY};
    for (int lag = -2048; lag <= 2048; ++lag) {
        double signal = 0;
        double noise = 1e-20;
        for (int i = kFrom; i < kFrom + kLength; ++i) {
            const double wanted = theirs[size_t(i)];
            const double error = ours[size_t(i + lag)] - wanted;
            signal += wanted * wanted;
            noise += error * error;
        }
        if (const double snr = 10 * std::log10(signal / noise); snr > best.second)
            best = {lag, snr};
    }
    return best;
}

} // namespace

TEST(FirstSample, IsFfmpegsAfterTheEncodersDelayIsLeftOut)
{
    const struct {
        const char* name;
        QString file;
        ComPtr<IBaseFilter> source;
    } cases[] = {
        {"MP3 with a LAME tag", Glide("lame.mp3", "libmp3lame"), MakeCom<CMpaSourceFilter>()},
        {"AAC under an edit list", Glide("film.mp4", "aac"), MakeCom<CMP4SourceFilter>()},
        {"AAC with iTunes' delay", WithItunesDelay(Glide("plain.m4a", "aac -use_editlist 0"), 2 * kRate),
         MakeCom<CMP4SourceFilter>()},
    };
    for (const auto& test : cases) {
        const std::vector<CapturedSample> packets = DemuxRun(test.source, test.file).Play().at(0);
        const std::vector<CapturedSample> decoded = Decode({packets.at(0).type, packets}, SurroundDecoder());
        ASSERT_FALSE(decoded.empty()) << test.name;
        EXPECT_EQ(decoded[0].properties.start, 0) << test.name;

        // The sound is mono, which a decoder may give in more channels: the first is compared.
        const auto all = ValuesOf<float>(PayloadOf(decoded));
        const size_t channels = size_t(PcmFormat::Of(decoded.back().type)->channels);
        std::vector<float> ours;
        for (size_t i = 0; i < all.size(); i += channels)
            ours.push_back(all[i]);
        const auto theirs = ValuesOf<float>(AsBytes(FfmpegOutput("-i " + Quoted(test.file) + " -ac 1 -f f32le")));
        const auto [lag, snr] = BestLag(ours, theirs);
        EXPECT_LE(std::abs(lag), kLargestLag) << test.name;
        EXPECT_GE(snr, 40) << test.name;
        // The end too: the encoder's padding after the last sample is left out as ffmpeg leaves it out.
        EXPECT_NEAR(double(ours.size()), double(theirs.size()), kLargestLag) << test.name << ": sound at the end";
        RecordProperty(QString(test.name).replace(' ', '_').toStdString() + "_lag", lag);
    }
}

TEST(FirstSample, AFileJoinedToAnotherAfterItsTagIsHeardToTheEndOfBoth)
{
    // The first file's tag counts its own frames alone: its padding goes, the second file's sound stays.
    const Bytes once = FileContents(Glide("joined part.mp3", "libmp3lame"));
    const QString joined = ScratchFile("joined.mp3", Joined({once, once}));
    const std::vector<CapturedSample> packets = DemuxRun(MakeCom<CMpaSourceFilter>(), joined).Play().at(0);
    const std::vector<CapturedSample> decoded = Decode({packets.at(0).type, packets}, SurroundDecoder());
    ASSERT_FALSE(decoded.empty());
    const size_t channels = size_t(PcmFormat::Of(decoded.back().type)->channels);
    const size_t ours = ValuesOf<float>(PayloadOf(decoded)).size() / channels;
    const size_t theirs = ValuesOf<float>(AsBytes(FfmpegOutput("-i " + Quoted(joined) + " -ac 1 -f f32le"))).size();
    // The second file's frame of notes decodes as a frame of silence, which ffmpeg leaves out.
    constexpr int kNotesFrame = 1152;
    EXPECT_NEAR(double(ours), double(theirs), kNotesFrame + kLargestLag);
}
