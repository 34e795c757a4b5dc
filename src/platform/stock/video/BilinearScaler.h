#pragma once

#include "platform/gfx/Pixels.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <vector>

/// Rows of pixels, from the top.
struct PixelRows {
    uint8_t* data = nullptr;
    ptrdiff_t pitch = 0;
    QSize size;
};

/// Scales 32-bit pictures on the processor the way the render device filters them: each pixel of the destination
/// samples the picture at its centre, between the four nearest pixels, and the edge pixels reach past the edges.
/// Weights have 7 bits. The fourth byte of a result is 255. It keeps its tables for the next picture of the same
/// geometry.
class BilinearScaler {
public:
    /// Where each pixel of a line of the result samples the line of the picture.
    struct Taps {
        std::vector<int> first;
        /// The second pixel's share, in 128ths.
        std::vector<int16_t> weights;
    };

    static Taps TapsOf(int pictureLength, int stretchedLength, int firstShown, int shownLength);

    /// Writes the part `shown` of the picture stretched to `stretched`, whose top left corner `shown` is measured
    /// from, to `to`, which has the size of `shown`. `shown` lies within `stretched`, and neither is empty.
    void Scale(const PixelRows& from, QSize stretched, const QRect& shown, const PixelRows& to, bool vectors = true);

private:
    void Prepare(QSize picture, QSize stretched, const QRect& shown);

    QSize m_picture;
    QSize m_stretched;
    QRect m_shown;
    Taps m_columns;
    Taps m_rows;
    /// Each column's weight four times, once for each byte of its pixel.
    std::vector<int16_t> m_columnWeights;
    /// A row blended between two of the picture, with its last pixel once more.
    std::vector<uint32_t> m_blended;
};

/// Scales a plane of one-byte samples, such as the luma of a YUV picture, to another size with the same filter: the
/// result is what the render device samples where each of its pixels has its centre.
class PlaneScaler {
public:
    static constexpr int kPairsAGroup = 8;

    /// Where each group of eight result samples finds its pairs: the first of 16 bytes, and which of them make each
    /// pair. Empty when some group spans more, or the processor cannot shuffle bytes.
    struct PairGroups {
        std::vector<int> bases;
        std::vector<std::array<uint8_t, 16>> masks;
    };

    /// `to` has the size of the result.
    void Scale(const PixelRows& from, const PixelRows& to, bool vectors = true);

private:
    void Prepare(QSize picture, QSize result);

    QSize m_picture;
    QSize m_result;
    BilinearScaler::Taps m_columns;
    BilinearScaler::Taps m_rows;
    /// A row blended between two of the plane, with its last sample once more.
    std::vector<uint8_t> m_blended;
    /// The two samples that each pixel of a result row blends, the first in the low byte.
    std::vector<uint16_t> m_pairs;
    PairGroups m_groups;
};

/// Scales a 4:2:0 picture to the size that it is drawn at, with the luma and the chroma each sampled where the render
/// device would sample them, so that the device has only to take each pixel's texels.
class YuvScaler {
public:
    /// An `Nv24` picture of that size, from the top, kept here until the next call.
    gfx::Pixels ScaledTo(const gfx::Pixels& planar, QSize size);

private:
    PlaneScaler m_lumaScaler;
    PlaneScaler m_chromaScaler;
    std::vector<uint8_t> m_luma;
    std::vector<uint8_t> m_blue;
    std::vector<uint8_t> m_red;
    std::vector<uint8_t> m_chroma;
};
