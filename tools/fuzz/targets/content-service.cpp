// The content service's answer to a torrent request: the reply with its header, then the packed torrent in it.

#include "harness/FuzzHarness.h"
#include "musicbox/ContentService.h"
#include "util/Inflate.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Bytes> payload = ParseServiceReply(InputOf(data, size));
    if (!payload || payload->size() < sizeof(uint32_t))
        return 0;
    // As the client unpacks it before it writes the torrent: a stated size, then the deflated bytes.
    constexpr uint32_t kLargestTorrent = 8 << 20;
    uint32_t unpacked = 0;
    std::memcpy(&unpacked, payload->data(), sizeof unpacked);
    if (unpacked <= kLargestTorrent)
        Inflate(ByteSpan(*payload).subspan(sizeof unpacked), unpacked);
    return 0;
}
