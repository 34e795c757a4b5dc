/*
 * Handles the rate-change properties on the video input and packs closed captions for their own
 * output pin. The input pin keeps the requested rate in an atomic that Rate() reads, and leaves
 * other property sets to its base class. The caption pin offers a single media type and drops user
 * data that it cannot send, without treating that as an error.
 */
#include "filters/decoders/mpeg2/Mpeg2DecPins.h"

namespace {

constexpr int32_t kHighestSpeed = 80000;
constexpr uint16_t kNewestRateVersion = 0x0101;

constexpr MediaTypePair kCaptionType{MEDIATYPE_AUXLine21Data, MEDIASUBTYPE_Line21_GOPPacket};
constexpr std::string_view kCaptionSignature = "CC\x01\xF8";
constexpr uint8_t kUserDataStartCode[] = {0x00, 0x00, 0x01, 0xB2};
// Serves both as the size of the allocator's buffer and as the limit in DeliverUserData, so that a
// packet never outgrows its sample.
constexpr size_t kCaptionPacketSize = 2048;

} // namespace

HRESULT CMpeg2DecInputPin::Set(const GUID& set, uint32_t id, ByteSpan value)
{
    if (set != AM_KSPROPSETID_TSRateChange)
        return CDecoderInputPin::Set(set, id, value);

    switch (id) {
    case AM_RATE_SimpleRateChange:
        // A new rate is taken only after AM_RATE_CorrectTS has been set to a value other than
        // zero. Switching that off later leaves the last rate in force.
        if (!m_correctsTimes)
            return E_PROP_ID_UNSUPPORTED;
        return WithPropertyValue<AM_SimpleRateChange>(value, [&](const AM_SimpleRateChange& change) {
            m_rate = change.Rate;
            return S_OK;
        });
    case AM_RATE_UseRateVersion:
        // The version is only checked, not stored: 0x0100 and 0x0101 pass, 0x0200 does not.
        return WithPropertyValue<uint16_t>(
            value, [](uint16_t version) { return version <= kNewestRateVersion ? S_OK : E_PROP_ID_UNSUPPORTED; });
    case AM_RATE_CorrectTS:
        return WithPropertyValue<int32_t>(value, [&](int32_t correct) {
            m_correctsTimes = correct != 0;
            return S_OK;
        });
    default:
        return E_PROP_ID_UNSUPPORTED;
    }
}

Result<Bytes> CMpeg2DecInputPin::Get(const GUID& set, uint32_t id)
{
    if (set != AM_KSPROPSETID_TSRateChange)
        return CDecoderInputPin::Get(set, id);
    if (id == AM_RATE_MaxFullDataRate)
        return ToBytes(BytesOf(kHighestSpeed));
    // One value for forward and one for reverse play.
    if (id == AM_RATE_QueryFullFrameRate)
        return ToBytes(BytesOf(std::array{kHighestSpeed, kHighestSpeed}));
    return Failure{E_PROP_ID_UNSUPPORTED};
}

Result<uint32_t> CMpeg2DecInputPin::QuerySupported(const GUID& set, uint32_t id)
{
    if (set != AM_KSPROPSETID_TSRateChange)
        return CDecoderInputPin::QuerySupported(set, id);

    switch (id) {
    case AM_RATE_SimpleRateChange:
        return KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    case AM_RATE_MaxFullDataRate:
    case AM_RATE_QueryFullFrameRate:
    case AM_RATE_QueryLastRateSegPTS:
        return KSPROPERTY_SUPPORT_GET;
    case AM_RATE_UseRateVersion:
    case AM_RATE_CorrectTS:
        return KSPROPERTY_SUPPORT_SET;
    default:
        return Failure{E_PROP_ID_UNSUPPORTED};
    }
}

std::vector<CMediaType> CClosedCaptionOutputPin::EnumMediaTypes()
{
    return {{kCaptionType.major, kCaptionType.sub, FORMAT_None}};
}

HRESULT CClosedCaptionOutputPin::CheckMediaType(const CMediaType& type)
{
    return type.Pair() == kCaptionType ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

AllocatorProperties CClosedCaptionOutputPin::DecideBufferSize()
{
    return {1, kCaptionPacketSize};
}

HRESULT CClosedCaptionOutputPin::DeliverUserData(ByteSpan data)
{
    // The signature alone carries no caption, hence the strict comparison.
    const bool isCaption = data.size() > kCaptionSignature.size() && AsText(data).starts_with(kCaptionSignature);
    // The four bytes of the start code count too, so at most 2044 bytes of data fit.
    const size_t size = sizeof kUserDataStartCode + data.size();
    if (!isCaption || size > kCaptionPacketSize || !IsConnected())
        return S_FALSE;

    const auto sample = GetDeliveryBuffer();
    if (!sample)
        return sample.Code();
    // The data arrive without their start code, so it is put back in front; the inner copy returns
    // the place where the data go on.
    std::ranges::copy(data, std::ranges::copy(kUserDataStartCode, (*sample)->Resize(size).begin()).out);
    return Deliver(**sample);
}
