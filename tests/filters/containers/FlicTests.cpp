// FLI and FLC animations that the tests write, against what ffmpeg decodes of them.

#include "filters/containers/flic/FLICSource.h"
#include "platform/base/ByteWriter.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/MediaGuids.h"
#include "support/Demux.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A row in ByteRun adds up to this width, 5 + 20 + 15 = 40 pixels, so a change here needs new run
// lengths there.
constexpr int kWidth = 40;
constexpr int kHeight = 24;

// Gathers the chunks of one frame. Add returns the object itself, so that chunks chain in one
// expression, and Frame puts the frame header before what has been gathered.
class Chunks {
public:
    Chunks& Add(uint16_t type, ByteSpan body)
    {
        ByteWriter out(m_bytes);
        // A chunk's size counts its own header of 4 + 2 bytes, so the black chunk, which has no
        // body, says 6.
        out.U32LE(uint32_t(body.size() + 6));
        out.U16LE(type);
        out.Put(body);
        ++m_count;
        return *this;
    }

    Bytes Frame() const
    {
        Bytes frame;
        ByteWriter out(frame);
        out.U32LE(uint32_t(m_bytes.size() + 16));
        out.U16LE(0xF1FA);
        out.U16LE(m_count);
        out.Put(Bytes(8));
        out.Put(m_bytes);
        return frame;
    }

private:
    Bytes m_bytes;
    uint16_t m_count = 0;
};

Bytes Animation(uint16_t magic, uint16_t speed, const std::vector<Bytes>& frames, ByteSpan prefix = {})
{
    Bytes file;
    ByteWriter out(file);
    out.U32LE(0);
    for (const uint16_t field :
         {magic, uint16_t(frames.size()), uint16_t(kWidth), uint16_t(kHeight), uint16_t(8), uint16_t(0), speed})
        out.U16LE(field);
    // The fields take 4 + 7 * 2 = 18 bytes; zeros fill the header up to 128, where the frames
    // begin. They also give the upper half of an FLC's 32-bit speed.
    file.resize(128);
    Append(file, prefix);
    for (const Bytes& frame : frames)
        Append(file, frame);
    return file;
}

/// `count` colours from `first`; 0 sets every one from there to the last.
Bytes Palette(int first, int count, int scale, int seed)
{
    // One packet, as a 16-bit count, then the number of colours to skip and the number to set.
    Bytes body{1, 0, uint8_t(first), uint8_t(count)};
    // With `first` and `count` both 0 this makes 256 * 3 = 768 bytes. A `scale` of 64 keeps the
    // values within the 6 bits of an FLI palette.
    for (int i = 0; i < (count ? count : 256 - first) * 3; ++i)
        body.push_back(uint8_t((i * seed + 11) % scale));
    return body;
}

/// Rows of runs and literal bytes.
Bytes ByteRun(int seed)
{
    Bytes body;
    for (int y = 0; y < kHeight; ++y) {
        body.push_back(0);
        // In this chunk a negative count means literal bytes and a positive one a repeated byte;
        // in ByteDelta it is the other way round.
        body.insert(body.end(), {uint8_t(int8_t(-5)), uint8_t(y), uint8_t(seed), 7, 8, 9}); // 5 literal
        body.insert(body.end(), {20, uint8_t(y * seed)});                                   // 20 repeated
        body.insert(body.end(), {15, uint8_t(200 - y)});                                    // 15 repeated
    }
    return body;
}

/// Lines from the fourth: a skip and three copied bytes, then a skip and a repeated byte.
Bytes ByteDelta(int seed)
{
    Bytes body;
    ByteWriter out(body);
    out.U16LE(3);
    out.U16LE(10);
    // The last line reaches furthest: 9 skipped, 3 copied, 5 skipped and 6 repeated end after 23
    // pixels, within the 40.
    for (int line = 0; line < 10; ++line)
        out.Put(Bytes{2, uint8_t(line), 3, uint8_t(seed), uint8_t(seed + 1), uint8_t(line), 5, uint8_t(int8_t(-6)),
                      uint8_t(seed * line)});
    return body;
}

