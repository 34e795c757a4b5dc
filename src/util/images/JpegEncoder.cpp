/*
 * Encodes a bitmap held in memory as a baseline JPEG with full-resolution chroma.
 * CJpegEncoder::Encode reads the bitmap into three planes, writes the headers, and then
 * transforms, quantises and Huffman-codes blocks of 8 x 8. Coded bits collect in the bit buffer
 * and leave through PutByte, while headers and the end marker go through PutBytes; the derived
 * classes direct both to memory or to a file. The bit buffer and the failure flag belong to the
 * encoder object and are reset at each start, so one object serves one encoding at a time.
 */
#include "util/images/JpegEncoder.h"

#include "platform/base/ByteReader.h"
#include "platform/graph/FormatBlocks.h"

#include <QSaveFile>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

using Block = std::array<int, 64>;

/// Column and row of each zigzag position.
constexpr std::array<uint8_t, 64> kZigzagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// The example quantisation tables, in natural order.
constexpr std::array<uint8_t, 64> kLuminanceQuantisers = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99,
};
constexpr std::array<uint8_t, 64> kChrominanceQuantisers = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

/// In zigzag order and divided by four, for a finer picture than the examples give. Constant, so that threads can
/// encode at once.
constexpr std::array<uint8_t, 64> ScaledZigzag(const std::array<uint8_t, 64>& natural)
{
    // The smallest example values, 10 and 17, become 2 and 4. None becomes 0, which matters
    // because TransformBlock divides by them.
    std::array<uint8_t, 64> table{};
    for (size_t i = 0; i < 64; ++i)
        table[i] = uint8_t(natural[kZigzagToNatural[i]] >> 2);
    return table;
}
constexpr auto kQuantisers = std::array{ScaledZigzag(kLuminanceQuantisers), ScaledZigzag(kChrominanceQuantisers)};
// Checks the reordering as well as the division: zigzag position 6 is natural position 3, where 47
// / 4 gives 11, while natural position 6 would give 24.
static_assert(kQuantisers[0][0] == 4 && kQuantisers[0][1] == 2 && kQuantisers[1][6] == 11);

// The counts must add up to the number of values, since BuildCodes walks through the values by the
// counts alone. The span does not own them, so they have to live as long as the spec.
struct HuffmanSpec {
    std::array<uint8_t, 16> counts; ///< Of the codes of each length, from 1 bit.
    std::span<const uint8_t> values;
};

// Each value is a size category, as Category gives it for the difference between two DC
// coefficients.
constexpr std::array<uint8_t, 12> kDcValues = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The upper four bits are the number of zeros before a coefficient, the lower four its size
// category. Two values are special: 0x00 ends a block and 0xf0 stands for sixteen zeros. The order
// is by code length, so it must not be sorted.
constexpr std::array<uint8_t, 162> kAcLuminanceValues = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};
constexpr std::array<uint8_t, 162> kAcChrominanceValues = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

// Tables 0 and 1 of each class: luminance, then chrominance.
constexpr std::array<HuffmanSpec, 2> kDcSpecs = {
    HuffmanSpec{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, kDcValues},
    HuffmanSpec{{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, kDcValues},
};
constexpr std::array<HuffmanSpec, 2> kAcSpecs = {
    HuffmanSpec{{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, kAcLuminanceValues},
    HuffmanSpec{{0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, kAcChrominanceValues},
};

struct HuffmanCode {
    uint16_t bits = 0;
    // Stays 0 for a value that has no code, and PutBits writes nothing for a length of 0.
    uint8_t length = 0;
};
using HuffmanTable = std::array<HuffmanCode, 256>;

/// The code words in canonical order, by the value that each stands for.
constexpr HuffmanTable BuildCodes(const HuffmanSpec& spec)
{
    // Codes of one length count upwards, and a zero bit is appended on going to the next length.
    // For the first DC table, value 0 gets 00, values 1 to 5 get 010 to 110, and value 6 gets
    // 1110.
    HuffmanTable table{};
    uint16_t code = 0;
    size_t next = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < spec.counts[length - 1]; ++i)
            table[spec.values[next++]] = {code++, uint8_t(length)};
        code <<= 1;
    }
    return table;
}
constexpr std::array<HuffmanTable, 2> kDcCodes = {BuildCodes(kDcSpecs[0]), BuildCodes(kDcSpecs[1])};
constexpr std::array<HuffmanTable, 2> kAcCodes = {BuildCodes(kAcSpecs[0]), BuildCodes(kAcSpecs[1])};

/// cos((2x + 1)uπ/16) · cos((2y + 1)vπ/16) at [u + 8v][x + 8y].
using Basis = std::array<std::array<float, 64>, 64>;

const Basis& TransformBasis()
{
    // Built on first use. The language makes other threads wait for a local static that is being
    // initialised, so encoders can share it.
    static const Basis basis = [] {
        Basis table;
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u)
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        table[u + 8 * v][x + 8 * y] = float(std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                                                            std::cos((2 * y + 1) * v * std::numbers::pi / 16));
        return table;
    }();
    return basis;
}

