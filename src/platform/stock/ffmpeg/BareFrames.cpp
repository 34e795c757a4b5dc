#include "platform/stock/ffmpeg/BareFrames.h"

#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"

namespace ffmpeg {
namespace {

constexpr std::string_view kWavPackMark = "wvpk";
constexpr uint16_t kUsualWavPackVersion = 0x403;
/// The flags of a block that is both the first and the last of its frame, and so has no size field.
constexpr uint32_t kOnlyWavPackBlock = 0x1800;
/// The part of a header that its size field counts.
constexpr uint32_t kCountedWavPackHeader = 24;

constexpr uint16_t kUnencryptedTta = 1;
constexpr size_t kTtaChecksumSize = 4;

/// Reads the lowest bit of each byte first, and zeros past the end.
class LowBitsFirst {
public:
    explicit LowBitsFirst(ByteSpan bytes) : m_bytes(bytes) {}

    bool Overrun() const { return m_position > m_bytes.size() * 8; }

    bool Flag()
    {
        const size_t at = m_position++;
        return !Overrun() && (m_bytes[at / 8] >> at % 8 & 1);
    }

    uint32_t Bits(int count)
    {
        uint32_t value = 0;
        for (int bit = 0; bit < count; ++bit)
            value |= uint32_t(Flag()) << bit;
        return value;
    }

private:
    ByteSpan m_bytes;
    size_t m_position = 0;
};

/// The width of a Rice code, which follows the running mean of the values.
class RiceWidth {
public:
    int Bits() const { return m_bits; }

    void Follow(uint32_t value)
    {
        m_sum += value - (m_sum >> kMeanShift);
        if (m_bits > 0 && m_sum < SumAt(m_bits))
            --m_bits;
        else if (m_bits < kWidest && m_sum > SumAt(m_bits + 1))
            ++m_bits;
    }

private:
    static constexpr int kMeanShift = 4;
    static constexpr int kWidest = 26;

    static uint32_t SumAt(int bits) { return 1u << (bits + kMeanShift); }

    int m_bits = 10;
    uint32_t m_sum = SumAt(m_bits);
};

/// The codes of one channel: small values have one width, and the excess of larger ones another.
class TtaChannel {
public:
    void SkipSample(LowBitsFirst& in)
    {
        if (!in.Flag())
            return m_small.Follow(in.Bits(m_small.Bits()));
        uint32_t quotient = 0;
        while (in.Flag())
            ++quotient;
        const uint32_t excess = (quotient << m_large.Bits()) + in.Bits(m_large.Bits());
        m_large.Follow(excess);
        m_small.Follow(excess + (1u << m_small.Bits()));
    }

private:
    RiceWidth m_small;
    RiceWidth m_large;
};

} // namespace

Bytes WithWavPackHeaders(ByteSpan frame, ByteSpan privateData)
{
    if (AsText(frame).starts_with(kWavPackMark))
        return ToBytes(frame);
    const uint16_t version =
        privateData.size() >= sizeof version ? ByteReader(privateData).U16LE() : kUsualWavPackVersion;

    Bytes blocks;
    ByteWriter out(blocks);
    ByteReader in(frame);
    const uint32_t samples = in.U32LE();
    while (!in.AtEnd()) {
        const uint32_t flags = in.U32LE();
        const uint32_t checksum = in.U32LE();
        const ByteSpan data = in.Take((flags & kOnlyWavPackBlock) == kOnlyWavPackBlock ? in.Remaining() : in.U32LE());
        if (in.Overrun())
            return {};
        out.Put(AsBytes(kWavPackMark));
        out.U32LE(uint32_t(data.size()) + kCountedWavPackHeader);
        out.U16LE(version);
        out.U16LE(0); // Track and index.
        out.U32LE(0); // The stream's length.
        out.U32LE(0); // The block's place in it.
        out.U32LE(samples);
        out.U32LE(flags);
        out.U32LE(checksum);
        out.Put(data);
    }
    return blocks;
}

Bytes TtaHeader(const WAVEFORMATEX& wave, uint32_t lastFrameLength)
{
    Bytes header;
    ByteWriter out(header);
    out.U32LE(FourCC("TTA1"));
    out.U16LE(kUnencryptedTta);
    out.U16LE(wave.nChannels);
    out.U16LE(wave.wBitsPerSample);
    out.U32LE(wave.nSamplesPerSec);
    out.U32LE(lastFrameLength); // The stream's length, of which the decoder needs only the remainder.
    out.U32LE(0);               // The checksum, which it does not test.
    return header;
}

std::optional<uint32_t> ShortTtaFrameLength(ByteSpan frame, const WAVEFORMATEX& wave)
{
    const uint64_t wholeLength = uint64_t(wave.nSamplesPerSec) * 256 / 245;
    LowBitsFirst in(frame.first(frame.size() - std::min(frame.size(), kTtaChecksumSize)));
    std::vector<TtaChannel> channels(wave.nChannels);
    for (uint32_t length = 0; length < wholeLength && !channels.empty(); ++length) {
        for (TtaChannel& channel : channels)
            channel.SkipSample(in);
        if (in.Overrun())
            return length;
    }
    return std::nullopt;
}

} // namespace ffmpeg
