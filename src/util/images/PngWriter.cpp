/*
 * Turns a DIB in memory into a PNG file. CPngWriter::Run parses the DIB in three steps that fill
 * one DibLayout and one ColourTable, then EncodeImage converts the rows to the layout libpng
 * expects and compresses them into a byte array. The target file is opened only after that has
 * succeeded. The parsing steps and EncodeImage report trouble as an optional WriteFailure, where
 * an empty optional means success, and Run turns it into the result and the stored error text.
 */
#include "util/images/PngWriter.h"

#include "platform/base/ByteReader.h"
#include "platform/graph/FormatBlocks.h"

#include <QSaveFile>

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace {

constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr int kMaxSide = 1000000;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr size_t kMaskBytes = 12; ///< Red, green and blue.

// ReadHeader, ReadCompression and ReadPalette fill this in that order; the conversion and the
// encoder only read it.
struct DibLayout {
    int width = 0;
    int height = 0; ///< Positive.
    bool topDown = false;
    int bits = 0;
    uint32_t compression = 0;
    bool is565 = false;
    int xPelsPerMeter = 0;
    int yPelsPerMeter = 0;
    std::vector<png_color> palette;
    size_t pixelOffset = 0; ///< Of the rows in the DIB, when they follow the colour table.
};

// Assembles a little-endian value byte by byte, so `at` needs no alignment. The caller must have
// checked that four bytes are there.
uint32_t U32At(ByteSpan bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

uint16_t U16At(ByteSpan bytes, size_t at)
{
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

size_t RowStride(int bits, int width)
{
    // Rounds the bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, so 12 bytes.
    return size_t((int64_t(bits) * width + 31) / 32 * 4);
}

/// The pixel rows as libpng takes them, top row first.
struct PngRows {
    size_t rowBytes = 0;
    Bytes data;
};

/// Expands run-length coded rows into one index a byte, bottom row first; a damaged run stops the expansion.
Bytes ExpandRle(ByteSpan coded, int width, int height, bool fourBits)
{
    // Pixels that the coded data skips or never reaches keep index 0.
    Bytes indices(size_t(width) * height, 0);
    int x = 0;
    int y = 0;
    size_t at = 0;
    // Drops pixels outside the picture but still advances x, so an overlong run neither wraps into
    // the next row nor writes past the array.
    auto put = [&](uint8_t index) {
        if (x < width && y < height)
            indices[size_t(y) * width + x] = index;
        ++x;
    };
    while (at + 1 < coded.size() && y < height) {
        const uint8_t count = coded[at];
        const uint8_t value = coded[at + 1];
        at += 2;
        // A nonzero first byte repeats the second. After a zero, the second byte is a code: 0 ends
        // the row, 1 ends the picture, 2 moves the position, and 3 or more counts the literal
        // pixels that follow.
        if (count > 0) {
            // With four bits the two nibbles alternate, high one first: count 5 and value 0x12
            // give 1, 2, 1, 2, 1.
            for (int i = 0; i < count; ++i)
                put(fourBits ? uint8_t(i % 2 ? value & 0x0f : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 1 >= coded.size())
                break;
            // The move goes right and up, as rows run from the bottom. A y at or past the height
            // ends the loop.
            x += coded[at];
            y += coded[at + 1];
            at += 2;
        } else {
            // Two four-bit pixels share a byte, so 5 literal pixels take 3 bytes.
            const size_t bytes = fourBits ? (value + 1) / 2 : value;
            if (at + bytes > coded.size())
                break;
            for (int i = 0; i < value; ++i)
                put(fourBits ? uint8_t(i % 2 ? coded[at + i / 2] & 0x0f : coded[at + i / 2] >> 4) : coded[at + i]);
            // Literal data is padded to an even length: after 3 bytes the position moves by 4.
            at += (bytes + 1) & ~size_t(1);
        }
    }
    return indices;
}

// Reads uncompressed rows without bounds checks, so `pixels` must hold stride times height bytes;
// Run checks this beforehand.
PngRows ConvertRows(const DibLayout& dib, ByteSpan pixels, bool keepAlpha)
{
    const int width = dib.width;
    const int height = dib.height;
    PngRows rows;
    const bool rle = dib.compression == kRle8 || dib.compression == kRle4;
    Bytes expanded;
    size_t stride = RowStride(dib.bits, width);
    if (rle) {
        expanded = ExpandRle(pixels, width, height, dib.compression == kRle4);
        stride = size_t(width);
    }
    const ByteSpan source = rle ? ByteSpan(expanded) : pixels;
    // ExpandRle puts the bottom row first whatever the sign of the header's height, so expanded
    // rows are flipped in either case.
    const bool bottomUp = rle || !dib.topDown;

    // Zero marks palette pictures, whose rows stay packed at their own depth instead of becoming
    // 8-bit channels. EncodePng picks its colour type by the same conditions, and the two must
    // agree, or libpng would read the rows with the wrong pixel size.
    const int outChannels = dib.bits == 32 && keepAlpha ? 4 : dib.bits > 8 ? 3 : 0;
    rows.rowBytes = outChannels ? size_t(width) * outChannels : RowStride(dib.bits, width);
    // The zeros matter for the four-bit case below, which ORs two nibbles into each byte.
    rows.data.assign(rows.rowBytes * height, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = source.data() + size_t(bottomUp ? height - 1 - y : y) * stride;
        uint8_t* out = rows.data.data() + size_t(y) * rows.rowBytes;
        if (rle && dib.bits == 4) {
            // Packs the indices again, the left pixel of each pair in the high nibble: 1 and 2
            // become 0x12.
            for (int x = 0; x < width; ++x)
                out[x / 2] |= uint8_t(x % 2 ? in[x] & 0x0f : in[x] << 4);
        } else if (dib.bits <= 8) {
            // An expanded row is only `width` bytes long while the output row is padded to four,
            // so copying the padded length would run past the last row.
            std::memcpy(out, in, std::min(rows.rowBytes, rle ? size_t(width) : stride));
        } else if (dib.bits == 16) {
            for (int x = 0; x < width; ++x) {
                const int p = in[2 * x] | in[2 * x + 1] << 8;
                const int b = p & 0x1f;
                const int g = dib.is565 ? p >> 5 & 0x3f : p >> 5 & 0x1f;
                const int r = dib.is565 ? p >> 11 & 0x1f : p >> 10 & 0x1f;
                // Repeating the top bits in the low ones stretches the full range: 31 becomes 248
                // | 7 = 255, and 16 becomes 128 | 4 = 132. Six-bit green does the same with shifts
                // of 2 and 4, so 63 gives 255.
                out[3 * x] = uint8_t(b << 3 | b >> 2);
                out[3 * x + 1] = dib.is565 ? uint8_t(g << 2 | g >> 4) : uint8_t(g << 3 | g >> 2);
                out[3 * x + 2] = uint8_t(r << 3 | r >> 2);
            }
        } else {
            const int inBytes = dib.bits / 8;
            // Copies three bytes of a four-byte pixel when alpha is not kept, which drops the
            // fourth. The order stays blue, green, red; EncodePng has libpng swap it.
            for (int x = 0; x < width; ++x)
                std::memcpy(out + x * outChannels, in + x * inBytes, size_t(outChannels));
        }
    }
    return rows;
}

// Serves libpng as both its output and its error pointer, so the callbacks below share one object.
// It must outlive the write structure.
struct WriteState {
    Bytes* output = nullptr;
    char message[100] = {};
};

void WriteToMemory(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    state->output->insert(state->output->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// libpng requires that an error handler never returns. This one keeps the message, cut to the
// buffer's size, and jumps to the setjmp in EncodePng, which returns false.
[[noreturn]] void OnLibraryError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "[libpng] %s", message);
    png_longjmp(png, 1);
}

void OnLibraryWarning(png_structp, png_const_charp) {}

struct EncodeSettings {
    bool keepAlpha;
    bool interlace;
    bool writeGamma;
    double gamma;
};

/// Holds only plain data across the library's long jumps.
bool EncodePng(png_structp png, png_infop info, WriteState& state, const DibLayout& dib,
               std::vector<png_bytep>& rowPointers, const EncodeSettings& settings)
{
    // Must come before the other libpng calls here, since an error in one of them jumps back to
    // this point. The vectors belong to the caller, so the jump skips no destructor of theirs.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &state, WriteToMemory, FlushNothing);
    const int colourType = dib.bits == 32 && settings.keepAlpha ? PNG_COLOR_TYPE_RGB_ALPHA
                           : dib.bits <= 8                      ? PNG_COLOR_TYPE_PALETTE
                                                                : PNG_COLOR_TYPE_RGB;
    // The PNG depth counts bits per channel or index: 4 stays 4, while 16, 24 and 32 become 8.
    png_set_IHDR(png, info, png_uint_32(dib.width), png_uint_32(dib.height), std::min(dib.bits, 8), colourType,
                 settings.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (settings.writeGamma) {
        // A narrow window around 1 / 2.2 = 0.454545..., the gamma that goes with sRGB; only then
        // is the picture also marked as sRGB.
        if (settings.gamma > 0.454539 && settings.gamma < 0.454551)
            png_set_sRGB(png, info, PNG_sRGB_INTENT_RELATIVE);
        png_set_gAMA(png, info, settings.gamma);
    }
    // Records that the 8-bit samples were widened from 5 or 6 bits.
    if (dib.bits == 16) {
        png_color_8 significant{};
        significant.red = 5;
        significant.green = dib.is565 ? 6 : 5;
        significant.blue = 5;
        png_set_sBIT(png, info, &significant);
    }
    if (dib.xPelsPerMeter > 0 && dib.yPelsPerMeter > 0)
        png_set_pHYs(png, info, png_uint_32(dib.xPelsPerMeter), png_uint_32(dib.yPelsPerMeter), PNG_RESOLUTION_METER);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, dib.palette.data(), int(dib.palette.size()));
    png_write_info(png, info);
    // Truecolour rows are still in the DIB's blue-first order. Palette entries were already
    // reordered by ReadPalette.
    if (dib.bits > 8)
        png_set_bgr(png);
    // Handles the passes of an interlaced picture itself, which is why it takes pointers to all
    // rows at once.
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    return true;
}

/// Where the colour table starts, how wide its entries are, and where the rows follow it.
struct ColourTable {
    size_t offset = 0;
    size_t entryBytes = 4;
    uint32_t used = 0;
    size_t end = 0;
};

/// Reads a 12-byte core header or an info header of 40 bytes or more.
std::optional<WriteFailure> ReadHeader(ByteSpan bytes, DibLayout& dib, ColourTable& table)
{
    const uint32_t headerSize = U32At(bytes, 0);
    if (headerSize == kCoreHeaderBytes && bytes.size() >= kCoreHeaderBytes) {
        dib.width = U16At(bytes, 4);
        dib.height = U16At(bytes, 6);
        dib.bits = U16At(bytes, 10);
        // A core header's colour entries have no fourth byte. Its compression stays at the default
        // 0, and its table gets the full size for the depth.
        table.entryBytes = 3;
    } else if (headerSize >= kInfoHeaderBytes && bytes.size() >= kInfoHeaderBytes) {
        BITMAPINFOHEADER header;
        std::memcpy(&header, bytes.data(), sizeof header);
        dib.width = header.biWidth;
        dib.topDown = header.biHeight < 0;
        // Takes the absolute value in 64 bits, as the lowest 32-bit height has no positive
        // counterpart. That one is clamped to INT32_MAX and then refused by the size check below.
        dib.height = int(std::min<int64_t>(std::abs(int64_t(header.biHeight)), INT32_MAX));
        dib.bits = header.biBitCount;
        dib.compression = header.biCompression;
        dib.xPelsPerMeter = header.biXPelsPerMeter;
        dib.yPelsPerMeter = header.biYPelsPerMeter;
        table.used = header.biClrUsed;
    } else {
        return WriteFailure{PngWriteResult::InvalidBmp, QString("Unexpected BMP header size (%1)").arg(headerSize)};
    }
    table.offset = headerSize;
    // The limit also keeps later size arithmetic small: at 32 bits a row has at most 4,000,000
    // bytes, and there are at most 1,000,000 rows.
    if (dib.width < 1 || dib.width > kMaxSide || dib.height < 1 || dib.height > kMaxSide)
        return WriteFailure{PngWriteResult::InvalidBmp,
                            QString("Unreasonable image dimensions (%1x%2)").arg(dib.width).arg(dib.height)};
    return std::nullopt;
}

/// Accepts the depths and colour masks that the rows can be converted from; bit fields push the table back.
std::optional<WriteFailure> ReadCompression(ByteSpan bytes, DibLayout& dib, ColourTable& table)
{
    const auto unsupportedDepth = [&] {
        return WriteFailure{PngWriteResult::UnsupportedImage, QString("Unsupported bit depth (%1)").arg(dib.bits)};
    };
    switch (dib.compression) {
    case BI_RGB:
        if (dib.bits != 1 && dib.bits != 4 && dib.bits != 8 && dib.bits != 16 && dib.bits != 24 && dib.bits != 32)
            return unsupportedDepth();
        return std::nullopt;
    case kRle8:
    case kRle4:
        if (dib.bits != (dib.compression == kRle8 ? 8 : 4))
            return unsupportedDepth();
        return std::nullopt;
    case kBitFields: {
        constexpr size_t masksAt = kInfoHeaderBytes; // inside larger headers too
        if (bytes.size() < masksAt + kMaskBytes)
            return WriteFailure{PngWriteResult::InvalidBmp, {}};
        const uint32_t red = U32At(bytes, masksAt);
        const uint32_t green = U32At(bytes, masksAt + 4);
        const uint32_t blue = U32At(bytes, masksAt + 8);
        // Behind a 40-byte header the masks are extra data, so the table starts at 52. Larger
        // headers already contain them, and the offset stays at the header's end.
        if (table.offset == kInfoHeaderBytes)
            table.offset += kMaskBytes;
        // The 5-5-5 masks need no flag, because ConvertRows treats 16-bit pixels that way unless
        // `is565` is set.
        if (dib.bits == 16 && red == 0x7c00 && green == 0x03e0 && blue == 0x001f)
            return std::nullopt;
        if (dib.bits == 16 && red == 0xf800 && green == 0x07e0 && blue == 0x001f) {
            dib.is565 = true;
            return std::nullopt;
        }
        if (dib.bits == 32 && red == 0xff0000 && green == 0x00ff00 && blue == 0x0000ff)
            return std::nullopt;
        return WriteFailure{PngWriteResult::UnsupportedImage, {}};
    }
    default:
        return WriteFailure{PngWriteResult::UnsupportedImage, "Unsupported compression scheme"};
    }
}

/// Reads the palette of 8 bits or fewer, and finds where the table ends.
std::optional<WriteFailure> ReadPalette(ByteSpan bytes, DibLayout& dib, ColourTable& table)
{
    // A count of zero means the full table for the depth: 16 entries for 4 bits, none from 16 bits
    // up. A nonzero count holds at higher depths too, so that an optional table is skipped to
    // reach the rows.
    const size_t colours = table.used ? table.used : dib.bits < 16 ? size_t(1) << dib.bits : 0;
    if (dib.bits <= 8 && (colours == 0 || colours > (size_t(1) << dib.bits)))
        return WriteFailure{PngWriteResult::InvalidBmp, {}};
    // Run takes the rows from this offset on; the check that follows guarantees that it lies
    // within the DIB.
    table.end = table.offset + colours * table.entryBytes;
    if (bytes.size() < table.end)
        return WriteFailure{PngWriteResult::InvalidBmp, {}};
    for (size_t i = 0; i < colours && dib.bits <= 8; ++i) {
        const uint8_t* entry = bytes.data() + table.offset + i * table.entryBytes;
        // DIB entries are stored blue, green, red, while png_color wants red first.
        dib.palette.push_back({entry[2], entry[1], entry[0]});
    }
    return std::nullopt;
}

/// Converts the rows and encodes them into `output`.
std::optional<WriteFailure> EncodeImage(const DibLayout& dib, ByteSpan pixels, const EncodeSettings& settings,
                                        Bytes& output)
{
    PngRows rows;
    try {
        rows = ConvertRows(dib, pixels, settings.keepAlpha);
    } catch (const std::bad_alloc&) {
        return WriteFailure{PngWriteResult::OutOfMemory, {}};
    }
    std::vector<png_bytep> rowPointers(size_t(dib.height));
    for (int y = 0; y < dib.height; ++y)
        rowPointers[size_t(y)] = rows.data.data() + size_t(y) * rows.rowBytes;

    WriteState state{&output, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnLibraryError, OnLibraryWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers failure of either creation, since `info` is null when `png` is.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return WriteFailure{PngWriteResult::OutOfMemory, {}};
    }
    const bool encoded = EncodePng(png, info, state, dib, rowPointers, settings);
    // Frees the structures on both paths, as a jump out of libpng ends in EncodePng's normal
    // return. The message lives in `state`, so it can still be read below.
    png_destroy_write_struct(&png, &info);
    if (!encoded)
        return WriteFailure{PngWriteResult::LibraryError, QString::fromUtf8(state.message)};
    return std::nullopt;
}

} // namespace

// Keeps spans, not copies, so the bytes must stay valid until Run has finished. Without separate
// pixels, Run takes the rows that follow the colour table.
void CPngWriter::SetDib(ByteSpan dib, std::optional<ByteSpan> pixels)
{
    m_dib = dib;
    m_pixels = pixels;
}

void CPngWriter::SetGamma(bool write, double gamma)
{
    m_writeGamma = write;
    m_gamma = gamma;
}

QString CPngWriter::DefaultText(PngWriteResult result)
{
    switch (result) {
    case PngWriteResult::Success:
        return {};
    case PngWriteResult::IncompatibleLibrary:
        return "Incompatible library version";
    case PngWriteResult::OutOfMemory:
        return "Unable to allocate memory";
    case PngWriteResult::UnsupportedImage:
        return "Invalid or unsupported image";
    case PngWriteResult::LibraryError:
        return "libpng reported an error";
    case PngWriteResult::InvalidBmp:
        return "Invalid BMP image";
    case PngWriteResult::InvalidPng:
        return "Invalid PNG image";
    case PngWriteResult::ReadFailed:
        return "Unable to read file";
    case PngWriteResult::WriteFailed:
        return "Unable to write file";
    case PngWriteResult::UnknownError:
        break;
    }
    return "Unknown error";
}

// Stores the given text, or the default one for `result` when it is empty, and hands `result` back
// so that Run can return it directly.
PngWriteResult CPngWriter::Fail(PngWriteResult result, const QString& text)
{
    m_error = text.isEmpty() ? DefaultText(result) : text;
    return result;
}

PngWriteResult CPngWriter::Fail(const WriteFailure& failure)
{
    return Fail(failure.result, failure.text);
}

PngWriteResult CPngWriter::Run()
{
    m_error.clear();
    if (m_path.isEmpty())
        return Fail(PngWriteResult::UnknownError, "Output filename not set");
    if (m_dib.empty())
        return Fail(PngWriteResult::UnknownError, "Input DIB not set");
    // ReadHeader reads the four-byte header size before it checks any length.
    if (m_dib.size() < 4)
        return Fail(PngWriteResult::InvalidBmp, {});

    DibLayout dib;
    ColourTable table;
    // The order of the three steps matters: ReadCompression needs the depth from the header and
    // may move the table's start, which ReadPalette then uses.
    if (const auto failure = ReadHeader(m_dib, dib, table))
        return Fail(*failure);
    if (const auto failure = ReadCompression(m_dib, dib, table))
        return Fail(*failure);
    if (const auto failure = ReadPalette(m_dib, dib, table))
        return Fail(*failure);

    const bool rle = dib.compression == kRle8 || dib.compression == kRle4;
    const ByteSpan pixels = m_pixels ? *m_pixels : m_dib.subspan(table.end);
    const uint64_t rowsBytes = uint64_t(RowStride(dib.bits, dib.width)) * uint64_t(dib.height);
    // Run-length data has no length that follows from the dimensions, so it is exempt; ExpandRle
    // checks its bounds as it reads.
    if (!rle && pixels.size() < rowsBytes)
        return Fail(PngWriteResult::InvalidBmp, {});

    Bytes output;
    if (const auto failure = EncodeImage(dib, pixels, {m_keepAlpha, m_interlace, m_writeGamma, m_gamma}, output))
        return Fail(*failure);

    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(output.data()), qint64(output.size())) != qint64(output.size()) ||
        !file.commit())
        return Fail(PngWriteResult::WriteFailed, {});
    return PngWriteResult::Success;
}
