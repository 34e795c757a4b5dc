/*
 * Walks the chunks of a RealMedia file and keeps their contents in the public members, then reads
 * packets one at a time from the current file position. `ParseHeaders` reads each chunk header,
 * hands the body to `ReadChunkBody` and seeks to the next chunk. Order in the file matters: the
 * index and the size probe use the stream records collected so far. The functions in `rm` work on
 * bytes in memory; they read a group of fields first and test for overrun afterwards, so values
 * must not be used before that test.
 */
#include "filters/splitters/realmedia/RMFile.h"

#include "platform/base/BitReader.h"

using namespace rm;

namespace {

// A 4-byte id, a 4-byte size and a 2-byte version. The size in a chunk counts these 10 bytes too.
constexpr size_t kChunkHeaderSize = 10;
constexpr uint32_t kFileId = FourCCBE(".RMF");
constexpr uint32_t kBareAudioId = 0x2E7261FD; // ".ra" and 0xFD
constexpr uint16_t kInterpretedVersion = 0;

// The array type admits only literals of exactly four characters and their terminator. Big-endian
// order matches ids read with `U32BE`.
constexpr uint32_t Id(const char (&text)[5])
{
    return FourCCBE(text);
}

std::string ReadText(ByteReader& in, size_t lengthBytes)
{
    const uint64_t length = in.UIntBE(lengthBytes);
    return std::string(AsText(in.Take(length)));
}

/// The number in a slice header: 14 bits, or 30 bits when the 15th is clear. `mark` tells whether the top bit is a
/// flag of its own.
uint32_t ReadSliceNumber(ByteReader& in, bool& mark)
{
    const uint16_t first = in.U16BE();
    mark = first & 0x8000;
    // 0x4123 has the bit set and gives 0x123, or 291, from 2 bytes. 0x0001 followed by 0x86A0 has
    // it clear and gives 100000 from 4 bytes.
    if (first & 0x4000)
        return first & 0x3FFF;
    return (uint32_t(first) << 16 | in.U16BE()) & 0x3FFFFFFF;
}

/// Widths, then heights A and B, by their codes.
constexpr uint32_t kWidths[8] = {160, 176, 240, 320, 352, 640, 704, 0};
constexpr uint32_t kHeightsA[8] = {120, 132, 144, 240, 288, 480, 0, 0};
constexpr uint32_t kHeightsB[4] = {180, 360, 576, 0};

/// A side that the table does not hold: 4 times each byte, for as long as the bytes are 255.
uint32_t ReadLongSide(BitReader& in)
{
    uint32_t side = 0;
    // Bytes 255, 255, 10 give 1020 + 1020 + 40 = 2080. The overrun test ends the loop when the
    // data runs out.
    for (uint32_t code = 255; code == 255 && !in.Overrun();) {
        code = in.Bits(8);
        side += 4 * code;
    }
    return side;
}

std::optional<FrameSize> ParseSize(BitReader& in, FrameSize size)
{
    // Code 7 has the entry 0, which sends the width to `ReadLongSide`.
    size.width = kWidths[in.Bits(3)];
    if (size.width == 0)
        size.width = ReadLongSide(in);
    uint32_t code = in.Bits(3);
    size.height = kHeightsA[code];
    if (size.height == 0) {
        // Codes 6 and 7 take one more bit, and the low two bits of the result index the second
        // table: 6 then 0 gives 180, 6 then 1 gives 360, 7 then 0 gives 576. 7 then 1 finds 0, and
        // the height follows in full.
        code = ((code << 1) | in.Bits(1)) & 3;
        size.height = kHeightsB[code];
        if (size.height == 0)
            size.height = ReadLongSide(in);
    }
    if (in.Overrun())
        return std::nullopt;
    return size;
}

} // namespace

