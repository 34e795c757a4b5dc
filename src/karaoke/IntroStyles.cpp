// The intro card's drawing styles, laid into the frame as sprites that ride on the glyphs' grids.

#include "karaoke/IntroRenderer.h"
#include "karaoke/IntroShapes.h"
#include "util/ColorSpaces.h"

#include <algorithm>
#include <cmath>

namespace {

/// Grid points of the mesh that rides on a character's outline, this far apart in the outline's units at most, and
/// those on the whole text's, which the effects bend only gently along its length.
constexpr double kMeshCell = 6;
constexpr double kTextMeshCell = 12;

/// How far the step from a grid's edge out to its sprite's edge may stretch on the screen, in lengths of that step in
/// the sprite: a slanted cell takes it along its slant, which is longer than the pens' reach across the edge.
constexpr double kLongestRingStretch = 2;

/// The screen's image of the step from a grid's edge out to its sprite's edge, where the pens reach past the outline's
/// box; `reach` is the step's length in the sprite, which holds the pens at the largest size that its piece is shown
/// at. A cell that the effect squeezes nearly flat along its own slant, as a globe's rim folds the text, has next to
/// no height for the sprite's scale while its slanted side still spans the cell: unbounded, the step along that side
/// drew the sprite's edge as a line far across the frame.
QPointF RingStep(QPointF step, double reach)
{
    const double longest = kLongestRingStretch * reach;
    const double length = std::hypot(step.x(), step.y());
    return length > longest ? step * (longest / length) : step;
}

/// Sprite styles, each with the parameter that changes its layers added.
enum SpriteStyle : int {
    kOutlinedStyle = 1,
    kWhiteStyle = 1 << 16,
    kGlowStyle = 2 << 16,
    kBackdropStyle = 3 << 16,
};

} // namespace

void CMusicBoxEffectRenderer::AttachMesh(Glyph& glyph, bool wholeText)
{
    glyph.path = glyph.outline;
    glyph.meshColumns = glyph.meshRows = 0;
    if (glyph.outline.isEmpty())
        return;
    // The grid lies within the outline's points, so that their bounds, which the effects measure, stay the same.
    QRectF box = glyph.outline.controlPointRect();
    if (box.width() <= 0)
        box.adjust(-0.5, 0, 0.5, 0);
    if (box.height() <= 0)
        box.adjust(0, -0.5, 0, 0.5);
    const double cell = wholeText ? kTextMeshCell : kMeshCell;
    const int columns = std::max(2, int(std::ceil(box.width() / cell)) + 1);
    const int rows = std::max(2, int(std::ceil(box.height() / cell)) + 1);
    const int start = glyph.path.elementCount();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QPointF point(box.left() + box.width() * column / (columns - 1),
                                box.top() + box.height() * row / (rows - 1));
            if (row == 0 && column == 0)
                glyph.path.moveTo(point);
            else
                glyph.path.lineTo(point);
        }
    }
    if (glyph.path.elementCount() != start + columns * rows) {
        glyph.path = glyph.outline;
        return;
    }
    glyph.meshStart = start;
    glyph.meshColumns = columns;
    glyph.meshRows = rows;
    glyph.meshBox = box;
}

void CMusicBoxEffectRenderer::MakeBackdropShapes()
{
    if (!m_backdropShapes[0].outline.isEmpty())
        return;
    const QRectF rect(0, 0, 1, 1);
    const QPointF centre = rect.center();
    for (int shape = 0; shape < 4; ++shape) {
        QPainterPath& path = m_backdropShapes[size_t(shape)].outline;
        switch (shape) {
        case 0:
            path.addRect(rect);
            break;
        case 1:
            path.moveTo(centre.x(), centre.y() - 0.6 * rect.height());
            path.lineTo(centre.x() + 0.6 * rect.width(), centre.y());
            path.lineTo(centre.x(), centre.y() + 0.6 * rect.height());
            path.lineTo(centre.x() - 0.6 * rect.width(), centre.y());
            path.closeSubpath();
            break;
        case 2:
            path.addEllipse(rect);
            path.moveTo(rect.left(), centre.y());
            path.lineTo(rect.right(), centre.y());
            path.moveTo(centre.x(), rect.top());
            path.lineTo(centre.x(), rect.bottom());
            break;
        default:
            path.addPolygon(QPolygonF({rect.topLeft(), rect.topRight(), centre, rect.topLeft()}));
            path.addPolygon(QPolygonF({rect.bottomLeft(), rect.bottomRight(), centre, rect.bottomLeft()}));
            path.addPolygon(QPolygonF({rect.topLeft(), rect.bottomLeft(), centre, rect.topLeft()}));
            path.addPolygon(QPolygonF({rect.topRight(), rect.bottomRight(), centre, rect.topRight()}));
        }
        AttachMesh(m_backdropShapes[size_t(shape)], false);
    }
}

