/*
 * Finds DSM packets by their marker and turns their bodies into media types, properties, chapters,
 * resources, an index and samples. Open walks from the start to the first sample with a time;
 * given random access, ReadTail then scans from the end for the duration and the index.
 * FindSyncPoint answers a seek from that index, or searches the samples when it has too few
 * points. They share the one read position of the base class: Sync leaves it at a packet's body,
 * and the caller moves it on before the next Sync.
 */
#include "filters/splitters/dsm/DSMSplitterFile.h"

#include "platform/base/ByteReader.h"
#include "platform/base/CodePage.h"
#include "util/DSMChapterBag.h"
#include "util/DSMResourceBag.h"

using namespace dsm;

namespace {

constexpr int64_t kBlock = 65536;
/// A halving of the span stops below this many bytes.
constexpr int64_t kSmallestBisection = 1048576;
constexpr int kMostBisections = 10;

/// A UTF-8 text up to its zero byte. Empty when the body ends first.
std::optional<QString> ReadString(ByteReader& in)
{
    const ByteSpan rest = in.Rest();
    const auto end = std::ranges::find(rest, 0);
    if (end == rest.end())
        return std::nullopt;
    const ByteSpan text = in.Take(size_t(end - rest.begin()) + 1);
    return DecodeText(text.first(text.size() - 1), CodePage::Utf8);
}

/// A magnitude of `bytes` bytes, negated for `negative`.
int64_t SignedValue(ByteReader& in, int bytes, bool negative)
{
    const auto magnitude = int64_t(in.UIntBE(size_t(bytes)));
    return negative ? -magnitude : magnitude;
}

GUID ReadGuid(ByteReader& in)
{
    return in.Read<GUID>();
}

/// Key and value pairs up to the end of the body; false when they do not end with it.
bool ReadInfo(ByteReader& in, InfoMap& info)
{
    // Five bytes are the least a pair can take: its key and the zero byte of an empty value. A
    // repeated key keeps its last value, and pairs read before a failure stay in `info`.
    while (in.Remaining() >= 5) {
        std::string key(AsText(in.Take(kKeyLength)));
        const std::optional<QString> value = ReadString(in);
        if (!value)
            return false;
        info[std::move(key)] = *value;
    }
    return in.AtEnd();
}

std::optional<CMediaType> ReadMediaType(ByteReader& in)
{
    CMediaType type;
    type.majortype = ReadGuid(in);
    type.subtype = ReadGuid(in);
    const uint32_t flags = in.U32BE();
    type.bFixedSizeSamples = flags >> 31;
    type.bTemporalCompression = flags >> 30 & 1;
    type.lSampleSize = flags & 0x3FFFFFFF;
    type.formattype = ReadGuid(in);
    type.format = ToBytes(in.Rest());
    if (in.Overrun())
        return std::nullopt;
    return type;
}

void ReadChapters(ByteReader& in, IDSMChapterBagImpl& chapters)
{
    // Each chapter stores its distance from the one before, so the time runs on through the loop.
    // Bit 7 of the flags is the sign and bits 4 to 6 count the bytes: 0xA0 followed by 01 00 moves
    // the time back by 256.
    REFERENCE_TIME time = 0;
    while (!in.AtEnd()) {
        const uint8_t flags = in.U8();
        time += SignedValue(in, flags >> 4 & 7, flags >> 7);
        const std::optional<QString> name = ReadString(in);
        if (!name || in.Overrun())
            break;
        chapters.AddChapter(time, *name);
    }
    chapters.SortChapters();
}

// Decodes differences as ReadChapters does, but a cut entry discards the whole index, where a cut
// chapter leaves those before it in place.
bool ReadSyncPoints(ByteReader& in, std::vector<SyncPoint>& points)
{
    points.clear();
    SyncPoint point;
    while (!in.AtEnd()) {
        const uint8_t flags = in.U8();
        point.time += SignedValue(in, flags >> 4 & 7, flags >> 7);
        point.position += int64_t(in.UIntBE(flags >> 1 & 7));
        if (in.Overrun()) {
            points.clear();
            return false;
        }
        points.push_back(point);
    }
    return true;
}

void ReadResource(ByteReader& in, IDSMResourceBagImpl& resources)
{
    const uint8_t compression = in.U8() >> 6;
    const std::optional<QString> name = ReadString(in);
    const std::optional<QString> description = name ? ReadString(in) : std::nullopt;
    const std::optional<QString> mime = description ? ReadString(in) : std::nullopt;
    // No compression has been defined.
    if (mime && compression == 0)
        resources.AddResource(*name, *description, *mime, in.Rest());
}

/// The index of the last point at or before the time, or -1.
int FindPoint(const std::vector<SyncPoint>& points, REFERENCE_TIME time)
{
    // The binary search needs points in ascending order of time. With points at 0, 10 and 20, a
    // time of 15 gives index 1.
    const auto after = std::ranges::upper_bound(points, time, {}, &SyncPoint::time);
    return int(after - points.begin()) - 1;
}

} // namespace