/// Two skipped lines, then lines of copied and repeated words.
Bytes WordDelta(int seed)
{
    Bytes body;
    ByteWriter out(body);
    out.U16LE(6);
    // As a word this is 0xFFFE, whose two top bits mark a line skip instead of a packet count. The
    // 6 above counts the lines that follow, without the two skipped ones.
    out.U16LE(uint16_t(-2));
    for (int line = 0; line < 6; ++line) {
        out.U16LE(2);
        // Skips are in pixels but counts in words: the two words copied here are 4 pixels, and the
        // -4 below repeats one word over 8.
        out.Put(Bytes{uint8_t(line), 2, uint8_t(seed), uint8_t(line), 1, 2});
        out.Put(Bytes{3, uint8_t(int8_t(-4)), uint8_t(seed * 3), uint8_t(line * 5)});
    }
    return body;
}

Bytes Copied(int seed)
{
    Bytes body(kWidth * kHeight);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = uint8_t(i * seed);
    return body;
}

/// Palettes, a run-length image, line deltas, black, a copied image and a palette from the middle on.
Bytes Fli()
{
    return Animation(0xAF11, 5,
                     {Chunks().Add(11, Palette(0, 0, 64, 7)).Add(15, ByteRun(3)).Frame(),
                      Chunks().Add(12, ByteDelta(4)).Frame(), Chunks().Add(12, ByteDelta(9)).Frame(),
                      Chunks().Add(13, {}).Frame(), Chunks().Add(16, Copied(5)).Frame(),
                      Chunks().Add(12, ByteDelta(2)).Frame(), Chunks().Add(11, Palette(100, 156, 64, 3)).Frame()});
}

/// A key frame in the middle: a full palette and image.
Bytes Flc()
{
    // The key frame has its image before its palette, so colours must be applied once the whole
    // frame is read, or the picture would show the old ones.
    return Animation(0xAF12, 40,
                     {Chunks().Add(4, Palette(0, 0, 256, 5)).Add(15, ByteRun(2)).Frame(),
                      Chunks().Add(7, WordDelta(3)).Frame(), Chunks().Add(7, WordDelta(8)).Frame(),
                      Chunks().Add(15, ByteRun(6)).Add(4, Palette(0, 0, 256, 13)).Frame(),
                      Chunks().Add(7, WordDelta(1)).Frame(), Chunks().Add(7, WordDelta(5)).Frame()});
}

/// The red, green and blue of each pixel, as ffmpeg decodes each frame.
std::vector<Bytes> FfmpegFrames(const QString& path)
{
    // Without -vsync 0 ffmpeg might repeat or drop frames to keep a steady rate, and the frame
    // counts would no longer match.
    const QByteArray all = FfmpegOutput("-i " + Quoted(path) + " -vsync 0 -f rawvideo -pix_fmt bgr0");
    std::vector<Bytes> frames;
    const qsizetype size = kWidth * kHeight * 4;
    for (qsizetype at = 0; at + size <= all.size(); at += size)
        frames.push_back(ToBytes(AsBytes(all.mid(at, size))));
    return frames;
}

// Sizes that differ give 0 and equal pictures 99, which also avoids a division by zero. The fourth
// byte of a pixel is no colour and is left out. With every colour off by 1 the result is 48.1 dB,
// with every one off by 3 it is 38.6.
double Psnr(ByteSpan ours, ByteSpan theirs)
{
    double squares = 0;
    size_t count = 0;
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
        if (i % 4 == 3)
            continue;
        squares += std::pow(double(ours[i]) - theirs[i], 2);
        ++count;
    }
    return ours.size() != theirs.size() ? 0 : squares == 0 ? 99 : 10 * std::log10(255.0 * 255 * count / squares);
}

struct Kind {
    const char* name;
    Bytes (*make)();
    REFERENCE_TIME frameDuration;
};

class FlicByTest : public testing::TestWithParam<Kind> {
protected:
    // Must stay before `run`, whose initialiser reads it: members are initialised in the order of
    // their declaration.
    const QString path = ScratchFile(QString("made.") + GetParam().name, GetParam().make());
    DemuxRun run{MakeCom<CFLICSource>(), path};
};

} // namespace