template <class GridPoint>
void CMusicBoxEffectRenderer::DrawLayers(const Glyph& glyph, GridPoint at, int style, const SpriteLayers& layers,
                                         std::span<const LayerPaint> paints)
{
    const int columns = glyph.meshColumns, rows = glyph.meshRows;
    if (columns < 2 || rows < 2 || paints.empty())
        return;
    if (std::ranges::all_of(paints, [](const LayerPaint& paint) { return paint.colour.alpha() == 0; }))
        return;
    // A long outline, which a bend can show at very different sizes along its length, goes in pieces.
    constexpr int kTileCells = 8;
    const int tiles = (columns - 2) / kTileCells + 1;
    for (int tile = 0; tile < tiles; ++tile) {
        const int first = tile * (columns - 1) / tiles, last = (tile + 1) * (columns - 1) / tiles;
        DrawTile(glyph, at, tile, first, last, style, layers, paints);
    }
}

template <class GridPoint>
void CMusicBoxEffectRenderer::DrawTile(const Glyph& glyph, GridPoint at, int tile, int first, int last, int style,
                                       const SpriteLayers& layers, std::span<const LayerPaint> paints)
{
    const int columns = glyph.meshColumns, rows = glyph.meshRows;
    const double cellX = glyph.meshBox.width() / (columns - 1), cellY = glyph.meshBox.height() / (rows - 1);
    // The sprite is drawn at the largest size that any part of the piece is shown at, so that its pens keep their
    // widths there and nothing is enlarged; the mesh lays it wherever the effect moved and bent the outline. A cell's
    // height is the area that it covers over its width, so that a slant, which moves points sideways, does not count.
    double scaleX = 0, scaleY = 0;
    for (int row = 0; row + 1 < rows; ++row) {
        for (int column = first; column < last; ++column) {
            const QPointF point = at(column, row);
            const QPointF across = (at(column + 1, row) - point) / cellX, down = (at(column, row + 1) - point) / cellY;
            const double width = std::hypot(across.x(), across.y());
            const double area = std::abs(across.x() * down.y() - across.y() * down.x());
            scaleX = std::max(scaleX, width);
            scaleY = std::max(scaleY, width > 0 ? area / width : std::hypot(down.x(), down.y()));
        }
    }
    if (!(scaleX > 1e-3 && scaleY > 1e-3 && scaleX < 1e4 && scaleY < 1e4))
        return;
    const QRectF box(glyph.meshBox.left() + first * cellX, glyph.meshBox.top(), (last - first) * cellX,
                     glyph.meshBox.height());
    const Sprite& sprite = m_sprites.Find(&glyph, style, tile, glyph.outline, box, layers, scaleX, scaleY);
    // The piece's grid, and a ring round it out to the sprite's edges, where the pens reach past the outline's box;
    // pieces meet at their grid's edges, so that no pixel is drawn twice.
    const bool ringLeft = first == 0, ringRight = last == columns - 1;
    SpriteMesh mesh;
    mesh.columns = last - first + 1 + int(ringLeft) + int(ringRight);
    mesh.rows = rows + 2;
    mesh.texel.reserve(size_t(mesh.columns * mesh.rows));
    mesh.screen.reserve(mesh.texel.capacity());
    const double boxLeft = (box.left() - sprite.origin.x()) * sprite.scaleX;
    const double boxTop = (box.top() - sprite.origin.y()) * sprite.scaleY;
    const double beyondX = (sprite.width - (boxLeft + box.width() * sprite.scaleX)) / sprite.scaleX;
    const double beyondY = (sprite.height - (boxTop + box.height() * sprite.scaleY)) / sprite.scaleY;
    for (int ring = 0; ring < mesh.rows; ++ring) {
        const int row = std::clamp(ring - 1, 0, rows - 1);
        for (int band = 0; band < mesh.columns; ++band) {
            const int column = std::clamp(first + band - int(ringLeft), first, last);
            QPointF texel(boxLeft + (column - first) * cellX * sprite.scaleX, boxTop + row * cellY * sprite.scaleY);
            const QPointF point = at(column, row);
            QPointF screen = point;
            if (ringLeft && band == 0) {
                texel.setX(0);
                screen += RingStep((point - at(column + 1, row)) * (boxLeft / sprite.scaleX / cellX), boxLeft);
            } else if (ringRight && band == mesh.columns - 1) {
                texel.setX(sprite.width);
                screen += RingStep((point - at(column - 1, row)) * (beyondX / cellX), beyondX * sprite.scaleX);
            }
            if (ring == 0) {
                texel.setY(0);
                screen += RingStep((point - at(column, row + 1)) * (boxTop / sprite.scaleY / cellY), boxTop);
            } else if (ring == mesh.rows - 1) {
                texel.setY(sprite.height);
                screen += RingStep((point - at(column, row - 1)) * (beyondY / cellY), beyondY * sprite.scaleY);
            }
            mesh.texel.push_back(texel);
            mesh.screen.push_back(screen);
        }
    }
    const auto graded = std::ranges::find_if(paints, [](const LayerPaint& paint) { return paint.gradient; });
    m_canvas.Add(sprite, std::move(mesh), paints, graded != paints.end() ? graded->gradient : nullptr);
}

