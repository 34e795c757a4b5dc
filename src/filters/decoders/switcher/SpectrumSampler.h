#pragma once

#include "filters/decoders/switcher/AudioSwitcher.h"

/// Cuts integer PCM into blocks of 512 frames, and writes the band levels of each block's channels into a ring. The
/// bands share the lowest eighth of the sample rate evenly.
class SpectrumSampler {
public:
    explicit SpectrumSampler(const PcmFormat& format) : m_format(format) {}

    const PcmFormat& Format() const { return m_format; }
    /// `milliseconds` is the position of the first frame of `data`. `ring` is usable.
    void Accumulate(ByteSpan data, int64_t milliseconds, const SpectrumRing& ring);

private:
    void AnalyzeBlock(int64_t milliseconds, const SpectrumRing& ring) const;

    const PcmFormat m_format;
    Bytes m_block;
};
