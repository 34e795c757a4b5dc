// PS2 sound: a header chunk, a body marker, then blocks that hold a stretch of each channel in turn.

#include "filters/decoders/audio/FormatDecoder.h"

namespace mpadec {
namespace {

constexpr size_t kInterleaveOffset = 20;

/// The bytes of one channel in a block; 0 when the type does not say.
size_t InterleaveOf(const CMediaType& type)
{
    ByteReader in(type.format);
    in.Skip(kInterleaveOffset);
    return in.U32LE();
}

// Walks the chunks and cuts the body into blocks; a subclass decodes one channel's stretch at a
// time. Channels and interleave must not be zero, or Decode could loop for ever on empty blocks,
// so the factory functions refuse such types.
class Ps2Decoder : public FormatDecoder {
public:
    // Takes whole blocks only and leaves a shorter rest in the reader: two channels of 512 bytes
    // wait for 1024.
    HRESULT Decode(ByteReader& in, const MpaDecSettings&, Output& out) final
    {
        constexpr size_t kChunkHeaderSize = 8;
        while (in.Remaining() >= m_channels * m_interleave) {
            // A second reader looks ahead, because the same bytes may turn out to be sound and
            // must then still be in the first.
            ByteReader chunk(in.Rest());
            const uint32_t id = chunk.U32LE();
            if (id == FourCC("SShd")) {
                // The size field counts the bytes after the chunk header: 24 moves on by 32.
                in.Skip(kChunkHeaderSize + chunk.U32LE());
            } else if (id == FourCC("SSbd")) {
                in.Skip(kChunkHeaderSize);
                m_inBody = true;
            } else if (const HRESULT result = DecodeBlock(in, out); result != S_OK) {
                return result;
            }
        }
        return S_OK;
    }

protected:
    Ps2Decoder(const CMediaType& type, size_t blockFrames)
        : m_channels(type.Format<WAVEFORMATEX>()->nChannels),
          m_sampleRate(int(type.Format<WAVEFORMATEX>()->nSamplesPerSec)),
          m_interleave(InterleaveOf(type)),
          m_blockFrames(blockFrames)
    {}

    /// Fills that channel's places among the interleaved samples of a block.
    virtual void DecodeChannel(ByteReader in, size_t channel, std::span<float> samples) = 0;

    const size_t m_channels;

private:
    // Turns one block into m_blockFrames frames. Before the body marker they are silent, so that
    // the block still takes its time in the output.
    HRESULT DecodeBlock(ByteReader& in, Output& out)
    {
        const std::span<float> samples = Samples(m_blockFrames * m_channels);
        if (m_inBody) {
            for (size_t channel = 0; channel < m_channels; ++channel)
                DecodeChannel(ByteReader(in.Take(m_interleave)), channel, samples);
        } else {
            in.Skip(m_channels * m_interleave);
            std::ranges::fill(samples, 0.0f);
        }
        return out.DeliverPcm({samples, m_sampleRate, int(m_channels)});
    }

    const int m_sampleRate;
    const size_t m_interleave;
    const size_t m_blockFrames;
    bool m_inBody = false;
};

class Ps2PcmDecoder final : public Ps2Decoder {
public:
    // Two bytes for each sample: a stretch of 512 bytes gives 256 frames.
    explicit Ps2PcmDecoder(const CMediaType& type) : Ps2Decoder(type, InterleaveOf(type) / sizeof(int16_t)) {}

private:
    void DecodeChannel(ByteReader in, size_t channel, std::span<float> samples) override
    {
        for (size_t at = channel; at < samples.size(); at += m_channels)
            samples[at] = FromFixedPoint<15>(in.Read<int16_t>());
    }
};

class Ps2AdpcmDecoder final : public Ps2Decoder {
public:
    static constexpr size_t kGroupSize = 16;
    static constexpr size_t kMostChannels = 2;

    // Each group of 16 bytes holds 28 samples: 512 bytes are 32 groups, so 896 frames.
    explicit Ps2AdpcmDecoder(const CMediaType& type) : Ps2Decoder(type, InterleaveOf(type) / kGroupSize * kGroupFrames)
    {}

private:
    static constexpr size_t kGroupFrames = 28;

    /// The last two samples, or the weights of those.
    struct Taps {
        double newer = 0;
        double older = 0;
    };

    // Each channel has a history of its own, which runs on from block to block, since a group is
    // predicted from the two samples before it.
    void DecodeChannel(ByteReader in, size_t channel, std::span<float> samples) override
    {
        for (size_t at = channel; !in.AtEnd();) {
            for (const float sample : DecodeGroup(in.Take(kGroupSize), m_history[channel])) {
                samples[at] = sample;
                at += m_channels;
            }
        }
    }

    /// A byte of predictor and shift, a byte of flags, then four bits for each sample.
    static std::array<float, kGroupFrames> DecodeGroup(ByteSpan group, Taps& history)
    {
        static constexpr Taps kPredictors[] = {
            {0, 0}, {0.9375, 0}, {1.796875, -0.8125}, {1.53125, -0.859375}, {1.90625, -0.9375}};
        const size_t predictor = group[0] >> 4;
        const int shift = group[0] & 0xF;
        std::array<float, kGroupFrames> samples{};
        // An unknown predictor yields 28 silent samples and leaves the history alone.
        if (predictor >= std::size(kPredictors))
            return samples;

        const Taps& weights = kPredictors[predictor];
        for (size_t i = 0; i < kGroupFrames; ++i) {
            // The low four bits come first: sample 0 is the low half of byte 2, sample 27 the high
            // half of byte 15.
            const int nibble = group[2 + i / 2] >> (i % 2 * 4) & 0xF;
            // Moving the nibble to the top of 16 bits gives it its sign: 0xF becomes -4096, and a
            // shift of 4 makes that -256.
            const int residual = int16_t(nibble << 12) >> shift;
            history = {residual + history.newer * weights.newer + history.older * weights.older, history.newer};
            samples[i] = float(history.newer / INT16_MAX);
        }
        return samples;
    }

    std::array<Taps, kMostChannels> m_history;
};

} // namespace

DecoderPtr MakePs2PcmDecoder(const CMediaType& type)
{
    const WAVEFORMATEX& format = *type.Format<WAVEFORMATEX>();
    if (format.nChannels == 0 || format.wBitsPerSample != 16 || InterleaveOf(type) < sizeof(int16_t))
        return nullptr;
    return std::make_unique<Ps2PcmDecoder>(type);
}

DecoderPtr MakePs2AdpcmDecoder(const CMediaType& type)
{
    const size_t channels = type.Format<WAVEFORMATEX>()->nChannels;
    const size_t interleave = InterleaveOf(type);
    // m_history has room for two channels, and DecodeChannel takes whole groups only, hence both
    // limits.
    if (channels == 0 || channels > Ps2AdpcmDecoder::kMostChannels || interleave == 0 ||
        interleave % Ps2AdpcmDecoder::kGroupSize != 0)
        return nullptr;
    return std::make_unique<Ps2AdpcmDecoder>(type);
}

} // namespace mpadec
