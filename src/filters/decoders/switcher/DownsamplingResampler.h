#pragma once

#include "platform/graph/MediaType.h"

/// Lowers the rate of interleaved 8-bit or 16-bit sound with a triangular filter in fixed point. The frames that the
/// filter still needs are carried from call to call, so the result does not depend on how the input is cut.
class DownsamplingResampler {
public:
    /// `inputRate` is above the output's.
    DownsamplingResampler(int inputRate, const PcmFormat& output);

    bool Converts(int inputRate, const PcmFormat& output) const
    {
        return inputRate == m_inputRate && output == m_output;
    }
    /// `input` is whole frames. Replaces the contents of `output`.
    void Resample(ByteSpan input, Bytes& output);

private:
    void BuildFilterBank();
    template <class Sample>
    void ResampleAs(ByteSpan input, Bytes& output);

    const int m_inputRate;
    const PcmFormat m_output;
    /// The input frames for each output frame, in fixed point.
    const int64_t m_step;
    /// The taps of one phase.
    const int64_t m_width;
    std::vector<int32_t> m_bank;

    std::vector<int16_t> m_history;
    /// Where in the history the next output frame lies, in fixed point.
    int64_t m_position = 0;
};
