/*
 * Checks the path of a picture from scaling and blending through format conversion to a JPEG file
 * or a virtual camera. Fast routines are compared byte for byte with plain ones or with a slow
 * reference calculation on noise. Conversions use a picture of coloured quarters made by ffmpeg,
 * in which a flip or a channel swap shows up. Camera output goes to fake devices that record
 * frames, which ffmpeg then decodes again. RGB frames are stored bottom row first and the YUV ones
 * top row first, which is why the helpers care about direction.
 */
#include "content/Pictures.h"
#include "content/camera/VirtualCamera.h"
#include "content/frames/Drawing.h"
#include "content/frames/FrameScaler.h"
#include "content/frames/Scaling.h"
#include "support/Fixtures.h"

#include <linux/videodev2.h>
#include <random>

namespace {

Bytes RandomFrame(QSize size, int bitCount = 32)
{
    // Starts from the default seed, so a run repeats the same noise as long as the calls keep
    // their order, while successive calls give different frames.
    static std::minstd_rand random;
    Bytes pixels(RgbBitmapHeader(size, bitCount).biSizeImage);
    std::ranges::generate(pixels, [] { return uint8_t(random() >> 8); });
    return pixels;
}

// The ffmpeg commands and images in the loopback tests spell this size out as 128x96 and have to
// change with it.
const QSize kBarsSize(128, 96);

/// Four flat quarters, which show a flip and swapped channels.
Bytes Quarters(const QString& pixelFormat, bool bottomUp, QSize size = kBarsSize)
{
    // Red fills the picture first, then green is drawn at the top right and blue at the bottom
    // left, so the bottom right stays red. The optional flip comes last and yields the bottom-up
    // order of RGB frames.
    return ToBytes(AsBytes(
        FfmpegOutput(QString("-f lavfi -i color=0xC02020:s=%1x%2,format=rgb24,drawbox=iw/2:0:iw/2:ih/2:0x20C020:fill,"
                             "drawbox=0:ih/2:iw/2:ih/2:0x2020C0:fill%3 -frames:v 1 -pix_fmt %4 -f rawvideo")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(bottomUp ? ",vflip" : "", pixelFormat))));
}

void ExpectQuarters(const QImage& image, int tolerance)
{
    // Places are in quarters of the width and height, so (1, 1) is the middle of the top left
    // part. Three are enough: any flip or turn moves green or blue away from its place. Testing
    // far from the borders keeps blurred edges out.
    const std::pair<QPoint, QRgb> quarters[] = {{{1, 1}, 0xC02020}, {{3, 1}, 0x20C020}, {{1, 3}, 0x2020C0}};
    for (const auto& [place, colour] : quarters) {
        const QRgb found = image.pixel(place.x() * image.width() / 4, place.y() * image.height() / 4);
        for (const int shift : {0, 8, 16})
            EXPECT_NEAR(uint8_t(found >> shift), uint8_t(colour >> shift), tolerance);
    }
}

TEST(Scaling, InterpolatesBetweenCornersAndAveragesAtHalfSize)
{
    const uint32_t source[] = {0, 200, 40, 80, 100, 100, 0, 0};
    const auto bytes = reinterpret_cast<const uint8_t*>(source);
    std::array<uint32_t, 3> out{};
    // The last number is the row length in bytes, 8 for two pixels. The end pixels map onto the
    // ends of the target, so the middle one falls halfway between 0 and 200.
    ScaleRgb32(Frame::Packed(reinterpret_cast<uint8_t*>(out.data()), {3, 1}), {bytes, 2, 1, 8});
    EXPECT_THAT(out, testing::ElementsAre(0, 100, 200));
    ScaleRgb32(Frame::Packed(reinterpret_cast<uint8_t*>(out.data()), {2, 1}), {bytes, 4, 2, 16});
    EXPECT_THAT(out, testing::ElementsAre(100, 40, 200));
}

TEST(Scaling, VectorRoutinesEqualThePlainOnes)
{
    // Enlarging, shrinking, both at once, and single pixels on either side. The odd widths leave
    // pixels over after whole vectors.
    const std::pair<QSize, QSize> cases[] = {
        {{37, 21}, {81, 60}}, {{352, 288}, {161, 7}}, {{1, 1}, {5, 4}}, {{9, 9}, {1, 1}}, {{2, 3}, {7, 2}}};
    for (const auto& [from, to] : cases) {
        for (const auto& [bits, scale] : {std::pair(32, &ScaleRgb32), std::pair(24, &ScaleRgb24)}) {
            const Bytes source = RandomFrame(from, bits);
            // The two targets start with different noise, so a byte that either routine left
            // unwritten would almost surely make them differ.
            Bytes plain = RandomFrame(to, bits);
            Bytes vector = RandomFrame(to, bits);
            scale(Frame::Packed(plain.data(), to, bits), ConstFrame::Packed(source.data(), from, bits), {});
            scale(Frame::Packed(vector.data(), to, bits), ConstFrame::Packed(source.data(), from, bits), {CPU_SSE2});
            EXPECT_EQ(plain, vector);
        }
    }
}

TEST(Drawing, BlendingIsClippedAndCountsRowsFromTheTop)
{
    const QSize underSize(131, 40);
    const QSize overSize(90, 50);
    const Bytes under = RandomFrame(underSize);
    const Bytes over = RandomFrame(overSize);
    // Sticks out of the upper picture on the left and on the right, so the source side has to be
    // clipped as well as the target side.
    const QRect area(-3, 4, 200, 30);
    // Inside, over the top left, over the bottom right, and wholly outside, where nothing may
    // change.
    for (const QPoint position : {QPoint(5, 3), QPoint(-20, -7), QPoint(100, 35), QPoint(500, 0)}) {
        Bytes expected = under;
        for (size_t i = 0; i < expected.size(); ++i) {
            const int pixel = int(i / 4);
            // Memory starts with the bottom row, while positions count from the top: pixel 0
            // becomes (0, 39).
            const QPoint to(pixel % underSize.width(), underSize.height() - 1 - pixel / underSize.width());
            // The area's top left corner lands on the position. With position (5, 3), target (8,
            // 3) reads from (0, 4), the first column that exists in the upper picture.
            const QPoint from = to - position + area.topLeft();
            if (!area.contains(from) || !QRect({}, overSize).contains(from))
                continue;
            const uint8_t* in = &over[((overSize.height() - 1 - from.y()) * overSize.width() + from.x()) * 4];
            // The fourth byte is the share of the lower picture that remains, and the upper colour
            // is added unscaled. With 200 below, 100 above and a share of 128, this is 100 + 100 =
            // 200. The sum stops at 255.
            expected[i] = uint8_t(std::min(255L, in[i % 4] + std::lround(under[i] * in[3] / 255.0)));
        }
        for (const CpuFeatures cpu : {CpuFeatures(), CpuFeatures{CPU_SSE2}}) {
            Bytes blended = under;
            BlendFrameRect(Frame::Packed(blended.data(), underSize), position,
                           ConstFrame::Packed(over.data(), overSize), area, cpu);
            EXPECT_EQ(blended, expected);
        }
    }
}

TEST(FrameScaler, GivesEveryFormatTheRightWayUpAndRefusesShortBuffers)
{
    Bytes yv12 = Quarters("yuv420p", false);
    // YV12 is I420 with its two colour planes exchanged. Each is a sixth of the buffer, so
    // rotating the last third by half its length swaps them.
    std::rotate(yv12.end() - yv12.size() / 3, yv12.end() - yv12.size() / 6, yv12.end());
    const std::pair<decltype(&CFrameScaler::ScaleRgb), Bytes> formats[] = {
        {&CFrameScaler::ConvertI420, Quarters("yuv420p", false)},
        {&CFrameScaler::ConvertYV12, yv12},
        {&CFrameScaler::ConvertYUY2, Quarters("yuyv422", false)},
        {&CFrameScaler::ScaleRgb, Quarters("bgra", true)},
        {&CFrameScaler::ConvertRgbA, Quarters("bgr24", true)},
        {&CFrameScaler::ConvertRgbB, Quarters("rgb565le", true)}};
    for (const QSize size : {kBarsSize, QSize(81, 61)}) {
        CFrameScaler scaler(size);
        for (const auto& [convert, source] : formats) {
            Bytes target = RandomFrame(size);
            // One byte too few, first in the source and then in the target, has to be refused.
            EXPECT_FALSE((scaler.*convert)(target, ByteSpan(source).subspan(1), kBarsSize));
            EXPECT_FALSE((scaler.*convert)(MutableByteSpan(target).subspan(1), source, kBarsSize));
            ASSERT_TRUE((scaler.*convert)(target, source, kBarsSize));
            ExpectQuarters(FrameToImage(ConstFrame::Packed(target.data(), size)), 9);
        }
    }
}

TEST(Pictures, APhotoIsAnUprightJpeg)
{
    const Bytes frame = Quarters("bgra", true);
    const QString path = ScratchPath("photo.jpg");
    ASSERT_EQ(CreateBitmapFromPixels(path, ConstFrame::Packed(frame.data(), kBarsSize)), S_OK);
    ExpectQuarters(QImage(path, "jpeg"), 4);
    // Nothing creates the folder in this path, so the write fails and the error has to reach the
    // caller.
    EXPECT_TRUE(
        Failed(CreateBitmapFromPixels(ScratchPath("none/photo.jpg"), ConstFrame::Packed(frame.data(), kBarsSize))));
}

// Stands in for a video device node. It answers the two requests that decide whether a device is
// chosen, accepts others unchanged, and records what is written. The list of frames is borrowed
// and has to outlive the device.
struct FakeDevice final : VideoDevice {
    FakeDevice(std::string driver, std::string label, bool busy, std::vector<Bytes>& frames)
        : driver(std::move(driver)), label(std::move(label)), busy(busy), frames(frames)
    {}

