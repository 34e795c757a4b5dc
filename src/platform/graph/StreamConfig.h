#pragma once

// How a capture device's output pin says what it is and lets its format be chosen.

#include "platform/base/Com.h"
#include "platform/graph/MediaType.h"

#include <QSize>

inline constexpr GUID AMPROPSETID_Pin = "9B00F101-1567-11D1-B3F1-00AA003761C5"_guid;
/// A `GUID`, such as `PIN_CATEGORY_CAPTURE`.
inline constexpr uint32_t AMPROPERTY_PIN_CATEGORY = 0;
inline constexpr GUID PIN_CATEGORY_CAPTURE = "FB6C4281-0353-11D1-905F-0000C0CC16BA"_guid;

/// How far a format may be changed.
struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid; ///< The kind of format block.
    uint32_t VideoStandard = 0;
    QSize InputSize{0, 0};
    QSize MinCroppingSize{0, 0};
    QSize MaxCroppingSize{0, 0};
    QSize CropGranularity{0, 0};
    QSize CropAlign{0, 0};
    QSize MinOutputSize{0, 0};
    QSize MaxOutputSize{0, 0};
    QSize OutputGranularity{0, 0};
    QSize StretchTaps{0, 0};
    QSize ShrinkTaps{0, 0};
    REFERENCE_TIME MinFrameInterval = 0;
    REFERENCE_TIME MaxFrameInterval = 0;
    int32_t MinBitsPerSecond = 0;
    int32_t MaxBitsPerSecond = 0;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

struct StreamCapability {
    CMediaType type;
    VIDEO_STREAM_CONFIG_CAPS limits;
};

struct IAMStreamConfig : virtual IUnknown {
    static constexpr IID kIid = "C6E13340-30AC-11D0-A18C-00A0C9118956"_guid;

    /// A connected pin is connected anew.
    virtual HRESULT SetFormat(const CMediaType& type) = 0;
    virtual CMediaType GetFormat() = 0;
    virtual int GetNumberOfCapabilities() = 0;
    /// Empty for an index that names none.
    virtual std::optional<StreamCapability> GetStreamCaps(int index) = 0;
};
