#pragma once

// What the audio switcher does to whole frames of interleaved sound.

#include "filters/decoders/switcher/AudioSwitcher.h"

/// Leaves all but two-channel integer PCM as it is. Removing the vocals leaves the channels in opposite phase.
void ApplyChannelMode(ChannelMode mode, MutableByteSpan data, const PcmFormat& format);

/// Makes `output` a channel for each entry of `sources`: the clipped sum of the input channels whose bits it has.
void MixIntoSpeakers(ByteSpan input, const PcmFormat& format, std::span<const uint32_t> sources, Bytes& output);

/// Normalises by the loudest sample so far, and boosts.
class Leveller {
public:
    void Apply(const LevelSettings& settings, MutableByteSpan data, const PcmFormat& format);
    void ForgetPeak() { m_peak = kLowestPeak; }

private:
    /// Normalising amplifies by ten at most.
    static constexpr double kLowestPeak = 0.1;

    double m_peak = kLowestPeak;
};
