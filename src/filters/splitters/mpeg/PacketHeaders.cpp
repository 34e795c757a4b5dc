/*
 * Reads the headers of packs, PES packets, transport packets, table sections and PVA packets out
 * of byte spans, and keeps nothing between calls. The parsers mostly read straight through and
 * test at the end whether the data ran out or a fixed bit was wrong, so fields count for nothing
 * until that test. A header that does not hold gives no result. PVA audio can contain a PES
 * header, which goes through the same parser as the others.
 */
#include "filters/splitters/mpeg/PacketHeaders.h"

#include "filters/splitters/base/StartCode.h"
#include "platform/base/BitReader.h"
#include "platform/base/ByteReader.h"

namespace mpeg {
namespace {

/// Also knows the marker bits, which must all be ones.
class MarkedReader : public BitReader {
public:
    using BitReader::BitReader;

    // A mismatch sticks, but the bits are consumed all the same, so the fields after it are still
    // read from their right places.
    void Expect(int count, uint32_t value) { m_sound &= Bits(count) == value; }
    void Marker() { Expect(1, 1); }
    bool IsSound() const { return m_sound && !Overrun(); }
    size_t BytePosition() const { return BitPosition() / 8; }

    /// 33 bits of the 90 kHz clock, in three marked pieces.
    int64_t Clock()
    {
        // The pieces of 3, 15 and 15 bits each have a marker behind them, so 36 bits are consumed
        // for 33 of value.
        int64_t ticks = 0;
        for (const int count : {3, 15, 15}) {
            ticks = ticks << count | Bits(count);
            Marker();
        }
        return ticks;
    }

private:
    bool m_sound = true;
};

constexpr REFERENCE_TIME TimeOfTicks(int64_t ticks)
{
    // 90 ticks are a millisecond. Multiplying first keeps the fraction: 3003 ticks give 333,666
    // units, where dividing first would give 330,000. The full 33 bits still fit after the
    // multiplication.
    return ticks * kUnitsPerMillisecond / 90;
}

// The four bits before a time stamp, which are also the flags that announce it.
constexpr uint32_t kHasDts = 1;
constexpr uint32_t kHasPts = 2;

std::optional<REFERENCE_TIME> ReadTimeStamps(MarkedReader& in, uint32_t flags)
{
    std::optional<REFERENCE_TIME> pts;
    if (flags & kHasPts) {
        // The prefix repeats the flags: 0010 for a presentation time alone, 0011 if a decoding
        // time follows, whose own prefix is 0001.
        in.Expect(4, flags);
        pts = TimeOfTicks(in.Clock());
    }
    if (flags & kHasDts) {
        in.Expect(4, kHasDts);
        // The decoding time is not kept, but reading it checks its markers and moves past it.
        in.Clock();
    }
    return pts;
}

void ReadMpeg1Fields(MarkedReader& in, PesHeader& header)
{
    // The optional fields are told by their first bits, so they are peeked at; the four bits
    // before a time stamp must be left for `ReadTimeStamps` to check.
    if (in.Peek(2) == 0b01)
        in.Skip(16); // buffer size
    if (in.Peek(3) == 0b001)
        header.pts = ReadTimeStamps(in, in.Peek(4));
    else
        in.Expect(8, 0x0F);
    header.size = in.BytePosition();
}

void ReadMpeg2Fields(MarkedReader& in, PesHeader& header)
{
    in.Skip(2);
    header.isScrambled = in.Bits(2) != 0;
    in.Skip(4); // priority, alignment, copyright, original
    const uint32_t flags = in.Bits(2);
    in.Skip(6); // flags of the fields that are skipped
    const size_t dataSize = in.Bits(8);
    // The size comes from the stated length and so covers the optional fields that are not read.
    // It has to be worked out before the time stamps move the position.
    header.size = in.BytePosition() + dataSize;
    header.pts = ReadTimeStamps(in, flags);
}

} // namespace

std::optional<PackHeader> ReadPackHeader(ByteSpan data)
{
    MarkedReader in(data);
    // MPEG-2 packs begin with 01 and MPEG-1 packs with 0010, so two bits decide.
    const bool isMpeg2 = in.Peek(2) == 0b01;
    if (isMpeg2)
        in.Skip(2);
    else
        in.Expect(4, 0b0010);
    in.Clock();
    in.Skip(isMpeg2 ? 9 : 0); // clock extension
    in.Marker();
    // The field counts units of 50 bytes, or 400 bits, a second: 25,200 stands for 10,080,000 bits
    // a second.
    const int64_t bitRate = int64_t(in.Bits(22)) * 400;
    in.Marker();
    if (isMpeg2) {
        in.Marker();
        in.Skip(5);
        in.Skip(in.Bits(3) * 8); // stuffing
    }
    return in.IsSound() ? std::optional(PackHeader{in.BytePosition(), bitRate}) : std::nullopt;
}

std::optional<SystemHeader> ReadSystemHeader(ByteSpan data)
{
    MarkedReader in(data);
    // The length field does not count its own two bytes.
    const size_t size = sizeof(uint16_t) + in.Bits(16);
    in.Marker();
    in.Skip(22); // rate bound
    in.Marker();
    in.Skip(10); // audio bound, flags
    in.Marker();
    in.Skip(13); // video bound, reserved
    return in.IsSound() ? std::optional(SystemHeader{size}) : std::nullopt;
}

std::optional<PesHeader> ReadPesHeader(ByteSpan data, uint8_t streamId)
{
    constexpr int kMostStuffing = 16;
    if ((streamId < kPrivateStream1 || streamId > kLastVideoStream) && streamId != kExtendedStream)
        return std::nullopt;

    MarkedReader in(data);
    const size_t length = in.Bits(16);
    PesHeader header{.size = in.BytePosition()};
    const size_t end = header.size + length;
    // Padding and private stream 2 have no further fields; their payload follows the length
    // directly.
    if (streamId != kPaddingStream && streamId != kPrivateStream2) {
        for (int i = 0; i < kMostStuffing && in.Peek(8) == 0xFF; ++i)
            in.Skip(8);
        if (in.Peek(2) == 0b10)
            ReadMpeg2Fields(in, header);
        else
            ReadMpeg1Fields(in, header);
    }
    // The header must reach at least as far as the fields read, and must end within both the data
    // and the stated length. A length of 0 states no end and is let through.
    if (!in.IsSound() || header.size < in.BytePosition() || header.size > data.size() || (length && header.size > end))
        return std::nullopt;
    if (length)
        header.payloadSize = end - header.size;
    return header;
}

std::optional<TsHeader> ReadTsHeader(ByteSpan packet)
{
    if (packet.size() < TsHeader::kPacketSize || packet[0] != TsHeader::kSyncByte)
        return std::nullopt;

    // The reader is held to one packet, so the payload taken as its rest cannot run into the next.
    BitReader in(packet.first(TsHeader::kPacketSize));
    in.Skip(9); // sync, error
    TsHeader header;
    header.startsUnit = in.Flag();
    in.Skip(1); // priority
    header.pid = uint16_t(in.Bits(13));
    header.isScrambled = in.Bits(2) != 0;
    const bool hasAdaptation = in.Flag();
    const bool hasPayload = in.Flag();
    in.Skip(4); // continuity counter
    // The adaptation field's length does not count its own byte. One that reaches past the packet
    // overruns the reader, and the packet is refused.
    if (hasAdaptation)
        in.Skip(in.Bits(8) * 8);
    if (in.Overrun())
        return std::nullopt;
    if (hasPayload)
        header.payload = in.Rest();
    return header;
}

std::optional<TsSectionHeader> ReadTsSectionHeader(ByteSpan payload)
{
    constexpr size_t kFieldsSize = 5;
    constexpr size_t kChecksumSize = 4;

    MarkedReader in(payload);
    // The first byte says how far away the new section starts.
    in.Skip(in.Bits(8) * 8); // the end of the section before
    const auto tableId = uint8_t(in.Bits(8));
    in.Expect(2, 0b10);
    in.Skip(2);
    const size_t length = in.Bits(12);
    in.Skip(kFieldsSize * 8); // identifier, version, section numbers
    if (!in.IsSound() || length < kFieldsSize + kChecksumSize)
        return std::nullopt;
    // The length counts the five bytes just skipped and the checksum, so 18 leaves 9 bytes of
    // table. A section that goes on in another packet is given as far as this payload has it.
    return TsSectionHeader{tableId, in.Rest().first(std::min(in.Rest().size(), length - kFieldsSize - kChecksumSize))};
}

bool StartsWithPvaSync(ByteSpan data)
{
    // "AV", a stream below 4, any counter, 0x55 and three zero bits.
    return (ByteReader(data).U64BE() & 0xFFFFFC00'FFE00000) == 0x41560000'55000000;
}

std::optional<PvaHeader> ReadPvaHeader(ByteSpan data)
{
    if (!StartsWithPvaSync(data))
        return std::nullopt;

    BitReader in(data);
    in.Skip(16);
    PvaHeader header{.streamId = uint8_t(in.Bits(8))};
    in.Skip(19); // counter, reserved
    const bool hasPts = in.Flag();
    in.Skip(2); // post-bytes
    const uint32_t preBytes = in.Bits(2);
    const size_t bodySize = in.Bits(16);

    // Looked up before the optional fields, since audio may open with a PES header even when the
    // time stamp flag is not set.
    const std::optional<uint8_t> code = LeadingStartCode(in.Rest());
    if (header.streamId == PvaHeader::kVideo && hasPts) {
        header.pts = TimeOfTicks(in.Bits(32));
    } else if (header.streamId == PvaHeader::kAudio && (hasPts || (code && IsAudioStream(*code)))) {
        // The PES parser starts behind the start code. Audio that is flagged as having a time but
        // holds no PES header is refused.
        const auto pes = code ? ReadPesHeader(in.Rest().subspan(kStartCodeSize), *code) : std::nullopt;
        if (!pes)
            return std::nullopt;
        header.pts = pes->pts;
        in.Skip((kStartCodeSize + pes->size) * 8);
    }
    // The pre-bytes come after the time stamp, so they can be skipped only now.
    in.Skip(preBytes * 8);

    header.size = in.BitPosition() / 8;
    const size_t end = PvaHeader::kFixedSize + bodySize;
    // The comparison with the end also keeps the unsigned subtraction below from wrapping around.
    if (in.Overrun() || bodySize > PvaHeader::kLargestBody || header.size > end)
        return std::nullopt;
    header.payloadSize = end - header.size;
    return header;
}

} // namespace mpeg