    bool Control(unsigned long request, void* argument) override
    {
        if (request == VIDIOC_QUERYCAP) {
            auto& about = *static_cast<v4l2_capability*>(argument);
            // No terminator is copied, so the caller has to pass a zeroed structure, and the names
            // must fit the 16 and 32 bytes that V4L2 reserves.
            std::ranges::copy(driver, about.driver);
            std::ranges::copy(label, about.card);
            about.capabilities = V4L2_CAP_VIDEO_OUTPUT;
        } else if (request == VIDIOC_S_FMT && busy) {
            // A driver may answer a format request with a different format. Here the width comes
            // back as 640 instead of the 128 asked for, which marks the device as unusable.
            static_cast<v4l2_format*>(argument)->fmt.pix.width = 640;
        }
        return true;
    }

    bool Write(ByteSpan frame) override
    {
        // Copied, because the span is only borrowed for the call.
        frames.push_back(ToBytes(frame));
        return true;
    }

    std::string driver;
    std::string label;
    bool busy;
    std::vector<Bytes>& frames;
};

TEST(Loopback, OurFreeDeviceGetsScaledYuy2AndThenBlack)
{
    std::vector<Bytes> ours;
    std::vector<Bytes> others;
    VideoDevices devices;
    // The first device has the wrong driver, the second the wrong label and the third refuses the
    // format. Only the fourth qualifies, and the first three share one list, so a frame sent to
    // any of them is noticed.
    devices.push_back(std::make_unique<FakeDevice>("vivid", "Ours", false, others));
    devices.push_back(std::make_unique<FakeDevice>("v4l2 loopback", "Theirs", false, others));
    devices.push_back(std::make_unique<FakeDevice>("v4l2 loopback", "Ours", true, others));
    devices.push_back(std::make_unique<FakeDevice>("v4l2 loopback", "Ours", false, ours));
    const VCamConfig config{0, kBarsSize.width(), kBarsSize.height(), 25};
    VirtualCameraWriter camera(config, LoopbackSink::Open(std::move(devices), config, "Ours"));

    // Twice the camera's size in each direction, so the writer has to scale as well as convert.
    const Bytes frame = Quarters("bgra", true, kBarsSize * 2);
    camera.Write(ConstFrame::Packed(frame.data(), kBarsSize * 2));
    camera.Clear();

    EXPECT_TRUE(others.empty());
    ASSERT_EQ(ours.size(), 2u);
    const QByteArray rgb = FfmpegOutput("-f rawvideo -s 128x96 -pix_fmt yuyv422 -i " +
                                        Quoted(ScratchFile("camera.yuv", ours[0])) + " -pix_fmt rgb24 -f rawvideo");
    // The image borrows the decoded bytes, and Qt expects rows to start on 4-byte boundaries,
    // which 128 * 3 = 384 satisfies.
    ExpectQuarters(QImage(AsBytes(rgb).data(), 128, 96, QImage::Format_RGB888), 3);
    // Black in YUY2 is 16 for brightness and 128 for both colour parts.
    EXPECT_THAT(ours[1], testing::Each(testing::AnyOf(16, 128)));
}

TEST(Loopback, AMirroredFrameIsTurnedLeftToRight)
{
    std::vector<Bytes> ours;
    VideoDevices devices;
    devices.push_back(std::make_unique<FakeDevice>("v4l2 loopback", "Ours", false, ours));
    const VCamConfig config{0, kBarsSize.width(), kBarsSize.height(), 25};
    VirtualCameraWriter camera(config, LoopbackSink::Open(std::move(devices), config, "Ours"));
    const Bytes frame = Quarters("bgra", true);
    const ConstFrame picture = ConstFrame::Packed(frame.data(), kBarsSize);

    camera.Write(picture, true);
    // The second frame omits the flag, which shows that mirroring applies to one call and does not
    // stick.
    camera.Write(picture);

    ASSERT_EQ(ours.size(), 2u);
    const auto image = [&](const Bytes& yuy2) {
        const QByteArray rgb = FfmpegOutput("-f rawvideo -s 128x96 -pix_fmt yuyv422 -i " +
                                            Quoted(ScratchFile("camera.yuv", yuy2)) + " -pix_fmt rgb24 -f rawvideo");
        // The copy is needed because the image only points into the local byte array, which is
        // gone once the lambda returns.
        return QImage(AsBytes(rgb).data(), 128, 96, QImage::Format_RGB888).copy();
    };
    // Turning the image back left to right restores the quarters only if the writer mirrored it
    // that way and did not flip it vertically.
    ExpectQuarters(image(ours[0]).mirrored(true, false), 3);
    ExpectQuarters(image(ours[1]), 3);
}

} // namespace