namespace rm {

std::optional<SliceHeader> ReadSliceHeader(ByteReader& in)
{
    SliceHeader slice;
    slice.header = in.U8();
    slice.kind = SliceKind(slice.header >> 6);
    if (slice.kind == SliceKind::WholeFrame) {
        in.Skip(1);
        // Taken after the skipped byte, so it counts picture bytes only. The offset stays 0.
        slice.frameLength = uint32_t(in.Remaining());
        return in.Overrun() ? std::nullopt : std::optional(slice);
    }
    // `WholeFrame` has already returned, so of the kinds left only `LastWithTime` has this bit set
    // and lacks the extra byte.
    if (!(slice.header & 0x40))
        in.Skip(1); // sub-sequence
    slice.frameLength = ReadSliceNumber(in, slice.merged);
    bool unused = false;
    // The second number means a time, a distance from the frame's end or an offset, depending on
    // the kind. Its top bit has to be masked off but is not reported.
    const uint32_t field = ReadSliceNumber(in, unused);
    slice.sequence = in.U8();
    switch (slice.kind) {
    case SliceKind::LastWithTime:
        slice.time = field;
        slice.offset = 0;
        break;
    case SliceKind::CountedFromEnd:
        // With a frame of 5000 bytes and a field of 1200 the offset is 3800. A field larger than
        // the frame gives 0, where a plain subtraction would wrap.
        slice.offset = slice.frameLength - std::min(field, slice.frameLength);
        break;
    default:
        slice.offset = field;
    }
    // An offset equal to the frame length is still accepted.
    if (in.Overrun() || slice.offset > slice.frameLength)
        return std::nullopt;
    return slice;
}

std::optional<RealVideoHeader> ReadRealVideoHeader(ByteSpan data)
{
    ByteReader in(data);
    RealVideoHeader header;
    // The fixed fields take 34 bytes, and up to 14 size bytes bring the header to `kSize`. Numbers
    // are big-endian, but the codes are read little-endian so that they compare equal to `FourCC`
    // values.
    header.headerSize = in.U32BE();
    header.fourcc1 = in.U32LE();
    header.codec = in.U32LE();
    header.width = in.U16BE();
    header.height = in.U16BE();
    header.bitsPerPixel = in.U16BE();
    in.Skip(4);
    header.frameRate = in.U32BE();
    header.type1 = in.U32BE();
    header.type2 = in.U32BE();
    // Writers store only the sizes that the codec has, so a short tail is no fault.
    const ByteSpan sizes = in.Rest().first(std::min(in.Remaining(), header.frameSizes.size()));
    std::copy(sizes.begin(), sizes.end(), header.frameSizes.begin());
    if (in.Overrun())
        return std::nullopt;
    return header;
}

size_t FindRealAudioHeader(ByteSpan data)
{
    // Keeps the subtraction at the end from wrapping.
    if (data.size() < 4)
        return 0;
    // A match needs two more bytes after ".ra". In 20 bytes the last start tried is 15, and the
    // fallback is 16.
    for (size_t i = 0; i + 5 <= data.size(); ++i) {
        if (data[i] == '.' && data[i + 1] == 'r' && data[i + 2] == 'a')
            return i;
    }
    return data.size() - 4;
}

std::optional<RealAudioHeader> ReadRealAudioHeader(ByteSpan bytes)
{
    ByteReader in(bytes);
    RealAudioHeader header;
    in.Skip(4); // ".ra" 0xFD
    header.version1 = in.U16BE();
    in.Skip(2);
    header.fourcc2 = in.U32LE();
    in.Skip(4);
    header.version2 = in.U16BE();
    header.headerSize = in.U32BE();
    header.flavor = in.U16BE();
    header.codedFrameSize = in.U32BE();
    in.Skip(12);
    header.subPacketHeight = in.U16BE();
    header.frameSize = in.U16BE();
    header.subPacketSize = in.U16BE();
    in.Skip(2);
    // The shared fields end at byte 48. Version 4 with two 4-byte codes then reaches byte 66 and
    // puts the codec's data at 69; version 5 reaches 70 and puts it at 74. The overrun test covers
    // only the fields read, so that offset can lie past the end of the data.
    if (header.version1 == 4) {
        header.sampleRate = in.U16BE();
        in.Skip(2);
        header.sampleSize = in.U16BE();
        header.channels = in.U16BE();
        const uint8_t interleaverLength = in.U8();
        const ByteSpan interleaver = in.Take(interleaverLength);
        // A code of another length is stored as 0, but its bytes have been consumed, so the fields
        // after it are still read from the right place.
        header.interleaver = interleaverLength == 4 ? ByteReader(interleaver).U32LE() : 0;
        const uint8_t codecLength = in.U8();
        const ByteSpan codec = in.Take(codecLength);
        header.codec = codecLength == 4 ? ByteReader(codec).U32LE() : 0;
        header.codecDataOffset = in.Position() + 3;
    } else if (header.version1 == 5) {
        in.Skip(6);
        header.sampleRate = in.U16BE();
        in.Skip(2);
        header.sampleSize = in.U16BE();
        header.channels = in.U16BE();
        header.interleaver = in.U32LE();
        header.codec = in.U32LE();
        header.codecDataOffset = in.Position() + 4;
    } else {
        return std::nullopt;
    }
    if (in.Overrun())
        return std::nullopt;
    return header;
}

std::optional<FrameSize> ParseRealVideoFrameSize(ByteSpan picture)
{
    BitReader in(picture);
    in.Skip(26);
    return ParseSize(in, {});
}

std::optional<FrameSize> ParseRealVideoFrameSizeEx(ByteSpan picture)
{
    BitReader in(picture);
    FrameSize size;
    in.Skip(9);
    // With this flag clear the size starts at bit 26, as in `ParseRealVideoFrameSize`. With it set
    // the size starts at bit 31, or at 33 when the last flag adds two bits.
    if (in.Flag()) {
        size.interlaced = in.Flag();
        size.topFieldFirst = in.Flag();
        size.repeatField = in.Flag();
        in.Skip(1);
        if (in.Flag())
            in.Skip(2);
    }
    in.Skip(16);
    return ParseSize(in, size);
}

} // namespace rm

