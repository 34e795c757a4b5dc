#pragma once

#include "platform/base/Com.h"

enum class DeinterlaceMethod : uint32_t {
    Auto,       ///< `Weave` for progressive video and film, else `Blend`.
    Weave,      ///< Both fields as they are.
    Blend,      ///< Each line mixed with its neighbours.
    Bob,        ///< A frame from each field.
    FieldShift, ///< Each first field with the second field of the picture before.
};

struct Mpeg2DecSettings {
    static constexpr const char* kFilterName = "MPEG Video Decoder";

    DeinterlaceMethod deinterlaceMethod = DeinterlaceMethod::Auto;
    float brightness = 0;
    float contrast = 1;
    float hue = 0;
    float saturation = 1;
    bool forcedSubtitles = true;
    bool planarYuv = true;
    bool interlaced = false;

    void ForEach(auto visit)
    {
        visit("DeinterlaceMethod", deinterlaceMethod);
        visit("Brightness", brightness);
        visit("Contrast", contrast);
        visit("Hue", hue);
        visit("Saturation", saturation);
        visit("ForcedSubtitles", forcedSubtitles);
        visit("PlanarYUV", planarYuv);
        visit("Interlaced", interlaced);
    }
};

/// Callable from any thread. The filter stores its settings when it is destroyed.
struct IMpeg2DecFilter : virtual IUnknown {
    static constexpr IID kIid = "0ABEAA65-0317-47B9-AE1D-D9EA905AFD25"_guid;

    virtual void SetDeinterlaceMethod(DeinterlaceMethod method) = 0;
    virtual DeinterlaceMethod GetDeinterlaceMethod() const = 0;

    /// Luma levels to add.
    virtual void SetBrightness(float brightness) = 0;
    virtual void SetContrast(float factor) = 0;
    virtual void SetHue(float degrees) = 0;
    virtual void SetSaturation(float factor) = 0;
    virtual float GetBrightness() const = 0;
    virtual float GetContrast() const = 0;
    virtual float GetHue() const = 0;
    virtual float GetSaturation() const = 0;

    /// Whether forced sub-pictures are drawn while sub-pictures are switched off.
    virtual void SetForcedSubtitles(bool on) = 0;
    virtual bool GetForcedSubtitles() const = 0;
    /// Whether the output may be planar, from its next connection on.
    virtual void SetPlanarYUV(bool on) = 0;
    virtual bool GetPlanarYUV() const = 0;
    /// Whether deinterlacing is left to the renderer, from the output's next connection on.
    virtual void SetInterlaced(bool on) = 0;
    virtual bool GetInterlaced() const = 0;
};
