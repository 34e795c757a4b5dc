/*
 * Scales passing video frames into a buffer that the owner supplies. Pin negotiation admits only
 * the listed subtypes; each sample then enters Receive, whose base call runs Transform, and
 * Transform hands the input to Grab, which picks a converter by the input's subtype. The picture
 * in the output sample is left unwritten. Transform holds m_lock for the whole conversion, so a
 * call that changes the target or the sizes waits for the frame in progress.
 */
#include "filters/product/pip/SampleGrabber.h"

#include "platform/graph/ClassIds.h"
#include "platform/graph/MediaSample.h"
#include "util/MediaTypes.h"

namespace {

struct GrabbedFormat {
    GUID subtype;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
};

// Each RGB subtype stands here twice, with BI_RGB and with BI_BITFIELDS, so that a downstream pin
// can take either kind of header. GetOutputTypes proposes the entries in this order.
constexpr GrabbedFormat kFormats[] = {
    {MEDIASUBTYPE_YV12, 3, 12, FourCC("YV12")}, {MEDIASUBTYPE_I420, 3, 12, FourCC("I420")},
    {MEDIASUBTYPE_YUY2, 1, 16, FourCC("YUY2")}, {MEDIASUBTYPE_RGB32, 1, 32, BI_RGB},
    {MEDIASUBTYPE_RGB24, 1, 24, BI_RGB},        {MEDIASUBTYPE_RGB565, 1, 16, BI_RGB},
    {MEDIASUBTYPE_RGB32, 1, 32, BI_BITFIELDS},  {MEDIASUBTYPE_RGB24, 1, 24, BI_BITFIELDS},
    {MEDIASUBTYPE_RGB565, 1, 16, BI_BITFIELDS},
};

bool IsListed(const GUID& subtype)
{
    return subtype == MEDIASUBTYPE_IYUV ||
           std::ranges::find(kFormats, subtype, &GrabbedFormat::subtype) != std::end(kFormats);
}

/// These need a width that divides by 4.
bool NeedsWidthBy4(const GUID& subtype)
{
    return subtype != MEDIASUBTYPE_RGB32;
}

} // namespace

CQuelvoSampleGrabber::CQuelvoSampleGrabber(QSize size) : CTransformFilter(kClsid), m_targetSize(size), m_scaler(size)
{
    m_input = std::make_unique<CTransformInputPin>(*this, "Video");
    m_output = std::make_unique<CTransformOutputPin>(*this, "Output");
}

void* CQuelvoSampleGrabber::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IQuelvoSampleGrabber>(this, iid))
        return found;
    return CTransformFilter::NonDelegatingQueryInterface(iid);
}

QSize CQuelvoSampleGrabber::GetOutputSize() const
{
    CAutoLock lock(m_lock);
    return m_outputSize;
}

// The size is stored and reported back, no more: buffers and proposed types follow the input's
// header, and the scaler follows SetTarget. Before the first call GetOutputSize returns the
// invalid size of a default QSize.
HRESULT CQuelvoSampleGrabber::SetOutputSize(QSize size)
{
    {
        CAutoLock lock(m_lock);
        m_outputSize = size;
    }
    // The lock is released by now, so Transform is not held up while the pin reconnects.
    if (m_output->IsConnected())
        ReconnectPin(*m_output, &m_output->CurrentMediaType());
    return S_OK;
}

// The span does not own its bytes, so the buffer must outlive its use here. Transform writes under
// the same lock, so once this returns no frame is still going into the previous buffer. An empty
// span stops the writing, while frames go on being counted.
HRESULT CQuelvoSampleGrabber::SetTarget(MutableByteSpan target, QSize size, bool endAfterEachFrame)
{
    CAutoLock lock(m_lock);
    m_target = target;
    if (!size.isEmpty()) {
        m_targetSize = size;
        m_scaler.Resize(size);
    }
    m_endAfterEachFrame = endAfterEachFrame;
    return S_OK;
}

int64_t CQuelvoSampleGrabber::FrameCount() const
{
    CAutoLock lock(m_lock);
    return m_frames;
}

HRESULT CQuelvoSampleGrabber::CheckInputType(const CMediaType& type)
{
    if (type.majortype != MEDIATYPE_Video || !IsListed(type.subtype))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!type.Format<VIDEOINFOHEADER>() && !type.Format<VIDEOINFOHEADER2>())
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto header = GetVideoBitmapHeader(type);
    // A top-down bitmap has a negative height and is refused here along with empty ones.
    if (!header || header->biHeight < 1 || header->biWidth < 1)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // For example, a width of 642 leaves 2 when divided by 4, so it passes as RGB32 and is refused
    // as YUY2.
    return NeedsWidthBy4(type.subtype) && header->biWidth % 4 != 0 ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

