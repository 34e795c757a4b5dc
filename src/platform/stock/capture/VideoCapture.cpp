#include "platform/stock/capture/VideoCapture.h"
#include "platform/stock/capture/ChosenFormat.h"

#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/MediaGuids.h"
#include "platform/graph/PropertySets.h"
#include "platform/stock/capture/VideoNode.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace {

/// Buffers the device fills while the pin hands one on: a frame or two may wait for a busy machine.
constexpr uint32_t kDeviceBuffers = 6;
/// The longest wait for a frame before the stream looks for a command again.
constexpr auto kFrameLook = std::chrono::milliseconds(40);
/// A device that gives no frame for this long while streaming has stopped answering.
constexpr auto kLongestSilence = std::chrono::seconds(5);
/// Bits a pixel of each packed format takes, for the bitmap header.
constexpr int kYuy2Bits = 16;
constexpr int kPlanarBits = 12;
constexpr int kMjpgBits = 24;
constexpr uint32_t kMjpgFourCC = FourCC("MJPG");

struct PixelFormat {
    uint32_t device;
    uint32_t fourcc;
    int bitCount;
};

/// The device formats that the graph takes, and their types.
constexpr std::array kPixelFormats{
    PixelFormat{V4L2_PIX_FMT_YUYV, FourCC("YUY2"), kYuy2Bits},
    PixelFormat{V4L2_PIX_FMT_YUV420, FourCC("I420"), kPlanarBits},
    PixelFormat{V4L2_PIX_FMT_NV12, FourCC("NV12"), kPlanarBits},
    PixelFormat{V4L2_PIX_FMT_MJPEG, kMjpgFourCC, kMjpgBits},
};

const PixelFormat* FormatOfDevice(uint32_t device)
{
    const auto* found = std::ranges::find(kPixelFormats, device, &PixelFormat::device);
    return found == kPixelFormats.end() ? nullptr : found;
}

const PixelFormat* FormatOfType(const CMediaType& type)
{
    const auto* found = std::ranges::find(kPixelFormats, type.subtype.Data1, &PixelFormat::fourcc);
    return found == kPixelFormats.end() || type.subtype != FourCCGuid(found->fourcc) ? nullptr : found;
}

REFERENCE_TIME IntervalOf(const v4l2_fract& fraction)
{
    return fraction.denominator == 0 ? 0 : REFERENCE_TIME(fraction.numerator) * kUnitsPerSecond / fraction.denominator;
}

int64_t FrameBytes(const PixelFormat& format, QSize size)
{
    // A compressed frame is at most as large as the picture at 24 bits.
    return int64_t(size.width()) * size.height() * format.bitCount / 8;
}

CMediaType VideoType(const PixelFormat& format, QSize size, REFERENCE_TIME interval)
{
    VIDEOINFOHEADER info{};
    info.rcSource = {0, 0, size.width(), size.height()};
    info.rcTarget = info.rcSource;
    info.AvgTimePerFrame = interval;
    info.bmiHeader.biWidth = size.width();
    info.bmiHeader.biHeight = size.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = uint16_t(format.bitCount);
    info.bmiHeader.biCompression = format.fourcc;
    info.bmiHeader.biSizeImage = uint32_t(FrameBytes(format, size));
    if (interval > 0)
        info.dwBitRate =
            uint32_t(std::min<int64_t>(int64_t(info.bmiHeader.biSizeImage) * 8 * kUnitsPerSecond / interval,
                                       std::numeric_limits<uint32_t>::max()));
    CMediaType type{MEDIATYPE_Video, FourCCGuid(format.fourcc)};
    type.SetFormat(info);
    type.SetSampleSize(format.fourcc == kMjpgFourCC ? 0 : info.bmiHeader.biSizeImage);
    return type;
}

