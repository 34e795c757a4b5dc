#pragma once

#include "platform/base/Com.h"

#include <array>

enum class DecoderSampleFormat : uint32_t { Pcm16, Pcm24, Pcm32, IeeeFloat };

/// The formats that have a speaker layout and a dynamic-range flag of their own.
enum class SurroundFormat : uint32_t { Ac3, Dts, Aac };

/// An AC-3 or DTS layout is a channel mode of that format, with a flag for the LFE channel; negated, it asks for S/PDIF
/// pass-through. The AAC layout is 1 to mix down to stereo, else 0.
inline constexpr int kAc3ModeMask = 0x0F;
inline constexpr int kAc3LfeFlag = 0x10;
inline constexpr int kDtsModeMask = 0x3F;
inline constexpr int kDtsLfeFlag = 0x80;
inline constexpr int kStereoLayout = 2;

/// The audio decoder's settings. Callable from any thread; a change holds from the next input on.
struct IMpaDecFilter : virtual IUnknown {
    static constexpr IID kIid = "2067C60F-752F-4EBD-B0B1-4CBC5E00741C"_guid;

    /// A value that names no format counts as 16-bit PCM.
    virtual void SetOutputSampleFormat(DecoderSampleFormat format) = 0;
    virtual DecoderSampleFormat GetOutputSampleFormat() const = 0;
    virtual void SetNormalizing(bool normalize) = 0;
    virtual bool IsNormalizing() const = 0;
    virtual void SetSpeakerLayout(SurroundFormat format, int layout) = 0;
    virtual int GetSpeakerLayout(SurroundFormat format) const = 0;
    /// While the flag is set, the compression that the stream asks for is not applied.
    virtual void SetDynamicRangeFlag(SurroundFormat format, bool set) = 0;
    virtual bool GetDynamicRangeFlag(SurroundFormat format) const = 0;
    /// At least 1. The gain is 1 + log10 of it.
    virtual void SetBoostFactor(float boost) = 0;
    virtual float GetBoostFactor() const = 0;
};

struct MpaDecSettings {
    struct Surround {
        int layout = kStereoLayout;
        bool dynamicRangeFlag = false;

        bool operator==(const Surround&) const = default;
        bool PassesThrough() const { return layout < 0; }
    };

    DecoderSampleFormat sampleFormat = DecoderSampleFormat::Pcm16;
    bool normalize = false;
    float boost = 1;
    std::array<Surround, 3> surround{{{}, {}, {.layout = 1}}};

    bool operator==(const MpaDecSettings&) const = default;
    Surround& Of(SurroundFormat format) { return surround.at(size_t(format)); }
    const Surround& Of(SurroundFormat format) const { return surround.at(size_t(format)); }
    void SetSampleFormat(DecoderSampleFormat format);

    /// What the key store does not have keeps its default.
    static MpaDecSettings Load();
    static bool AreStored();
    void Save() const;
};