// Headers

HRESULT CRMFile::Open()
{
    RETURN_IF_FAILED(Attach(SourceNeed::WholeFile));
    return ParseHeaders();
}

HRESULT CRMFile::ParseHeaders()
{
    Seek(0);
    for (bool first = true; GetLength() - GetPos() > 0; first = false) {
        const int64_t chunkStart = GetPos();
        const Result<Bytes> header = ReadBytes(kChunkHeaderSize);
        // A cut-off chunk header ends the walk without an error, and what was read before it is
        // kept.
        if (!header)
            return S_OK;
        ByteReader in(*header);
        const uint32_t id = in.U32BE();
        int64_t size = in.U32BE();
        const uint16_t version = in.U16BE();

        if (first && id != kFileId)
            return E_FAIL;
        // A data chunk may claim more than the file holds, since its packets are read one by one.
        // Another chunk that does so ends the walk, again with success.
        if (chunkStart + size > GetLength() && id != Id("DATA"))
            return S_OK;
        if (id == kBareAudioId)
            return E_FAIL;
        // A chunk of another version is passed over by its size alone.
        if (version == kInterpretedVersion)
            RETURN_IF_FAILED(ReadChunkBody(id, chunkStart, chunkStart + size));

        // Writers have put the data right after the content strings, whatever the size said.
        if (id == Id("CONT") && ByteReader(Peek(4)).U32BE() == Id("DATA"))
            size = GetPos() - chunkStart;
        // Only ever moves forward. A size smaller than what was already read, even 0, leaves the
        // position after the bytes consumed, so each pass advances by at least the chunk header
        // and the loop ends.
        if (chunkStart + size > GetPos())
            Seek(chunkStart + size);
    }
    return S_OK;
}