/// The shortest and the longest interval the device gives at a size; both 0 when it lists none.
std::pair<REFERENCE_TIME, REFERENCE_TIME> Intervals(VideoNode& node, uint32_t pixelFormat, QSize size)
{
    REFERENCE_TIME shortest = 0;
    REFERENCE_TIME longest = 0;
    for (uint32_t index = 0;; ++index) {
        v4l2_frmivalenum interval{};
        interval.index = index;
        interval.pixel_format = pixelFormat;
        interval.width = uint32_t(size.width());
        interval.height = uint32_t(size.height());
        if (node.Ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0)
            break;
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) {
            shortest = IntervalOf(interval.stepwise.min);
            longest = IntervalOf(interval.stepwise.max);
            break;
        }
        const REFERENCE_TIME length = IntervalOf(interval.discrete);
        if (length <= 0)
            continue;
        shortest = shortest == 0 ? length : std::min(shortest, length);
        longest = std::max(longest, length);
    }
    return {shortest, longest};
}

StreamCapability Capability(VideoNode& node, const PixelFormat& format, QSize least, QSize most, QSize step)
{
    // A range is offered at its largest size.
    const auto [shortest, longest] = Intervals(node, format.device, most);
    StreamCapability capability{VideoType(format, most, shortest), {}};
    VIDEO_STREAM_CONFIG_CAPS& limits = capability.limits;
    limits.guid = FORMAT_VideoInfo;
    limits.InputSize = most;
    limits.MinCroppingSize = most;
    limits.MaxCroppingSize = most;
    limits.CropGranularity = {1, 1};
    limits.CropAlign = {1, 1};
    limits.MinOutputSize = least;
    limits.MaxOutputSize = most;
    limits.OutputGranularity = step;
    limits.MinFrameInterval = shortest;
    limits.MaxFrameInterval = longest;
    const auto rate = [&](QSize size, REFERENCE_TIME interval) {
        return interval <= 0 ? 0
                             : int32_t(std::min<int64_t>(FrameBytes(format, size) * 8 * kUnitsPerSecond / interval,
                                                         std::numeric_limits<int32_t>::max()));
    };
    limits.MinBitsPerSecond = rate(least, longest);
    limits.MaxBitsPerSecond = rate(most, shortest);
    return capability;
}

/// The bounds of the device's sizes: what is asked within a capability's range and granularity.
bool FitsCapability(const VIDEO_STREAM_CONFIG_CAPS& limits, QSize size)
{
    const int stepX = std::max(limits.OutputGranularity.width(), 1);
    const int stepY = std::max(limits.OutputGranularity.height(), 1);
    return size.width() >= limits.MinOutputSize.width() && size.width() <= limits.MaxOutputSize.width() &&
           size.height() >= limits.MinOutputSize.height() && size.height() <= limits.MaxOutputSize.height() &&
           (size.width() - limits.MinOutputSize.width()) % stepX == 0 &&
           (size.height() - limits.MinOutputSize.height()) % stepY == 0;
}

bool IsGone(int error)
{
    return error == ENODEV || error == EIO || error == ENXIO;
}

QString TextOf(const uint8_t* text, size_t length)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text),
                             qsizetype(strnlen(reinterpret_cast<const char*>(text), length)));
}

} // namespace

std::vector<StreamCapability> ReadCapabilities(VideoNode& node)
{
    std::vector<StreamCapability> capabilities;
    for (uint32_t index = 0;; ++index) {
        v4l2_fmtdesc description{};
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (node.Ioctl(VIDIOC_ENUM_FMT, &description) != 0)
            break;
        const PixelFormat* format = FormatOfDevice(description.pixelformat);
        if (!format)
            continue;
        for (uint32_t sizeIndex = 0;; ++sizeIndex) {
            v4l2_frmsizeenum size{};
            size.index = sizeIndex;
            size.pixel_format = description.pixelformat;
            if (node.Ioctl(VIDIOC_ENUM_FRAMESIZES, &size) != 0)
                break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                const QSize one(int(size.discrete.width), int(size.discrete.height));
                capabilities.push_back(Capability(node, *format, one, one, {1, 1}));
                continue;
            }
            const v4l2_frmsize_stepwise& range = size.stepwise;
            const QSize step = size.type == V4L2_FRMSIZE_TYPE_CONTINUOUS
                                   ? QSize(1, 1)
                                   : QSize(int(std::max(range.step_width, 1u)), int(std::max(range.step_height, 1u)));
            capabilities.push_back(Capability(node, *format, QSize(int(range.min_width), int(range.min_height)),
                                              QSize(int(range.max_width), int(range.max_height)), step));
            break;
        }
    }
    return capabilities;
}

