/*
 * Finds out which MPEG container a file has and then reads it packet by packet. DetectContainer
 * must run first: it sets m_container, which picks the reader in ReadContainerPacket, and
 * m_tsPacketLength, by which the transport readers step. Detection moves the position and does not
 * put it back. The readers go on from the current position and move it, even in many cases where
 * they return nothing, so an empty result does not by itself mean the end of the file.
 */
#include "filters/splitters/mpeg/BaseSplitterFileEx.h"

#include "filters/splitters/base/StartCode.h"
#include "filters/splitters/mpeg/PacketHeaders.h"

using namespace mpeg;

namespace {

constexpr int64_t kSearchLimit = 65536;
/// So many packets in a row identify a container.
constexpr int kConvincingPackets = 4;
/// Blu-ray puts a 4-byte arrival time before each packet.
constexpr size_t kTimedPacketLength = TsHeader::kPacketSize + 4;
/// Some recorders put a header of their own before the transport stream.
constexpr std::string_view kRecorderSignature = "TFrc";
constexpr int64_t kRecorderHeaderSize = 1660;

// An index beyond the bytes counts as no sync, so callers need not check for short data.
bool HasSyncAt(ByteSpan bytes, size_t index)
{
    return index < bytes.size() && bytes[index] == TsHeader::kSyncByte;
}

/// 0 when the bytes do not look like transport packets.
size_t DetectTsPacketLength(ByteSpan bytes)
{
    // Three sync bytes at equal distances are needed, as a single one may be chance. With timed
    // packets the syncs lie at 4, 196 and 388, which gives 192. The last offset tried, 191,
    // reaches 191 + 384 = 575, just inside the 576 bytes that the caller peeks.
    for (size_t at = 0; at < kTimedPacketLength; ++at) {
        for (const size_t length : {TsHeader::kPacketSize, kTimedPacketLength}) {
            if (HasSyncAt(bytes, at) && HasSyncAt(bytes, at + length) && HasSyncAt(bytes, at + 2 * length))
                return length;
        }
    }
    return 0;
}

// Leaves the payload to the callers, who find it in different ways. The unit size is what the
// header states and may be more than the packet at hand holds, or empty.
void TakeOver(const PesHeader& header, uint8_t streamId, MpegPacket& packet)
{
    packet.pesId = streamId;
    packet.isScrambled = header.isScrambled;
    packet.pts = header.pts;
    packet.unitSize = header.payloadSize;
}

} // namespace

bool CBaseSplitterFileEx::DetectContainer()
{
    // The tests that want several packets in a row come first. One start code at the beginning is
    // the weakest sign, so it counts only when nothing else fits.
    m_container = HasTransportPackets() ? MpegContainer::TransportStream
                  : HasPvaPackets()     ? MpegContainer::Pva
                                        : DetectProgramStream();
    if (m_container == MpegContainer::Unknown && StartsWithSequenceHeader())
        m_container = MpegContainer::VideoElementary;
    return m_container != MpegContainer::Unknown;
}

bool CBaseSplitterFileEx::HasTransportPackets()
{
    Seek(0);
    if (AsText(Peek(kRecorderSignature.size())) == kRecorderSignature)
        Seek(kRecorderHeaderSize);
    m_tsPacketLength = DetectTsPacketLength(Peek(3 * kTimedPacketLength));
    for (int i = 0; i < kConvincingPackets; ++i) {
        // The length is tested first because the search below steps by it, and 0 means that none
        // was found.
        if (!m_tsPacketLength || !FindTransportPacket() || !ReadTsHeader(Peek(TsHeader::kPacketSize)))
            return false;
        Skip(int64_t(m_tsPacketLength));
    }
    return true;
}

bool CBaseSplitterFileEx::HasPvaPackets()
{
    Seek(0);
    for (int i = 0; i < kConvincingPackets; ++i) {
        if (!ReadPvaPacket())
            return false;
    }
    return true;
}

