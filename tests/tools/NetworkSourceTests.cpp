// Streams received from the network, through the player's whole graph.

#include "support/Fixtures.h"
#include "support/Ports.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr size_t kPictureBytes = kWidth * kHeight * 3 / 2;

/// Of the luma planes.
double Psnr(ByteSpan picture, ByteSpan reference)
{
    double squares = 0;
    for (size_t i = 0; i < size_t(kWidth * kHeight); ++i)
        squares += std::pow(double(picture[i]) - double(reference[i]), 2);
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255 * kWidth * kHeight / squares);
}

} // namespace

TEST(UdpStream, AtLeastNinetyPercentOfThePicturesArriveAndDecode)
{
    const QString port = QString::number(FreeLocalPort());
    const QString pattern = QString("smptebars=s=%1x%2:r=25").arg(kWidth).arg(kHeight);
    ChildProcess sender({"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i", pattern + ":d=10", "-c:v", "mpeg2video",
                         "-g", "5", "-b:v", "2M", "-muxrate", "4M", "-f", "mpegts",
                         "udp://127.0.0.1:" + port + "?pkt_size=1316"});
    const QString pictures = ScratchPath("udp.yuv");
    const ProcessResult probe =
        ChildProcess({"graph-probe", "udp://127.0.0.1:" + port, "video", pictures, "--for", "4"})
            .Finish(std::chrono::seconds(60));
    ASSERT_EQ(probe.exitCode, 0) << probe.errors.toStdString();

    const QByteArray reference = FfmpegOutput("-f lavfi -i " + pattern + ":d=0.04 -f rawvideo -pix_fmt yuv420p");
    const Bytes decoded = FileContents(pictures);
    const size_t count = decoded.size() / kPictureBytes;
    EXPECT_GE(count, 90U) << "of 100 pictures in 4 s, less those before the first key frame";
    for (size_t i = 0; i < count; ++i)
        ASSERT_GT(Psnr(ByteSpan(decoded).subspan(i * kPictureBytes), AsBytes(reference)), 30) << "picture " << i;
}
