/*
 * Agrees on a video decoder's output type with the next filter and keeps it in step with the
 * pictures that come. Setting the input type fills `m_current`, the size and aspect to produce;
 * setting the output type fills `m_layout` and `m_agreed`, what the next filter was told. While
 * streaming, `Receive` hands media samples to the decoder's `Transform`, which asks
 * `GetDeliveryBuffer` for a sample. That call first renegotiates if the wanted and the agreed size
 * or aspect differ, and `CopyBuffer` then writes the picture in the agreed layout.
 */
#include "filters/decoders/video/BaseVideoFilter.h"

#include "platform/graph/ClassIds.h"
#include "platform/graph/Topology.h"
#include "util/GraphHelpers.h"

#include <numeric>

namespace {

QSize SizeOf(const VideoFrameSize& frame)
{
    return {frame.width, frame.height};
}

/// The even part of the size, with the aspect in lowest terms.
VideoFrameSize Deliverable(const VideoFrameSize& frame)
{
    const QSize size = EvenPart(SizeOf(frame));
    // An aspect of 0:0 has a divisor of 0, which the maximum turns into 1. Lowest terms let equal
    // shapes compare equal: 1920:1080 has the divisor 120 and becomes 16:9.
    const int64_t divisor = std::max<int64_t>(std::gcd(int64_t(frame.aspectX), int64_t(frame.aspectY)), 1);
    return {size.width(), size.height(), int(frame.aspectX / divisor), int(frame.aspectY / divisor)};
}

template <class Header>
void SetPictureSize(Header& header, const VideoFrameSize& frame, const VideoOutputFormat& format)
{
    BITMAPINFOHEADER& bitmap = header.bmiHeader;
    header.rcSource = header.rcTarget = {0, 0, frame.width, frame.height};
    bitmap.biWidth = frame.width;
    // The sign tells the order of the rows, so a new height must keep it.
    bitmap.biHeight = bitmap.biHeight < 0 ? -frame.height : frame.height;
    bitmap.biSizeImage = uint32_t(VideoOutputLayout{format, SizeOf(frame)}.ByteCount());
    if constexpr (std::same_as<Header, VIDEOINFOHEADER2>) {
        header.dwPictAspectRatioX = uint32_t(frame.aspectX);
        header.dwPictAspectRatioY = uint32_t(frame.aspectY);
    } else {
        // This header has no aspect fields, so the shape of a pixel carries the aspect. For
        // 720x576 at 4:3 this gives 2160 and 2304, a pixel 16/15 as wide as it is high.
        bitmap.biXPelsPerMeter = int32_t(int64_t(frame.width) * frame.aspectY);
        bitmap.biYPelsPerMeter = int32_t(int64_t(frame.height) * frame.aspectX);
    }
}

/// `input` gives the rates and the rectangles.
template <class Header>
CMediaType MakeOutputType(Header header, const VideoOutputFormat& format, const VideoFrameSize& frame,
                          const VIDEOINFOHEADER& input)
{
    header.bmiHeader = {.biPlanes = format.planes, .biBitCount = format.bitCount, .biCompression = format.compression};
    SetPictureSize(header, frame, format);
    // Must follow `SetPictureSize`, which sets both rectangles to the whole frame. The input's own
    // rectangles keep lines that `AdjustOutputSize` added out of view.
    header.rcSource = input.rcSource;
    header.rcTarget = input.rcTarget;
    header.dwBitRate = input.dwBitRate;
    header.dwBitErrorRate = input.dwBitErrorRate;
    header.AvgTimePerFrame = input.AvgTimePerFrame;

    CMediaType type{MEDIATYPE_Video, format.subtype};
    type.SetFormat(header);
    type.SetSampleSize(header.bmiHeader.biSizeImage);
    NormalizeVideoFormatBlock(type);
    return type;
}

} // namespace

/// Takes a new type in mid-stream.
class CBaseVideoFilter::CBaseVideoInputPin final : public CTransformInputPin {
public:
    explicit CBaseVideoInputPin(CBaseVideoFilter& filter) : CTransformInputPin(filter, "Video")
    {
        AllowReconnectionWhileActive();
    }
};

class CBaseVideoFilter::CBaseVideoOutputPin final : public CTransformOutputPin {
public:
    explicit CBaseVideoOutputPin(CBaseVideoFilter& filter) : CTransformOutputPin(filter, "Output"), m_video(filter) {}

