#include "VCam.h"

#include "MainProgram.h"

#include "platform/base/KeyStore.h"

namespace {

/// The first and the last capability have the configured size; these lie between.
constexpr std::array<QSize, 8> kFrameSizes{
    {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {720, 480}, {800, 600}, {1280, 720}}};
constexpr int kCapabilities = kFrameSizes.size() + 2;
constexpr int kOfferedBits = 24;

constexpr REFERENCE_TIME kShortestFrame = kUnitsPerSecond / 50;
constexpr REFERENCE_TIME kLongestFrame = 10 * kUnitsPerSecond;

constexpr int64_t BitRate(QSize size, int bitCount, REFERENCE_TIME frameLength)
{
    return (RgbBitmapHeader(size, bitCount).biSizeImage * 8 * kUnitsPerSecond + frameLength / 2) / frameLength;
}

constexpr VIDEO_STREAM_CONFIG_CAPS kLimits{
    .guid = FORMAT_VideoInfo,
    .InputSize = VCamConfig::kLargest,
    .MinCroppingSize = VCamConfig::kSmallest,
    .MaxCroppingSize = VCamConfig::kLargest,
    .CropGranularity = {8, 1},
    .CropAlign = {8, 1},
    .MinOutputSize = VCamConfig::kSmallest,
    .MaxOutputSize = VCamConfig::kLargest,
    .OutputGranularity = {8, 1},
    .MinFrameInterval = kShortestFrame,
    .MaxFrameInterval = kLongestFrame,
    .MinBitsPerSecond = BitRate(VCamConfig::kSmallest, kOfferedBits, kLongestFrame),
    .MaxBitsPerSecond = BitRate(VCamConfig::kLargest, kOfferedBits, kShortestFrame),
};

CMediaType RgbType(QSize size, int bitCount, REFERENCE_TIME frameLength)
{
    const VIDEOINFOHEADER format{.dwBitRate = uint32_t(BitRate(size, bitCount, frameLength)),
                                 .AvgTimePerFrame = frameLength,
                                 .bmiHeader = RgbBitmapHeader(size, bitCount)};
    CMediaType type{MEDIATYPE_Video, bitCount == 32 ? MEDIASUBTYPE_RGB32 : MEDIASUBTYPE_RGB24};
    type.SetFormat(format);
    type.SetSampleSize(format.bmiHeader.biSizeImage);
    return type;
}

} // namespace

void* CVCam::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAMStreamConfig, IKsPropertySet>(&m_stream, iid))
        return found;
    return CSource::NonDelegatingQueryInterface(iid);
}

CVCamStream::CVCamStream(CSource& filter) : CSourceStream(filter, "Melodra Capture")
{
    m_format.Set(OfferedType(0));
}

void* CVCamStream::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAMStreamConfig, IKsPropertySet>(this, iid))
        return found;
    return CSourceStream::NonDelegatingQueryInterface(iid);
}

REFERENCE_TIME CVCamStream::ConfiguredFrameLength() const
{
    return REFERENCE_TIME(double(kUnitsPerSecond) / m_section.Config().frameRate);
}

CMediaType CVCamStream::OfferedType(int index) const
{
    const bool listed = index > 0 && index <= int(kFrameSizes.size());
    return RgbType(listed ? kFrameSizes[index - 1] : m_section.Config().Size(), kOfferedBits, ConfiguredFrameLength());
}

std::vector<CMediaType> CVCamStream::EnumMediaTypes()
{
    std::vector<CMediaType> types{GetFormat()};
    for (int index = 1; index < kCapabilities; ++index)
        types.push_back(OfferedType(index));
    return types;
}

HRESULT CVCamStream::CheckMediaType(const CMediaType& type)
{
    return type == GetFormat() ? S_OK : E_INVALIDARG;
}

HRESULT CVCamStream::SetFormat(const CMediaType& type)
{
    const auto* wanted = type.Format<VIDEOINFOHEADER>();
    if (!wanted)
        return VFW_E_INVALIDMEDIATYPE;
    const BITMAPINFOHEADER& bitmap = wanted->bmiHeader;
    if (bitmap.biCompression != BI_RGB || (bitmap.biBitCount != 24 && bitmap.biBitCount != 32))
        return VFW_E_INVALIDMEDIATYPE;

    const QSize size =
        QSize(bitmap.biWidth, bitmap.biHeight).expandedTo(VCamConfig::kSmallest).boundedTo(VCamConfig::kLargest);
    const REFERENCE_TIME length = wanted->AvgTimePerFrame > 0 ? wanted->AvgTimePerFrame : ConfiguredFrameLength();
    const CMediaType format = RgbType(size, bitmap.biBitCount, std::clamp(length, kShortestFrame, kLongestFrame));

    const ComPtr<IPin> peer = ConnectedTo();
    if (peer && peer->QueryAccept(format) != S_OK)
        return VFW_E_INVALIDMEDIATYPE;
    m_format.Set(format);
    return peer && Filter().Graph() ? Filter().ReconnectPin(*this, &format) : S_OK;
}

int CVCamStream::GetNumberOfCapabilities()
{
    return kCapabilities;
}

std::optional<StreamCapability> CVCamStream::GetStreamCaps(int index)
{
    if (index < 0 || index >= kCapabilities)
        return std::nullopt;
    return StreamCapability{OfferedType(index), kLimits};
}

Result<Bytes> CVCamStream::Get(const GUID& set, uint32_t id)
{
    if (const Result<uint32_t> support = QuerySupported(set, id); !support)
        return support.Error();
    return ToBytes(BytesOf(PIN_CATEGORY_CAPTURE));
}

Result<uint32_t> CVCamStream::QuerySupported(const GUID& set, uint32_t id)
{
    if (set != AMPROPSETID_Pin)
        return Failure{E_PROP_SET_UNSUPPORTED};
    if (id != AMPROPERTY_PIN_CATEGORY)
        return Failure{E_PROP_ID_UNSUPPORTED};
    return KSPROPERTY_SUPPORT_GET;
}

AllocatorProperties CVCamStream::DecideBufferSize()
{
    return {1, ConnectedFormat().bmiHeader.biSizeImage};
}

HRESULT CVCamStream::OnThreadCreate()
{
    const QString host = HostProgramPath();
    if (Succeeded(KeyStore::Current().Set(CameraSettingsKey(), "CVCamStream", host)))
        m_section.SetHostIsBrowser(host.contains("iexplore.exe"));
    if (!m_section.HasWriter())
        StartMainProgram();

    m_streamTime = 0;
    m_timer.Start(RefDuration(ConnectedFormat().AvgTimePerFrame));
    return S_OK;
}

HRESULT CVCamStream::FillBuffer(IMediaSample& sample)
{
    // Waiting first lets the picture leave as soon as it is copied. A wait that the stream's stop or pause ended sends
    // nothing, so that the stream's time does not move on for a picture that never leaves.
    if (!m_timer.WaitForTick(RequestEvent()))
        return S_OK;

    const BITMAPINFOHEADER& bitmap = ConnectedFormat().bmiHeader;
    uint8_t* pixels = sample.Resize(bitmap.biSizeImage).data();
    m_section.CopySharedFrame(Frame::Packed(pixels, {bitmap.biWidth, bitmap.biHeight}, bitmap.biBitCount),
                              bitmap.biBitCount);

    const REFERENCE_TIME start = std::exchange(m_streamTime, m_streamTime + ConnectedFormat().AvgTimePerFrame);
    sample.Properties().SetTime(start, m_streamTime);
    sample.Properties().syncPoint = true;
    return S_OK;
}
