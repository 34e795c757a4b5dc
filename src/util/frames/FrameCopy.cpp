/*
 * Copies planes and converts between RGB depths. The plane functions reduce their work to rows,
 * and the copying ones end in FastCopyMemory, which chooses between streaming and a plain copy by
 * size, alignment and processor. Depth conversion instead looks up a row routine in a table and
 * carries each pixel through a common 32-bit form.
 */
#include "util/frames/FrameCopy.h"

#include "pixmap/PixCpu.h"
#include "pixmap/PixMemory.h"
#include "pixmap/PixVector.h"
#include "util/frames/CpuFeatures.h"

#include <algorithm>
#include <cstring>

namespace {

/// The fence after streaming stores costs more than they gain on anything smaller, such as a single row.
constexpr size_t kLeastStreamedBytes = 256 * 1024;

void CopyRectangle(int rowBytes, int rows, Plane destination, ConstPlane source)
{
    if (rowBytes <= 0 || rows <= 0)
        return;
    // Rows without gaps are copied as one block, which can then be large enough to stream. A
    // negative pitch never equals the positive row size, so bottom-up planes go row by row.
    if (rowBytes == destination.pitch && rowBytes == source.pitch) {
        FastCopyMemory(destination.data, source.data, size_t(rowBytes) * size_t(rows));
        return;
    }
    for (int y = 0; y < rows; ++y)
        FastCopyMemory(destination.Row(y), source.Row(y), size_t(rowBytes));
}

/// As 0x00RRGGBB.
template <int Bytes>
uint32_t ReadPixel(const uint8_t* from)
{
    const uint32_t low = from[0] | from[1] << 8;
    // The fields of 5-6-5 move to the tops of their bytes, so 0xFFFF becomes 0x00F8FCF8.
    if constexpr (Bytes == 2)
        return (low & 0xF800) << 8 | (low & 0x07E0) << 5 | (low & 0x001F) << 3;
    else
        return low | from[2] << 16;
}

template <int Bytes>
void WritePixel(uint8_t* to, uint32_t pixel)
{
    if constexpr (Bytes == 2)
        pixel = (pixel >> 8 & 0xF800) | (pixel >> 5 & 0x07E0) | (pixel >> 3 & 0x001F);
    // The low bytes come first in memory, so blue leads and three bytes drop the top one, which is
    // zero.
    std::memcpy(to, &pixel, Bytes);
}

template <int ToBytes, int FromBytes>
void ConvertRow(uint8_t* to, const uint8_t* from, int width)
{
    for (int x = 0; x < width; ++x, to += ToBytes, from += FromBytes)
        WritePixel<ToBytes>(to, ReadPixel<FromBytes>(from));
}

struct DepthConversion {
    int toBits;
    int fromBits;
    void (*convertRow)(uint8_t*, const uint8_t*, int);
};

// Equal depths are absent because ConvertRgbDepth copies them before it searches here. The
// template arguments are in bytes, in the same order as the bits: target, then source.
constexpr DepthConversion kDepthConversions[] = {
    {16, 24, ConvertRow<2, 3>}, {16, 32, ConvertRow<2, 4>}, {24, 16, ConvertRow<3, 2>},
    {24, 32, ConvertRow<3, 4>}, {32, 16, ConvertRow<4, 2>}, {32, 24, ConvertRow<4, 3>},
};

} // namespace

void FastCopyMemory(void* destination, const void* source, size_t bytes)
{
    const bool aligned = pix::IsAligned(destination) && pix::IsAligned(source);
    if (g_cpuFeatures.Has(CPU_SSE) && aligned && bytes >= kLeastStreamedBytes) {
        PixStreamCopy(destination, source, bytes);
        PixFinishSimd();
    } else {
        PixCopyMemory(destination, source, bytes);
    }
}

void FillDwords(void* destination, uint32_t value, size_t bytes)
{
    // The count is in whole values: 10 bytes give 2 fills.
    PixFill32(destination, value, bytes / sizeof value);
}

void CopyRows(int /*width*/, int height, Plane destination, ConstPlane source)
{
    // A pitch may be negative, so its size decides. Whatever lies between the width and the
    // smaller pitch is copied too.
    CopyRectangle(std::min(std::abs(destination.pitch), std::abs(source.pitch)), height, destination, source);
}

bool CopyPlanar420(int width, int height, Planar420 destination, ConstPlanar420 source)
{
    if (width % 2)
        return false;
    CopyRows(width, height, destination.Y(), source.Y());
    // The height is rounded up, so that an odd last luma row keeps its chroma: 5 rows have 3
    // chroma rows.
    CopyRows(width / 2, (height + 1) / 2, destination.U(), source.U());
    CopyRows(width / 2, (height + 1) / 2, destination.V(), source.V());
    return true;
}

bool ConvertRgbDepth(int width, int height, Plane destination, int destinationBits, ConstPlane source, int sourceBits)
{
    if (destinationBits == sourceBits) {
        CopyRectangle(width * sourceBits / 8, height, destination, source);
        return true;
    }
    for (const DepthConversion& conversion : kDepthConversions) {
        if (conversion.toBits != destinationBits || conversion.fromBits != sourceBits)
            continue;
        for (int y = 0; y < height; ++y)
            conversion.convertRow(destination.Row(y), source.Row(y), width);
        return true;
    }
    return false;
}
