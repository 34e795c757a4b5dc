#pragma once

#include <array>
#include <cstddef>

/// An index into `PixFormatTable`. The formats that end in C have centred chroma.
enum class PixFormat {
    Null,
    Pal1,
    Pal2,
    Pal4,
    Pal8,
    XRGB1555,
    RGB565,
    RGB888,
    XRGB8888,
    Y8,
    UYVY,
    YUYV,
    XVYU,
    YUV444,
    YUV422,
    YUV420,
    YUV411,
    YUV410,
    YUV422C,
    YUV420C,
    YUV422_16F,
    V210,
    UYVY_709,
    NV12,
};

inline constexpr size_t kPixFormatCount = size_t(PixFormat::NV12) + 1;

struct PixPlaneSize {
    int rowBytes = 0;
    int rows = 0;
};

/// Plane 0 is made of blocks; up to two planes of chroma and a palette may go with it.
struct PixFormatInfo {
    const char* name;
    bool blockPacked; ///< Several pixels share a block.
    int blockWidth;
    int blockHeight;
    int blockWidthShift; ///< Of no use for v210, whose block width is not a power of two.
    int blockHeightShift;
    int bytesPerBlock;
    int auxPlanes;
    int chromaShiftX;
    int chromaShiftY;
    int chromaBytes; ///< For each position in a chroma plane.
    int paletteEntries;

    constexpr int BlocksFor(int pixels) const { return (pixels + blockWidth - 1) / blockWidth; }
    constexpr PixPlaneSize MainPlane(int w, int h) const
    {
        return {BlocksFor(w) * bytesPerBlock, ShiftRoundingUp(h, blockHeightShift)};
    }
    constexpr PixPlaneSize ChromaPlane(int w, int h) const
    {
        return {ShiftRoundingUp(w, chromaShiftX) * chromaBytes, ShiftRoundingUp(h, chromaShiftY)};
    }

    static constexpr int ShiftRoundingUp(int value, int shift) { return -(-value >> shift); }
};

inline constexpr std::array<PixFormatInfo, kPixFormatCount> PixFormatTable = {{
    {"null", false, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},       {"Pal1", true, 8, 1, 3, 0, 1, 0, 0, 0, 0, 2},
    {"Pal2", true, 4, 1, 2, 0, 1, 0, 0, 0, 0, 4},        {"Pal4", true, 2, 1, 1, 0, 1, 0, 0, 0, 0, 16},
    {"Pal8", false, 1, 1, 0, 0, 1, 0, 0, 0, 0, 256},     {"XRGB1555", false, 1, 1, 0, 0, 2, 0, 0, 0, 0, 0},
    {"RGB565", false, 1, 1, 0, 0, 2, 0, 0, 0, 0, 0},     {"RGB888", false, 1, 1, 0, 0, 3, 0, 0, 0, 0, 0},
    {"XRGB8888", false, 1, 1, 0, 0, 4, 0, 0, 0, 0, 0},   {"Y8", false, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0},
    {"UYVY", true, 2, 1, 1, 0, 4, 0, 0, 0, 0, 0},        {"YUYV", true, 2, 1, 1, 0, 4, 0, 0, 0, 0, 0},
    {"XVYU", false, 1, 1, 0, 0, 4, 0, 0, 0, 0, 0},       {"YUV444", false, 1, 1, 0, 0, 1, 2, 0, 0, 1, 0},
    {"YUV422", false, 1, 1, 0, 0, 1, 2, 1, 0, 1, 0},     {"YUV420", false, 1, 1, 0, 0, 1, 2, 1, 1, 1, 0},
    {"YUV411", false, 1, 1, 0, 0, 1, 2, 2, 0, 1, 0},     {"YUV410", false, 1, 1, 0, 0, 1, 2, 2, 2, 1, 0},
    {"YUV422C", false, 1, 1, 0, 0, 1, 2, 1, 0, 1, 0},    {"YUV420C", false, 1, 1, 0, 0, 1, 2, 1, 1, 1, 0},
    {"YUV422_16F", false, 1, 1, 0, 0, 2, 2, 1, 0, 2, 0}, {"v210", true, 24, 1, 2, 0, 64, 0, 0, 0, 1, 0},
    {"UYVY-709", true, 2, 1, 1, 0, 4, 0, 0, 0, 0, 0},    {"NV12", false, 1, 1, 0, 0, 1, 1, 1, 1, 2, 0},
}};

/// A number that is no format reads as the null format.
constexpr const PixFormatInfo& PixInfoOf(PixFormat format)
{
    return PixFormatTable[size_t(format) < kPixFormatCount ? size_t(format) : 0];
}