/// The camera's output. It streams through mapped device buffers, each handed on as a copy, so that the device gets
/// it back at once.
class CVideoCaptureStream final : public CSourceStream,
                                  public IAMStreamConfig,
                                  public IKsPropertySet,
                                  public IAMDroppedFrames {
public:
    CVideoCaptureStream(CSource& filter, std::shared_ptr<VideoNode> node)
        : CSourceStream(filter, "Capture"), m_node(std::move(node)), m_capabilities(ReadCapabilities(*m_node))
    {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IAMStreamConfig, IKsPropertySet, IAMDroppedFrames>(this, iid))
            return found;
        return CSourceStream::NonDelegatingQueryInterface(iid);
    }

    std::vector<CMediaType> EnumMediaTypes() override
    {
        std::vector<CMediaType> types;
        for (const StreamCapability& capability : m_capabilities)
            types.push_back(capability.type);
        return m_chosen.ChosenFirst(std::move(types));
    }

    HRESULT CheckMediaType(const CMediaType& type) override { return Offered(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }

    HRESULT SetFormat(const CMediaType& type) override
    {
        if (!Offered(type))
            return VFW_E_INVALIDMEDIATYPE;
        return m_chosen.Choose(*this, type);
    }

    CMediaType GetFormat() override
    {
        return m_chosen.Current(*this, m_capabilities.empty() ? CMediaType() : m_capabilities.front().type);
    }

    int GetNumberOfCapabilities() override { return int(m_capabilities.size()); }

    std::optional<StreamCapability> GetStreamCaps(int index) override
    {
        if (index < 0 || index >= int(m_capabilities.size()))
            return std::nullopt;
        return m_capabilities[size_t(index)];
    }

    HRESULT Set(const GUID&, uint32_t, ByteSpan) override { return E_NOTIMPL; }

    Result<Bytes> Get(const GUID& set, uint32_t id) override
    {
        if (const Result<uint32_t> support = QuerySupported(set, id); !support)
            return support.Error();
        return ToBytes(BytesOf(PIN_CATEGORY_CAPTURE));
    }

    Result<uint32_t> QuerySupported(const GUID& set, uint32_t id) override
    {
        if (set != AMPROPSETID_Pin)
            return Failure{E_PROP_SET_UNSUPPORTED};
        if (id != AMPROPERTY_PIN_CATEGORY)
            return Failure{E_PROP_ID_UNSUPPORTED};
        return KSPROPERTY_SUPPORT_GET;
    }

    int64_t GetNumDropped() override { return m_dropped; }
    int64_t GetNumNotDropped() override { return m_delivered; }

private:
    bool Offered(const CMediaType& type) const
    {
        const auto* info = type.Format<VIDEOINFOHEADER>();
        const PixelFormat* format = FormatOfType(type);
        if (type.majortype != MEDIATYPE_Video || !info || !format || info->bmiHeader.biHeight <= 0 ||
            info->bmiHeader.biCompression != format->fourcc)
            return false;
        const QSize size(info->bmiHeader.biWidth, info->bmiHeader.biHeight);
        return std::ranges::any_of(m_capabilities, [&](const StreamCapability& capability) {
            return capability.type.subtype == type.subtype && FitsCapability(capability.limits, size);
        });
    }

    const VIDEOINFOHEADER& Info() const { return *CurrentMediaType().Format<VIDEOINFOHEADER>(); }

    AllocatorProperties DecideBufferSize() override { return {4, Info().bmiHeader.biSizeImage}; }

    /// Tells the device the connected format and rate, then maps and queues its buffers and starts it.
    HRESULT OnThreadCreate() override
    {
        const BITMAPINFOHEADER& bitmap = Info().bmiHeader;
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = uint32_t(bitmap.biWidth);
        format.fmt.pix.height = uint32_t(bitmap.biHeight);
        format.fmt.pix.pixelformat = FormatOfType(CurrentMediaType())->device;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (const int error = m_node->Ioctl(VIDIOC_S_FMT, &format); error != 0)
            return IsGone(error) ? Lost() : VFW_E_TYPE_NOT_ACCEPTED;
        if (int64_t(format.fmt.pix.width) != bitmap.biWidth || int64_t(format.fmt.pix.height) != bitmap.biHeight ||
            format.fmt.pix.pixelformat != FormatOfType(CurrentMediaType())->device)
            return VFW_E_TYPE_NOT_ACCEPTED;
        m_frameLength = Info().AvgTimePerFrame;
        SetFrameRate();
        return StartStreaming();
    }

    void SetFrameRate()
    {
        if (m_frameLength <= 0)
            return;
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (m_node->Ioctl(VIDIOC_G_PARM, &parameters) != 0 ||
            !(parameters.parm.capture.capability & V4L2_CAP_TIMEPERFRAME))
            return;
        parameters.parm.capture.timeperframe = {uint32_t(m_frameLength), uint32_t(kUnitsPerSecond)};
        if (m_node->Ioctl(VIDIOC_S_PARM, &parameters) == 0)
            if (const REFERENCE_TIME given = IntervalOf(parameters.parm.capture.timeperframe); given > 0)
                m_frameLength = given;
    }

    HRESULT StartStreaming()
    {
        v4l2_requestbuffers request{};
        request.count = kDeviceBuffers;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (const int error = m_node->Ioctl(VIDIOC_REQBUFS, &request); error != 0 || request.count == 0)
            return IsGone(error) ? Lost() : E_OUTOFMEMORY;
        for (uint32_t index = 0; index < request.count; ++index) {
            v4l2_buffer buffer = BufferRequest(index);
            if (const int error = m_node->Ioctl(VIDIOC_QUERYBUF, &buffer); error != 0)
                return IsGone(error) ? Lost() : E_OUTOFMEMORY;
            const std::span<uint8_t> mapped = m_node->Map(buffer.length, buffer.m.offset);
            if (mapped.empty())
                return E_OUTOFMEMORY;
            m_mapped.push_back(mapped);
            if (const int error = m_node->Ioctl(VIDIOC_QBUF, &buffer); error != 0)
                return IsGone(error) ? Lost() : E_FAIL;
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (const int error = m_node->Ioctl(VIDIOC_STREAMON, &type); error != 0)
            return IsGone(error) ? Lost() : E_FAIL;
        m_streaming = true;
        m_dropped = 0;
        m_delivered = 0;
        m_lastSequence.reset();
        m_counted = 0;
        return S_OK;
    }

    static v4l2_buffer BufferRequest(uint32_t index)
    {
        v4l2_buffer buffer{};
        buffer.index = index;
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        return buffer;
    }

    void OnThreadDestroy() override
    {
        if (m_streaming) {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            m_node->Ioctl(VIDIOC_STREAMOFF, &type);
        }
        m_streaming = false;
        for (const std::span<uint8_t> mapped : m_mapped)
            m_node->Unmap(mapped);
        m_mapped.clear();
        v4l2_requestbuffers request{};
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        m_node->Ioctl(VIDIOC_REQBUFS, &request);
    }

    /// Tells the graph once that the device is gone.
    HRESULT Lost()
    {
        if (!m_lost.exchange(true))
            static_cast<CBaseFilter&>(Filter()).NotifyEvent(EC_DEVICE_LOST, 0, 0);
        return S_FALSE;
    }

    /// Waits for a filled buffer and takes it; S_FALSE for a command or a lost device.
    HRESULT TakeBuffer(v4l2_buffer& buffer)
    {
        const auto since = std::chrono::steady_clock::now();
        for (;;) {
            if (CheckRequest())
                return S_FALSE;
            const VideoNode::Wait waited = m_node->WaitFilled(kFrameLook);
            if (waited == VideoNode::Wait::Gone)
                return Lost();
            buffer = BufferRequest(0);
            const int error = m_node->Ioctl(VIDIOC_DQBUF, &buffer);
            if (error == 0)
                return S_OK;
            if (IsGone(error))
                return Lost();
            if (error != EAGAIN)
                return E_FAIL;
            if (std::chrono::steady_clock::now() - since >= kLongestSilence)
                return Lost();
        }
    }

    /// As `TakeBuffer`, once the graph runs. A frame taken while it is paused has no time on the run's clock, and one
    /// counted out for it would fall among the run's first frames: it goes back to the device unsent.
    HRESULT TakeRunningBuffer(v4l2_buffer& buffer)
    {
        for (;;) {
            if (const HRESULT taken = TakeBuffer(buffer); taken != S_OK)
                return taken;
            if (static_cast<CBaseFilter&>(Filter()).StreamTime())
                return S_OK;
            m_lastSequence = buffer.sequence;
            if (const int error = m_node->Ioctl(VIDIOC_QBUF, &buffer); error != 0)
                return IsGone(error) ? Lost() : E_FAIL;
        }
    }

    HRESULT FillBuffer(IMediaSample& sample) override
    {
        v4l2_buffer buffer{};
        if (const HRESULT taken = TakeRunningBuffer(buffer); taken != S_OK)
            return taken;
        HRESULT result = S_OK;
        if (buffer.index < m_mapped.size()) {
            const size_t used =
                std::min<size_t>(buffer.bytesused ? buffer.bytesused : buffer.length, m_mapped[buffer.index].size());
            const MutableByteSpan data = sample.Resize(std::min<size_t>(used, Info().bmiHeader.biSizeImage));
            std::copy_n(m_mapped[buffer.index].begin(), data.size(), data.begin());
            Stamp(sample, buffer);
        } else {
            result = E_UNEXPECTED;
        }
        if (const int error = m_node->Ioctl(VIDIOC_QBUF, &buffer); error != 0)
            return IsGone(error) ? Lost() : E_FAIL;
        return result;
    }

    /// The sample's time is when the device took the frame, by the buffer's clock, on the graph's stream time; the
    /// sequence numbers tell what the device lost.
    void Stamp(IMediaSample& sample, const v4l2_buffer& buffer)
    {
        if (m_lastSequence && buffer.sequence > *m_lastSequence + 1)
            m_dropped += buffer.sequence - *m_lastSequence - 1;
        m_lastSequence = buffer.sequence;
        ++m_delivered;
        SampleProperties& properties = sample.Properties();
        properties.syncPoint = true;
        const REFERENCE_TIME taken =
            REFERENCE_TIME(buffer.timestamp.tv_sec) * kUnitsPerSecond + REFERENCE_TIME(buffer.timestamp.tv_usec) * 10;
        const bool monotonic = (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        const std::optional<REFERENCE_TIME> now = static_cast<CBaseFilter&>(Filter()).StreamTime();
        REFERENCE_TIME start = 0;
        if (now && monotonic)
            start = *now - std::max<REFERENCE_TIME>(SteadyTime() - taken, 0);
        else if (now)
            start = *now;
        else
            start = m_counted * std::max<REFERENCE_TIME>(m_frameLength, 1);
        ++m_counted;
        const REFERENCE_TIME length = m_frameLength > 0 ? m_frameLength : kUnitsPerSecond / 30;
        properties.SetTime(start, start + length);
    }

    const std::shared_ptr<VideoNode> m_node;
    const std::vector<StreamCapability> m_capabilities;
    ChosenCaptureFormat m_chosen;
    // The stream's thread's own.
    std::vector<std::span<uint8_t>> m_mapped;
    bool m_streaming = false;
    REFERENCE_TIME m_frameLength = 0;
    std::optional<uint32_t> m_lastSequence;
    int64_t m_counted = 0;
    std::atomic<int64_t> m_dropped = 0;
    std::atomic<int64_t> m_delivered = 0;
    std::atomic<bool> m_lost = false;
};

CVideoCaptureFilter::CVideoCaptureFilter(std::unique_ptr<VideoNode> node)
    : CSource(kClsid), m_node(std::move(node)), m_stream(std::make_unique<CVideoCaptureStream>(*this, m_node))
{}

CVideoCaptureFilter::~CVideoCaptureFilter() = default;

void* CVideoCaptureFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAMCrossbar, IAMTVTuner, ICameraControls, IAMFilterMiscFlags>(this, iid))
        return found;
    if (void* found = FindInterface<IAMStreamConfig, IKsPropertySet, IAMDroppedFrames>(m_stream.get(), iid))
        return found;
    return CSource::NonDelegatingQueryInterface(iid);
}

