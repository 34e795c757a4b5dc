/*
 * Finds pages in a byte stream and turns them into `OggPage` values, one per call. `ReadPage`
 * first has `SyncToPage` move the position to the next capture pattern, then parses the fixed
 * header, the lacing and the data through `Peek`, and moves past the page once the whole of it has
 * been read. The spans it returns point into the peeked bytes.
 */
#include "filters/splitters/ogg/OggFile.h"

#include "platform/base/ByteReader.h"

#include <numeric>

namespace {

constexpr std::string_view kCapturePattern = "OggS";
constexpr size_t kHeaderSize = 27;
constexpr size_t kSearchStride = 65536;

enum PageFlag : uint8_t { Continued = 0x01, First = 0x02, Last = 0x04 };

} // namespace

HRESULT COggFile::Init()
{
    RETURN_IF_FAILED(Attach(SourceNeed::KnownLength));
    return SyncToPage({}) ? S_OK : E_FAIL;
}

bool COggFile::SyncToPage(const Interrupt& interrupt)
{
    if (AsText(Peek(kCapturePattern.size())) == kCapturePattern)
        return true;
    for (;;) {
        // The window is three bytes longer than the stride, so a pattern that begins at offset
        // 65535 is still found whole.
        const std::string_view window = AsText(Peek(kSearchStride + kCapturePattern.size() - 1));
        if (const size_t at = window.find(kCapturePattern); at != window.npos) {
            Skip(int64_t(at));
            return true;
        }
        // A window no longer than the stride means that the data has run out.
        if (window.size() <= kSearchStride || !interrupt || interrupt())
            return false;
        Skip(kSearchStride);
    }
}

std::optional<OggPage> COggFile::ReadPage(const Interrupt& interrupt)
{
    if (!SyncToPage(interrupt))
        return std::nullopt;
    OggPage page{.position = GetPos()};

    ByteReader header(Peek(kHeaderSize));
    header.Skip(kCapturePattern.size() + 1); // and the version
    const uint8_t flags = header.U8();
    const auto granule = int64_t(header.U64LE());
    page.serial = header.U32LE();
    page.sequence = header.U32LE();
    header.Skip(sizeof(uint32_t)); // checksum
    const size_t segments = header.U8();
    if (header.Overrun())
        return std::nullopt;
    page.continuesPacket = flags & Continued;
    page.opensStream = flags & First;
    page.closesStream = flags & Last;
    page.granule = granule != -1 ? std::optional(granule) : std::nullopt;

    const ByteSpan lacing = Peek(kHeaderSize + segments).subspan(kHeaderSize);
    // Lacing of 255, 255 and 10 gives 520 bytes of data.
    const size_t dataSize = std::accumulate(lacing.begin(), lacing.end(), size_t(0));
    ByteReader whole(Peek(kHeaderSize + segments + dataSize));
    whole.Skip(kHeaderSize);
    page.lacing = whole.Take(segments);
    page.data = whole.Take(dataSize);
    if (whole.Overrun())
        return std::nullopt;
    Skip(int64_t(whole.Position()));
    return page;
}