TEST_P(FlicByTest, PicturesAreFfmpegsAndTimedByTheSpeed)
{
    const std::vector<Bytes> theirs = FfmpegFrames(path);
    const std::vector<CapturedSample> ours = run.Play().at(0);
    ASSERT_EQ(ours.size(), theirs.size());
    // Keeps the test from passing when both sides are empty; the files hold 7 and 6 frames.
    ASSERT_GE(ours.size(), 6u);
    for (size_t i = 0; i < ours.size(); ++i) {
        // 40 dB admits a root mean square error of 2.55 per colour.
        EXPECT_GE(Psnr(ours[i].data, theirs[i]), 40) << i;
        // The duration is cut to whole units once and then multiplied: 714'285 for the FLI, so its
        // frame 6 starts at 4'285'710 and not at 4'285'714.
        EXPECT_EQ(ours[i].properties.start, REFERENCE_TIME(i) * GetParam().frameDuration);
    }
}

TEST_P(FlicByTest, ASeekShowsWhatPlayingThroughShows)
{
    // Backwards, so that each seek finds the picture and palette of a later frame.
    const std::vector<CapturedSample> through = run.Play().at(0);
    for (size_t frame = through.size() - 1; frame > 0; --frame) {
        const std::vector<CapturedSample> sought = run.Play(REFERENCE_TIME(frame) * GetParam().frameDuration).at(0);
        ASSERT_FALSE(sought.empty());
        // A delta frame needs the picture and palette that the frames before it left, so equal
        // bytes show that the seek rebuilt both.
        EXPECT_TRUE(sought[0].data == through[frame].data) << frame;
        EXPECT_EQ(sought[0].properties.start, 0);
        EXPECT_TRUE(sought[0].properties.discontinuity);
    }
    // Back to the start after the last frame.
    EXPECT_TRUE(run.Play().at(0).at(0).data == through[0].data);
}

// The durations restate the speeds in Fli and Flc, 5 ticks of 1/70 s and 40 ms, and must change
// with them.
INSTANTIATE_TEST_SUITE_P(, FlicByTest,
                         testing::Values(Kind{"fli", Fli, kUnitsPerSecond * 5 / 70}, Kind{"flc", Flc, 40 * 10'000}),
                         [](const auto& kind) { return std::string(kind.param.name); });

TEST(FlicOutput, FillsWiderAndBottomUpRowsByPixels)
{
    const QString path = ScratchFile("made.flc", Flc());
    const std::vector<CapturedSample> topDown = DemuxRun(MakeCom<CFLICSource>(), path).Play().at(0);
    ASSERT_FALSE(topDown.empty());

    // Rows of 48 pixels, bottom-up: each picture row lands, whole, in the mirrored output row.
    constexpr int kWiderWidth = kWidth + 8;
    auto graph = MakeCom<CFilterGraph>();
    ComQuery<IMediaFilter>(graph)->SetSyncSource(nullptr);
    const auto source = MakeCom<CFLICSource>();
    ASSERT_EQ(source->Load(path, nullptr), S_OK);
    const auto sink = MakeCom<CCaptureSink>();
    graph->AddFilter(*source, "Source");
    graph->AddFilter(*sink, "Sink");
    VIDEOINFOHEADER info{};
    // A positive height in a bitmap header means that the rows are stored bottom-up.
    info.bmiHeader = {.biWidth = kWiderWidth, .biHeight = kHeight, .biPlanes = 1, .biBitCount = 32};
    CMediaType type{.majortype = MEDIATYPE_Video, .subtype = MEDIASUBTYPE_RGB32};
    type.SetFormat(info);
    ASSERT_EQ(graph->ConnectDirect(*source->EnumPins().front(), sink->Input(), &type), S_OK);
    ASSERT_EQ(PlayToEnd(*graph), S_OK);
    const std::vector<CapturedSample> bottomUp = sink->Samples();
    ASSERT_EQ(bottomUp.size(), topDown.size());
    for (size_t frame = 0; frame < topDown.size(); ++frame) {
        ASSERT_EQ(bottomUp[frame].data.size(), size_t(kWiderWidth * kHeight * 4));
        for (int y = 0; y < kHeight; ++y) {
            // Picture row 0 starts at byte 0 of the top-down frame and at 23 * 192 = 4'416 of the
            // other. The 8 pixels that widen an output row are not compared.
            const ByteSpan row = ByteSpan(topDown[frame].data).subspan(size_t(y * kWidth * 4), kWidth * 4);
            const ByteSpan mirrored =
                ByteSpan(bottomUp[frame].data).subspan(size_t((kHeight - 1 - y) * kWiderWidth * 4), kWidth * 4);
            EXPECT_TRUE(std::equal(row.begin(), row.end(), mirrored.begin())) << frame << ' ' << y;
        }
    }
}