std::vector<CrossbarInput> CVideoCaptureFilter::Inputs()
{
    std::vector<CrossbarInput> inputs;
    for (uint32_t index = 0;; ++index) {
        v4l2_input input{};
        input.index = index;
        if (m_node->Ioctl(VIDIOC_ENUMINPUT, &input) != 0)
            break;
        const PhysicalConnector type = input.type == V4L2_INPUT_TYPE_TUNER    ? PhysicalConnector::VideoTuner
                                       : input.type == V4L2_INPUT_TYPE_CAMERA ? PhysicalConnector::VideoUsb
                                                                              : PhysicalConnector::VideoComposite;
        inputs.push_back({TextOf(input.name, sizeof input.name), type});
    }
    return inputs;
}

int CVideoCaptureFilter::RoutedInput()
{
    int input = -1;
    return m_node->Ioctl(VIDIOC_G_INPUT, &input) == 0 ? input : -1;
}

HRESULT CVideoCaptureFilter::Route(int input)
{
    if (input < 0 || input >= int(Inputs().size()))
        return E_INVALIDARG;
    const int error = m_node->Ioctl(VIDIOC_S_INPUT, &input);
    return error == 0 ? S_OK : IsGone(error) ? VFW_E_NO_CAPTURE_HARDWARE : E_FAIL;
}

