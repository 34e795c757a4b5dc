/*
 * Finds a loopback video device, agrees on a YUY2 format with it and feeds it converted frames.
 * `OpenVideoDevices` collects the candidates, and `LoopbackSink::Open` keeps the first suitable
 * one that accepts the size. The pitch settled there fixes the size of the buffer that each
 * `Write` fills row by row and hands over whole.
 */
#include "content/camera/LoopbackSink.h"

#include <QDir>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int kYuy2PixelBytes = 2;

class DeviceFile final : public VideoDevice {
public:
    explicit DeviceFile(int file) : m_file(file) {}
    DeviceFile(const DeviceFile&) = delete;
    ~DeviceFile() override { close(m_file); }

    bool Control(unsigned long request, void* argument) override
    {
        return TEMP_FAILURE_RETRY(ioctl(m_file, request, argument)) == 0;
    }

    bool Write(ByteSpan frame) override
    {
        // A partly written frame counts as a failure; only an interrupted call is repeated.
        return TEMP_FAILURE_RETRY(write(m_file, frame.data(), frame.size())) == ssize_t(frame.size());
    }

private:
    const int m_file;
};

QString TextOf(ByteSpan field)
{
    // A field without a terminating zero is taken at its full length.
    return QString::fromUtf8(ToByteArray(field.first(std::ranges::find(field, 0) - field.begin())));
}

/// Empty unless the device is a loopback one that takes frames.
std::optional<QString> LoopbackLabel(VideoDevice& device)
{
    v4l2_capability about{};
    if (!device.Control(VIDIOC_QUERYCAP, &about) || TextOf(about.driver) != "v4l2 loopback")
        return std::nullopt;
    // `device_caps` describes this very node, but is filled in only when the flag says so.
    const uint32_t can = about.capabilities & V4L2_CAP_DEVICE_CAPS ? about.device_caps : about.capabilities;
    return can & V4L2_CAP_VIDEO_OUTPUT ? std::optional(TextOf(about.card)) : std::nullopt;
}

/// Gives the pitch that the device wants. One that another program feeds refuses, or answers with that one's format.
std::optional<int> SetFormat(VideoDevice& device, QSize size)
{
    const auto width = uint32_t(size.width());
    const auto height = uint32_t(size.height());
    v4l2_format format{.type = V4L2_BUF_TYPE_VIDEO_OUTPUT};
    // A reference into `format`, so after the call it holds the driver's answer, which may differ
    // from the request without the call failing.
    v4l2_pix_format& picture = format.fmt.pix;
    picture = {.width = width,
               .height = height,
               .pixelformat = V4L2_PIX_FMT_YUYV,
               .field = V4L2_FIELD_NONE,
               .bytesperline = width * kYuy2PixelBytes,
               .sizeimage = width * height * kYuy2PixelBytes,
               .colorspace = V4L2_COLORSPACE_SMPTE170M};
    if (!device.Control(VIDIOC_S_FMT, &format) || picture.width != width || picture.height != height ||
        picture.pixelformat != V4L2_PIX_FMT_YUYV)
        return std::nullopt;
    // A row is never shorter than its pixels, even if the driver answers with a smaller pitch,
    // since the conversion writes width x 2 bytes.
    return int(std::max(picture.bytesperline, width * kYuy2PixelBytes));
}

/// Only what the device tells its readers: they get frames as they are written.
void AnnounceRate(VideoDevice& device, float frameRate)
{
    constexpr uint32_t kScale = 1000;
    v4l2_streamparm parameters{.type = V4L2_BUF_TYPE_VIDEO_OUTPUT};
    // Seconds per frame as a fraction: a rate of 29.97 becomes 1000/29970.
    parameters.parm.output.timeperframe = {kScale, uint32_t(frameRate * kScale + 0.5f)};
    device.Control(VIDIOC_S_PARM, &parameters);
}

/// To video-range BT.601.
void ConvertRowToYuy2(uint8_t* out, const uint8_t* in, int width)
{
    // White gives (220 x 255 + 128) >> 8 = 219, plus 16 is 235; black gives 16.
    const auto luma = [](const uint8_t* p) { return uint8_t(((25 * p[0] + 129 * p[1] + 66 * p[2] + 128) >> 8) + 16); };
    // Each step reads two pixels and writes four bytes, so the width must be even.
    for (int x = 0; x < width; x += 2, in += 2 * kFramePixelBytes, out += 2 * kYuy2PixelBytes) {
        const uint8_t* next = in + kFramePixelBytes;
        const int blue = in[0] + next[0];
        const int green = in[1] + next[1];
        const int red = in[2] + next[2];
        out[0] = luma(in);
        // The sums cover two pixels, so the shift is 9 instead of 8, which averages them. The
        // weights add up to zero, so any grey gives 128.
        out[1] = uint8_t(((112 * blue - 74 * green - 38 * red + 256) >> 9) + 128);
        out[2] = luma(next);
        out[3] = uint8_t(((112 * red - 94 * green - 18 * blue + 256) >> 9) + 128);
    }
}

} // namespace

VideoDevices OpenVideoDevices()
{
    VideoDevices devices;
    for (const QString& name : QDir("/sys/devices/virtual/video4linux").entryList({"video*"}, QDir::Dirs)) {
        // Non-blocking, so that a later write fails instead of waiting for the device.
        if (const int file = open(QFile::encodeName("/dev/" + name), O_RDWR | O_NONBLOCK | O_CLOEXEC); file >= 0)
            devices.push_back(std::make_unique<DeviceFile>(file));
    }
    return devices;
}

std::unique_ptr<LoopbackSink> LoopbackSink::Open(VideoDevices devices, const VCamConfig& config,
                                                 const QString& preferredName)
{
    std::erase_if(devices, [](const auto& device) { return !LoopbackLabel(*device); });
    // Stable, so devices with equal standing keep their order.
    std::ranges::stable_partition(devices, [&](const auto& device) { return LoopbackLabel(*device) == preferredName; });

    // Two pixels share their chroma, so an odd width loses its last column: 353 becomes 352.
    const QSize size(config.width & ~1, config.height);
    for (std::unique_ptr<VideoDevice>& device : devices) {
        if (const std::optional<int> pitch = SetFormat(*device, size)) {
            AnnounceRate(*device, config.frameRate);
            // The sink takes over this device; the others close when `devices` goes out of scope.
            return std::make_unique<LoopbackSink>(std::move(device), size, *pitch);
        }
    }
    return nullptr;
}

LoopbackSink::LoopbackSink(std::unique_ptr<VideoDevice> device, QSize size, int pitch)
    : m_device(std::move(device)), m_size(size), m_pitch(pitch), m_yuy2(size_t(pitch) * size.height())
{}

void LoopbackSink::Write(ConstFrame frame)
{
    const ConstPlane rows = frame.RowsFromTop();
    for (int y = 0; y < m_size.height(); ++y)
        ConvertRowToYuy2(m_yuy2.data() + y * m_pitch, rows.Row(y), m_size.width());
    m_device->Write(m_yuy2);
}