// Expects the file position just after the chunk header. Ids it does not know succeed without
// reading anything, and the caller then skips them.
HRESULT CRMFile::ReadChunkBody(uint32_t id, int64_t chunkStart, int64_t chunkEnd)
{
    if (id == Id("CONT")) {
        // Read from the file, not the chunk: its size may be wrong.
        const auto text = [this] {
            const uint16_t length = uint16_t(ReadBits(16));
            const Result<Bytes> bytes = ReadBytes(length);
            return bytes ? std::string(AsText(*bytes)) : std::string();
        };
        // Each call moves past one length-prefixed string, so these four must stay in file order.
        // A string that cannot be read becomes empty.
        content.title = text();
        content.author = text();
        content.copyright = text();
        content.comment = text();
        return S_OK;
    }
    if (id == Id("DATA")) {
        DataChunk chunk;
        chunk.packetCount = uint32_t(ReadBits(32));
        chunk.nextChunk = uint32_t(ReadBits(32));
        if (Overrun())
            return E_FAIL;
        // The packets start 18 bytes into the chunk: its 10-byte header and the two counts just
        // read.
        chunk.firstPacket = GetPos();
        dataChunks.push_back(chunk);
        // Must run while the file stands at the first packet. Only streams whose records came
        // before this chunk are probed.
        ProbeVideoDimensions();
        return S_OK;
    }
    if (id != Id(".RMF") && id != Id("PROP") && id != Id("MDPR") && id != Id("INDX") && id != Id(".SUB"))
        return S_OK;

    // A chunk of size 30 has a body of 20 bytes. A size below 10 gives an empty body instead of
    // wrapping to a huge count.
    const Result<Bytes> body =
        ReadBytes(uint64_t(std::max<int64_t>(chunkEnd - chunkStart, kChunkHeaderSize)) - kChunkHeaderSize);
    if (!body)
        return body.Code();
    ByteReader in(*body);
    if (id == Id(".RMF")) {
        fileHeader.version = in.U32BE();
        // A chunk of 16 bytes has room for only a 2-byte count after the header and the version;
        // otherwise the count takes 4 bytes.
        fileHeader.headerCount = chunkEnd - chunkStart == 16 ? in.U16BE() : in.U32BE();
    } else if (id == Id("PROP")) {
        Properties read;
        for (uint32_t* field : {&read.maxBitRate, &read.avgBitRate, &read.maxPacketSize, &read.avgPacketSize,
                                &read.packetCount, &read.duration, &read.preroll, &read.indexOffset, &read.dataOffset})
            *field = in.U32BE();
        read.streamCount = in.U16BE();
        read.flags = in.U16BE();
        // Stored only when complete, so a short record leaves the former properties whole.
        if (!in.Overrun())
            properties = read;
    } else if (id == Id("MDPR")) {
        MediaProperties stream;
        stream.stream = in.U16BE();
        for (uint32_t* field : {&stream.maxBitRate, &stream.avgBitRate, &stream.maxPacketSize, &stream.avgPacketSize,
                                &stream.startTime, &stream.preroll, &stream.duration})
            *field = in.U32BE();
        stream.name = ReadText(in, 1);
        stream.mime = ReadText(in, 1);
        stream.typeSpecific = ToBytes(in.Take(in.U32BE()));
        // A record whose lengths pass its chunk is left out.
        if (!in.Overrun())
            mediaProperties.push_back(std::move(stream));
    } else if (id == Id("INDX")) {
        ReadIndex(in);
    } else if (id == Id(".SUB") && !body->empty()) {
        ReadTextStreams(*body);
    }
    return S_OK;
}

void CRMFile::ReadIndex(ByteReader& in)
{
    const uint32_t count = in.U32BE();
    const uint16_t stream = in.U16BE();
    in.Skip(4); // next index chunk
    // Without a video or audio record the main stream is -1, which no 16-bit number equals, so no
    // entry is kept.
    const bool isMain = int(stream) == FindMainStream();
    // The count may exceed what the chunk holds; the end of the data stops the loop as well.
    for (uint32_t i = 0; i < count && !in.AtEnd(); ++i) {
        // Such an entry consumes just these 2 bytes and still uses up one of the count.
        if (in.U16BE() != 0)
            continue;
        IndexEntry entry;
        entry.time = in.U32BE();
        entry.position = in.U32BE();
        entry.packet = in.U32BE();
        if (in.Overrun())
            return;
        // Entries of other streams have to be read to get past them. Several index chunks for the
        // main stream add up in one list.
        if (isMain)
            index.push_back(entry);
    }
}