bool CVideoCaptureFilter::SetVideoStandard(uint32_t analogStandard)
{
    // The bits of the analog standards in the order of their names, as the system's standards name them.
    static constexpr std::array<std::pair<uint32_t, v4l2_std_id>, 20> kStandards{{
        {0x1, V4L2_STD_NTSC_M},       {0x2, V4L2_STD_NTSC_M_JP},    {0x4, V4L2_STD_NTSC_443},
        {0x10, V4L2_STD_PAL_B},       {0x20, V4L2_STD_PAL_D},       {0x40, V4L2_STD_PAL_G},
        {0x80, V4L2_STD_PAL_H},       {0x100, V4L2_STD_PAL_I},      {0x200, V4L2_STD_PAL_M},
        {0x400, V4L2_STD_PAL_N},      {0x800, V4L2_STD_PAL_60},     {0x1000, V4L2_STD_SECAM_B},
        {0x2000, V4L2_STD_SECAM_D},   {0x4000, V4L2_STD_SECAM_G},   {0x8000, V4L2_STD_SECAM_H},
        {0x10000, V4L2_STD_SECAM_K},  {0x20000, V4L2_STD_SECAM_K1}, {0x40000, V4L2_STD_SECAM_L},
        {0x80000, V4L2_STD_SECAM_LC}, {0x100000, V4L2_STD_PAL_Nc},
    }};
    const auto* found = std::ranges::find(kStandards, analogStandard, &std::pair<uint32_t, v4l2_std_id>::first);
    if (found == kStandards.end())
        return false;
    v4l2_std_id standard = found->second;
    return m_node->Ioctl(VIDIOC_S_STD, &standard) == 0;
}

