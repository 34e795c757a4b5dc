#include "karaoke/IntroRenderer.h"

#include "content/frames/Drawing.h"
#include "karaoke/IntroShapes.h"
#include "platform/base/Paths.h"
#include "util/ColorSpaces.h"

#include <QDateTime>
#include <QFile>
#include <QFontMetricsF>

#include <cmath>

namespace {

const QString kTrimmed = QStringLiteral(" ?!*&@-\u2605\u25C6/.;\\");
const QString kStar = QStringLiteral("\u2605");
const QString kMarker = QStringLiteral("\u203B");

QString Trimmed(QString text, const QString& characters)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && characters.contains(text[begin]))
        ++begin;
    while (end > begin && characters.contains(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

/// The characters of a text, surrogate pairs kept together.
QStringList Characters(const QString& text)
{
    QStringList characters;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        characters << text.mid(i, length);
        i += length - 1;
    }
    return characters;
}

} // namespace

double FontPixels(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() > 0 ? font.pointSizeF() * 96 / 72 : 12;
}

QColor ColourOf(COLORREF colour, int alpha)
{
    return QColor(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF), alpha);
}

CMusicBoxEffectRenderer::CMusicBoxEffectRenderer()
    : CMusicBoxEffectRenderer(uint32_t(QDateTime::currentMSecsSinceEpoch()))
{}

CMusicBoxEffectRenderer::CMusicBoxEffectRenderer(uint32_t seed) : m_random(seed) {}

int CMusicBoxEffectRenderer::Rand()
{
    return int(m_random() % 32768);
}

int CMusicBoxEffectRenderer::CycleHue(uint64_t counter)
{
    const int within = int(counter % 360);
    return (counter / 360) % 2 == 0 ? within : 359 - within;
}

QString CMusicBoxEffectRenderer::FlareFile()
{
    return FindDataFile(QStringLiteral("skins/default/musicbox/flarestar.png"));
}

void CMusicBoxEffectRenderer::Feed(const QString& title, const QString& singer, QSize size,
                                   const IntroSettings& settings)
{
    const std::scoped_lock lock(m_lock);
    m_settings = settings;
    m_size = size;
    m_spaceAdvance = std::max(9.0, FontPixels(settings.lyricFont) / 2);
    m_pad = m_spaceAdvance / 2;
    if (settings.slimPadding)
        m_pad /= 2;
    m_backdrop = Rand() % 4;

    QString fedTitle = Trimmed(title, kTrimmed).replace(QStringLiteral("&&"), QStringLiteral("&"));
    QString fedSinger = Trimmed(singer, kTrimmed).replace(QStringLiteral("&&"), QStringLiteral("&"));
    fedSinger = settings.singerName.isEmpty() ? kStar + fedSinger + kStar
                                              : settings.singerLabel + QStringLiteral("\u2192") + settings.singerName;
    m_fedTitle = fedTitle;
    m_fedSinger = fedSinger;
    m_lyricAnimation = Rand() % 5;

    if (Characters(fedTitle).size() + Characters(fedSinger).size() <= 12)
        m_effect = Rand() % 7;
    else
        m_effect = 7 + Rand() % 2;
    switch (m_effect) {
    case 1:
        m_variant = Rand() % 5;
        break;
    case 2:
    case 3:
    case 6:
        m_variant = Rand() % 3;
        break;
    case 5:
    case 7:
    case 8:
        m_variant = Rand() % 2;
        break;
    default:
        m_variant = 0;
    }
    m_fed = true;
    Prepare();
}

void CMusicBoxEffectRenderer::Choose(int effect, int variant, int backdrop)
{
    const std::scoped_lock lock(m_lock);
    m_effect = std::clamp(effect, 0, kEffectCount - 1);
    m_variant = variant;
    m_backdrop = backdrop & 3;
    Prepare();
}

