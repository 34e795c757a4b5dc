// The big-endian PCM of DVD and Blu-ray.

#include "filters/decoders/audio/FormatDecoder.h"

namespace mpadec {
namespace {

/// By the stream's channel assignment.
constexpr SpeakerChannelMap kHdmvMaps[] = {
    {},
    {1, {0}},
    {},
    {2, {0, 1}},
    {3, {0, 1, 2}, 0x7},
    {3, {0, 1, 2}, 0xB},
    {4, {0, 1, 2, 3}, 0xF},
    {4, {0, 1, 2, 3}, 0x33},
    {5, {0, 1, 2, 3, 4}, 0x37},
    {6, {0, 1, 2, 5, 3, 4}, 0x3F},
    {7, {0, 1, 2, 3, 6, 4, 5}, 0x637},
    {8, {0, 1, 2, 7, 3, 6, 4, 5}, 0x63F},
};

/// 0 for a depth that these formats do not have.
size_t SampleSizeOf(int bits)
{
    // 20-bit samples take up three bytes, as 24-bit ones do.
    return bits == 16 ? 2 : bits == 20 || bits == 24 ? 3 : 0;
}

/// Discards a stream whose format and map do not fit together.
class LpcmDecoder final : public FormatDecoder {
public:
    LpcmDecoder(const WAVEFORMATEX& format, const SpeakerChannelMap& map)
        : m_format(format), m_map(map), m_sampleSize(SampleSizeOf(format.wBitsPerSample))
    {}

    HRESULT Decode(ByteReader& in, const MpaDecSettings&, Output& out) override
    {
        const size_t channels = m_format.nChannels;
        // The input has to be consumed even so: unread bytes come back with the next input and
        // would pile up.
        if (m_sampleSize == 0 || channels == 0 || channels > m_map.channels) {
            in.Skip(in.Remaining());
            return S_OK;
        }

        // A frame is padded to an even number of channels.
        const size_t frameSize = (m_map.channels + m_map.channels % 2) * m_sampleSize;
        // Only whole frames are taken, and the rest stays unread for the next call. Five channels
        // of 24 bits make 6 * 3 = 18 bytes a frame, so 100 bytes give 5 frames, or 25 samples, and
        // leave 10 bytes.
        const std::span<float> samples = Samples(in.Remaining() / frameSize * channels);
        for (auto next = samples.begin(); next != samples.end();) {
            const ByteSpan frame = in.Take(frameSize);
            // In the six-channel HDMV map, output channel 3 reads source channel 5, which starts
            // at byte 15 of a 24-bit frame.
            for (size_t channel = 0; channel < channels; ++channel)
                *next++ = SampleAt(&frame[m_map.order[channel] * m_sampleSize]);
        }
        return out.DeliverPcm({samples, int(m_format.nSamplesPerSec), int(channels), m_map.mask});
    }

private:
    float SampleAt(const uint8_t* at) const
    {
        // The bytes fill the integer from the top, so the sign bit falls into place and one scale
        // suits both sizes: C0 00 becomes -2^30, then -0.5.
        return float(at[0] << 24 | at[1] << 16 | (m_sampleSize > 2 ? at[2] << 8 : 0)) * 0x1p-31f;
    }

    const WAVEFORMATEX m_format;
    const SpeakerChannelMap m_map;
    const size_t m_sampleSize;
};

} // namespace

DecoderPtr MakeDvdLpcmDecoder(const CMediaType& type)
{
    const WAVEFORMATEX& format = *type.Format<WAVEFORMATEX>();
    if (format.nChannels != 2 || format.wBitsPerSample != 16)
        return nullptr;
    return std::make_unique<LpcmDecoder>(format, SpeakerChannelMap{2, {0, 1}});
}

DecoderPtr MakeHdmvLpcmDecoder(const CMediaType& type)
{
    // An assignment beyond the table takes entry 0, whose channel count of 0 makes Decode discard
    // the stream.
    const size_t assignment = ByteReader(type.BytesAfter<WAVEFORMATEX>()).U8();
    return std::make_unique<LpcmDecoder>(*type.Format<WAVEFORMATEX>(),
                                         kHdmvMaps[assignment < std::size(kHdmvMaps) ? assignment : 0]);
}

} // namespace mpadec