/// Y, Cb and Cr planes, each sample less 128.
struct YCbCrImage {
    int width = 0;
    int height = 0;
    // Row by row from the top without padding, so the sample at (x, y) has the index y x width +
    // x.
    std::array<std::vector<int8_t>, 3> planes;
};

int8_t LevelShifted(double value)
{
    // Clamps first so that the result fits in a signed byte: 255.5 is held at 255 and becomes 127,
    // and 0 becomes -128. Fractions are cut off, not rounded.
    return int8_t(int(std::clamp(value, 0.0, 255.0)) - 128);
}

/// Blue, green and red of pixel `x` of a row.
std::array<int, 3> ReadPixel(const uint8_t* row, int x, int bits)
{
    if (bits == 16) {
        const int pixel = row[2 * x] | row[2 * x + 1] << 8;
        // The missing low bits become zeros, so full blue is 248 and full green 252.
        return {(pixel & 0x1f) << 3, (pixel >> 5 & 0x3f) << 2, (pixel >> 11 & 0x1f) << 3};
    }
    const uint8_t* p = row + x * (bits / 8);
    return {p[0], p[1], p[2]};
}

std::optional<YCbCrImage> ReadBitmap(ByteSpan dib)
{
    if (dib.size() < sizeof(BITMAPINFOHEADER))
        return std::nullopt;
    BITMAPINFOHEADER header;
    // Copied out because the bytes need not be aligned for the structure.
    std::memcpy(&header, dib.data(), sizeof header);
    const int bits = header.biBitCount;
    if (bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;
    const int64_t width = header.biWidth;
    // Widened before the sign is removed, since the lowest 32-bit number has no positive
    // counterpart in 32 bits.
    const int64_t height = std::abs(int64_t(header.biHeight));
    const int64_t pitch = DibPitch(width, bits);
    // Skips a longer header, and keeps a size field that is too small from placing the pixels
    // inside the header.
    const size_t offset = std::max<size_t>(header.biSize, sizeof header);
    // The order of the tests matters. The width is known to be positive before the pitch divides,
    // and the size is compared with the offset before the unsigned subtraction, which would
    // otherwise wrap. Dividing avoids a product of pitch and height. The limit of 65535 is what
    // the two-byte size fields of the frame header can hold.
    if (width < 1 || width > 65535 || height < 1 || height > 65535 || dib.size() < offset ||
        (dib.size() - offset) / uint64_t(pitch) < uint64_t(height))
        return std::nullopt;

    YCbCrImage image{int(width), int(height), {}};
    for (auto& plane : image.planes)
        plane.resize(size_t(width * height));
    const bool bottomUp = header.biHeight > 0;
    for (int64_t y = 0; y < height; ++y) {
        // A positive height means that the last row is stored first: of 3 rows, row 0 is read from
        // stored row 2.
        const uint8_t* row = dib.data() + offset + (bottomUp ? height - 1 - y : y) * pitch;
        for (int64_t x = 0; x < width; ++x) {
            const auto [b, g, r] = ReadPixel(row, int(x), bits);
            const size_t at = size_t(y * width + x);
            image.planes[0][at] = LevelShifted(0.114 * b + 0.587 * g + 0.299 * r);
            // The weights of each chroma plane add up to 0, so grey leaves only the 128 that is
            // added.
            image.planes[1][at] = LevelShifted(0.5 * b - 0.1687 * r - 0.3313 * g + 128);
            image.planes[2][at] = LevelShifted(0.5 * r - 0.4187 * g - 0.0813 * b + 128);
        }
    }
    return image;
}

/// The quantised coefficients of the block at (left, top), in zigzag order. Pixels outside the image count as 0.
Block TransformBlock(const YCbCrImage& image, int component, int left, int top)
{
    // Blocks at the right and bottom edges keep these zeros where the image ends, which is the
    // middle level after the shift by 128.
    std::array<float, 64> samples{};
    for (int y = 0; y < 8 && top + y < image.height; ++y)
        for (int x = 0; x < 8 && left + x < image.width; ++x)
            samples[x + 8 * y] = image.planes[component][size_t((top + y) * image.width + left + x)];

    const Basis& basis = TransformBasis();
    const auto& quantisers = kQuantisers[component == 0 ? 0 : 1];
    Block coefficients;
    for (int i = 0; i < 64; ++i) {
        // Position i is turned into a column and row frequency, so the coefficients come out in
        // the order of the quantisers and of the coding loop.
        const int u = kZigzagToNatural[i] % 8;
        const int v = kZigzagToNatural[i] / 8;
        float sum = 0;
        // The full two-dimensional sum, 64 products for each of the 64 coefficients.
        for (int p = 0; p < 64; ++p)
            sum += samples[p] * basis[u + 8 * v][p];
        // The factor is 1/√2 in each direction whose frequency is 0, as the DCT defines it.
        const float scale = (u == 0 ? 0.70710677f : 1.0f) * (v == 0 ? 0.70710677f : 1.0f);
        // Both steps cut towards zero: -7.9 becomes -7, and a quantiser of 2 makes it -3. Small
        // coefficients therefore turn into zeros, which the run lengths then cover.
        coefficients[i] = int16_t(int(0.25f * scale * sum)) / quantisers[i];
    }
    return coefficients;
}

/// The size category of a value: the bit length of its magnitude.
int Category(int value)
{
    // The sign is left out: 0 has category 0, 1 has 1, and both 5 and -5 have 3.
    int magnitude = std::abs(value);
    int bits = 0;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

void PutBigEndian16(Bytes& to, int value)
{
    to.push_back(uint8_t(value >> 8));
    to.push_back(uint8_t(value));
}

} // namespace

bool CJpegEncoder::Put(ByteSpan bytes)
{
    if (!PutBytes(bytes))
        m_failed = true;
    // A failure sticks: once a write has failed this answers false, even if the present one
    // succeeded.
    return !m_failed;
}

void CJpegEncoder::PutBits(uint32_t bits, int count)
{
    // A count of 0 is normal here: an unchanged DC value has category 0 and no further bits. With
    // at most 7 bits left from before, 24 new ones make at most 31 pending.
    if (count < 1 || count > 24)
        return;
    // The mask lets callers pass negative numbers converted to unsigned, of which only the low
    // bits count.
    m_bitBuffer = m_bitBuffer << count | (bits & ((1u << count) - 1));
    m_bitCount += count;
    while (m_bitCount >= 8) {
        m_bitCount -= 8;
        // Bits that have already been written may remain above the pending ones, and the
        // conversion to a byte drops them.
        const uint8_t byte = uint8_t(m_bitBuffer >> m_bitCount);
        // In coded data, 0xff must be followed by a zero byte, or a decoder would take it for the
        // start of a marker.
        if (!PutByte(byte) || (byte == 0xff && !PutByte(0)))
            m_failed = true;
    }
}

void CJpegEncoder::FlushBits()
{
    // Fills the last byte with zero bits: 3 pending bits get 5 more. PutBits leaves fewer than 8
    // pending, so one call is enough.
    if (m_bitCount > 0)
        PutBits(0, 8 - m_bitCount);
    m_bitBuffer = 0;
    m_bitCount = 0;
}

void CJpegEncoder::WriteHeaders(int width, int height)
{
    Bytes headers = {0xff, 0xd8};

    // The segment length counts its own two bytes and two tables of an identifier and 64 entries:
    // 2 + 2 x 65 = 132.
    headers.insert(headers.end(), {0xff, 0xdb, 0, 132});
    for (uint8_t table = 0; table < 2; ++table) {
        headers.push_back(table);
        headers.insert(headers.end(), kQuantisers[table].begin(), kQuantisers[table].end());
    }

    headers.insert(headers.end(), {0xff, 0xc0, 0, 17, 8});
    // The frame header has the height before the width.
    PutBigEndian16(headers, height);
    PutBigEndian16(headers, width);
    // Three components, each with its number, its sampling and its quantiser table. The sampling
    // 0x11 means one block of each per unit, which the loops in Encode rely on. Cb and Cr share
    // table 1.
    headers.insert(headers.end(), {3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1});

    headers.insert(headers.end(), {0xff, 0xc4});
    // 2 for the length itself, 4 x 17 for identifiers and counts, 2 x 12 DC values and 2 x 162 AC
    // values make 418. A change to the tables has to be carried over here.
    PutBigEndian16(headers, 418);
    // The upper four bits of the identifier tell DC (0) from AC (1), the lower four are the table
    // number that the scan header refers to.
    const std::array<std::pair<uint8_t, const HuffmanSpec*>, 4> tables = {
        {{0x00, &kDcSpecs[0]}, {0x01, &kDcSpecs[1]}, {0x10, &kAcSpecs[0]}, {0x11, &kAcSpecs[1]}}};
    for (const auto& [classAndId, spec] : tables) {
        headers.push_back(classAndId);
        headers.insert(headers.end(), spec->counts.begin(), spec->counts.end());
        headers.insert(headers.end(), spec->values.begin(), spec->values.end());
    }

    headers.insert(headers.end(), {0xff, 0xda, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
    // The result can be ignored, since Put records a failure that Encode checks.
    Put(headers);
}

bool CJpegEncoder::Encode(ByteSpan dib)
{
    const std::optional<YCbCrImage> image = ReadBitmap(dib);
    // Nothing has been written at this point, so a bitmap that cannot be read leaves the output
    // without a partial picture.
    if (!image)
        return false;
    m_failed = false;
    m_bitBuffer = 0;
    m_bitCount = 0;
    WriteHeaders(image->width, image->height);

    // Each component predicts its DC value from its own previous block, across the ends of block
    // rows too.
    std::array<int, 3> previousDc{};
    // Failure is checked once per row of blocks, so the rest of a row is still coded after a
    // failed write.
    for (int top = 0; top < image->height && !m_failed; top += 8) {
        for (int left = 0; left < image->width; left += 8) {
            for (int component = 0; component < 3; ++component) {
                const Block block = TransformBlock(*image, component, left, top);
                const int table = component == 0 ? 0 : 1;

                const int difference = block[0] - previousDc[component];
                previousDc[component] = block[0];
                // Quantised DC values are at most 256 in magnitude, so a difference is at most 512
                // and its category at most 10, within the twelve of the tables.
                const int dcSize = Category(difference);
                PutBits(kDcCodes[table][dcSize].bits, kDcCodes[table][dcSize].length);
                // A negative value is sent as the low bits of the value less 1: -5 has category 3,
                // and -6 ends in 010, the inverse of 101 for 5.
                PutBits(uint32_t(difference < 0 ? difference - 1 : difference), dcSize);

                // Finds the last coefficient that is not zero, so that trailing zeros are covered
                // by the end code. With 0, only the DC value is sent.
                int last = 63;
                while (last > 0 && block[last] == 0)
                    --last;
                int run = 0;
                for (int i = 1; i <= last; ++i) {
                    if (block[i] == 0) {
                        // This zero is the sixteenth in a row, more than the four bits of a run
                        // can count. For 20 zeros before a 3, the code 0xf0 covers 16, and 0x42
                        // then stands for 4 zeros and category 2.
                        if (run == 15) {
                            PutBits(kAcCodes[table][0xf0].bits, kAcCodes[table][0xf0].length);
                            run = 0;
                        } else {
                            ++run;
                        }
                        continue;
                    }
                    const int size = Category(block[i]);
                    const HuffmanCode& code = kAcCodes[table][run << 4 | size];
                    PutBits(code.bits, code.length);
                    PutBits(uint32_t(block[i] < 0 ? block[i] - 1 : block[i]), size);
                    run = 0;
                }
                // A block whose last coefficient is not zero is already complete and gets no end
                // code.
                if (last < 63)
                    PutBits(kAcCodes[table][0].bits, kAcCodes[table][0].length);
            }
        }
    }
    // Must come before the end marker, which bypasses the bit buffer and would otherwise overtake
    // the last bits.
    FlushBits();
    const uint8_t end[] = {0xff, 0xd9};
    Put(end);
    return !m_failed;
}

bool CJpegEncoderMem::Encode(ByteSpan dib, Bytes& output)
{
    // Borrowed only for the duration of the call. The picture is added after whatever the caller's
    // buffer already holds.
    m_output = &output;
    const bool encoded = CJpegEncoder::Encode(dib);
    m_output = nullptr;
    return encoded;
}

bool CJpegEncoderMem::PutByte(uint8_t byte)
{
    m_output->push_back(byte);
    return true;
}

bool CJpegEncoderMem::PutBytes(ByteSpan bytes)
{
    Append(*m_output, bytes);
    return true;
}

CJpegEncoderFile::CJpegEncoderFile(QString path) : m_path(std::move(path)) {}

bool CJpegEncoderFile::Encode(ByteSpan dib)
{
    // Drops what an earlier attempt may have left, so that the file starts with this picture.
    m_stream.clear();
    if (!CJpegEncoder::Encode(dib))
        return false;
    // The picture is complete in memory before the file is opened. QSaveFile replaces an existing
    // file only on commit, so after a failed open or a short write the old one stays.
    QSaveFile file(m_path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(reinterpret_cast<const char*>(m_stream.data()), qint64(m_stream.size())) ==
                             qint64(m_stream.size()) &&
                         file.commit();
    m_stream.clear();
    return written;
}

bool CJpegEncoderFile::PutByte(uint8_t byte)
{
    m_stream.push_back(byte);
    return true;
}

bool CJpegEncoderFile::PutBytes(ByteSpan bytes)
{
    Append(m_stream, bytes);
    return true;
}