CDSMSplitterFile::CDSMSplitterFile(IAsyncReader& reader, IDSMResourceBagImpl& resources, IDSMChapterBagImpl& chapters)
    : CBaseSplitterFile(reader), m_resources(resources), m_chapters(chapters)
{}

// Packets

bool CDSMSplitterFile::Sync(PacketHeader& header, int64_t limit)
{
    AlignToByte();
    // The marker itself takes four reads, so a limit of 0 accepts a packet only right at the
    // position; each further unit allows one stray byte before it.
    int64_t budget = limit + 4;
    uint32_t last = 0;
    for (;;) {
        if (budget-- <= 0 || GetRemaining() <= 2)
            return false;
        last = last << 8 | uint32_t(ReadBits(8));
        if (last == kSyncMarker)
            break;
    }
    header.syncPosition = GetPos() - 4;
    header.type = PacketType(ReadBits(5));
    // The low three bits hold the size of the length field less one. A byte of 0x21 is type 4, a
    // sample, whose length takes two bytes.
    const int lengthBytes = int(ReadBits(3)) + 1;
    header.length = ReadBits(lengthBytes * 8);
    header.bodyPosition = GetPos();
    return !Overrun();
}

std::optional<Bytes> CDSMSplitterFile::ReadBody(const PacketHeader& header)
{
    // Comparing first keeps a false length from asking for a huge buffer. The maximum with 0 stops
    // a negative difference from turning into a vast unsigned one.
    if (header.length > uint64_t(std::max<int64_t>(GetLength() - header.bodyPosition, 0)))
        return std::nullopt;
    Seek(header.bodyPosition);
    Result<Bytes> body = ReadBytes(header.length);
    if (!body)
        return std::nullopt;
    return std::move(*body);
}

std::optional<SamplePacket> CDSMSplitterFile::ReadSample(ByteSpan body)
{
    ByteReader in(body);
    SamplePacket sample{.track = in.U8()};
    const uint8_t flags = in.U8();
    sample.syncPoint = flags >> 7;
    const bool negative = flags >> 6 & 1;
    const int startBytes = flags >> 3 & 7;
    const int durationBytes = flags & 7;
    // A negative sign on zero start bytes marks a sample without time; its duration bytes are
    // still skipped, so that the payload starts in the right place. Flags of 0x91 mean a sync
    // point with two bytes of start and one of duration, 0x40 a sample without time.
    if (!negative || startBytes != 0) {
        sample.start = SignedValue(in, startBytes, negative);
        sample.stop = sample.start + int64_t(in.UIntBE(durationBytes));
    } else {
        in.Skip(durationBytes);
    }
    if (in.Overrun())
        return std::nullopt;
    // This is a view into `body`, valid only as long as the caller keeps those bytes.
    sample.data = in.Rest();
    return sample;
}

// Opening

HRESULT CDSMSplitterFile::Open()
{
    RETURN_IF_FAILED(Attach(SourceNeed::KnownLength));
    Seek(0);
    if (ReadBits(32) != kSyncMarker || PacketType(ReadBits(5)) != PacketType::FileInfo || Overrun())
        return E_FAIL;
    Seek(0);
    m_resources.RemoveResources(0);
    m_chapters.RemoveAllChapters();

    bool timed = false;
    // With a limit of 0 the packets of the head must adjoin; the first stray byte ends the walk.
    for (PacketHeader header; !timed && Sync(header, 0);) {
        std::optional<Bytes> body = ReadBody(header);
        if (!body)
            break;
        if (header.type == PacketType::FileInfo && !body->empty() && body->front() > kVersion)
            return E_FAIL;
        if (header.type == PacketType::Sample) {
            if (const std::optional<SamplePacket> sample = ReadSample(*body); sample && sample->HasTime()) {
                firstTime = sample->start;
                timed = true;
            }
        } else {
            ReadMetadata(header, *body);
        }
        Seek(header.End());
    }
    if (!timed)
        return E_FAIL;

    if (IsRandomAccess())
        ReadTail();
    // A file that starts before zero keeps its own zero. From -5 to a last stop of 100 the tail
    // gives 105, which becomes 100 here, and sample times are then not shifted.
    if (firstTime < 0) {
        duration += firstTime;
        firstTime = 0;
    }
    return mediaTypes.empty() ? E_FAIL : S_OK;
}

void CDSMSplitterFile::ReadMetadata(const PacketHeader& header, ByteSpan body)
{
    ByteReader in(body);
    switch (header.type) {
    case PacketType::FileInfo:
        in.Skip(1); // the version
        ReadInfo(in, fileInfo);
        break;
    case PacketType::StreamInfo: {
        const uint8_t stream = in.U8();
        if (!in.Overrun())
            ReadInfo(in, streamInfo[stream]);
        break;
    }
    case PacketType::MediaType:
        if (header.length >= kMediaTypeFixedBytes) {
            const uint8_t stream = in.U8();
            if (std::optional<CMediaType> type = ReadMediaType(in))
                mediaTypes[stream] = std::move(*type);
        }
        break;
    case PacketType::Chapters:
        // The tail of a small file overlaps its head. The marker's position identifies a packet,
        // so its chapters are added once; sync points need no such guard, as a new index replaces
        // the old one.
        if (m_readMetadata.insert(header.syncPosition).second)
            ReadChapters(in, m_chapters);
        break;
    case PacketType::SyncPoints:
        ReadSyncPoints(in, syncPoints);
        break;
    case PacketType::Resource:
        if (m_readMetadata.insert(header.syncPosition).second)
            ReadResource(in, m_resources);
        break;
    case PacketType::Sample:
        break;
    }
}

