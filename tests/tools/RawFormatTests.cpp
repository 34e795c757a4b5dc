// RoQ and bare AC-3, E-AC-3 and DTS files that ffmpeg wrote, through the player's whole graph, against what ffmpeg
// decodes of them.

#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/Sound.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds small RoQ, AC-3, E-AC-3 and DTS files with ffmpeg, has graph-probe decode each to a
// scratch file and holds the result against ffmpeg's own decode. Pictures are compared frame by
// frame as raw planes, so the size set here shapes both the fixture and the offsets used to read
// its output. RoQ sound has to match sample for sample, the surround codecs only in the level of
// their tone.
constexpr int kWidth = 128;
constexpr int kHeight = 96;

// The same name gives the same scratch path, so a later call overwrites the result and each one is
// read before the next is made.
QString Decoded(const QString& file, const char* command, const QString& name)
{
    OutputOf({"graph-probe", file, command, ScratchPath(name)});
    return ScratchPath(name);
}

/// Over every plane of a 4:2:0 picture. ffmpeg's pictures are 4:4:4, whose chroma is the same in each 2x2 square
/// until a block moves by an odd amount: the top-left sample of each stands for it.
double Psnr420Against444(ByteSpan ours, ByteSpan theirs)
{
    const size_t luma = kWidth * kHeight;
    double squares = 0;
    for (size_t i = 0; i < luma; ++i)
        squares += std::pow(double(ours[i]) - theirs[i], 2);
    for (size_t plane = 0; plane < 2; ++plane) {
        for (int y = 0; y < kHeight / 2; ++y) {
            for (int x = 0; x < kWidth / 2; ++x) {
                // With 12288 luma samples our chroma planes start at 12288 and 15360, ffmpeg's
                // full-size ones at 12288 and 24576.
                const uint8_t mine = ours[luma + plane * luma / 4 + size_t(y * kWidth / 2 + x)];
                const uint8_t reference = theirs[luma * (1 + plane) + size_t(2 * y * kWidth + 2 * x)];
                squares += std::pow(double(mine) - reference, 2);
            }
        }
    }
    // Identical pictures would divide by zero, so they score 99, above the threshold used below.
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255 * double(luma * 3 / 2) / squares);
}

} // namespace

TEST(RoQ, PicturesAreFfmpegsAndSoundItsSamples)
{
    for (const char* channels : {"1", "2"}) {
        const QString film = FfmpegFixture(
            "film.roq", QString("-f lavfi -i testsrc2=s=%1x%2:r=30:d=2 -f lavfi -i sine=f=440:r=22050:d=2 "
                                "-ac %3 -c:v roqvideo -c:a roq_dpcm")
                            .arg(kWidth)
                            .arg(kHeight)
                            .arg(channels));
        const Bytes ours = FileContents(Decoded(film, "video", "out.yuv"));
        const QByteArray theirs = FfmpegOutput("-i " + Quoted(film) + " -vsync 0 -f rawvideo -pix_fmt yuvj444p");
        const size_t ourSize = kWidth * kHeight * 3 / 2;
        const size_t theirSize = kWidth * kHeight * 3;
        // Equal counts keep both subspans below within their buffers; 60 is 2 s at 30 pictures a
        // second.
        ASSERT_EQ(ours.size() / ourSize, size_t(theirs.size()) / theirSize);
        ASSERT_EQ(ours.size() / ourSize, 60u);
        for (size_t frame = 0; frame < ours.size() / ourSize; ++frame) {
            EXPECT_GE(Psnr420Against444(ByteSpan(ours).subspan(frame * ourSize, ourSize),
                                        AsBytes(theirs).subspan(frame * theirSize, theirSize)),
                      40)
                << frame;
        }
        const QString sound = Decoded(film, "audio", "out.wav");
        EXPECT_TRUE(FfmpegOutput("-i " + Quoted(sound) + " -f s16le") ==
                    FfmpegOutput("-i " + Quoted(film) + " -f s16le"))
            << channels;
    }
}

TEST(BareSurroundSound, PlaysTheToneAtItsLevel)
{
    for (const QString codec : {"ac3", "eac3", "dca -strict -2"}) {
        const QString name = codec.startsWith("dca") ? "tone.dts" : "tone." + codec;
        const QString file = FfmpegFixture(name, "-f lavfi -i sine=f=1000:r=48000:d=2 -ac 2 -c:a " + codec);
        const auto level = [](const QString& path) {
            const QByteArray pcm = FfmpegOutput("-i " + Quoted(path) + " -f s16le -ac 2 -ar 48000");
            return LeftAmplitudeAt(1000, AsBytes(pcm), 48000);
        };
        const double theirs = level(file);
        // Without this floor, silence on both sides would pass the next check, whose tolerance
        // shrinks to zero with the level.
        EXPECT_GT(theirs, 0.05) << name.toStdString();
        EXPECT_NEAR(level(Decoded(file, "audio", "out.wav")), theirs, theirs * 0.06) << name.toStdString();
    }
}
