#pragma once

// Outlines stroked and filled once into coverage images, and laid into frames through a mesh of triangles. Stroking an
// outline costs far more than copying its pixels, and the intro card shows the same outlines for hundreds of frames.

#include "content/frames/Frame.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

/// Pens and fills in the order that a style draws them: each a stroke of a width in pixels, or the fill (width 0).
using SpriteLayers = std::vector<double>;

/// An outline drawn at one size, a coverage plane for each layer. Planes carry a border of one zero pixel, and after
/// it a few bytes that vector code may read.
struct Sprite {
    int width = 0;
    int height = 0;
    /// The outline point that lies at the sprite's top-left corner, in outline units.
    QPointF origin;
    /// Pixels per outline unit.
    double scaleX = 1, scaleY = 1;
    std::vector<std::vector<uint8_t>> planes;
    /// The planes laid over one another in the paints last asked for (the latest last), premultiplied, four bytes a
    /// texel.
    struct Flat {
        std::vector<uint32_t> paints;
        std::vector<uint8_t> texels;
    };
    mutable std::vector<Flat> flats;
    /// Paints asked for lately.
    mutable std::vector<std::vector<uint32_t>> asked;

    /// Squares of `kBlock` texels, row by row: the planes that draw something in each, a bit for each (the last for
    /// that plane and all after it).
    static constexpr int kBlock = 8;
    std::vector<uint32_t> covered;
    /// The same for the planes that cover every texel of a square wholly.
    std::vector<uint32_t> whole;
    static uint32_t PlaneBit(int plane) { return uint32_t(1) << std::min(plane, 31); }
    int blocksAcross = 0;
    /// The same for each row of texels, `kBlock` across: a sprite laid along its rows, as one that is not turned is,
    /// finds its groups' planes for the two rows that they read, where a square's eight rows may draw differently.
    std::vector<uint32_t> rowCovered, rowWhole;

    int Stride() const { return width + 2; }
    void FindCoverage();
    /// Whether anything is drawn about the area that these texel positions span.
    bool Covers(std::span<const QPointF> corners) const;
    size_t Bytes() const { return planes.size() * size_t(Stride()) * size_t(height + 2); }
};

/// A vertical gradient of colours between two rows, repeated beyond them.
struct SpriteGradient {
    double top = 0, bottom = 1;
    std::vector<std::pair<double, QColor>> stops;
    QColor At(double y) const;
    bool operator==(const SpriteGradient&) const = default;
};

/// How one plane of a sprite is laid into a frame this time.
struct LayerPaint {
    int plane = 0;
    QColor colour;
    /// Taken when set, in place of the colour (whose alpha still counts).
    const SpriteGradient* gradient = nullptr;
    /// Laid one pixel up and to the left of where the mesh puts the sprite.
    bool shifted = false;
};

/// Points of the outline's own units on a grid, and where each lands in the frame (y from the top), row by row.
struct SpriteMesh {
    int columns = 0, rows = 0;
    std::vector<QPointF> texel;
    std::vector<QPointF> screen;
};

/// What a frame is drawn into.
enum class SpriteTarget {
    Picture, ///< An opaque picture: what is drawn on gets alpha 255.
    Layer,   ///< Premultiplied colour and alpha, to be laid over a picture.
};

/// Lays the planes of a sprite into a 32-bit, bottom-up frame, each with its paint in turn over what is there; or,
/// when given, the sprite's layers already laid over one another in those paints.
void DrawSprite(Frame frame, const Sprite& sprite, const SpriteMesh& mesh, std::span<const LayerPaint> paints,
                const uint8_t* flat = nullptr, SpriteTarget target = SpriteTarget::Picture);

/// Fills a rectangle whose edges may fall between pixels, the edge pixels by the part of them that it covers.
void FillRectangle(Frame frame, QRectF rect, QColor colour, SpriteTarget target = SpriteTarget::Picture);

/// Sprites by what they show and at what size, dropped together when they take too much memory.
class SpriteCache {
public:
    /// `owner` and `style` name the outline and its layers. The scales are rounded to a sixth of an octave, so that
    /// outlines shown at nearly the same size share a sprite; the mesh takes up the difference.
    /// `tile` names the part `box` of the outline's box that the sprite shows.
    const Sprite& Find(const void* owner, int style, int tile, const QPainterPath& outline, QRectF box,
                       const SpriteLayers& layers, double scaleX, double scaleY);
    /// The sprite's layers laid over one another in these paints, premultiplied; none when a paint has a gradient,
    /// which changes across the frame.
    const uint8_t* Flattened(const Sprite& sprite, std::span<const LayerPaint> paints);
    void Clear() { m_sprites.clear(), m_last.clear(), m_bytes = 0, ++m_generation; }
    /// Drops every sprite when they take too much memory. Sprites found since stay until the next call.
    void Trim();
    /// Changes whenever sprites are dropped.
    uint64_t Generation() const { return m_generation; }

private:
    using Key = std::tuple<const void*, int, int, int, int>;
    static constexpr size_t kBudgetBytes = size_t(96) << 20;

    std::map<Key, std::unique_ptr<Sprite>> m_sprites;
    /// The sprite that each outline and style was last drawn with.
    std::map<std::tuple<const void*, int, int>, Key> m_last;
    size_t m_bytes = 0;
    uint64_t m_generation = 0;
};

/// Draws the layers of an outline shown at the scales given, over `box` of it and the pens' reach round it.
std::unique_ptr<Sprite> MakeSprite(const QPainterPath& outline, QRectF box, const SpriteLayers& layers, double scaleX,
                                   double scaleY);
