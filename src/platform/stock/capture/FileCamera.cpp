// The file camera: a regular file `videoN` holding a Y4M stream, which answers a camera's requests. It offers 4:2:0 as
// YU12 and 4:2:2 as YUYV, at the stream's own size and at half of it, at the stream's own rate, and gives the
// stream's frames in a loop at that rate: a frame that finds no buffer queued when it is due is lost, as with a
// camera. Deleting the file unplugs it.

#include "platform/stock/capture/VideoNode.h"
#include "platform/stock/capture/Y4mStream.h"

#include <linux/videodev2.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

constexpr int kMostBuffers = 8;
/// Buffers are told apart by offsets this far apart, beyond the largest frame; the offsets of all fit in 32 bits.
constexpr int64_t kBufferOffsetStep = int64_t(1) << 28;
/// How often a wait looks whether the file is still there.
constexpr auto kPresenceLook = std::chrono::milliseconds(100);
/// A frame that is this far in the past counts as due already.
constexpr auto kEarly = std::chrono::microseconds(200);

struct Control {
    uint32_t id;
    const char* name;
    uint32_t type;
    int32_t minimum;
    int32_t maximum;
    int32_t step;
    int32_t initial;
};

/// The controls a simple camera has. They change nothing in the pictures, which stay the stream's own.
constexpr std::array kControls{
    Control{V4L2_CID_BRIGHTNESS, "Brightness", V4L2_CTRL_TYPE_INTEGER, -64, 64, 1, 0},
    Control{V4L2_CID_CONTRAST, "Contrast", V4L2_CTRL_TYPE_INTEGER, 0, 100, 1, 50},
    Control{V4L2_CID_SATURATION, "Saturation", V4L2_CTRL_TYPE_INTEGER, 0, 100, 1, 50},
    Control{V4L2_CID_AUTO_WHITE_BALANCE, "White Balance, Automatic", V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1},
};

template <size_t N>
void CopyText(uint8_t (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

/// The first line of `path`, or `fallback` when it has none.
std::string FirstLine(const std::string& path, const std::string& fallback)
{
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line))
        return fallback;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line.empty() ? fallback : line;
}

struct Buffer {
    std::vector<uint8_t> memory;
    v4l2_buffer state{};
};

class FileCamera final : public VideoNode {
public:
    explicit FileCamera(const std::string& path) : m_path(path), m_file(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat status {};
        if (m_file >= 0 && fstat(m_file, &status) == 0)
            m_inode = status.st_ino;
        const std::string base = path.substr(path.rfind('/') + 1);
        m_card = FirstLine(path + ".name", "File Camera " + base.substr(std::min<size_t>(5, base.size())));
        m_bus = "file:" + base;
        ReadStream(status.st_size);
        for (const Control& control : kControls)
            m_values.push_back(control.initial);
    }

    ~FileCamera() override
    {
        if (m_file >= 0)
            close(m_file);
    }

    bool IsOpen() const { return m_file >= 0; }

    int Ioctl(unsigned long request, void* argument) override
    {
        const std::scoped_lock lock(m_mutex);
        if (Gone())
            return ENODEV;
        return Answer(request, argument);
    }

    std::span<uint8_t> Map(size_t length, int64_t offset) override
    {
        const std::scoped_lock lock(m_mutex);
        const int64_t index = offset / kBufferOffsetStep;
        if (offset % kBufferOffsetStep != 0 || index < 0 || index >= int64_t(m_buffers.size()) ||
            length > m_buffers[size_t(index)].memory.size())
            return {};
        return std::span(m_buffers[size_t(index)].memory).first(length);
    }

    void Unmap(std::span<uint8_t>) override {}

