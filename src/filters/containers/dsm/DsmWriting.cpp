/*
 * Builds the packets of a DSM file as byte strings for the caller to write. PutPacketHeader needs
 * the length of what follows it, so a body is either built first or its size counted beforehand.
 * Times, durations and position steps take only as many bytes as their magnitude needs, and a flag
 * byte ahead of them tells those counts and the sign of a time.
 */
#include "filters/containers/dsm/DsmWriting.h"

#include "util/DSMPropertyBag.h"

namespace dsm {

namespace {

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

void PutString(ByteWriter& out, const QByteArray& text)
{
    out.Put(AsBytes(text));
    out.U8(0);
}

uint64_t Magnitude(int64_t value)
{
    // Negated in unsigned arithmetic, as the lowest int64_t has no positive counterpart.
    return value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
}

/// A signed difference as its flag byte's sign and size, and its bytes after.
struct Difference {
    bool negative;
    int bytes;
    uint64_t magnitude;
};

Difference DifferenceOf(int64_t value)
{
    const uint64_t magnitude = Magnitude(value);
    return {value < 0, MagnitudeBytes(magnitude), magnitude};
}

Bytes InfoPacket(PacketType type, uint8_t lead, const std::vector<InfoEntry>& entries)
{
    std::vector<QByteArray> values;
    // Starts at one for the lead byte. An entry adds its key, its text and the closing zero, so a
    // text of 3 bytes adds kKeyLength + 4.
    uint64_t length = 1;
    for (const InfoEntry& entry : entries) {
        values.push_back(Utf8(entry.value));
        length += uint64_t(values.back().size()) + kKeyLength + 1;
    }
    Bytes bytes;
    ByteWriter out(bytes);
    PutPacketHeader(out, type, length);
    out.U8(lead);
    for (size_t i = 0; i < entries.size(); ++i) {
        out.Put(AsBytes(entries[i].key));
        PutString(out, values[i]);
    }
    return bytes;
}

} // namespace

// Zero takes no bytes at all, 255 takes one and 256 takes two.
int MagnitudeBytes(uint64_t value)
{
    int bytes = 0;
    for (; value; value >>= 8)
        ++bytes;
    return bytes;
}

// The byte after the marker holds the type in its upper five bits and the size of the length, less
// one, in the lower three. A length of 300 takes two bytes, so the lower bits are 1 and the bytes
// 01 2C follow; a length of 0 still takes one byte.
void PutPacketHeader(ByteWriter& out, PacketType type, uint64_t length)
{
    const int lengthBytes = std::max(MagnitudeBytes(length), 1);
    out.U32BE(kSyncMarker);
    out.U8(uint8_t(uint8_t(type) << 3 | (lengthBytes - 1)));
    out.UIntBE(length, lengthBytes);
}

std::vector<InfoEntry> InfoEntriesOf(const IDSMPropertyBag& bag)
{
    std::vector<InfoEntry> entries;
    for (const QString& key : bag.GetPropertyInfo(0, bag.CountProperties())) {
        const QByteArray narrow = key.toLatin1();
        // Keys are written with neither length nor terminator, so one of another size would shift
        // all that follows. Converting back finds the keys with characters that Latin-1 lacks.
        if (narrow.size() == kKeyLength && QString::fromLatin1(narrow) == key)
            entries.push_back({narrow.toStdString(), bag.GetProperty(key).value_or(QString())});
    }
    return entries;
}

Bytes FileInfoPacket(const std::vector<InfoEntry>& entries)
{
    return InfoPacket(PacketType::FileInfo, kVersion, entries);
}

Bytes StreamInfoPacket(uint8_t stream, const std::vector<InfoEntry>& entries)
{
    return entries.empty() ? Bytes() : InfoPacket(PacketType::StreamInfo, stream, entries);
}

Bytes MediaTypePacket(uint8_t stream, const CMediaType& type)
{
    Bytes bytes;
    ByteWriter out(bytes);
    // kMediaTypeFixedBytes has to match what is written here beside the format block: the stream
    // byte, three GUIDs and a 32-bit word.
    PutPacketHeader(out, PacketType::MediaType, type.format.size() + kMediaTypeFixedBytes);
    out.U8(stream);
    out.Put(BytesOf(type.majortype));
    out.Put(BytesOf(type.subtype));
    out.U32BE(uint32_t(type.bFixedSizeSamples) << 31 | uint32_t(type.bTemporalCompression) << 30 |
              (type.lSampleSize & 0x3FFFFFFF));
    out.Put(BytesOf(type.formattype));
    out.Put(type.format);
    return bytes;
}

Bytes ResourcePacket(const CDSMResource& resource)
{
    const QByteArray name = Utf8(resource.name);
    const QByteArray description = Utf8(resource.desc);
    const QByteArray mime = Utf8(resource.mime);
    Bytes bytes;
    ByteWriter out(bytes);
    // The 4 counts the flag byte and the three terminating zeros.
    PutPacketHeader(out, PacketType::Resource,
                    uint64_t(name.size() + description.size() + mime.size()) + resource.data.size() + 4);
    out.U8(0); // not compressed
    PutString(out, name);
    PutString(out, description);
    PutString(out, mime);
    out.Put(resource.data);
    return bytes;
}

Bytes ChaptersPacket(const std::vector<DSMChapterItem>& chapters)
{
    if (chapters.empty())
        return {};
    Bytes body;
    ByteWriter out(body);
    REFERENCE_TIME previous = 0;
    for (const DSMChapterItem& chapter : chapters) {
        // A time is told as the step from the chapter before, the first from 0. Chapters at 0 and
        // 10000000 give the flag byte 0x00 with no time bytes, then 0x30 with the bytes 98 96 80.
        const Difference step = DifferenceOf(chapter.start - previous);
        previous = chapter.start;
        out.U8(uint8_t(step.negative << 7 | step.bytes << 4));
        out.UIntBE(step.magnitude, step.bytes);
        PutString(out, Utf8(chapter.name));
    }
    Bytes bytes;
    ByteWriter packet(bytes);
    PutPacketHeader(packet, PacketType::Chapters, body.size());
    packet.Put(body);
    return bytes;
}

Bytes SampleHead(uint8_t stream, bool syncPoint, std::optional<REFERENCE_TIME> start, REFERENCE_TIME stop,
                 uint64_t payloadLength)
{
    // The sign set with no bytes tells a sample without a time; a start of 0 has the sign clear.
    Difference time{true, 0, 0};
    uint64_t duration = 0;
    if (start) {
        time = DifferenceOf(*start);
        duration = stop > *start ? uint64_t(stop - *start) : 0;
    }
    const int durationBytes = MagnitudeBytes(duration);
    Bytes bytes;
    ByteWriter out(bytes);
    // The payload counts in the length although the caller writes it after this head.
    PutPacketHeader(out, PacketType::Sample, payloadLength + uint64_t(time.bytes + durationBytes) + kSampleFixedBytes);
    out.U8(stream);
    // For a sync point from 400000 to 800000, start and duration take three bytes each, which
    // makes 0x9B.
    out.U8(uint8_t(syncPoint << 7 | time.negative << 6 | time.bytes << 3 | durationBytes));
    out.UIntBE(time.magnitude, time.bytes);
    out.UIntBE(duration, durationBytes);
    return bytes;
}

Bytes SyncPointsPacket(const std::vector<IndexEntry>& entries)
{
    Bytes body;
    ByteWriter out(body);
    IndexEntry previous;
    for (const IndexEntry& entry : entries) {
        const Difference time = DifferenceOf(entry.time - previous.time);
        // Positions must not decrease from entry to entry, since this step has no sign; times may
        // go either way.
        const uint64_t step = uint64_t(entry.position - previous.position);
        const int stepBytes = MagnitudeBytes(step);
        out.U8(uint8_t(time.negative << 7 | time.bytes << 4 | stepBytes << 1));
        out.UIntBE(time.magnitude, time.bytes);
        out.UIntBE(step, stepBytes);
        previous = entry;
    }
    Bytes bytes;
    ByteWriter packet(bytes);
    PutPacketHeader(packet, PacketType::SyncPoints, body.size());
    packet.Put(body);
    return bytes;
}

} // namespace dsm
