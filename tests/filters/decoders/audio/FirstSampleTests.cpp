// Where decoded sound begins and ends: at the first and last samples of the sound itself, as ffmpeg decodes it, with
// the encoder's delay, the decoder's priming and the encoder's padding left out.

#include "Decoding.h"
#include "filters/splitters/mp4/MP4SplitterFilter.h"
#include "filters/splitters/mpa/MpaSplitterFilter.h"
#include "platform/base/ByteWriter.h"
#include "support/Demux.h"
#include "support/Fixtures.h"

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

Bytes BoxOf(const char (&type)[5], ByteSpan body)
{
    Bytes box;
    ByteWriter out(box);
    out.U32BE(uint32_t(8 + body.size()));
    out.U32BE(FourCCBE(type));
    out.Put(body);
    return box;
}

Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts)
        Append(joined, part);
    return joined;
}

Bytes Text(std::string_view lead, std::string_view text)
{
    return Joined({ToBytes(AsBytes(lead)), ToBytes(AsBytes(text))});
}

/// An M4A file without an edit list, to which iTunes' tag of the encoder's delay is added: the tag goes at the end of
/// the tag list, and the boxes round it grow by its size. ffmpeg writes the movie after the sound, so no offset moves.
QString ItunesM4a()
{
    using namespace std::string_view_literals;
    Bytes file = FileContents(Glide("plain.m4a", "aac -use_editlist 0"));
    const Bytes tag = BoxOf("----", Joined({BoxOf("mean", Text("\0\0\0\0"sv, "com.apple.iTunes")),
                                            BoxOf("name", Text("\0\0\0\0"sv, "iTunSMPB")),
                                            BoxOf("data", Text("\0\0\0\1\0\0\0\0"sv, " 00000000 00000840 000001C0 "
                                                                                     "0000000000017800"))}));
    size_t from = 0;
    size_t end = file.size();
    for (const auto& [name, headerSize] : {std::pair("moov", 8), {"udta", 8}, {"meta", 12}, {"ilst", 8}}) {
        size_t at = from;
        while (at + 8 <= end && AsText(ByteSpan(file).subspan(at + 4, 4)) != name)
            at += ByteReader(ByteSpan(file).subspan(at)).U32BE();
        if (at + 8 > end)
            throw std::runtime_error("no box to tag in the M4A file");
        const uint32_t size = ByteReader(ByteSpan(file).subspan(at)).U32BE();
        const uint32_t grown = uint32_t(size + tag.size());
        std::copy_n(BytesOf(__builtin_bswap32(grown)).begin(), 4, file.begin() + ptrdiff_t(at));
        from = at + size_t(headerSize);
        end = at + size;
    }
    file.insert(file.begin() + ptrdiff_t(end), tag.begin(), tag.end());
    return ScratchFile("tagged.m4a", file);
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
        {"AAC with iTunes' delay", ItunesM4a(), MakeCom<CMP4SourceFilter>()},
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