void CRMFile::ReadTextStreams(ByteSpan body)
{
    ByteReader in(body);
    const auto terminated = [&in] {
        const ByteSpan rest = in.Rest();
        const auto end = std::ranges::find(rest, uint8_t(0));
        const std::string text(AsText(rest.first(size_t(end - rest.begin()))));
        // Text without a terminator runs to the end of the data, and the extra 1 then causes the
        // overrun that the loop below tests for.
        in.Skip(text.size() + 1);
        return text;
    };
    while (!in.AtEnd()) {
        TextStream stream;
        stream.name = terminated();
        const std::string lengthText = terminated();
        char* end = nullptr;
        // `end` stops at the first character that is no digit, so "12x" is rejected. A number too
        // large for the type becomes its maximum and fails the comparison with the remaining
        // bytes.
        const unsigned long long length = std::strtoull(lengthText.c_str(), &end, 10);
        // A length that passes the chunk, or is no number, ends the list.
        if (in.Overrun() || lengthText.empty() || *end != 0 || length > in.Remaining())
            return;
        stream.data = std::string(AsText(in.Take(length)));
        textStreams.push_back(std::move(stream));
    }
}

/// A RealVideo 4 stream may have pictures of another size than its header says; its first key frame tells.
void CRMFile::ProbeVideoDimensions()
{
    for (MediaProperties& stream : mediaProperties) {
        // Each stream's search starts from the same first packet, and the seek at the loop's end
        // returns there. The early `continue`s come before any packet is read, so they need no
        // seek.
        const int64_t position = GetPos();
        if (stream.mime != kVideoMime)
            continue;
        // Each data chunk probes again, so the answer from an earlier one is dropped first.
        stream.width = stream.height = 0;
        const std::optional<RealVideoHeader> header = ReadRealVideoHeader(stream.typeSpecific);
        if (!header || (header->codec != FourCC("RV40") && header->codec != FourCC("RV41")))
            continue;
        // The packet count does not bound this loop. It ends at the stream's first key frame or
        // when no further packet can be read.
        for (PacketHeader packet; ReadPacket(packet, true) == S_OK;) {
            if (packet.stream != stream.stream || packet.length == 0 || !packet.IsKeyFrame())
                continue;
            ByteReader in(packet.payload);
            const std::optional<SliceHeader> slice = ReadSliceHeader(in);
            if (slice && !in.AtEnd()) {
                const ByteSpan picture = in.Rest();
                const std::optional<FrameSize> size = header->codec == FourCC("RV41")
                                                          ? ParseRealVideoFrameSizeEx(picture)
                                                          : ParseRealVideoFrameSize(picture);
                if (size && (size->width != header->width || size->height != header->height)) {
                    stream.width = size->width;
                    stream.height = size->height;
                }
            }
            // Only the first key frame is examined, even if it yields no size.
            break;
        }
        Seek(position);
    }
}

// Packets

HRESULT CRMFile::ReadPacket(PacketHeader& packet, bool whole)
{
    // Clears what an earlier call left, since the return for an unknown version sets no field.
    packet = PacketHeader{};
    const uint16_t version = uint16_t(ReadBits(16));
    if (Overrun())
        return E_FAIL;
    if (version > 1)
        return S_OK;
    packet.length = uint16_t(ReadBits(16));
    packet.stream = uint16_t(ReadBits(16));
    packet.time = uint32_t(ReadBits(32));
    packet.reserved = uint8_t(ReadBits(8));
    packet.flags = uint32_t(ReadBits(8));
    if (Overrun())
        return E_FAIL;
    // A length of 1012 means 1000 payload bytes. Lengths up to 12 mean none, where the subtraction
    // alone would wrap for smaller ones.
    const size_t size = packet.length > kPacketHeaderSize ? packet.length - kPacketHeaderSize : 0;
    if (size > uint64_t(GetRemaining()))
        return E_FAIL;
    if (!whole) {
        // Both ways leave the file at the next packet, so calls can follow one another without a
        // seek.
        Skip(int64_t(size));
        return S_OK;
    }
    if (packet.length != 0) {
        Result<Bytes> payload = ReadBytes(size);
        if (!payload)
            return payload.Code();
        packet.payload = *std::move(payload);
    }
    return S_OK;
}

int CRMFile::FindMainStream() const
{
    // The whole list is searched for video before audio is tried, so an audio record that comes
    // first in the file does not win.
    for (const std::string_view mime : {kVideoMime, kAudioMime}) {
        const auto found = std::ranges::find(mediaProperties, mime, &MediaProperties::mime);
        if (found != mediaProperties.end())
            return found->stream;
    }
    return -1;
}