    Wait WaitFilled(std::chrono::milliseconds longest) override
    {
        const auto deadline = std::chrono::steady_clock::now() + longest;
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (Gone())
                return Wait::Gone;
            const auto now = std::chrono::steady_clock::now();
            Advance(now);
            if (!m_done.empty())
                return Wait::Ready;
            if (now >= deadline)
                return Wait::TimedOut;
            auto until = deadline;
            if (m_streaming && !m_queued.empty())
                until = std::min(until, DueAt(m_nextFrame));
            lock.unlock();
            std::this_thread::sleep_until(std::min(until, now + kPresenceLook));
            lock.lock();
        }
    }

private:
    void ReadStream(int64_t fileSize)
    {
        if (m_file < 0)
            return;
        std::vector<uint8_t> head(kY4mLongestLine);
        const ssize_t got = pread(m_file, head.data(), head.size(), 0);
        size_t headerBytes = 0;
        const std::optional<Y4mHeader> header =
            ReadY4mHeader(std::span(head).first(size_t(std::max<ssize_t>(got, 0))), headerBytes);
        if (!header)
            return;
        m_header = *header;
        m_frames = IndexY4mFrames(*header, int64_t(headerBytes), fileSize, [this](int64_t at, std::span<uint8_t> to) {
            const ssize_t read = pread(m_file, to.data(), to.size(), at);
            return size_t(std::max<ssize_t>(read, 0));
        });
        // A camera gives whole chroma pairs: the sizes must be even.
        const bool even = m_header.width % 2 == 0 && m_header.height % 2 == 0;
        if (m_frames.empty() || !even)
            return;
        if (m_header.chroma == Y4mChroma::Planar420)
            m_format = V4L2_PIX_FMT_YUV420;
        else if (m_header.chroma == Y4mChroma::Planar422)
            m_format = V4L2_PIX_FMT_YUYV;
        m_sizes.push_back({uint32_t(m_header.width), uint32_t(m_header.height)});
        if (m_header.width % 4 == 0 && m_header.height % 4 == 0)
            m_sizes.push_back({uint32_t(m_header.width / 2), uint32_t(m_header.height / 2)});
        SetPixFormat(m_sizes.front());
    }

    /// The file was deleted or replaced: the camera stays unplugged.
    bool Gone()
    {
        if (m_gone)
            return true;
        struct stat status {};
        m_gone = m_file < 0 || stat(m_path.c_str(), &status) != 0 || status.st_ino != m_inode;
        return m_gone;
    }

    bool Offers() const { return m_format != 0; }

    void SetPixFormat(const v4l2_frmsize_discrete& size)
    {
        m_pix = {};
        m_pix.width = size.width;
        m_pix.height = size.height;
        m_pix.pixelformat = m_format;
        m_pix.field = V4L2_FIELD_NONE;
        m_pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
        const bool packed = m_format == V4L2_PIX_FMT_YUYV;
        m_pix.bytesperline = packed ? size.width * 2 : size.width;
        m_pix.sizeimage = packed ? size.width * size.height * 2 : size.width * size.height * 3 / 2;
    }

    std::chrono::steady_clock::time_point DueAt(int64_t frame) const
    {
        return m_startedAt + std::chrono::nanoseconds(frame * m_header.FrameLength() * 100);
    }

    int Answer(unsigned long request, void* argument)
    {
        switch (request) {
        case VIDIOC_QUERYCAP:
            return QueryCapabilities(*static_cast<v4l2_capability*>(argument));
        case VIDIOC_ENUM_FMT:
            return EnumFormat(*static_cast<v4l2_fmtdesc*>(argument));
        case VIDIOC_G_FMT:
            return GetFormat(*static_cast<v4l2_format*>(argument));
        case VIDIOC_TRY_FMT:
            return TryFormat(*static_cast<v4l2_format*>(argument), false);
        case VIDIOC_S_FMT:
            return TryFormat(*static_cast<v4l2_format*>(argument), true);
        case VIDIOC_ENUM_FRAMESIZES:
            return EnumSizes(*static_cast<v4l2_frmsizeenum*>(argument));
        case VIDIOC_ENUM_FRAMEINTERVALS:
            return EnumIntervals(*static_cast<v4l2_frmivalenum*>(argument));
        case VIDIOC_G_PARM:
        case VIDIOC_S_PARM:
            return Parameters(*static_cast<v4l2_streamparm*>(argument));
        case VIDIOC_ENUMINPUT:
            return EnumInput(*static_cast<v4l2_input*>(argument));
        case VIDIOC_G_INPUT:
            *static_cast<int*>(argument) = 0;
            return 0;
        case VIDIOC_S_INPUT:
            return *static_cast<int*>(argument) == 0 ? 0 : EINVAL;
        case VIDIOC_QUERYCTRL:
            return QueryControl(*static_cast<v4l2_queryctrl*>(argument));
        case VIDIOC_G_CTRL:
        case VIDIOC_S_CTRL:
            return AccessControl(*static_cast<v4l2_control*>(argument), request == VIDIOC_S_CTRL);
        case VIDIOC_REQBUFS:
            return RequestBuffers(*static_cast<v4l2_requestbuffers*>(argument));
        case VIDIOC_QUERYBUF:
            return QueryBuffer(*static_cast<v4l2_buffer*>(argument));
        case VIDIOC_QBUF:
            return Queue(*static_cast<v4l2_buffer*>(argument));
        case VIDIOC_DQBUF:
            return Dequeue(*static_cast<v4l2_buffer*>(argument));
        case VIDIOC_STREAMON:
        case VIDIOC_STREAMOFF:
            return Stream(*static_cast<int*>(argument), request == VIDIOC_STREAMON);
        default:
            return ENOTTY;
        }
    }

    int QueryCapabilities(v4l2_capability& capability) const
    {
        capability = {};
        CopyText(capability.driver, "melodra-file");
        CopyText(capability.card, m_card);
        CopyText(capability.bus_info, m_bus);
        capability.version = 0x060100;
        capability.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        capability.capabilities = capability.device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }

    int EnumFormat(v4l2_fmtdesc& format) const
    {
        if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || format.index != 0 || !Offers())
            return EINVAL;
        const uint32_t index = format.index;
        format = {};
        format.index = index;
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.pixelformat = m_format;
        CopyText(format.description, m_format == V4L2_PIX_FMT_YUYV ? "YUYV 4:2:2" : "Planar YUV 4:2:0");
        return 0;
    }

    int GetFormat(v4l2_format& format) const
    {
        if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || !Offers())
            return EINVAL;
        format.fmt.pix = m_pix;
        return 0;
    }

    /// Adjusts the format to the nearest one offered, as drivers do, and takes it when `set`.
    int TryFormat(v4l2_format& format, bool set)
    {
        if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || !Offers())
            return EINVAL;
        if (set && !m_buffers.empty())
            return EBUSY;
        const v4l2_pix_format asked = format.fmt.pix;
        v4l2_frmsize_discrete size = m_sizes.front();
        for (const v4l2_frmsize_discrete& offered : m_sizes)
            if (offered.width == asked.width && offered.height == asked.height)
                size = offered;
        const v4l2_pix_format kept = m_pix;
        SetPixFormat(size);
        format.fmt.pix = m_pix;
        if (!set)
            m_pix = kept;
        return 0;
    }

    int EnumSizes(v4l2_frmsizeenum& size) const
    {
        if (size.pixel_format != m_format || !Offers() || size.index >= m_sizes.size())
            return EINVAL;
        size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size.discrete = m_sizes[size.index];
        return 0;
    }

    int EnumIntervals(v4l2_frmivalenum& interval) const
    {
        const bool offered = std::ranges::any_of(m_sizes, [&](const v4l2_frmsize_discrete& size) {
            return size.width == interval.width && size.height == interval.height;
        });
        if (interval.pixel_format != m_format || !Offers() || !offered || interval.index != 0)
            return EINVAL;
        interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval.discrete = {uint32_t(m_header.rateDenominator), uint32_t(m_header.rateNumerator)};
        return 0;
    }

    /// The rate is the stream's own, whatever is asked.
    int Parameters(v4l2_streamparm& parameters) const
    {
        if (parameters.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || !Offers())
            return EINVAL;
        parameters.parm.capture = {};
        parameters.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        parameters.parm.capture.timeperframe = {uint32_t(m_header.rateDenominator), uint32_t(m_header.rateNumerator)};
        parameters.parm.capture.readbuffers = 2;
        return 0;
    }

    static int EnumInput(v4l2_input& input)
    {
        if (input.index != 0)
            return EINVAL;
        input = {};
        CopyText(input.name, "Camera 1");
        input.type = V4L2_INPUT_TYPE_CAMERA;
        return 0;
    }

    static std::optional<size_t> ControlIndex(uint32_t id)
    {
        for (size_t i = 0; i < kControls.size(); ++i)
            if (kControls[i].id == id)
                return i;
        return std::nullopt;
    }

    static int QueryControl(v4l2_queryctrl& query)
    {
        const uint32_t id = query.id & ~V4L2_CTRL_FLAG_NEXT_CTRL;
        const Control* found = nullptr;
        if (query.id & V4L2_CTRL_FLAG_NEXT_CTRL) {
            for (const Control& control : kControls)
                if (control.id > id && (!found || control.id < found->id))
                    found = &control;
        } else if (const std::optional<size_t> index = ControlIndex(id)) {
            found = &kControls[*index];
        }
        if (!found)
            return EINVAL;
        query = {};
        query.id = found->id;
        query.type = found->type;
        CopyText(query.name, found->name);
        query.minimum = found->minimum;
        query.maximum = found->maximum;
        query.step = found->step;
        query.default_value = found->initial;
        return 0;
    }

    int AccessControl(v4l2_control& control, bool set)
    {
        const std::optional<size_t> index = ControlIndex(control.id);
        if (!index)
            return EINVAL;
        if (!set) {
            control.value = m_values[*index];
            return 0;
        }
        if (control.value < kControls[*index].minimum || control.value > kControls[*index].maximum)
            return ERANGE;
        m_values[*index] = control.value;
        return 0;
    }

    int RequestBuffers(v4l2_requestbuffers& request)
    {
        if (request.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request.memory != V4L2_MEMORY_MMAP || !Offers())
            return EINVAL;
        if (m_streaming)
            return EBUSY;
        m_buffers.clear();
        m_queued.clear();
        m_done.clear();
        request.count = std::min<uint32_t>(request.count, kMostBuffers);
        m_buffers.resize(request.count);
        for (uint32_t i = 0; i < request.count; ++i) {
            Buffer& buffer = m_buffers[i];
            buffer.memory.assign(m_pix.sizeimage, 0);
            buffer.state.index = i;
            buffer.state.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.state.memory = V4L2_MEMORY_MMAP;
            buffer.state.length = m_pix.sizeimage;
            buffer.state.m.offset = uint32_t(i * kBufferOffsetStep);
            buffer.state.flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        }
        return 0;
    }

    Buffer* FindBuffer(const v4l2_buffer& asked)
    {
        if (asked.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || asked.memory != V4L2_MEMORY_MMAP ||
            asked.index >= m_buffers.size())
            return nullptr;
        return &m_buffers[asked.index];
    }

    int QueryBuffer(v4l2_buffer& asked)
    {
        Buffer* buffer = FindBuffer(asked);
        if (!buffer)
            return EINVAL;
        asked = buffer->state;
        return 0;
    }

    int Queue(v4l2_buffer& asked)
    {
        Buffer* buffer = FindBuffer(asked);
        if (!buffer || (buffer->state.flags & (V4L2_BUF_FLAG_QUEUED | V4L2_BUF_FLAG_DONE)))
            return EINVAL;
        Advance(std::chrono::steady_clock::now());
        buffer->state.flags |= V4L2_BUF_FLAG_QUEUED;
        m_queued.push_back(asked.index);
        asked = buffer->state;
        return 0;
    }

    int Dequeue(v4l2_buffer& asked)
    {
        if (asked.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || asked.memory != V4L2_MEMORY_MMAP)
            return EINVAL;
        if (!m_streaming)
            return EINVAL;
        Advance(std::chrono::steady_clock::now());
        if (m_done.empty())
            return EAGAIN;
        Buffer& buffer = m_buffers[m_done.front()];
        m_done.pop_front();
        buffer.state.flags &= ~V4L2_BUF_FLAG_DONE;
        asked = buffer.state;
        return 0;
    }

    int Stream(int type, bool on)
    {
        if (type != V4L2_BUF_TYPE_VIDEO_CAPTURE || !Offers())
            return EINVAL;
        if (on == m_streaming)
            return 0;
        if (on && m_buffers.empty())
            return EINVAL;
        m_streaming = on;
        if (on) {
            m_startedAt = std::chrono::steady_clock::now();
            m_nextFrame = 0;
            return 0;
        }
        // Stopping takes back every buffer, as a driver does.
        m_queued.clear();
        m_done.clear();
        for (Buffer& buffer : m_buffers)
            buffer.state.flags &= ~(V4L2_BUF_FLAG_QUEUED | V4L2_BUF_FLAG_DONE);
        return 0;
    }

    /// Gives each frame due by `now` to the next queued buffer; those that find none are lost.
    void Advance(std::chrono::steady_clock::time_point now)
    {
        if (!m_streaming)
            return;
        const int64_t length = m_header.FrameLength();
        const int64_t elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_startedAt + kEarly).count();
        const int64_t due = elapsed / (length * 100) + 1;
        if (due <= m_nextFrame)
            return;
        // The queued buffers take the first frames due; the frames beyond them find none.
        while (m_nextFrame < due && !m_queued.empty()) {
            Fill(m_buffers[m_queued.front()], m_nextFrame);
            m_done.push_back(m_queued.front());
            m_queued.pop_front();
            ++m_nextFrame;
        }
        m_nextFrame = due;
    }

    void Fill(Buffer& buffer, int64_t frame)
    {
        const size_t frameBytes = m_header.FrameBytes();
        m_planes.resize(frameBytes);
        const int64_t at = m_frames[size_t(frame % int64_t(m_frames.size()))];
        const ssize_t read = pread(m_file, m_planes.data(), frameBytes, at);
        if (read != ssize_t(frameBytes))
            std::fill(m_planes.begin(), m_planes.end(), uint8_t(0));
        const bool half = int(m_pix.width) != m_header.width;
        if (m_format == V4L2_PIX_FMT_YUYV)
            PackYuyv(buffer.memory, half);
        else
            CopyPlanar(buffer.memory, half);
        const auto due = std::chrono::duration_cast<std::chrono::microseconds>(DueAt(frame).time_since_epoch());
        buffer.state.timestamp = {time_t(due.count() / 1'000'000), suseconds_t(due.count() % 1'000'000)};
        buffer.state.sequence = uint32_t(frame);
        buffer.state.bytesused = m_pix.sizeimage;
        buffer.state.field = V4L2_FIELD_NONE;
        buffer.state.flags = (buffer.state.flags & ~V4L2_BUF_FLAG_QUEUED) | V4L2_BUF_FLAG_DONE;
    }

    /// One row of pairs at the stream's own size, in words the compiler can lay side by side.
    static void PackRow(const uint8_t* luma, const uint8_t* blue, const uint8_t* red, uint8_t* to, size_t pairs)
    {
        for (size_t pair = 0; pair < pairs; ++pair) {
            const uint32_t word = uint32_t(luma[2 * pair]) | uint32_t(blue[pair]) << 8 |
                                  uint32_t(luma[2 * pair + 1]) << 16 | uint32_t(red[pair]) << 24;
            std::memcpy(to + pair * 4, &word, 4);
        }
    }

    /// 4:2:2 planes into YUYV; at half size every second sample of every second row. A pair of pixels is one word.
    void PackYuyv(std::vector<uint8_t>& out, bool half) const
    {
        const size_t width = size_t(m_header.width);
        const size_t chromaWidth = width / 2;
        const uint8_t* luma = m_planes.data();
        const uint8_t* blue = luma + width * size_t(m_header.height);
        const uint8_t* red = blue + chromaWidth * size_t(m_header.height);
        const size_t step = half ? 2 : 1;
        const size_t pairs = m_pix.width / 2;
        for (size_t y = 0; y < m_pix.height; ++y) {
            const size_t row = y * step;
            const uint8_t* lumaRow = luma + row * width;
            const uint8_t* blueRow = blue + row * chromaWidth;
            const uint8_t* redRow = red + row * chromaWidth;
            uint8_t* to = out.data() + y * pairs * 4;
            if (!half) {
                PackRow(lumaRow, blueRow, redRow, to, pairs);
                continue;
            }
            for (size_t pair = 0; pair < pairs; ++pair) {
                const uint32_t word = uint32_t(lumaRow[2 * pair * step]) | uint32_t(blueRow[pair * step]) << 8 |
                                      uint32_t(lumaRow[(2 * pair + 1) * step]) << 16 |
                                      uint32_t(redRow[pair * step]) << 24;
                std::memcpy(to + pair * 4, &word, 4);
            }
        }
    }

    /// 4:2:0 planes as they are; at half size every second sample of every second row.
    void CopyPlanar(std::vector<uint8_t>& out, bool half) const
    {
        const size_t width = size_t(m_header.width);
        const size_t height = size_t(m_header.height);
        if (!half) {
            std::copy(m_planes.begin(), m_planes.begin() + ptrdiff_t(m_pix.sizeimage), out.begin());
            return;
        }
        uint8_t* to = out.data();
        const auto plane = [&](const uint8_t* from, size_t fromWidth, size_t toWidth, size_t toHeight) {
            for (size_t y = 0; y < toHeight; ++y)
                for (size_t x = 0; x < toWidth; ++x)
                    *to++ = from[2 * y * fromWidth + 2 * x];
        };
        plane(m_planes.data(), width, m_pix.width, m_pix.height);
        const uint8_t* blue = m_planes.data() + width * height;
        plane(blue, width / 2, m_pix.width / 2, m_pix.height / 2);
        plane(blue + width / 2 * height / 2, width / 2, m_pix.width / 2, m_pix.height / 2);
    }

    const std::string m_path;
    const int m_file;
    ino_t m_inode = 0;
    std::string m_card;
    std::string m_bus;

    std::mutex m_mutex; ///< Guards everything below.
    bool m_gone = false;
    Y4mHeader m_header;
    std::vector<int64_t> m_frames;
    /// 0 when the stream is none that a camera gives.
    uint32_t m_format = 0;
    std::vector<v4l2_frmsize_discrete> m_sizes;
    v4l2_pix_format m_pix{};
    std::vector<int32_t> m_values;
    std::vector<Buffer> m_buffers;
    std::deque<uint32_t> m_queued;
    std::deque<uint32_t> m_done;
    bool m_streaming = false;
    std::chrono::steady_clock::time_point m_startedAt;
    int64_t m_nextFrame = 0;
    std::vector<uint8_t> m_planes;
};

} // namespace

std::unique_ptr<VideoNode> OpenFileCamera(const std::string& path)
{
    auto camera = std::make_unique<FileCamera>(path);
    if (!camera->IsOpen())
        return nullptr;
    return camera;
}
