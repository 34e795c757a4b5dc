/*
 * Undoes a track's content encodings on one buffer, in place and in the order of the list. Expand
 * passes over encodings whose scope bits do not match and stops at the first that it cannot undo,
 * encryption among them; the buffer may then be half processed, so a caller has to discard it.
 */
#include "filters/containers/matroska/Model.h"
#include "util/Inflate.h"

namespace matroska {
namespace {

constexpr size_t kLargestFrame = 64 << 20;

bool Decompress(Bytes& data, const ContentEncoding& encoding)
{
    if (encoding.algorithm == ContentEncoding::Algorithm::HeaderStripping) {
        // Header stripping left out the same leading bytes from every frame; they are kept in the
        // settings and go back in front.
        data.insert(data.begin(), encoding.settings.begin(), encoding.settings.end());
        return data.size() <= kLargestFrame;
    }
    if (encoding.algorithm != ContentEncoding::Algorithm::Zlib)
        return false;
    std::optional<Bytes> inflated = Inflate(data, kLargestFrame);
    if (inflated)
        data = *std::move(inflated);
    // Still true after the move, which empties the bytes but not the optional.
    return inflated.has_value();
}

} // namespace

bool TrackEntry::Expand(Bytes& data, EncodingScope scope) const
{
    return std::ranges::all_of(encodings, [&](const ContentEncoding& encoding) {
        if (!(encoding.scopes & uint64_t(scope)))
            return true;
        if (encoding.type == ContentEncoding::Type::Compression)
            return Decompress(data, encoding);
        return encoding.type != ContentEncoding::Type::Encryption;
    });
}

} // namespace matroska
