#pragma once

// The inverse transforms of the D2V decoder and the writing of its pictures as cropped YUY2.

#include "filters/containers/d2v/D2VProject.h"

#include <array>
#include <cstdint>
#include <span>

namespace d2v {

/// Coefficients in raster order.
struct alignas(64) Block : std::array<int16_t, 64> {};

enum class Idct { FixedPoint = 1, FixedPointVector = 2, Float = 3, Reference = 4 };

/// Whether `value` names a transform.
bool IsIdct(int value);
/// The transform of a block, in place.
void InverseTransform(Idct kind, Block& block);
/// The plain 16-bit fixed-point transform and its vector twin, which gives the same results.
void FixedPointIdct(Block& block);
void FixedPointIdctVector(Block& block);

/// Where the picture comes from: a frame store's planes of the coded size.
struct PlanesView {
    const uint8_t* y;
    const uint8_t* cb;
    const uint8_t* cr;
    int codedWidth;
    int codedHeight;
    bool chroma420; ///< Else 4:2:2.
};

/// What the picture becomes.
struct OutputGeometry {
    Crops crops;
    int width = 0;
    int height = 0;
    std::optional<LuminanceFilter> luminance;

    size_t RowBytes() const { return size_t(width) * 2; }
};

/// Holds the work planes of the writing, so that a picture allocates nothing.
class PictureWriter {
public:
    PictureWriter(const OutputGeometry& output, int codedWidth, int codedHeight);

    /// Writes the cropped picture, its luma filtered and 4:2:0 chroma brought to 4:2:2, as Y0 Cb Y1 Cr.
    void Write(const PlanesView& planes, bool progressiveFrame, uint8_t* to, ptrdiff_t pitch);

private:
    void UpsampleChroma(const uint8_t* from, uint8_t* to, bool progressiveFrame) const;

    OutputGeometry m_output;
    int m_codedWidth;
    int m_codedHeight;
    std::vector<uint8_t> m_filteredLuma;
    std::vector<uint8_t> m_cb;
    std::vector<uint8_t> m_cr;
};

} // namespace d2v