MpegContainer CBaseSplitterFileEx::DetectProgramStream()
{
    Seek(0);
    // Goes on until both limits are passed: at least four start codes looked at, and the position
    // beyond the first 64 KB. A file with few codes early on thus still gets its four tries.
    for (int count = 0; count < kConvincingPackets || GetPos() < kSearchLimit; ++count) {
        const std::optional<uint8_t> code = NextStartCode(kSearchLimit);
        if (!code)
            break;
        const ByteSpan bytes = Peek(PesHeader::kLargestSize + kStartCodeSize);
        if (const auto pack = *code == kPackCode ? ReadPackHeader(bytes) : std::nullopt) {
            m_statedByteRate = pack->bitRate / 8;
            return MpegContainer::ProgramStream;
        }
        if (IsAudioStream(*code) || IsVideoStream(*code) || *code == kPrivateStream1) {
            // One stream code proves little, so the payload must also begin with a start code
            // right behind the PES header, as it does when a video sequence starts there.
            if (const auto pes = ReadPesHeader(bytes, *code); pes && LeadingStartCode(bytes.subspan(pes->size)))
                return MpegContainer::PesStream;
        }
    }
    return MpegContainer::Unknown;
}

bool CBaseSplitterFileEx::StartsWithSequenceHeader()
{
    Seek(0);
    return LeadingStartCode(Peek(kStartCodeSize)) == kVideoSequenceCode;
}

std::optional<MpegPacket> CBaseSplitterFileEx::ReadContainerPacket()
{
    switch (m_container) {
    case MpegContainer::ProgramStream:
    case MpegContainer::PesStream:
        return ReadProgramPacket();
    case MpegContainer::TransportStream:
        return ReadTransportPacket();
    case MpegContainer::Pva:
        return ReadPvaPacket();
    case MpegContainer::VideoElementary:
        return ReadVideoElementaryPacket();
    case MpegContainer::Unknown:
        break;
    }
    return std::nullopt;
}

std::optional<MpegPacket> CBaseSplitterFileEx::ReadProgramPacket()
{
    // The search leaves the position behind the start code, which is why the packet's own position
    // is set back by the code's size below.
    const uint8_t code = NextStartCode(kSearchLimit).value_or(0);
    if (code == kPackCode)
        Skip(int64_t(ReadPackHeader(Peek(PackHeader::kLargestSize)).value_or(PackHeader{}).size));
    else if (code == kSystemHeaderCode)
        Skip(int64_t(ReadSystemHeader(Peek(SystemHeader::kFixedSize)).value_or(SystemHeader{}).size));
    // Pack and system headers have codes below this range, so after being skipped they end the
    // call with nothing; the next call goes on behind them.
    if (code < kPrivateStream1 || code > kLastVideoStream)
        return std::nullopt;

    const std::optional<PesHeader> header = ReadPesHeader(Peek(PesHeader::kLargestSize), code);
    if (!header)
        return std::nullopt;
    MpegPacket packet{.position = GetPos() - int64_t(kStartCodeSize)};
    TakeOver(*header, code, packet);
    Skip(int64_t(header->size));
    // A header that states no size gives an empty payload, and the next call looks for a start
    // code from there. At the end of the file the payload may be shorter than stated, so the skip
    // goes by what was got.
    packet.payload = Peek(header->payloadSize.value_or(0));
    Skip(std::ssize(packet.payload));
    return packet;
}

bool CBaseSplitterFileEx::FindTransportPacket()
{
    // In step, one sync byte is enough. Out of step, a second one a packet further on is demanded,
    // since the value may also occur in the payload.
    if (HasSyncAt(Peek(1), 0))
        return true;
    const ByteSpan bytes = Peek(2 * m_tsPacketLength);
    const size_t reach = std::min(m_tsPacketLength, bytes.size());
    size_t at = 0;
    while (at < reach && !(HasSyncAt(bytes, at) && HasSyncAt(bytes, at + m_tsPacketLength)))
        ++at;
    // Without a match this passes the whole stretch searched, so that the next call tries new
    // bytes. At the end of the file the stretch is empty and the position stays.
    Skip(int64_t(at));
    return at < reach;
}

std::optional<MpegPacket> CBaseSplitterFileEx::ReadTransportPacket()
{
    if (!FindTransportPacket())
        return std::nullopt;
    MpegPacket packet{.position = GetPos()};
    const std::optional<TsHeader> header = ReadTsHeader(Peek(TsHeader::kPacketSize));
    // After a bad header, one byte on is enough to look for the sync anew. After a good one, 192
    // bytes lead past the packet and the arrival time of the next, onto its sync byte.
    Skip(header ? int64_t(m_tsPacketLength) : 1);
    if (!header || header->payload.empty() || header->isScrambled)
        return std::nullopt;

    packet.pid = header->pid;
    packet.startsUnit = header->startsUnit;
    packet.payload = header->payload;
    // Units without a PES header, such as tables, keep their whole payload and are known by their
    // pid alone.
    if (const auto code = packet.startsUnit ? LeadingStartCode(packet.payload) : std::nullopt) {
        if (const auto pes = ReadPesHeader(packet.payload.subspan(kStartCodeSize), *code)) {
            TakeOver(*pes, *code, packet);
            packet.payload = packet.payload.subspan(kStartCodeSize + pes->size);
        }
    }
    return packet;
}

