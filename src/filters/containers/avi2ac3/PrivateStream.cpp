#include "filters/containers/avi2ac3/PrivateStream.h"

#include "platform/graph/MediaGuids.h"

namespace dvd {
namespace {

/// SCR 0, mux rate 25200, no stuffing.
constexpr uint8_t kPackHeader[kPackHeaderBytes] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04,
                                                   0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
/// The length of a PES packet counts what follows its length field.
constexpr size_t kCountedHeaderBytes = kPesHeaderBytes - 6;

} // namespace

size_t HeaderBytes(const GUID& major)
{
    if (major == MEDIATYPE_DVD_ENCRYPTED_PACK)
        return kPackHeaderBytes + kPesHeaderBytes;
    return major == MEDIATYPE_MPEG2_PES ? kPesHeaderBytes : 0;
}

size_t WriteHeaders(const GUID& major, size_t payload, uint8_t substreamId, MutableByteSpan out,
                    uint16_t firstAccessUnit)
{
    const size_t length = HeaderBytes(major);
    if (out.size() < length)
        return 0;
    uint8_t* at = out.data();
    if (major == MEDIATYPE_DVD_ENCRYPTED_PACK)
        at = std::copy(std::begin(kPackHeader), std::end(kPackHeader), at);
    if (length == 0)
        return 0;
    const auto packetLength = uint16_t(payload + kCountedHeaderBytes);
    const uint8_t pes[kPesHeaderBytes] = {
        0x00,
        0x00,
        0x01,
        0xBD,
        uint8_t(packetLength >> 8),
        uint8_t(packetLength),
        0x81,
        0x80,
        0x08, // original or copy; a time; 8 bytes of header data
        0x21,
        0x00,
        0x01,
        0x00,
        0x01, // a time of 0
        0xFF,
        0xFF,
        0xFF, // stuffing
        substreamId,
        0x01, // one frame
        uint8_t(firstAccessUnit >> 8),
        uint8_t(firstAccessUnit),
    };
    std::copy(std::begin(pes), std::end(pes), at);
    return length;
}

} // namespace dvd