void CMusicBoxEffectRenderer::Prepare()
{
    m_title = m_fedTitle;
    m_singer = m_fedSinger;
    if (m_title.isEmpty()) {
        // Nothing to introduce: no glyphs, and every effect draws nothing.
    } else if (m_effect == 7 || m_effect == 8) {
        m_title = m_title + kStar + Trimmed(m_singer, kStar) + kStar;
    } else if (!(m_effect == 6 && m_variant == 2)) {
        if (m_effect == 4)
            m_title = kMarker + m_title + kMarker;
        while (Characters(m_title).size() < 5)
            m_title = kMarker + m_title + kMarker;
    }
    m_w = m_size.width();
    m_h = m_size.height();
    m_at = Layout{};
    m_titlePath = RandomPath();
    m_singerPath = RandomPath();
    m_titleGlyphs = BuildGlyphs(m_title, false);
    m_singerGlyphs = BuildGlyphs(m_singer, true);
    m_lyric = ColourOf(m_settings.lyricColour, 255);
    m_sprites.Clear();
    MakeBackdropShapes();
    LoadFlare();
}

std::vector<CMusicBoxEffectRenderer::Glyph> CMusicBoxEffectRenderer::BuildGlyphs(const QString& text, bool singer) const
{
    std::vector<Glyph> glyphs;
    if (text.isEmpty())
        return glyphs;
    QFont font = m_settings.lyricFont;
    const double pixels = FontPixels(font);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    const bool slanted =
        singer ? (m_effect == 6 || (m_effect == 5 && m_variant == 0)) : (m_effect == 5 && m_variant == 1);
    if (slanted)
        font.setItalic(true);
    // Each glyph stands alone at the start of its layout box: a sixth of the em in from the left, its cell's top on
    // the box's top.
    const QPointF origin(pixels / 6, QFontMetricsF(font).ascent());
    QStringList characters = Characters(text);
    characters << text;
    for (const QString& character : characters) {
        Glyph glyph;
        glyph.text = character;
        if (!character.trimmed().isEmpty())
            glyph.outline.addText(origin, font, character);
        glyph.bounds = glyph.outline.boundingRect();
        AttachMesh(glyph);
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

std::vector<QPointF> CMusicBoxEffectRenderer::RandomPath()
{
    const auto unit = [this] { return Rand() / 32767.0; };
    const auto corner = [&](double x0, double y0) {
        const double y = y0 + unit() * m_h / 2;
        return QPointF(x0 + unit() * m_w / 2, y);
    };
    const QPointF p0 = corner(0, 0), p1 = corner(m_w / 2, 0), p2 = corner(m_w / 2, m_h / 2), p3 = corner(0, m_h / 2);
    QPainterPath curve(p0 - p3);
    curve.cubicTo(p1 - p3, p2 - p3, QPointF(0, 0));
    return FlattenPath(curve, 0.25);
}

void CMusicBoxEffectRenderer::LoadFlare()
{
    if (m_flareLoaded)
        return;
    m_flareLoaded = true;
    const QString file = FlareFile();
    if (!QFile::exists(file) || QFile(file).size() == 0)
        return;
    QImage image(file);
    if (image.isNull())
        return;
    image = image.convertToFormat(QImage::Format_RGB888).convertToFormat(QImage::Format_RGB32).mirrored();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<uint8_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] = row[x * 4 + c] > 31 ? uint8_t(row[x * 4 + c] - 32) : 0;
            row[x * 4 + 3] = 255;
        }
    }
    m_flare = image;
}

