// graph-probe's `overlay`: the effect overlay source's first frame, the kind of picture and the windows it reports,
// for pictures that ImageMagick and ffmpeg write, judged against ffmpeg's decode.

#include "support/Fixtures.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <QFile>

namespace {

// Runs graph-probe on a generated picture and checks both what it prints and the raw frame it
// writes. Probe gathers the two into one value, and FfmpegBgra decodes the same file to the same
// byte layout, so that frames can be compared byte for byte. The tests cover transparency in the
// file, magenta that is turned into transparency, and too little magenta for that.
struct OverlayProbe {
    QByteArray frame;
    QStringList lines; ///< The size, the kind and the windows, as printed.
};

// Uses EXPECT because ASSERT cannot leave a function that returns a value; after a failure the
// caller still gets whatever was read.
OverlayProbe Probe(const QString& file)
{
    const QString out = ScratchPath("overlay.raw");
    const ProcessResult result = RunProcess({"graph-probe", file, "overlay", out});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    QFile frame(out);
    EXPECT_TRUE(frame.open(QIODevice::ReadOnly));
    return {frame.readAll(), QString::fromUtf8(result.output).split('\n', Qt::SkipEmptyParts)};
}

QByteArray FfmpegBgra(const QString& file)
{
    return FfmpegOutput(QString("-i %1 -frames:v 1 -pix_fmt bgra -f rawvideo").arg(Quoted(file)));
}

TEST(OverlayProbe, APictureWithTwoWindowsReportsBothGrownByTwoPixels)
{
    const QString picture =
        Fixture("overlay-windows.png", "convert -size 640x480 xc:'rgb(200,30,30)' -alpha set "
                                       "\\( -size 200x100 xc:none \\) -geometry +100+50 -compose copy -composite "
                                       "\\( -size 120x90 xc:none \\) -geometry +400+300 -compose copy -composite "
                                       "\"$OUT\"");
    const OverlayProbe probe = Probe(picture);
    // Edges are the first and last pixel, each moved out by two: the window 200 wide at 100 ends
    // at 299, so it is reported from 98 to 301. The order of the windows is left open.
    EXPECT_THAT(probe.lines,
                testing::UnorderedElementsAre("640x480", "kind 9", "hole 98 48 301 151", "hole 398 298 521 391"));
    EXPECT_EQ(probe.frame, FfmpegBgra(picture)) << "the picture and its transparency as they are";
}

TEST(OverlayProbe, AGifWithAThirdOfMagentaBecomesTransparentThere)
{
    const QString keyed =
        Fixture("overlay-magenta-30.gif", "convert -size 100x30 xc:magenta -size 100x70 xc:green -append \"$OUT\"");
    const OverlayProbe probe = Probe(keyed);
    EXPECT_THAT(probe.lines, testing::ElementsAre("100x100", "kind 9"));
    const QByteArray reference = FfmpegBgra(keyed);
    ASSERT_EQ(probe.frame.size(), reference.size());
    for (int pixel = 0; pixel < 100 * 100; ++pixel) {
        const bool magenta = pixel < 100 * 30;
        const QByteArray found = probe.frame.mid(pixel * 4, 4);
        // Keyed pixels lose their colour along with their alpha: all four bytes are 0.
        if (magenta)
            ASSERT_EQ(found, QByteArray(4, '\0')) << pixel;
        else
            ASSERT_EQ(found, reference.mid(pixel * 4, 4)) << pixel;
    }

    // At 10 % magenta nothing is keyed and the kind is 8, where 30 % gave 9.
    const QString opaque =
        Fixture("overlay-magenta-10.gif", "convert -size 100x10 xc:magenta -size 100x90 xc:green -append \"$OUT\"");
    const OverlayProbe plain = Probe(opaque);
    EXPECT_THAT(plain.lines, testing::ElementsAre("100x100", "kind 8"));
    EXPECT_EQ(plain.frame, FfmpegBgra(opaque));
}

} // namespace