HRESULT CQuelvoSampleGrabber::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    return CheckInputType(input) == S_OK && output.majortype == MEDIATYPE_Video && IsListed(output.subtype)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<CMediaType> CQuelvoSampleGrabber::GetOutputTypes()
{
    const std::optional<CMediaType> input = m_input->ConnectionMediaType();
    const auto info = input ? GetVideoInfo(*input) : std::nullopt;
    const auto header = input ? GetVideoBitmapHeader(*input) : std::nullopt;
    if (!info || !header)
        return {};
    std::vector<CMediaType> types;
    for (const GrabbedFormat& format : kFormats) {
        BITMAPINFOHEADER bitmap = *header;
        bitmap.biPlanes = format.planes;
        bitmap.biBitCount = format.bitCount;
        bitmap.biCompression = format.compression;
        // The pitch comes from the average bits per pixel, which also covers the planar formats:
        // 640x480 YV12 gives 640 * 12 / 8 = 960 bytes a row and 460,800 in all.
        bitmap.biSizeImage = uint32_t(DibPitch(bitmap.biWidth, format.bitCount) * std::abs(bitmap.biHeight));
        CMediaType type;
        type.majortype = MEDIATYPE_Video;
        type.subtype = format.subtype;
        type.SetSampleSize(bitmap.biSizeImage);
        VIDEOINFOHEADER block;
        block.rcSource = info->rcSource;
        block.rcTarget = info->rcTarget;
        block.AvgTimePerFrame = info->AvgTimePerFrame;
        block.bmiHeader = bitmap;
        type.SetFormat(block);
        NormalizeVideoFormatBlock(type);
        types.push_back(std::move(type));
    }
    return types;
}

AllocatorProperties CQuelvoSampleGrabber::DecideBufferSize()
{
    const std::optional<CMediaType> input = m_input->ConnectionMediaType();
    const auto header = input ? GetVideoBitmapHeader(*input) : std::nullopt;
    if (!header)
        return {};
    // An uncompressed RGB header may leave biSizeImage at 0, and the minimum of 1 keeps the
    // request from being for an empty buffer.
    return {.bufferCount = 1, .bufferSize = std::max<size_t>(header->biSizeImage, 1)};
}

void CQuelvoSampleGrabber::Grab(const CMediaType& type, ByteSpan frame)
{
    const auto header = GetVideoBitmapHeader(type);
    if (!header || m_target.empty())
        return;
    const QSize size(header->biWidth, std::abs(header->biHeight));
    // Each converter checks that the target holds a frame of the target's size, and writes nothing when it does not.
    if (type.subtype == MEDIASUBTYPE_YV12)
        m_scaler.ConvertYV12(m_target, frame, size);
    else if (type.subtype == MEDIASUBTYPE_I420)
        m_scaler.ConvertI420(m_target, frame, size);
    else if (type.subtype == MEDIASUBTYPE_YUY2)
        m_scaler.ConvertYUY2(m_target, frame, size);
    else if (type.subtype == MEDIASUBTYPE_RGB32)
        m_scaler.ScaleRgb(m_target, frame, size);
    else if (type.subtype == MEDIASUBTYPE_RGB24)
        m_scaler.ConvertRgbA(m_target, frame, size);
    else if (type.subtype == MEDIASUBTYPE_RGB565)
        m_scaler.ConvertRgbB(m_target, frame, size);
}

HRESULT CQuelvoSampleGrabber::Transform(IMediaSample& input, IMediaSample& output)
{
    CAutoLock lock(m_lock);
    // A type attached to the output sample announces a format change from downstream, which the
    // output pin has to adopt. The conversion below depends on the input's type alone.
    if (const auto& type = output.Properties().mediaType)
        m_output->SetMediaType(*type);
    Grab(m_input->CurrentMediaType(), input.Data());
    ++m_frames;
    return S_OK;
}

// The end of the stream follows the base call, so that the frame is delivered before it. When that
// call fails, its error is returned and no end is sent.
HRESULT CQuelvoSampleGrabber::Receive(IMediaSample& sample)
{
    RETURN_IF_FAILED(CTransformFilter::Receive(sample));
    bool ends = false;
    {
        // The flag is copied under the lock so that EndOfStream runs without holding it.
        CAutoLock lock(m_lock);
        ends = m_endAfterEachFrame;
    }
    return ends ? EndOfStream() : S_OK;
}