void CMusicBoxEffectRenderer::Draw(Frame frame, double t)
{
    const std::scoped_lock lock(m_lock);
    if (!m_fed || !frame.pixels || frame.width <= 0 || frame.height <= 0)
        return;
    if (frame.Size() != m_size) {
        m_size = frame.Size();
        Prepare();
    }
    m_cycle = ColourOf(HSVToRGB(float(CycleHue(m_hueCounter++)), 1, 1), 255);
    m_flareAt = {-1, -1};
    m_frame = frame;
    m_drawing = nullptr;
    m_sprites.Trim();
    m_canvas.Begin(frame);
    using EffectRoutine = void (CMusicBoxEffectRenderer::*)(double);
    static constexpr EffectRoutine kEffects[kEffectCount]{
        &CMusicBoxEffectRenderer::Effect0, &CMusicBoxEffectRenderer::Effect1, &CMusicBoxEffectRenderer::Effect2,
        &CMusicBoxEffectRenderer::Effect3, &CMusicBoxEffectRenderer::Effect4, &CMusicBoxEffectRenderer::Effect5,
        &CMusicBoxEffectRenderer::Effect6, &CMusicBoxEffectRenderer::Effect7, &CMusicBoxEffectRenderer::Effect8};
    (this->*kEffects[m_effect >= 0 && m_effect < kEffectCount ? m_effect : 0])(t);
    m_canvas.Finish(m_sprites);
    if (m_flareAt != QPoint(-1, -1) && !m_flare.isNull()) {
        const ConstFrame flare{m_flare.constBits(), m_flare.width(), m_flare.height(), int(m_flare.bytesPerLine())};
        BlendFrameRect(frame, m_flareAt, flare, QRect(QPoint(0, 0), m_flare.size()));
    }
}

// Measuring and placing.

double CMusicBoxEffectRenderer::BoxWidth(const Glyph& glyph) const
{
    return 2 * glyph.bounds.x() + glyph.bounds.width();
}

double CMusicBoxEffectRenderer::BoxHeight(const Glyph& glyph) const
{
    return 2 * glyph.bounds.y() + glyph.bounds.height();
}

void CMusicBoxEffectRenderer::MeasureRow(const std::vector<Glyph>& glyphs, double fitted, bool column)
{
    m_at.widest = m_at.tallest = m_at.runSum = 0;
    for (size_t i = 0; i + 1 < glyphs.size(); ++i) {
        const Glyph& glyph = glyphs[i];
        if (glyph.Blank()) {
            m_at.runSum += m_spaceAdvance;
            continue;
        }
        m_at.widest = std::max(m_at.widest, m_pad + BoxWidth(glyph));
        m_at.tallest = std::max(m_at.tallest, m_pad + BoxHeight(glyph));
        m_at.runSum += m_pad + (column ? BoxHeight(glyph) : BoxWidth(glyph));
    }
    if (m_at.runSum > 0)
        m_at.scale = fitted / m_at.runSum;
}

void CMusicBoxEffectRenderer::MeasureWhole(const std::vector<Glyph>& glyphs, double fitted)
{
    if (glyphs.empty())
        return;
    const Glyph& whole = glyphs.back();
    m_at.widest = whole.Blank() ? m_spaceAdvance : BoxWidth(whole);
    m_at.tallest = whole.Blank() ? 0 : BoxHeight(whole);
    m_at.scale = fitted / (whole.Blank() ? m_spaceAdvance : BoxWidth(whole));
}

void CMusicBoxEffectRenderer::ScalePath(QPainterPath& path) const
{
    if (m_at.scale != 1)
        ScaleAbout(path, {0, 0}, m_at.scale, m_at.scale);
}

void CMusicBoxEffectRenderer::PlaceInRow(QPainterPath& path, const Glyph& glyph)
{
    m_at.originX = m_at.x;
    m_at.originY = m_at.y;
    path.translate(m_at.x, m_at.y);
    m_at.x += BoxWidth(glyph) * m_at.scale;
}

void CMusicBoxEffectRenderer::PlacePadded(QPainterPath& path, const Glyph& glyph)
{
    const double half = m_pad / 2 * m_at.scale;
    m_at.x += half;
    m_at.originX = m_at.x;
    m_at.originY = m_at.y;
    path.translate(m_at.x, m_at.y + half);
    m_at.x += BoxWidth(glyph) * m_at.scale + half;
}

void CMusicBoxEffectRenderer::PlaceInColumn(QPainterPath& path, const Glyph& glyph)
{
    const double half = m_pad / 2 * m_at.scale;
    m_at.y += half;
    m_at.originX = m_at.x;
    m_at.originY = m_at.y;
    path.translate(m_at.x + half + (m_at.widest - (m_pad + BoxWidth(glyph))) / 2 * m_at.scale, m_at.y);
    m_at.y += BoxHeight(glyph) * m_at.scale + half;
}

