/*
 * Writes RealMedia structures in big-endian order into a growing byte array, with fixed values or
 * zeros in the fields that the shape does not set.
 */
#include "support/RealMediaWriter.h"

#include "platform/base/ByteWriter.h"

#include <string_view>

namespace {

constexpr uint16_t kHeaderVersion = 5;
/// The bytes of the header from its version on, before the codec's data.
constexpr uint32_t kHeaderBytes = 70;
constexpr uint16_t kSampleBits = 16;

} // namespace

Bytes RealChunk(const char* id, ByteSpan body, uint16_t version)
{
    constexpr uint32_t kChunkHead = 10;
    Bytes chunk;
    ByteWriter out(chunk);
    // Takes exactly four characters without looking for an end, so the id must have at least that
    // many.
    out.Put(AsBytes(std::string_view(id, 4)));
    // The size counts the 10 bytes of the head too: a body of 20 bytes gives 30.
    out.U32BE(uint32_t(kChunkHead + body.size()));
    out.U16BE(version);
    out.Put(body);
    return chunk;
}

Bytes RealAudioHeader(const RealAudioShape& shape)
{
    Bytes header;
    ByteWriter out(header);
    out.Put(AsBytes(std::string_view(".ra\xFD", 4)));
    out.U16BE(kHeaderVersion);
    out.U16BE(0);
    out.Put(AsBytes(std::string_view(".ra5", 4)));
    out.U32BE(0);
    out.U16BE(kHeaderVersion);
    out.U32BE(kHeaderBytes);
    out.U16BE(shape.flavour);
    out.U32BE(shape.codedFrameSize);
    // Round brackets make this 12 zero bytes; braces would make two bytes, 12 and 0.
    out.Put(Bytes(12, 0));
    out.U16BE(shape.height);
    out.U16BE(shape.frameSize);
    out.U16BE(shape.subPacketSize);
    out.U16BE(0);
    out.Put(Bytes(6, 0));
    out.U16BE(shape.sampleRate);
    out.U16BE(0);
    out.U16BE(kSampleBits);
    out.U16BE(shape.channels);
    out.Put(AsBytes(std::string_view(shape.interleaver, 4)));
    out.Put(AsBytes(std::string_view(shape.codec, 4)));
    out.Put(Bytes(4, 0));
    out.U32BE(uint32_t(shape.codecData.size()));
    out.Put(shape.codecData);
    return header;
}