    HRESULT CheckMediaType(const CMediaType& type) override
    {
        // The height is held to the current one only once connected; before that the base class
        // decides alone.
        if (IsConnected())
            RETURN_IF_FAILED(m_video.AcceptOutputType(type));
        return CTransformOutputPin::CheckMediaType(type);
    }

private:
    const CBaseVideoFilter& m_video;
};

CBaseVideoFilter::CBaseVideoFilter(const CLSID& clsid, int bufferCount)
    : CTransformFilter(clsid), m_bufferCount(bufferCount)
{
    m_input = std::make_unique<CBaseVideoInputPin>(*this);
    m_output = std::make_unique<CBaseVideoOutputPin>(*this);
}

bool CBaseVideoFilter::IsBehindDvdNavigator()
{
    return QueryFilterClsid(UpstreamFilterOf(this, m_input.get())) == CLSID_DVDNavigator;
}

HRESULT CBaseVideoFilter::CheckInputType(const CMediaType& type)
{
    // The layout is tested first because the next line uses the bitmap header without a check.
    // Heights of zero or less, the mark of rows stored top-down, are refused.
    const bool readable = VideoOutputLayout::Of(type) && type.subtype != MEDIASUBTYPE_RGB555;
    return readable && GetVideoBitmapHeader(type)->biHeight > 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBaseVideoFilter::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    // An input in one of the known output formats is taken as it is; any other counts as decoding
    // to I420, and the output must be one that can be made from that.
    const GUID decoded = FindVideoFormat(input.subtype) ? input.subtype : MEDIASUBTYPE_I420;
    const auto layout = VideoOutputLayout::Of(output);
    return CheckInputType(input) == S_OK && layout && layout->CanBeMadeFrom(decoded) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

/// While connected, the next filter may change the stride or the block, but not the height.
HRESULT CBaseVideoFilter::AcceptOutputType(const CMediaType& type) const
{
    // Compares with `m_current`, which `GetDeliveryBuffer` has already set to the new picture's
    // size when it checks a type that came with a buffer.
    const auto frame = GetVideoFrameSize(type);
    return frame && frame->height == m_current.height && type.subtype != MEDIASUBTYPE_ARGB32 ? S_OK
                                                                                             : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<CMediaType> CBaseVideoFilter::GetOutputTypes()
{
    const CMediaType inputType = m_input->ConnectionMediaType().value_or(CMediaType());
    auto input = GetVideoInfo(inputType);
    const auto inputSize = GetVideoFrameSize(inputType);
    if (!input || !inputSize)
        return {};
    const VideoFrameSize frame = Deliverable(AdjustOutputSize(*inputSize));
    // Empty rectangles stand for the whole picture. They are filled from the input's size, not
    // from `frame`: a 1920x1080 input announced as 1920x1088 still shows 1080 lines.
    if (!input->rcSource.right || !input->rcSource.bottom) {
        const QSize picture = EvenPart(SizeOf(*inputSize));
        input->rcSource = input->rcTarget = {0, 0, picture.width(), picture.height()};
    }

    // When the aspect matters, just the header with aspect fields is offered. Otherwise each
    // format comes twice, with that header first.
    const bool needsAspect = inputType.formattype == FORMAT_VideoInfo2 || AnyUpstream(*this, [](IBaseFilter& filter) {
                                 return filter.GetClassID() == CLSID_DVDNavigator;
                             });
    const uint32_t interlaceFlags =
        OutputInterlaced() ? AMINTERLACE_IsInterlaced | AMINTERLACE_DisplayModeBobOrWeave : 0;
    std::vector<CMediaType> types;
    for (const VideoOutputFormat& format : GetOutputFormats()) {
        types.push_back(MakeOutputType(VIDEOINFOHEADER2{.dwInterlaceFlags = interlaceFlags}, format, frame, *input));
        if (!needsAspect)
            types.push_back(MakeOutputType(VIDEOINFOHEADER(), format, frame, *input));
    }
    return types;
}

HRESULT CBaseVideoFilter::SetMediaType(PinDirection direction, const CMediaType& type)
{
    const VideoFrameSize frame = GetVideoFrameSize(type).value_or(VideoFrameSize());
    if (direction == PinDirection::Input) {
        // The output type is left alone here; `RenegotiateOutputSize` later finds the difference
        // from `m_agreed`.
        m_current = Deliverable(AdjustOutputSize(frame));
        return S_OK;
    }
    const auto layout = VideoOutputLayout::Of(type);
    if (!layout)
        return VFW_E_TYPE_NOT_ACCEPTED;
    m_layout = *layout;
    m_agreed = frame;
    return S_OK;
}

HRESULT CBaseVideoFilter::Receive(IMediaSample& sample)
{
    if (sample.Properties().streamId != AM_STREAM_MEDIA)
        return m_output->Deliver(sample);
    // Other success codes end here, since S_FALSE from `Receive` would tell the sender to stop.
    RETURN_IF_FAILED(Transform(sample));
    return S_OK;
}

void CBaseVideoFilter::SetOutputAspect(QSize aspect)
{
    // `m_agreed` keeps the old aspect, so the next `RenegotiateOutputSize` sees a difference and
    // announces the new one.
    m_current = Deliverable({m_current.width, m_current.height, aspect.width(), aspect.height()});
}

HRESULT CBaseVideoFilter::RenegotiateOutputSize(QSize size)
{
    const VideoFrameSize wanted = Deliverable({size.width(), size.height(), m_current.aspectX, m_current.aspectY});
    // The usual case for a picture in mid-stream: the next filter is not asked again.
    if (wanted == m_agreed) {
        m_current = wanted;
        return S_FALSE;
    }

    // Starts from a copy of the type in use, so that subtype, rates and interlace flags carry over
    // and a refusal leaves the pin's type as it was.
    CMediaType type = m_output->CurrentMediaType();
    if (auto* header = type.Format<VIDEOINFOHEADER2>())
        SetPictureSize(*header, wanted, m_layout.format);
    else if (auto* plainHeader = type.Format<VIDEOINFOHEADER>())
        SetPictureSize(*plainHeader, wanted, m_layout.format);
    const auto layout = VideoOutputLayout::Of(type);
    if (!layout)
        return VFW_E_TYPE_NOT_ACCEPTED;
    type.SetSampleSize(uint32_t(layout->ByteCount()));

    if (const HRESULT result = ProposeOutputType(type); Succeeded(result)) {
        NotifyEvent(EC_VIDEO_SIZE_CHANGED, wanted.width, wanted.height);
    } else if (SizeOf(wanted) != SizeOf(m_agreed)) { // A picture of the wrong shape is still better than none.
        if (QueryPinOwnerClsid(m_output->ConnectedTo()) == CLSID_VideoRenderer)
            NotifyEvent(EC_ERRORABORT);
        return result;
    }
    // Also reached when a change of aspect alone was refused. Recording it as agreed keeps the
    // same proposal from being repeated for each picture.
    m_current = m_agreed = wanted;
    return S_OK;
}

HRESULT CBaseVideoFilter::ProposeOutputType(const CMediaType& type)
{
    // The output must be connected, as the peer is used at once.
    const ComPtr<IPin> peer = m_output->ConnectedTo();
    const HRESULT result = peer->ReceiveConnection(*m_output, type);
    // A pin that cannot be reconnected while it runs may still follow a type that comes with a sample.
    if (result == VFW_E_ALREADY_CONNECTED && peer->QueryAccept(type) == S_OK)
        m_typeRidesOnNextSample = true;
    else
        RETURN_IF_FAILED(result);
    return m_output->SetMediaType(type);
}

Result<ComPtr<IMediaSample>> CBaseVideoFilter::GetDeliveryBuffer(QSize size)
{
    // Comes before the buffer is fetched, because the new type may need another length.
    if (const HRESULT result = RenegotiateOutputSize(size); Failed(result))
        return Failure{result};
    auto sample = m_output->GetDeliveryBuffer();
    if (!sample)
        return sample;

    SampleProperties& properties = (*sample)->Properties();
    // The next filter can ask for another type, such as a wider stride, by attaching it to the
    // buffer it hands out. It must be taken over before the sample is given its length from
    // `m_layout`.
    if (properties.mediaType && Succeeded(m_output->CheckMediaType(*properties.mediaType))) {
        m_output->SetMediaType(*properties.mediaType);
        m_agreed = m_current;
    }
    // Cleared only with a sample in hand, so that a failed fetch leaves the type for the next one.
    if (std::exchange(m_typeRidesOnNextSample, false))
        properties.mediaType = m_output->CurrentMediaType();
    properties.syncPoint = true;
    properties.discontinuity = QueryPinOwnerClsid(m_output->ConnectedTo()) == CLSID_OverlayMixer;
    (*sample)->Resize(m_layout.ByteCount());
    return sample;
}

HRESULT CBaseVideoFilter::CopyBuffer(IMediaSample& sample, const SourcePicture& picture) const
{
    // The write fails when the agreed format cannot be made from the picture's.
    return m_layout.Write(sample.Resize(m_layout.ByteCount()).data(), picture) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}
