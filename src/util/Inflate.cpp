/*
 * Inflates into a buffer that grows until zlib leaves part of it unused, which means that the
 * stream or the input has ended.
 */
#include "util/Inflate.h"

#include <QScopeGuard>

#define ZLIB_CONST
#include <zlib.h>

std::optional<Bytes> Inflate(ByteSpan packed, size_t limit)
{
    constexpr size_t kLeastGrowth = 1024;
    z_stream stream{.next_in = packed.data(), .avail_in = uInt(packed.size())};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    const auto cleanUp = qScopeGuard([&] { inflateEnd(&stream); });

    Bytes unpacked;
    int status = Z_OK;
    while (status == Z_OK && stream.avail_out == 0) {
        const size_t done = unpacked.size();
        if (done > limit)
            return std::nullopt;
        // One byte beyond `limit` reveals a result that is too long. With 100 packed bytes the
        // sizes run 1224, 3472, 7968.
        unpacked.resize(std::min(2 * std::max(done, packed.size()) + kLeastGrowth, limit + 1));
        stream.next_out = &unpacked[done];
        stream.avail_out = uInt(unpacked.size() - done);
        status = inflate(&stream, Z_NO_FLUSH);
    }
    // `Z_OK` here means that the input ran out early; what was unpacked is kept.
    if ((status != Z_OK && status != Z_STREAM_END) || stream.total_out > limit)
        return std::nullopt;
    unpacked.resize(stream.total_out);
    return unpacked;
}