void CDSMSplitterFile::ReadTail()
{
    const int64_t length = GetLength();
    const int64_t blocks = (length + kBlock - 1) / kBlock;
    // Goes back block by block and stops after the first one with a timed sample. In a file of
    // 150000 bytes the blocks start at 84464, 18928 and 0.
    for (int64_t i = 1; i <= blocks; ++i) {
        const int64_t start = std::max<int64_t>(0, length - i * kBlock);
        Seek(start);
        bool timed = false;
        for (PacketHeader header; GetPos() < start + kBlock && Sync(header, kBlock);) {
            std::optional<Bytes> body = ReadBody(header);
            if (!body) {
                // The marker may be chance bytes in a payload, so the search resumes just after
                // it, not at the end it claims.
                Seek(header.syncPosition + 4);
                continue;
            }
            if (header.type == PacketType::Sample) {
                if (const std::optional<SamplePacket> sample = ReadSample(*body); sample && sample->HasTime()) {
                    duration = std::max(duration, sample->stop - firstTime);
                    timed = true;
                }
            } else if (header.type != PacketType::FileInfo && header.type != PacketType::StreamInfo &&
                       header.type != PacketType::MediaType) {
                ReadMetadata(header, *body);
            }
            Seek(header.End());
        }
        if (timed)
            break;
    }
}

// Seeking

int64_t CDSMSplitterFile::FindSyncPoint(REFERENCE_TIME time)
{
    // Points hold times as stored in the file, so the first time is added to the relative one. A
    // time before the first point starts at the beginning.
    if (syncPoints.size() >= 2) {
        const int found = FindPoint(syncPoints, firstTime + time);
        return found < 0 ? 0 : syncPoints[size_t(found)].position;
    }
    if (duration <= 0 || time <= firstTime)
        return 0;
    return SearchByScanning(time);
}

std::optional<std::pair<PacketHeader, SamplePacket>> CDSMSplitterFile::NextTimedSample(int64_t end)
{
    for (PacketHeader header; GetPos() < end && Sync(header, kBlock);) {
        if (header.type == PacketType::Sample) {
            if (std::optional<Bytes> body = ReadBody(header)) {
                if (std::optional<SamplePacket> sample = ReadSample(*body); sample && sample->HasTime()) {
                    Seek(header.End());
                    // The data points into `body`, which ends with this block, so it must not
                    // leave with the sample.
                    sample->data = {};
                    return std::pair{header, *sample};
                }
            }
        }
        Seek(std::max(header.End(), header.syncPosition + 4));
    }
    return std::nullopt;
}

int64_t CDSMSplitterFile::SearchByScanning(REFERENCE_TIME time)
{
    int64_t min = 0;
    int64_t max = GetLength();
    // Each round roughly halves the span, so 1 GiB is down to about 1 MiB after ten. `min` is 0 or
    // the position of a sample earlier than the time, from which the pass below goes forward.
    for (int i = 0; i < kMostBisections && max - min >= kSmallestBisection; ++i) {
        Seek((min + max) / 2);
        const auto found = NextTimedSample(max);
        if (!found)
            break;
        if (found->second.start - firstTime >= time)
            max = std::max(found->first.syncPosition - kBlock, min);
        else
            min = found->first.syncPosition;
    }

    Seek(min);
    while (const auto found = NextTimedSample(GetLength())) {
        if (found->second.start - firstTime >= time) {
            max = found->first.syncPosition;
            break;
        }
    }

    // Back from there until every stream that is not text has a sync point.
    std::set<uint8_t> unsatisfied;
    for (const auto& [stream, type] : mediaTypes) {
        if (type.majortype != MEDIATYPE_Text && type.majortype != MEDIATYPE_Subtitle)
            unsatisfied.insert(stream);
    }
    int64_t result = max;
    while (max > 0 && !unsatisfied.empty()) {
        min = std::max<int64_t>(max - kBlock, 0);
        Seek(min);
        for (PacketHeader header; GetPos() < max && Sync(header, kBlock);) {
            if (header.type == PacketType::Sample && header.syncPosition < max) {
                if (std::optional<Bytes> body = ReadBody(header)) {
                    const std::optional<SamplePacket> sample = ReadSample(*body);
                    // A stream can be erased once, so its earliest sync point in the block counts.
                    // The smallest position wins, so that reading from there meets the sync points
                    // of all streams found.
                    if (sample && sample->HasTime() && sample->syncPoint && unsatisfied.erase(sample->track))
                        result = std::min(result, header.syncPosition);
                }
            }
            Seek(std::max(header.End(), header.syncPosition + 4));
        }
        max = min;
    }
    return result;
}
