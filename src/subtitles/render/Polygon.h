#pragma once

#include "subtitles/render/Word.h"

/// The points of a text of drawing commands, in its own units. Empty unless it starts with a move.
std::vector<PathPoint> ParseDrawing(QStringView commands);
QString RectangleDrawing(const Box& box);

/// A drawing in the place of a word. Its size is the extent of its points, wherever they lie.
class CPolygon : public CWord {
public:
    /// `scale` is output pixels for each drawing unit; `baseline` lowers the drawing by that many units.
    CPolygon(const STSStyle& style, QString commands, Karaoke karaoke, QSizeF scale, int baseline, WordCache& cache);

private:
    std::vector<PathPoint> BuildPath() const override { return m_points; }
    CacheKey PathKey() const override { return CacheKey().Add(m_scale).AddText(m_text); }

    const QSizeF m_scale;
    std::vector<PathPoint> m_points;
};

/// A drawing as a mask over the whole subpicture.
class CClipper : public CPolygon {
public:
    CClipper(QString commands, QSize size, QSizeF scale, bool inverse, WordCache& cache);

    /// A coverage byte for each pixel.
    std::span<const uint8_t> Mask() const { return m_mask; }
    /// Lets the mask rise from nothing over that many pixels at the left and right edges.
    void FadeSides(int width);
    /// Likewise below `top` and above `bottom`, with nothing outside them.
    void FadeBand(int top, int bottom, int height);

private:
    const QSize m_size;
    std::vector<uint8_t> m_mask;
};
