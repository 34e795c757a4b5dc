#pragma once

#include "platform/base/Result.h"
#include "platform/stock/ffmpeg/Ffmpeg.h"

namespace ffmpeg {

/// Turns PCM of any layout into interleaved floats of one rate and channel count.
class SoundConverter {
public:
    SoundConverter(int sampleRate, int channels) : m_sampleRate(sampleRate), m_channels(channels) {}

    /// `speed` raises the tempo and the pitch alike. What is returned holds until the next call.
    Result<std::span<const float>> Convert(ByteSpan pcm, const PcmFormat& format, double speed);
    /// Forgets the few samples that the filter holds back.
    void Reset() { m_resampler.reset(); }

private:
    bool Configure(const PcmFormat& format);
    ByteSpan Widen24(ByteSpan pcm);

    const int m_sampleRate;
    const int m_channels;
    PcmFormat m_format; ///< The rate includes the speed.
    Owned<SwrContext> m_resampler;
    Bytes m_widened;
    std::vector<float> m_converted;
};

} // namespace ffmpeg
