/*
 * Reads the nested, length-prefixed boxes of a file. ReadBoxHeader settles a box's size against
 * the room around it, ReadBox adds the body and moves the reader past it, and FindBox repeats that
 * to walk down a path.
 */
#include "filters/splitters/mp4/Box.h"

namespace mp4 {

std::optional<BoxHeader> ReadBoxHeader(ByteReader& in, uint64_t room)
{
    constexpr uint64_t kToTheEnd = 0;
    constexpr uint64_t kLongSizeFollows = 1;

    uint64_t size = in.U32BE();
    const uint32_t type = in.U32BE();
    const size_t headerSize = size == kLongSizeFollows ? kLongBoxHeaderSize : kBoxHeaderSize;
    if (size == kLongSizeFollows)
        size = in.U64BE();
    else if (size == kToTheEnd)
        size = room;
    size = std::min(size, room);
    // This check keeps the body size from wrapping: a stated size of 4 is less than the 8 header
    // bytes and gives nothing.
    if (in.Overrun() || size < headerSize)
        return std::nullopt;
    return BoxHeader{type, size - headerSize};
}

std::optional<Box> ReadBox(ByteReader& in)
{
    const std::optional<BoxHeader> header = ReadBoxHeader(in, in.Remaining());
    return header ? std::optional(Box{header->type, in.Take(header->bodySize)}) : std::nullopt;
}

ByteSpan FindBox(ByteSpan boxes, std::string_view path)
{
    const size_t slash = path.find('/');
    // Just the first four characters are compared, so each step of a path must be exactly four
    // long.
    const uint32_t type = ByteReader(AsBytes(path)).U32BE();
    for (ByteReader in(boxes); const std::optional<Box> box = ReadBox(in);) {
        if (box->type == type)
            return slash == path.npos ? box->body : FindBox(box->body, path.substr(slash + 1));
    }
    return {};
}

uint8_t ReadVersion(ByteReader& in)
{
    return uint8_t(in.U32BE() >> 24);
}

} // namespace mp4
