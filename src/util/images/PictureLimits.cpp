#include "util/images/PictureLimits.h"

#include "platform/base/ByteReader.h"

#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

constexpr int64_t kPictureBytesPerPixel = 4;
/// A PNG, MNG or JNG signature: its first byte, then the kind's three letters, then these four.
constexpr uint8_t kChunkedFirstBytes[] = {0x89, 0x8A, 0x8B};
constexpr uint8_t kChunkedSignatureRest[] = {'\r', '\n', 0x1A, '\n'};
constexpr size_t kSignatureBytes = 8;
constexpr size_t kChunkTypeBytes = 4;
constexpr size_t kChunkCrcBytes = 4;

bool IsChunkedPicture(ByteSpan file)
{
    return file.size() >= kSignatureBytes &&
           std::ranges::find(kChunkedFirstBytes, file[0]) != std::end(kChunkedFirstBytes) &&
           std::ranges::equal(file.subspan(4, 4), kChunkedSignatureRest);
}

} // namespace

void LimitPictureMemory()
{
    QImageReader::setAllocationLimit(kLargestPictureMegabytes);
}

bool IsWithinPictureLimit(QSize size)
{
    return !size.isValid() ||
           int64_t(size.width()) * size.height() * kPictureBytesPerPixel <= int64_t(kLargestPictureMegabytes) << 20;
}

bool HasChunkLongerThanItsFile(ByteSpan file)
{
    if (!IsChunkedPicture(file))
        return false;
    ByteReader in(file.subspan(kSignatureBytes));
    while (in.Remaining() >= sizeof(uint32_t) + kChunkTypeBytes) {
        const uint32_t length = in.U32BE();
        const ByteSpan type = in.Take(kChunkTypeBytes);
        // What follows the end chunk is no part of the picture, and its decoder reads no further.
        if (std::ranges::equal(type, AsBytes(std::string_view("IEND"))) ||
            std::ranges::equal(type, AsBytes(std::string_view("MEND"))))
            return false;
        if (length > in.Remaining())
            return true;
        in.Skip(length);
        in.Skip(std::min(kChunkCrcBytes, in.Remaining()));
    }
    return false;
}
