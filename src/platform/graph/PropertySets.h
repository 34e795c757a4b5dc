#pragma once

// The properties through which the DVD navigator steers a decoder's input pins.

#include "platform/base/ByteReader.h"
#include "platform/base/Com.h"
#include "platform/base/Time.h"

inline constexpr uint32_t KSPROPERTY_SUPPORT_GET = 1;
inline constexpr uint32_t KSPROPERTY_SUPPORT_SET = 2;

/// Values travel as the bytes of the records below. Callable from any thread.
struct IKsPropertySet : virtual IUnknown {
    static constexpr IID kIid = "31EFAC30-515C-11D0-A9AA-00AA0061BE93"_guid;

    /// E_INVALIDARG when the value is too short.
    virtual HRESULT Set(const GUID& set, uint32_t id, ByteSpan value) = 0;
    virtual Result<Bytes> Get(const GUID& set, uint32_t id) = 0;
    /// The KSPROPERTY_SUPPORT bits.
    virtual Result<uint32_t> QuerySupported(const GUID& set, uint32_t id) = 0;
};

/// What `use` answers to the value as a record; E_INVALIDARG when the value is too short for one.
template <class Record>
HRESULT WithPropertyValue(ByteSpan value, std::invocable<Record> auto use)
{
    return value.size() >= sizeof(Record) ? use(ByteReader(value).template Read<Record>()) : E_INVALIDARG;
}

// Trick play

inline constexpr GUID AM_KSPROPSETID_TSRateChange = "A503C5C0-1D1D-11D1-AD80-444553540000"_guid;

enum RateProperty : uint32_t {
    AM_RATE_SimpleRateChange = 1,
    AM_RATE_MaxFullDataRate = 3,    ///< `int32_t`: a speed times 10000.
    AM_RATE_UseRateVersion = 5,     ///< `uint16_t`
    AM_RATE_QueryFullFrameRate = 6, ///< Two `int32_t`: the forward and the reverse speed times 10000.
    AM_RATE_QueryLastRateSegPTS = 7,
    AM_RATE_CorrectTS = 8, ///< `int32_t`: whether rate changes are taken.
};

struct AM_SimpleRateChange {
    static constexpr int32_t kNormalRate = 10000;

    REFERENCE_TIME StartTime = kMaxTime;
    int32_t Rate = kNormalRate; ///< 10000 / speed.
};

// Sub-pictures

inline constexpr GUID AM_KSPROPSETID_DvdSubPic = "AC390460-43AF-11D0-BD6A-003505C103A9"_guid;

enum SubpictureProperty : uint32_t {
    AM_PROPERTY_DVDSUBPIC_PALETTE = 0,     ///< `AM_PROPERTY_SPPAL`
    AM_PROPERTY_DVDSUBPIC_HLI = 1,         ///< `AM_PROPERTY_SPHLI`
    AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON = 2, ///< `int32_t`: whether sub-pictures that are not forced are shown.
};

struct AM_DVD_YUV {
    uint8_t Reserved = 0;
    uint8_t Y = 0;
    uint8_t Cr = 128;
    uint8_t Cb = 128;
};

using AM_PROPERTY_SPPAL = std::array<AM_DVD_YUV, 16>;

/// Four nibbles each, as on the disc: emphasis 2, emphasis 1, pattern and background.
struct AM_COLCON {
    std::array<uint8_t, 2> colours{};
    std::array<uint8_t, 2> contrasts{};
};

/// The highlight of a menu button.
struct AM_PROPERTY_SPHLI {
    uint16_t HLISS = 0; ///< 0 removes every highlight.
    uint16_t Reserved = 0;
    uint32_t StartPTM = 0; ///< Stream time at 90 kHz.
    uint32_t EndPTM = 0;
    uint16_t StartX = 0;
    uint16_t StartY = 0;
    uint16_t StopX = 0; ///< Just outside.
    uint16_t StopY = 0;
    AM_COLCON ColCon;
};
static_assert(sizeof(AM_PROPERTY_SPHLI) == 24);
