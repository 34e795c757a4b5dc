#pragma once

// What the audio decoder asks of the code for one format.

#include "filters/decoders/audio/MpaDecSettings.h"
#include "platform/base/ByteReader.h"
#include "platform/graph/MediaType.h"

#include <memory>

namespace mpadec {

/// Interleaved samples whose full scale is 1.
struct PcmBlock {
    std::span<const float> samples;
    int sampleRate = 0;
    int channels = 0;
    uint32_t channelMask = 0;
};

enum class BurstType : uint16_t { Ac3 = 1, Dts = 11 };

/// Where decoded sound goes. Anything but S_OK ends the decoding of the input at hand.
class Output {
public:
    virtual HRESULT DeliverPcm(const PcmBlock& block) = 0;
    virtual HRESULT DeliverSpdifBurst(ByteSpan frame, int bitRate, BurstType type) = 0;

protected:
    ~Output() = default;
};

class FormatDecoder {
public:
    FormatDecoder() = default;
    FormatDecoder(const FormatDecoder&) = delete;
    virtual ~FormatDecoder() = default;

    /// What is left unread comes again, with more after it.
    virtual HRESULT Decode(ByteReader& in, const MpaDecSettings& settings, Output& out) = 0;
    /// The stream has ended with `rest` unread.
    virtual void Finish(ByteSpan /*rest*/, Output&) {}

protected:
    /// Room for one block. It stays allocated from block to block.
    std::span<float> Samples(size_t count)
    {
        m_samples.resize(count);
        return m_samples;
    }

private:
    std::vector<float> m_samples;
};

/// How a format's channels become ours, which are in the order of the mask's bits.
struct SpeakerChannelMap {
    size_t channels = 0;
    /// The source channel of each output channel.
    std::array<uint8_t, 8> order{};
    uint32_t mask = 0;
};

/// A fixed-point sample with that many bits after the point, clipped to full scale.
template <int FractionBits>
float FromFixedPoint(int32_t sample)
{
    constexpr int32_t kOne = 1 << FractionBits;
    return float(std::clamp(sample, -kOne, kOne - 1)) / kOne;
}

using DecoderPtr = std::unique_ptr<FormatDecoder>;

// Each is null when the type's block does not describe a stream that it can decode. All but the Vorbis type have a
// `WAVEFORMATEX`.
DecoderPtr MakeAacDecoder(const CMediaType& type);
DecoderPtr MakeAc3Decoder(const CMediaType& type);
DecoderPtr MakeDtsDecoder(const CMediaType& type);
DecoderPtr MakeDvdLpcmDecoder(const CMediaType& type);
DecoderPtr MakeHdmvLpcmDecoder(const CMediaType& type);
DecoderPtr MakeMpegAudioDecoder(const CMediaType& type);
DecoderPtr MakePs2AdpcmDecoder(const CMediaType& type);
DecoderPtr MakePs2PcmDecoder(const CMediaType& type);
DecoderPtr MakeVorbisDecoder(const CMediaType& type);

} // namespace mpadec