void CMusicBoxEffectRenderer::MoveAlongPath(const std::vector<QPointF>& path, double f, QPainterPath& points)
{
    if (path.empty())
        return;
    const double a = (double(path.size()) - 1) * std::clamp(f, 0.0, 1.0);
    const size_t i = size_t(a);
    const QPointF at = i + 1 < path.size() ? path[i] + (path[i + 1] - path[i]) * (a - double(i)) : path.back();
    points.translate(at);
    m_at.originX += at.x();
    m_at.originY += at.y();
}

// Meshes and sprites.

namespace {

/// Grid points of the mesh that rides on an outline, this far apart in the outline's units at most.
constexpr double kMeshCell = 6;

/// Sprite styles, each with the parameter that changes its layers added.
enum SpriteStyle : int {
    kOutlinedStyle = 1,
    kWhiteStyle = 1 << 16,
    kGlowStyle = 2 << 16,
    kBackdropStyle = 3 << 16,
};

} // namespace

void CMusicBoxEffectRenderer::AttachMesh(Glyph& glyph)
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
    const int columns = std::max(2, int(std::ceil(box.width() / kMeshCell)) + 1);
    const int rows = std::max(2, int(std::ceil(box.height() / kMeshCell)) + 1);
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
        AttachMesh(m_backdropShapes[size_t(shape)]);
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
                screen += (point - at(column + 1, row)) * (boxLeft / sprite.scaleX / cellX);
            } else if (ringRight && band == mesh.columns - 1) {
                texel.setX(sprite.width);
                screen += (point - at(column - 1, row)) * (beyondX / cellX);
            }
            if (ring == 0) {
                texel.setY(0);
                screen += (point - at(column, row + 1)) * (boxTop / sprite.scaleY / cellY);
            } else if (ring == mesh.rows - 1) {
                texel.setY(sprite.height);
                screen += (point - at(column, row - 1)) * (beyondY / cellY);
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

void CMusicBoxEffectRenderer::DrawChrome(const QPainterPath& path, double alpha)
{
    double top = m_h, bottom = 0;
    const int outline = m_drawing ? m_drawing->meshStart : path.elementCount();
    for (int i = 0; i < outline; ++i) {
        top = std::min(top, path.elementAt(i).y);
        bottom = std::max(bottom, path.elementAt(i).y);
    }
    const int a = AlphaByte(240, alpha);
    const auto shade = [&](double factor) {
        return QColor(int(m_cycle.red() * factor), int(m_cycle.green() * factor), int(m_cycle.blue() * factor), a);
    };
    SpriteGradient gradient;
    gradient.top = top;
    gradient.bottom = bottom > top ? bottom : top + 1;
    gradient.stops = {{0, shade(1)}, {0.5, shade(1)}, {0.55, shade(0.9)}, {0.6, shade(0.5)}, {1, shade(0.82)}};
    int style = 0;
    const SpriteLayers layers = WhiteLayers(style);
    const LayerPaint paints[]{{3, shade(1)}, {1, shade(1), &gradient}};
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
    DrawWhite(path, alpha);
    DrawChrome(path, alpha);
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

std::vector<QPointF> FlattenPath(const QPainterPath& path, double flatness)
{
    std::vector<QPointF> points;
    const double length = path.length();
    // Segments short enough that a cubic of this size strays no farther than the flatness from them.
    const int steps = std::max(2, int(std::ceil(length / std::sqrt(8 * flatness * std::max(1.0, length / 16)))));
    for (int i = 0; i <= steps; ++i)
        points.push_back(path.pointAtPercent(double(i) / steps));
    points.back() = path.currentPosition();
    return points;
}

double Tent(double x, double peak)
{
    if (x <= peak && peak > 0)
        return x / peak;
    if (x > peak && 1 - peak > 0)
        return 1 - (x - peak) / (1 - peak);
    return x;
}
