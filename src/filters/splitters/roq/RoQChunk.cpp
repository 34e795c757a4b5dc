/*
 * Decodes a chunk's little-endian header.
 */
#include "filters/splitters/roq/RoQChunk.h"

#include "platform/base/ByteReader.h"

namespace roq {

std::optional<ChunkHeader> ReadChunkHeader(ByteSpan bytes)
{
    ByteReader in(bytes);
    // Braces evaluate left to right, which keeps the reads in byte order.
    ChunkHeader header{ChunkId(in.U16LE()), in.U32LE(), in.U16LE()};
    if (in.Overrun())
        return std::nullopt;
    return header;
}

} // namespace roq
