#pragma once

#include "filters/splitters/base/BaseSplitterFile.h"
#include "filters/splitters/dsm/DsmFormat.h"
#include "platform/graph/MediaType.h"

#include <map>
#include <set>

class IDSMResourceBagImpl;
class IDSMChapterBagImpl;

namespace dsm {

/// Where a packet's body lies.
struct PacketHeader {
    PacketType type = PacketType::FileInfo;
    int64_t syncPosition = 0; ///< Of its "DSMS".
    int64_t bodyPosition = 0;
    uint64_t length = 0;

    /// Saturates for a length that no file can have.
    int64_t End() const
    {
        const auto room = uint64_t(std::numeric_limits<int64_t>::max() - bodyPosition);
        return length > room ? std::numeric_limits<int64_t>::max() : bodyPosition + int64_t(length);
    }
};

struct SyncPoint {
    REFERENCE_TIME time = 0;
    int64_t position = 0;
};

/// A sample packet as read; without time its start is `kNoTime`.
struct SamplePacket {
    uint8_t track = 0;
    bool syncPoint = false;
    REFERENCE_TIME start = kNoTime;
    REFERENCE_TIME stop = kNoTime;
    ByteSpan data;

    bool HasTime() const { return start != kNoTime; }
};

using InfoMap = std::map<std::string, QString>;

} // namespace dsm

/// Reads a DSM file: its streams, properties, attachments, chapters and index at opening, its packets afterwards.
class CDSMSplitterFile : public CBaseSplitterFile {
public:
    /// Neither random access nor a whole file is needed; with them the duration and the index at the end are read.
    CDSMSplitterFile(IAsyncReader& reader, IDSMResourceBagImpl& resources, IDSMChapterBagImpl& chapters);

    /// Reads the head of the file, and its tail where it can. E_FAIL for a file that is not DSM or has no streams.
    HRESULT Open();

    /// Finds the next packet within `limit` bytes and moves to its body. False with 2 bytes or fewer left, when the
    /// limit is passed, or when the header is cut; the position is then where the search stopped.
    bool Sync(dsm::PacketHeader& header, int64_t limit);
    /// The body of the packet; empty for one that passes the end of the file.
    std::optional<Bytes> ReadBody(const dsm::PacketHeader& header);
    /// Empty for a body too short for its times.
    static std::optional<dsm::SamplePacket> ReadSample(ByteSpan body);

    /// The file position to read from for a time relative to the first sample's.
    int64_t FindSyncPoint(REFERENCE_TIME time);

    std::map<uint8_t, CMediaType> mediaTypes;
    REFERENCE_TIME firstTime = 0;
    REFERENCE_TIME duration = 0;
    std::vector<dsm::SyncPoint> syncPoints;
    dsm::InfoMap fileInfo;
    std::map<uint8_t, dsm::InfoMap> streamInfo;

private:
    /// Reads file information, stream information, media types, chapters, sync points and resources.
    void ReadMetadata(const dsm::PacketHeader& header, ByteSpan body);
    void ReadTail();
    int64_t SearchByScanning(REFERENCE_TIME time);
    /// The first timed sample from the position on, within `end`.
    std::optional<std::pair<dsm::PacketHeader, dsm::SamplePacket>> NextTimedSample(int64_t end);

    IDSMResourceBagImpl& m_resources;
    IDSMChapterBagImpl& m_chapters;
    /// Packets of chapters and resources already taken, so that the tail does not add them again.
    std::set<int64_t> m_readMetadata;
};
