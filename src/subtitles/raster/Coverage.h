#pragma once

// Coverage is a byte for each pixel: how many of its 8 x 8 samples lie inside a shape.

#include "subtitles/raster/ScanConverter.h"

#include <QSize>

inline constexpr int kFullCoverage = kSamplesPerPixel * kSamplesPerPixel;

/// A shape as one bit for each sample.
class SampleGrid {
public:
    /// The width in pixels is a multiple of this.
    static constexpr int kWidthStep = 8;

    /// `corner` is the sample at the top left. The spans lie inside the grid.
    SampleGrid(QSize pixels, std::span<const SampleSpan> spans, QPoint corner);

    /// Draws the shape with an elliptic pen. The grid has a blank rim of at least these radii, which are samples.
    void Widen(QSize radii);
    /// At most how many times `Widen` passes over each word of the rows that the shape fills.
    static int64_t WideningPasses(QSize radii);
    /// The words that `Widen` has passed over, which measure its work; a word holds 64 samples.
    int64_t WidenedWords() const { return m_widenedWords; }
    std::vector<uint8_t> Coverage() const;

private:
    struct RowRange {
        size_t first = SIZE_MAX;
        size_t end = 0;
    };

    size_t m_rowWords;
    std::vector<uint64_t> m_words;
    RowRange m_filledRows;
    int64_t m_widenedWords = 0;
};

/// Both amounts are limited to what can make sense.
struct Blur {
    int edgePasses = 0;        ///< Each is a 1-2-1 filter in both directions.
    double gaussianRadius = 0; ///< Where the bell has fallen to half its height, in pixels.

    /// How many pixels a shape grows by.
    int Reach() const;
};

/// The plane has a blank rim of the blur's reach.
void BlurCoverage(std::span<uint8_t> coverage, int width, Blur blur);

/// Lays a colour, 0xAARRGGBB with AA the opacity, over subpicture pixels.
void BlendCoverage(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t color);
void BlendCoveragePlain(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t color);

/// What `outer` covers and `inner` does not.
void SubtractCoverage(const uint8_t* outer, const uint8_t* inner, uint8_t* result, int count);
/// What both cover. `result` may be `coverage`.
void MaskCoverage(const uint8_t* coverage, const uint8_t* mask, uint8_t* result, int count);
