#pragma once

// A picture that a video renderer's mixer blends over every frame it shows, such as the on-video display.

#include "platform/base/Color.h"
#include "platform/base/Com.h"

#include <QImage>
#include <QRect>

inline constexpr uint32_t kVmr9AlphaBitmapDisable = 0x1;
inline constexpr uint32_t kVmr9AlphaBitmapFromDc = 0x2;
inline constexpr uint32_t kVmr9AlphaBitmapSrcColorKey = 0x8;
inline constexpr uint32_t kMfAlphaBitmapSrcColorKey = 0x2;

/// `bitmap` is read during the call only: the mixer keeps a copy of its pixels.
struct VMR9AlphaBitmap {
    uint32_t flags = 0;
    const QImage* bitmap = nullptr;
    QRect source;
    QRectF destination{0, 0, 1, 1}; ///< Fractions of the window.
    float alpha = 1;
    COLORREF colorKey = 0;
    uint32_t filterMode = 0;
};

struct IVMRMixerBitmap9 : virtual IUnknown {
    static constexpr IID kIid = "CED175E5-1935-4820-81BD-FF6AD00C9108"_guid;

    /// With the disable flag, nothing is blended until the next call without it.
    virtual HRESULT SetAlphaBitmap(const VMR9AlphaBitmap& bitmap) = 0;
};

struct MFVideoAlphaBitmapParams {
    uint32_t flags = 0;
    COLORREF colorKey = 0;
    QRect source;
    QRectF destination{0, 0, 1, 1};
    float alpha = 1;
    uint32_t filterMode = 0;
};

/// As above; `fromDc` says that the bitmap is a picture rather than a surface of the device.
struct MFVideoAlphaBitmap {
    bool fromDc = true;
    const QImage* bitmap = nullptr;
    MFVideoAlphaBitmapParams params;
};

struct IMFVideoMixerBitmap : virtual IUnknown {
    static constexpr IID kIid = "814C7B20-0FDB-4EEC-AF8F-F957C8F69EDC"_guid;

    virtual HRESULT SetAlphaBitmap(const MFVideoAlphaBitmap& bitmap) = 0;
    virtual HRESULT ClearAlphaBitmap() = 0;
};

/// What a mixer keeps of a bitmap: its source rectangle, with the colour key made transparent and the alpha applied,
/// ready to be drawn over the destination. Null when `bitmap` has no pixels there.
QImage BlendableCopy(const QImage& bitmap, const QRect& source, bool colourKeyed, COLORREF colorKey, float alpha);