ByteSpan CBaseSplitterFileEx::PeekTransportPackets(size_t most)
{
    if (m_container != MpegContainer::TransportStream)
        return {};
    const ByteSpan bytes = Peek(most * m_tsPacketLength);
    if (bytes.size() < TsHeader::kPacketSize)
        return {};
    // The last packet needs only its 188 bytes, without the 4 that precede the next. At a length
    // of 192, 572 bytes hold (572 - 188) / 192 + 1 = 3 packets, where a plain division would give
    // 2.
    const size_t count = (bytes.size() - TsHeader::kPacketSize) / m_tsPacketLength + 1;
    return bytes.first((count - 1) * m_tsPacketLength + TsHeader::kPacketSize);
}

std::optional<TsContinuation> CBaseSplitterFileEx::ReadTransportContinuation(ByteSpan packet)
{
    const std::optional<TsHeader> header = ReadTsHeader(packet);
    // A packet that starts a unit is left out, since its PES header has to be read by
    // ReadTransportPacket.
    if (!header || header->startsUnit || header->isScrambled || header->payload.empty())
        return std::nullopt;
    return TsContinuation{header->pid, header->payload};
}

/// From a sequence header or group of pictures to the next one, or a piece of a group that is too long for a packet.
std::optional<MpegPacket> CBaseSplitterFileEx::ReadVideoElementaryPacket()
{
    constexpr size_t kLargestPacket = 1 << 20;
    const ByteSpan bytes = Peek(kLargestPacket);
    if (bytes.empty())
        return std::nullopt;
    // The headers before the first picture go with it.
    size_t size = bytes.size();
    std::optional<size_t> at = FindStartCodeOf(kPictureCode, bytes);
    // The search for the end begins behind the first picture; otherwise a group header right after
    // the sequence header would cut the packet before any picture. Adding 3 steps past the prefix
    // of the code just found, so it is not found again. If no picture or no further header turns
    // up, all the bytes peeked make the packet.
    for (at = at ? FindStartCode(bytes, *at + 3) : at; at; at = FindStartCode(bytes, *at + 3)) {
        if (bytes[*at + 3] == kVideoSequenceCode || bytes[*at + 3] == kGroupOfPicturesCode) {
            size = *at;
            break;
        }
    }
    MpegPacket packet{.position = GetPos(), .pesId = kFirstVideoStream, .payload = bytes.first(size)};
    Skip(int64_t(size));
    return packet;
}

bool CBaseSplitterFileEx::FindPvaPacket()
{
    // The bytes passed stay passed when the limit is reached, so a further call continues the
    // search from there.
    for (int64_t tried = 0; tried < kSearchLimit; ++tried) {
        const ByteSpan bytes = Peek(PvaHeader::kFixedSize);
        if (bytes.empty() || StartsWithPvaSync(bytes))
            return !bytes.empty();
        Skip(1);
    }
    return false;
}

std::optional<MpegPacket> CBaseSplitterFileEx::ReadPvaPacket()
{
    if (!FindPvaPacket())
        return std::nullopt;
    const ByteSpan bytes = Peek(PvaHeader::kFixedSize + PvaHeader::kLargestBody);
    const std::optional<PvaHeader> header = ReadPvaHeader(bytes);
    if (!header) {
        Skip(1);
        return std::nullopt;
    }

    MpegPacket packet{.position = GetPos(), .pid = header->streamId, .pts = header->pts};
    if (header->streamId == PvaHeader::kVideo || header->streamId == PvaHeader::kAudio)
        packet.pesId = header->streamId == PvaHeader::kVideo ? kFirstVideoStream : kFirstAudioStream;
    // The end of the file may cut the body, so the payload is limited to the bytes there are.
    packet.payload = bytes.subspan(header->size, std::min(header->payloadSize, bytes.size() - header->size));
    Skip(int64_t(header->size + header->payloadSize));
    return packet;
}
