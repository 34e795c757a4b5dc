#pragma once

#include "filters/decoders/DecoderInputPin.h"

/// The ways in which MPEG-2 video and its sub-pictures can be wrapped.
inline constexpr GUID kMpegMajorTypes[] = {MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIATYPE_MPEG2_PACK, MEDIATYPE_MPEG2_PES,
                                           MEDIATYPE_Video};

/// An input that takes the DVD navigator's changes of speed.
class CMpeg2DecInputPin : public CDecoderInputPin {
public:
    using CDecoderInputPin::CDecoderInputPin;

    HRESULT Set(const GUID& set, uint32_t id, ByteSpan value) override;
    Result<Bytes> Get(const GUID& set, uint32_t id) override;
    Result<uint32_t> QuerySupported(const GUID& set, uint32_t id) override;

    /// As in `AM_SimpleRateChange`.
    int32_t Rate() const { return m_rate; }

private:
    std::atomic<bool> m_correctsTimes = false;
    std::atomic<int32_t> m_rate = AM_SimpleRateChange::kNormalRate;
};

/// Passes on the line-21 captions that a DVD carries in the user data of each group of pictures.
class CClosedCaptionOutputPin final : public CBaseOutputPin {
public:
    explicit CClosedCaptionOutputPin(CBaseFilter& filter) : CBaseOutputPin(filter, "~CC") {}

    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT CheckMediaType(const CMediaType& type) override;

    /// S_FALSE when the data are no captions, do not fit a packet, or have nowhere to go.
    HRESULT DeliverUserData(ByteSpan data);

private:
    AllocatorProperties DecideBufferSize() override;
};
