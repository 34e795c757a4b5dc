#pragma once

// The picture controls of a video mixer: brightness, contrast, hue and saturation.

#include "platform/base/Com.h"

inline constexpr uint32_t kProcAmpBrightness = 0x1;
inline constexpr uint32_t kProcAmpContrast = 0x2;
inline constexpr uint32_t kProcAmpHue = 0x4;
inline constexpr uint32_t kProcAmpSaturation = 0x8;
inline constexpr uint32_t kProcAmpAll = kProcAmpBrightness | kProcAmpContrast | kProcAmpHue | kProcAmpSaturation;

struct VMR9ProcAmpControl {
    uint32_t size = 24; ///< The stored record's size in bytes.
    uint32_t flags = 0; ///< Which of the values below count.
    float brightness = 0;
    float contrast = 1;
    float hue = 0;
    float saturation = 1;
};

struct VMR9ProcAmpControlRange {
    uint32_t size = 24;
    uint32_t property = 0; ///< One of the flags above.
    float minimum = 0;
    float maximum = 0;
    float defaultValue = 0;
    float step = 0;
};

struct IVMRMixerControl9 : virtual IUnknown {
    static constexpr IID kIid = "1A777EAA-47C8-4930-B2C9-8FEE1C1B0F3B"_guid;

    virtual HRESULT SetProcAmpControl(uint32_t stream, const VMR9ProcAmpControl& control) = 0;
    virtual HRESULT GetProcAmpControlRange(uint32_t stream, VMR9ProcAmpControlRange& range) = 0;
};