void CMusicBoxEffectRenderer::DrawPath(const QPainterPath& path, int style, const SpriteLayers& layers,
                                       std::span<const LayerPaint> paints)
{
    if (!m_drawing)
        return;
    const Glyph& glyph = *m_drawing;
    if (path.elementCount() != glyph.meshStart + glyph.meshColumns * glyph.meshRows)
        return;
    DrawLayers(
        glyph,
        [&](int column, int row) {
            const QPainterPath::Element e = path.elementAt(glyph.meshStart + row * glyph.meshColumns + column);
            return QPointF(e.x, e.y);
        },
        style, layers, paints);
}

// Drawing styles.

namespace {

int AlphaByte(double base, double alpha)
{
    return std::clamp(int(base * alpha), 0, 255);
}

QColor WithAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

} // namespace

void CMusicBoxEffectRenderer::DrawOutlined(const QPainterPath& path)
{
    static const SpriteLayers kLayers{9, 4.5, 1, 0};
    const LayerPaint paints[]{{0, WithAlpha(m_lyric, 85)},
                              {1, WithAlpha(m_lyric, 127)},
                              {2, QColor(255, 255, 255, 255)},
                              {3, QColor(255, 255, 255, 200)}};
    DrawPath(path, kOutlinedStyle, kLayers, paints);
}

SpriteLayers CMusicBoxEffectRenderer::WhiteLayers(int& style) const
{
    const double pen = 5 * std::max(1.0, m_at.scale);
    style = kWhiteStyle + int(std::lround(pen * 64));
    // The white pen, the fill, the black pen, and the chrome's own pen.
    return {pen, 0, 2, 1};
}

void CMusicBoxEffectRenderer::DrawWhite(QPainterPath& path, double alpha)
{
    const int a = AlphaByte(240, alpha);
    int style = 0;
    const SpriteLayers layers = WhiteLayers(style);
    const LayerPaint paints[]{{0, QColor(255, 255, 255, a)}, {1, QColor(255, 255, 255, a)}, {2, QColor(0, 0, 0, a)}};
    DrawPath(path, style, layers, paints);
    path.translate(-1, -1);
}

SpriteGradient CMusicBoxEffectRenderer::ChromeGradient(const QPainterPath& path, double shift, int a) const
{
    double top = m_h, bottom = 0;
    const int outline = m_drawing ? m_drawing->meshStart : path.elementCount();
    for (int i = 0; i < outline; ++i) {
        top = std::min(top, path.elementAt(i).y + shift);
        bottom = std::max(bottom, path.elementAt(i).y + shift);
    }
    const auto shade = [&](double factor) {
        return QColor(int(m_cycle.red() * factor), int(m_cycle.green() * factor), int(m_cycle.blue() * factor), a);
    };
    SpriteGradient gradient;
    gradient.top = top;
    gradient.bottom = bottom > top ? bottom : top + 1;
    gradient.stops = {{0, shade(1)}, {0.5, shade(1)}, {0.55, shade(0.9)}, {0.6, shade(0.5)}, {1, shade(0.82)}};
    return gradient;
}

