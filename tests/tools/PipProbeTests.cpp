// graph-probe's `pip`: the picture-in-picture filter on films that ffmpeg makes.

#include "support/Fixtures.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <QFile>
#include <QImage>

namespace {

constexpr QSize kSize{352, 288};
constexpr int kFrames = 100;
constexpr int kBox = 80;
constexpr int kBoxTop = 100;

/// Four seconds of a still scene with texture in every channel; from 2 s on, a box slides in from the left at
/// 120 pixels a second.
QString SlidingBox()
{
    return FfmpegFixture(
        "sliding-box.mkv",
        "-f lavfi -i \"color=c=gray:s=352x288:d=4:r=25,geq=lum='128+60*sin(X/3)*cos(Y/5)':cb='128+40*sin(Y/4)':"
        "cr='128+40*cos(X/6)'\" -f lavfi -i color=c=0xF01EDC:s=80x80:r=25 "
        "-filter_complex \"[0][1]overlay=x='if(lt(t,2),-200,(t-2)*120-80)':y=100:shortest=1\" "
        "-c:v libx264 -qp 0 -pix_fmt yuv444p");
}

/// The alpha of each frame, top-down.
std::vector<QByteArray> Alphas(const QStringList& arguments)
{
    const QString out = ScratchPath("pip.bgra");
    const ProcessResult result = RunProcess(QStringList{"graph-probe"} + arguments + QStringList{"pip", out} +
                                            QStringList{"--frames", QString::number(kFrames)});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.output.trimmed(), "352x288");
    QFile file(out);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    const qsizetype frameBytes = kSize.width() * kSize.height() * 4;
    std::vector<QByteArray> alphas;
    for (qsizetype at = 0; at + frameBytes <= all.size(); at += frameBytes) {
        QByteArray alpha(kSize.width() * kSize.height(), 0);
        for (int i = 0; i < alpha.size(); ++i)
            alpha[i] = all[at + i * 4 + 3];
        alphas.push_back(alpha);
    }
    return alphas;
}

uint8_t At(const QByteArray& alpha, int x, int y)
{
    return uint8_t(alpha[y * kSize.width() + x]);
}

TEST(PipProbe, BackgroundRemovalKeepsTheSlidingBoxAndCutsTheLearntScene)
{
    const auto alphas = Alphas({SlidingBox(), "--remove-background"});
    ASSERT_EQ(alphas.size(), size_t(kFrames));
    // Learning the first second, the picture stays whole.
    EXPECT_EQ(At(alphas[10], 10, 10), 255);
    // ffmpeg rounds the overlay's place down.
    const QRect box(int((kFrames - 1) / 25.0 * 120 - 240 - 80), kBoxTop, kBox, kBox);
    int boxOpaque = 0;
    int restClear = 0;
    for (int y = 0; y < kSize.height(); ++y) {
        for (int x = 0; x < kSize.width(); ++x) {
            const bool opaque = At(alphas.back(), x, y) >= 128;
            (box.contains(x, y) ? boxOpaque : restClear) += box.contains(x, y) ? opaque : !opaque;
        }
    }
    const int boxPixels = kBox * kBox;
    EXPECT_GE(boxOpaque, boxPixels * 95 / 100);
    EXPECT_GE(restClear, (kSize.width() * kSize.height() - boxPixels) * 95 / 100);
}

TEST(PipProbe, AGeneratedCircleShapesEveryFrame)
{
    const QString mask = ScratchPath("aCircle00.jpg");
    QImage(16, 16, QImage::Format_RGB32).save(mask);
    const auto alphas = Alphas({SlidingBox(), "--mask", mask});
    ASSERT_EQ(alphas.size(), size_t(kFrames));
    for (const QByteArray& alpha : {alphas.front(), alphas.back()}) {
        EXPECT_EQ(At(alpha, kSize.width() / 2, kSize.height() / 2), 255);
        // The default smoothing of 4 blurs the corners a little.
        EXPECT_LT(At(alpha, 0, 0), 16);
        EXPECT_LT(At(alpha, kSize.width() - 1, kSize.height() - 1), 16);
    }
}

} // namespace
