/*
 * Decodes MPEG-1 and MPEG-2 video with CMpeg2Dec and compares the pictures with reference ones,
 * with other ways of feeding the same stream, or with the end of a clean decode after damaged
 * data. Decode drives the parser and collects both the visible pictures and the states it passed
 * through, which most tests here rely on. The last test leaves the decoder out and compares the
 * fast pixel routines with the plain ones directly.
 */
#include "Pictures.h"
#include "RandomStream.h"
#include "filters/decoders/mpeg2/Mpeg2Dec.h"
#include "platform/base/ByteReader.h"
#include "support/Fixtures.h"
#include "support/Mutate.h"

#include <gmock/gmock.h>

#include <numeric>
#include <random>

namespace {

using State = CMpeg2Dec::State;

// Kept as two lists because not every state comes with a picture.
struct Decoded {
    std::vector<Bytes> pictures;
    std::vector<State> states;
};

Bytes VisiblePart(const mpeg2::Frame& frame, QSize size)
{
    Bytes pixels;
    for (int plane = 0; plane < 3; ++plane) {
        // The chroma planes are half as wide and high, so 330x202 has chroma of 165x101. Copying
        // row by row leaves out the padding between width and pitch.
        const int shift = plane != 0;
        for (int y = 0; y < size.height() >> shift; ++y)
            Append(pixels, {frame.Plane(plane) + y * frame.Pitch(plane), size_t(size.width() >> shift)});
    }
    return pixels;
}

Decoded Decode(ByteSpan stream, size_t pieceSize = SIZE_MAX, const mpeg2::Kernels& kernels = mpeg2::FastestKernels())
{
    CMpeg2Dec decoder(kernels);
    Decoded decoded;
    const auto parse = [&] {
        // Parses until the decoder asks for more data, so each piece is used up before the next is
        // fed.
        for (State state; (state = decoder.Parse()) != State::Buffer;) {
            decoded.states.push_back(state);
            if (const mpeg2::Frame* frame = decoder.Info().display)
                decoded.pictures.push_back(VisiblePart(*frame, decoder.Info().sequence.pictureSize));
        }
    };
    for (ByteReader in(stream); !in.AtEnd();) {
        decoder.Feed(in.Take(std::min(pieceSize, in.Remaining())));
        parse();
    }
    // Lets the decoder finish what it still holds. Without this and the parse after it, the last
    // pictures would be missing.
    decoder.FeedEnd();
    parse();
    return decoded;
}

struct StreamCase {
    const char* name;
    QSize size;
    QString options;
};

// The first weight is fixed at 8, and the others run from first to first + 40 in an uneven order.
// Matrix(9, 7) starts 8, 16, 23, 30, 37, 44, 10, so a weight put in the wrong place changes the
// picture.
QString Matrix(int first, int step)
{
    QStringList weights{"8"};
    for (int i = 1; i < 64; ++i)
        weights << QString::number(first + i * step % 41);
    return weights.join(',');
}

// Each stream aims at a particular part of the syntax. The grey box of Mpeg1LongSkips covers 41
// whole macroblocks in a row, more than the 33 that one address increment can skip. The size of
// Progressive isn't a multiple of 16, so it has to be cropped. Tall is above 2800 lines, where
// slices need an extra part of their position. The names also become test names, so they hold
// letters and digits only.
const StreamCase kStreams[] = {
    {"Mpeg1", {352, 240}, "-c:v mpeg1video -q:v 4 -bf 2 -f mpeg1video"},
    {"Mpeg1LongEscapes", {200, 120}, "-c:v mpeg1video -qmin 1 -q:v 1 -bf 1 -f mpeg1video"},
    {"Mpeg1LongSkips", {720, 64}, "-vf pad=720:64:0:0,drawbox=32:0:660:64:gray:fill -c:v mpeg1video -f mpeg1video"},
    {"Progressive", {330, 202}, "-c:v mpeg2video -b:v 900k -bf 3 -mbd rd -lumi_mask 0.3 -dc 10"},
    {"Interlaced", {352, 240}, "-vf tinterlace=4 -c:v mpeg2video -q:v 3 -bf 2 -flags +ildct+ilme -top 1"},
    {"AlternateScan", {352, 272}, "-c:v mpeg2video -q:v 2 -bf 2 -flags +ildct+ilme -alternate_scan 1 -intra_vlc 1"},
    {"NonLinearScale", {176, 144}, "-c:v mpeg2video -qmin 1 -qmax 28 -q:v 1 -non_linear_quant 1 -intra_vlc 1 -dc 11"},
    {"CustomMatrices",
     {176, 144},
     "-c:v mpeg2video -q:v 3 -bf 2 -intra_matrix " + Matrix(9, 7) + " -inter_matrix " + Matrix(12, 5)},
    {"LowDelay", {176, 144}, "-c:v mpeg2video -q:v 9 -flags +low_delay"},
    {"Tall", {32, 2880}, "-c:v mpeg2video -q:v 9 -bf 1"},
};

class Mpeg2Stream : public testing::TestWithParam<StreamCase> {};

TEST_P(Mpeg2Stream, MatchesFfmpegHoweverItIsFed)
{
    const auto& [name, size, options] = GetParam();
    const QString path = FfmpegFixture(QString(name) + ".m2v", TestPattern(size, 14) + options);
    const Bytes stream = FileContents(path);
    const auto expected = ReferencePictures(path, size);

    const Decoded whole = Decode(stream);
    ExpectPictures(Decode(stream, SIZE_MAX, mpeg2::PlainKernels()).pictures, expected);
    ExpectPictures(whole.pictures, expected);
    EXPECT_THAT(whole.states, testing::Not(testing::Contains(State::Invalid)));
    // Pieces of one byte split every start code. Unlike the comparison with the reference, this
    // one must match exactly, in states as well as pixels.
    for (const size_t pieceSize : {1, 5, 2011}) {
        const Decoded sliced = Decode(stream, pieceSize);
        EXPECT_EQ(sliced.states, whole.states) << pieceSize;
        EXPECT_TRUE(sliced.pictures == whole.pictures) << pieceSize;
    }
}

INSTANTIATE_TEST_SUITE_P(All, Mpeg2Stream, testing::ValuesIn(kStreams), [](auto& info) { return info.param.name; });

TEST(Mpeg2Core, DecodesFieldPicturesAndDualPrime)
{
    for (uint32_t seed = 0; seed < 4; ++seed) {
        SCOPED_TRACE(seed);
        const Bytes stream = RandomInterlacedStream(seed);
        const Decoded decoded = Decode(stream);
        // So few macroblocks of each kind would hide under the usual limit.
        ExpectPictures(decoded.pictures, ReferencePictures(ScratchFile("random.m2v", stream), kRandomStreamSize), 60);
        // Makes sure that the random stream really held pictures made of two fields.
        EXPECT_THAT(decoded.states, testing::Contains(State::SecondField));
    }
}

TEST(Mpeg2Core, ChangedSequenceLosesNoPicture)
{
    const Bytes small = FileContents(SmallMpeg2Stream());
    const QString larger = FfmpegFixture("larger.m2v", TestPattern({208, 160}, 5) + "-c:v mpeg2video -bf 2");
    auto expected = ReferencePictures(SmallMpeg2Stream(), kSmallSize);
    std::ranges::copy(ReferencePictures(larger, {208, 160}), std::back_inserter(expected));

    // The second header gets another bit rate, in the middle of an open group of pictures.
    constexpr size_t kBitRateByte = 9;
    Bytes stream = small;
    // Searching from offset 1 passes over the header at the very start. The length of 4 is given
    // because the start code begins with zero bytes, which would end a plain string.
    stream.at(AsText(small).find(std::string_view("\0\0\1\xB3", 4), 1) + kBitRateByte) ^= 1;
    Append(stream, FileContents(larger));

    const Decoded decoded = Decode(stream);
    ExpectPictures(decoded.pictures, expected);
    EXPECT_EQ(std::ranges::count(decoded.states, State::Sequence), 4);
}

TEST(Mpeg2Core, RefusesOtherChromaFormats)
{
    const Decoded decoded =
        Decode(FileContents(FfmpegFixture("422.m2v", TestPattern(kSmallSize, 3) + "-c:v mpeg2video -pix_fmt yuv422p")));
    // One refusal covers the whole stream, with no further states after it.
    EXPECT_THAT(decoded.states, testing::ElementsAre(State::Invalid));
}

TEST(Mpeg2Core, ResumesAfterDamage)
{
    const Bytes good = FileContents(SmallMpeg2Stream());
    const auto expected = Decode(good).pictures;
    const Bytes originals[] = {
        good, FileContents(FfmpegFixture("small.m1v", TestPattern(kSmallSize, 7) + "-c:v mpeg1video -bf 2")),
        RandomInterlacedStream(0)};

    for (uint32_t seed = 0; seed < VariantCount(); ++seed) {
        // The seed picks both the stream to damage and the damage, so a failure can be repeated
        // from the number it prints.
        Bytes stream = Mutate(originals[seed % std::size(originals)], seed);
        stream.push_back(0); // A start code that was cut short takes this byte instead of the good header's first.
        Append(stream, good);
        const auto pictures = Decode(stream, 1 + seed * 37).pictures;
        // The damaged part may add pictures of its own, so the count is only a lower bound. It
        // must be checked first, since the comparison below reads as many pictures as expected
        // holds.
        ASSERT_GE(pictures.size(), expected.size()) << seed;
        ASSERT_TRUE(std::equal(expected.rbegin(), expected.rend(), pictures.rbegin())) << seed;
    }
}

TEST(Mpeg2Kernels, VectorRoutinesAgreeWithPlainOnes)
{
    // One row more than the 16 of a macroblock, for routines that average a row with the one
    // below.
    constexpr int kStride = 32;
    using Pixels = std::array<uint8_t, kStride * 17>;
    std::mt19937 random(1);
    const mpeg2::Kernels& plain = mpeg2::PlainKernels();
    const mpeg2::Kernels& fast = mpeg2::FastestKernels();

    for (int round = 0; round < 400; ++round) {
        Pixels source, before;
        std::ranges::generate(source, std::ref(random));
        std::ranges::generate(before, std::ref(random));
        // Up to 39 random coefficients. Every fortieth round, starting with the first, leaves the
        // block empty.
        mpeg2::Block block{};
        for (int i = 0; i < round % 40; ++i)
            block[random() % block.size()] = int16_t(int(random() % 401) - 200);

        const auto largestDifference = [&](auto run) {
            // Both runs start from the same pixels and the whole buffers are compared, so a write
            // outside the block shows up too.
            Pixels a = before, b = before;
            run(plain, a.data());
            run(fast, b.data());
            return std::inner_product(a.begin(), a.end(), b.begin(), 0, std::ranges::max,
                                      [](int x, int y) { return std::abs(x - y); });
        };
        for (const auto transform : {&mpeg2::Kernels::idctCopy, &mpeg2::Kernels::idctAdd}) {
            // The transforms may round differently by one. Each run works on its own copy, so what
            // one does to the block can't reach the other.
            ASSERT_LE(largestDifference([&](auto& kernels, uint8_t* to) {
                          mpeg2::Block copy = block;
                          (kernels.*transform)(copy, to, kStride);
                      }),
                      1);
        }
        // These must agree exactly. They write side by side in the 32-byte rows, luma from column
        // 0, chroma from 16 and the constant from 24. The odd source offsets give unaligned reads,
        // and the constant runs from -300 to 298, far enough to saturate both ways.
        ASSERT_EQ(largestDifference([&](auto& kernels, uint8_t* to) {
                      kernels.luma[round & 1][round / 2 % 4](to, &source[1], kStride, 16);
                      kernels.chroma[round & 1][round / 2 % 4](to + 16, &source[3], kStride, 4);
                      kernels.addConstant(round * 3 / 2 - 300, to + 24, kStride);
                  }),
                  0);
    }
}

} // namespace
