/*
 * Makes the test clips and the reference pictures with ffmpeg, and measures how far decoded
 * pictures are from them.
 */
#include "Pictures.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

QString TestPattern(QSize size, int frames)
{
    // The space at the end lets callers append their codec options directly.
    return QString("-f lavfi -i 'testsrc2=s=%1x%2:r=25,scroll=h=0.013:v=0.007,noise=alls=12:allf=t' -frames:v %3 ")
        .arg(size.width())
        .arg(size.height())
        .arg(frames);
}

// On one thread, because the scaler leaves seams between the slices of several.
std::vector<Bytes> ReferencePictures(const QString& path, QSize size)
{
    const QByteArray all = FfmpegOutput("-filter_threads 1 -i " + Quoted(path) +
                                        " -an -fps_mode passthrough -pix_fmt yuv420p -f rawvideo");
    // I420 has a quarter of the luma size for each chroma plane: 176 x 144 gives 25344 + 2 * 6336
    // = 38016 bytes.
    const size_t pictureBytes = size_t(size.width() * size.height() * 3 / 2);
    std::vector<Bytes> pictures;
    for (ByteSpan rest = AsBytes(all); rest.size() >= pictureBytes; rest = rest.subspan(pictureBytes))
        pictures.push_back(ToBytes(rest.first(pictureBytes)));
    return pictures;
}

double Psnr(ByteSpan a, ByteSpan b)
{
    if (a.size() != b.size())
        return 0;
    double error = 0;
    for (size_t i = 0; i < a.size(); ++i)
        error += (a[i] - b[i]) * (a[i] - b[i]);
    // Equal pictures have an error of 0, and the division makes the result infinite. Bytes that
    // are all off by one give 10 * log10(65025), about 48.1, just above the default limit of
    // ExpectPictures.
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / error);
}

void ExpectPictures(const std::vector<Bytes>& pictures, const std::vector<Bytes>& expected, double leastPsnr)
{
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(pictures.size(), expected.size());
    double worst = INFINITY;
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The worst value so far is kept for the test report; the check stops at the first picture
        // that pulls it below the limit.
        worst = std::min(worst, Psnr(pictures[i], expected[i]));
        ASSERT_GE(worst, leastPsnr) << "picture " << i;
    }
    testing::Test::RecordProperty("psnr", std::to_string(worst));
}

QString SmallMpeg2Stream()
{
    return FfmpegFixture("small.m2v", TestPattern(kSmallSize, kSmallFrames) + "-c:v mpeg2video -q:v 6 -g 6 -bf 2");
}
