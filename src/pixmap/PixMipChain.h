#pragma once

// Halved copies of a picture, each with a border of repeated pixels, for the rasteriser to sample.

#include "pixmap/PixImage.h"

#include <vector>

class PixMipChain {
public:
    /// Level 0 always; up to `maxLevels` in all, while a halving leaves more than one pixel either way. Bicubic
    /// levels carry two border pixels, the others one; `wrap` takes the single border from the opposite edge.
    void Build(const PixImage& source, bool wrap, bool bicubic, int maxLevels);

    int Count() const { return int(m_levels.size()); }
    /// The form that `PixDrawTriangles` takes.
    const PixImage* const* Levels() const { return m_pointers.data(); }
    const PixBuffer& Level(int j) const { return m_levels[size_t(j)]; }
    int Border() const { return m_border; }

private:
    std::vector<PixBuffer> m_levels;
    std::vector<const PixImage*> m_pointers;
    int m_border = 1;
};

/// The border of one pixel, from the next column and row in, or from the opposite edge.
void PixPadBorder1(const PixImage& level, bool wrap);
/// The border of two pixels, from the edge pixels.
void PixPadBorder2(const PixImage& level);