std::vector<CameraControl> CVideoCaptureFilter::Controls()
{
    std::vector<CameraControl> controls;
    v4l2_queryctrl query{};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (m_node->Ioctl(VIDIOC_QUERYCTRL, &query) == 0) {
        const bool shown = !(query.flags & V4L2_CTRL_FLAG_DISABLED) &&
                           (query.type == V4L2_CTRL_TYPE_INTEGER || query.type == V4L2_CTRL_TYPE_BOOLEAN);
        if (shown) {
            v4l2_control value{.id = query.id, .value = query.default_value};
            m_node->Ioctl(VIDIOC_G_CTRL, &value);
            controls.push_back({.id = query.id,
                                .name = TextOf(query.name, sizeof query.name),
                                .isSwitch = query.type == V4L2_CTRL_TYPE_BOOLEAN,
                                .minimum = query.minimum,
                                .maximum = query.maximum,
                                .step = std::max(query.step, 1),
                                .initial = query.default_value,
                                .value = value.value});
        }
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return controls;
}

HRESULT CVideoCaptureFilter::SetControl(uint32_t id, int value)
{
    v4l2_control control{.id = id, .value = value};
    const int error = m_node->Ioctl(VIDIOC_S_CTRL, &control);
    return error == 0 ? S_OK : IsGone(error) ? VFW_E_NO_CAPTURE_HARDWARE : E_INVALIDARG;
}

namespace {

/// The by-id link that leads to `path`, without its folder; empty when there is none.
QString StableName(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path node = std::filesystem::canonical(path, error);
    if (error)
        return {};
    for (const auto& entry : std::filesystem::directory_iterator(VideoDeviceFolder() + "/v4l/by-id", error)) {
        std::error_code resolved;
        if (std::filesystem::canonical(entry.path(), resolved) == node && !resolved)
            return QString::fromStdString(entry.path().filename().string());
    }
    return {};
}

/// The node's device, when it captures video.
std::optional<VideoInputDevice> DeviceOf(const std::string& path)
{
    const std::unique_ptr<VideoNode> node = OpenVideoNode(path);
    v4l2_capability capability{};
    if (!node || node->Ioctl(VIDIOC_QUERYCAP, &capability) != 0)
        return std::nullopt;
    const uint32_t caps =
        capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps : capability.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
        return std::nullopt;
    const QString card = TextOf(capability.card, sizeof capability.card);
    QString instance = StableName(path);
    if (instance.isEmpty())
        instance = card + u' ' + TextOf(capability.bus_info, sizeof capability.bus_info);
    return VideoInputDevice{card, instance, path};
}

/// Opens the device that `instance` names, wherever it is now, else the node it was.
ComPtr<IUnknown> OpenDevice(const VideoInputDevice& device)
{
    std::string path = device.path;
    for (const VideoInputDevice& now : VideoInputDevices())
        if (now.instance == device.instance)
            path = now.path;
    std::unique_ptr<VideoNode> node = OpenVideoNode(path);
    if (!node)
        return nullptr;
    return MakeCom<CVideoCaptureFilter>(std::move(node));
}

} // namespace

std::vector<VideoInputDevice> VideoInputDevices()
{
    std::vector<VideoInputDevice> devices;
    for (const std::string& path : VideoNodePaths())
        if (std::optional<VideoInputDevice> device = DeviceOf(path))
            devices.push_back(std::move(*device));
    return devices;
}

void RegisterVideoCaptureDevices()
{
    SetDeviceProvider(CLSID_VideoInputDeviceCategory, [] {
        std::vector<FilterRegistration> registrations;
        for (const VideoInputDevice& device : VideoInputDevices())
            registrations.push_back({.clsid = CVideoCaptureFilter::kClsid,
                                     .name = device.name,
                                     .category = CLSID_VideoInputDeviceCategory,
                                     .instance = device.instance,
                                     .factory = [device] { return OpenDevice(device); }});
        return registrations;
    });
}
