#pragma once

#include "platform/base/Bytes.h"

#include <array>
#include <cstdint>
#include <vector>

/// A rectangle by its edges; right and bottom lie just outside it.
struct VobSubRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const VobSubRect&) const = default;
};

/// One decoded DVD sub-picture in 32-bit pixels: the alpha byte is the opacity, the rest 0x00RRGGBB.
class CVobSubImage {
public:
    CVobSubImage() = default;
    /// Copies what the image is, not its pixels.
    CVobSubImage(const CVobSubImage& other) { *this = other; }
    CVobSubImage& operator=(const CVobSubImage& other);

    /// Reads the control sequences that follow the picture data: the forced flag and the duration.
    void GetPacketInfo(ByteSpan packet, int packetSize, int dataSize);
    /// False for a packet that does not hold its own sizes, or when the pixels cannot be made.
    bool Decode(ByteSpan packet, int packetSize, int dataSize, bool customPalette, int transparencyMask,
                const std::array<uint32_t, 16>& dvdPalette, const std::array<uint32_t, 4>& customColours, bool trim);
    /// Makes the next frame decode again.
    void Invalidate() { language = index = -1; }

    int language = -1;
    int index = -1;
    bool forced = false;
    int64_t start = 0;    ///< Milliseconds.
    int64_t duration = 0; ///< Milliseconds.
    VobSubRect rect;      ///< In frame co-ordinates.
    /// Palette index in the low nibble, contrast 0 to 15 in the high one.
    std::array<uint8_t, 4> slots{};
    std::vector<uint32_t> pixels; ///< `rect`'s width by its height.
    bool decodedWithCustomPalette = false;
    const std::array<uint32_t, 16>* dvdPalette = nullptr;
    const std::array<uint32_t, 4>* customColours = nullptr;

private:
    void DecodeField(ByteSpan packet, size_t offset, int firstLine, const std::array<uint32_t, 4>& inks);
    void Trim();

    std::array<size_t, 2> m_fieldOffsets{};
};
