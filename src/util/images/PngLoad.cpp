/*
 * Decodes a PNG from memory through libpng into four-byte pixels. LoadPngFromMemory checks the
 * signature, owns the libpng structures and buffers, and calls Decode, which has libpng pull its
 * bytes through ReadFromMemory. A libpng error jumps back into Decode, which then returns false,
 * so cleanup takes the same path on success and failure.
 */
#include "util/images/PngLoad.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

constexpr size_t kSignatureBytes = 8;
/// A picture of more pixels is refused before its rows are allocated.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

struct MemoryReader {
    ByteSpan data;
    size_t position = 0;
};

void ReadFromMemory(png_structp png, png_bytep destination, size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Subtracting cannot wrap, since the position starts at 8 in data of at least 8 bytes and
    // grows only after this check. png_error does not return.
    if (length > reader->data.size() - reader->position)
        png_error(png, "Read Error");
    std::memcpy(destination, reader->data.data() + reader->position, length);
    reader->position += length;
}

void IgnoreWarning(png_structp, png_const_charp) {}

/// Holds only plain data across the library's long jumps; the caller owns `pixels`.
bool Decode(png_structp png, png_infop info, MemoryReader& reader, PngPixels& out, std::vector<png_bytep>& rows,
            Bytes& rgb)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &reader, ReadFromMemory);
    // The reader starts behind the signature, so libpng must be told not to expect it.
    png_set_sig_bytes(png, int(kSignatureBytes));
    png_read_info(png, info);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_packing(png);
    png_set_expand(png);
    png_set_bgr(png);
    // Makes the channel count and row size below describe the transformed rows: a palette image
    // now reports 3 channels, a grey one 1 and is refused.
    png_read_update_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_channels(png, info) != 3 || uint64_t(width) * height > kMaxPixels)
        return false;
    const size_t rowBytes = png_get_rowbytes(png, info);
    rgb.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = rgb.data() + y * rowBytes;
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so data cut off after the last row fails too.
    png_read_end(png, nullptr);

    out.width = int(width);
    out.height = int(height);
    return true;
}

} // namespace

std::optional<PngPixels> LoadPngFromMemory(ByteSpan data)
{
    if (data.size() < kSignatureBytes || png_sig_cmp(data.data(), 0, kSignatureBytes) != 0)
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    MemoryReader reader{data, kSignatureBytes};
    PngPixels image;
    std::vector<png_bytep> rows;
    Bytes rgb;
    const bool decoded = Decode(png, info, reader, image, rows, rgb);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded)
        return std::nullopt;

    // The zero fill supplies each fourth byte, as the loop copies three. In a picture 2 wide,
    // pixel (1, 1) goes from offset 9 to offset 12.
    image.pixels.assign(size_t(image.width) * image.height * 4, 0);
    const size_t rowBytes = size_t(image.width) * 3;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            std::memcpy(&image.pixels[(size_t(y) * image.width + x) * 4], &rgb[y * rowBytes + x * 3], 3);
    return image;
}
