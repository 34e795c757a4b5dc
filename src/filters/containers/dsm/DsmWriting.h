#pragma once

// The packets of a DSM file, as bytes.

#include "filters/splitters/dsm/DsmFormat.h"
#include "platform/base/ByteWriter.h"
#include "platform/graph/MediaType.h"
#include "util/DSMChapterBag.h"
#include "util/DSMPropertyBag.h"
#include "util/DSMResourceBag.h"

#include <string>
#include <vector>

namespace dsm {

/// A property with a 4-character key.
struct InfoEntry {
    std::string key;
    QString value;
};

/// Reading from `position`, every stream reaches one of its sync points by `time`.
struct IndexEntry {
    REFERENCE_TIME time = 0;
    int64_t position = 0;
};

/// The fewest bytes that hold the number; 0 for 0.
int MagnitudeBytes(uint64_t value);
void PutPacketHeader(ByteWriter& out, PacketType type, uint64_t length);

/// Keeps the properties whose names are 4 characters of Latin-1, in order.
std::vector<InfoEntry> InfoEntriesOf(const IDSMPropertyBag& bag);
Bytes FileInfoPacket(const std::vector<InfoEntry>& entries);
/// Empty when there are no entries.
Bytes StreamInfoPacket(uint8_t stream, const std::vector<InfoEntry>& entries);
Bytes MediaTypePacket(uint8_t stream, const CMediaType& type);
Bytes ResourcePacket(const CDSMResource& resource);
/// Of chapters sorted by start; empty when there are none.
Bytes ChaptersPacket(const std::vector<DSMChapterItem>& chapters);
/// The header and the body up to the payload, which follows it. Without `start` the sample has no time.
Bytes SampleHead(uint8_t stream, bool syncPoint, std::optional<REFERENCE_TIME> start, REFERENCE_TIME stop,
                 uint64_t payloadLength);
Bytes SyncPointsPacket(const std::vector<IndexEntry>& entries);

} // namespace dsm