void CMusicBoxEffectRenderer::DrawChrome(const QPainterPath& path, double alpha)
{
    const int a = AlphaByte(240, alpha);
    const SpriteGradient gradient = ChromeGradient(path, 0, a);
    const QColor face = gradient.stops.front().second;
    int style = 0;
    const SpriteLayers layers = WhiteLayers(style);
    const LayerPaint paints[]{{3, face}, {1, face, &gradient}};
    DrawPath(path, style, layers, paints);
}

void CMusicBoxEffectRenderer::DrawGlow(const QPainterPath& path, double alpha, int steps)
{
    // A glyph zoomed past the frame's edge draws nothing there.
    const double widest = 2.0 * steps;
    if (!path.controlPointRect().adjusted(-widest, -widest, widest, widest).intersects(QRectF(0, 0, m_w, m_h)))
        return;
    // Rings from the widest in, each a little more opaque; the widest, whose alpha is 0, is left out.
    SpriteLayers layers;
    std::vector<LayerPaint> paints;
    for (int i = 1; i < steps; ++i) {
        layers.push_back(2.0 * (steps - i));
        const int ring = AlphaByte(128 * i / steps, alpha);
        if (ring > 0)
            paints.push_back({int(layers.size()) - 1, WithAlpha(m_cycle, ring)});
    }
    const int a = AlphaByte(240, alpha);
    layers.push_back(1);
    paints.push_back({int(layers.size()) - 1, QColor(255, 255, 255, a)});
    layers.push_back(0);
    paints.push_back({int(layers.size()) - 1, QColor(255, 255, 255, a)});
    DrawPath(path, kGlowStyle + steps, layers, paints);
}

void CMusicBoxEffectRenderer::DrawWhiteThenChrome(QPainterPath path, double alpha)
{
    // One pass lays both: the chrome, a pixel up and to the left, samples the sprite a pixel down and to the right.
    const int a = AlphaByte(240, alpha);
    const SpriteGradient gradient = ChromeGradient(path, -1, a);
    const QColor face = gradient.stops.front().second;
    int style = 0;
    const SpriteLayers layers = WhiteLayers(style);
    const LayerPaint paints[]{{0, QColor(255, 255, 255, a)},
                              {1, QColor(255, 255, 255, a)},
                              {2, QColor(0, 0, 0, a)},
                              {3, face, nullptr, true},
                              {1, face, &gradient, true}};
    DrawPath(path, style, layers, paints);
}

void CMusicBoxEffectRenderer::DrawBackdrop(int index, int count, double alpha, QRectF rect)
{
    if (count <= 1)
        return;
    const QColor colour = ColourOf(HSVToRGB(float(index * 360 / (count - 1) % 360), 1, 1), AlphaByte(128, alpha));
    const int shape = m_backdrop & 3;
    static const SpriteLayers kFramed{4, 2, 1, 0}, kPlain{1, 0};
    const LayerPaint framed[]{{0, QColor(0x20, 0x20, 0x20, AlphaByte(128, alpha))},
                              {1, QColor(255, 255, 255, AlphaByte(128, alpha))},
                              {2, colour},
                              {3, colour}};
    const LayerPaint plain[]{{0, colour}, {1, colour}};
    const Glyph& glyph = m_backdropShapes[size_t(shape)];
    const auto at = [&](int column, int row) {
        const QPointF unit(glyph.meshBox.left() + glyph.meshBox.width() * column / (glyph.meshColumns - 1),
                           glyph.meshBox.top() + glyph.meshBox.height() * row / (glyph.meshRows - 1));
        return QPointF(rect.left() + unit.x() * rect.width(), rect.top() + unit.y() * rect.height());
    };
    if (shape == 0)
        DrawLayers(glyph, at, kBackdropStyle + shape, kFramed, framed);
    else
        DrawLayers(glyph, at, kBackdropStyle + shape, kPlain, plain);
}
