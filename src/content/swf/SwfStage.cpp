#include "content/swf/SwfStage.h"

#include <QPainterPath>

namespace {

/// How deep sprites may nest: a sprite that holds itself is damage.
constexpr int kDeepestNesting = 16;
/// How many sprites one frame moves on at most, and how many edges it draws: a damaged movie may place far more.
constexpr int kMostSpritesAdvanced = 4096;
constexpr int64_t kMostEdgesDrawn = 4 << 20;

/// The edges that the frame being drawn on this thread may still draw.
thread_local int64_t t_edgesLeft = 0;

/// What one fill, stroke or clip costs beside its edges, counted in edges: the painter covers its area.
constexpr size_t kPaintCost = 2048;

/// A path whose outline spans more device pixels than this is not drawn: the painter flattens its curves at the
/// device's scale, so a damaged transform would take it minutes.
constexpr double kWidestDrawn = 1 << 20;

bool SpendEdges(size_t count)
{
    t_edgesLeft -= int64_t(count) + 1;
    return t_edgesLeft >= 0;
}

/// What a device pixel of a path's spread costs, counted in edges: the painter's smoothed fill walks the outline's
/// whole spread, however little of it the picture shows, at about a tenth of a microsecond a pixel.
constexpr double kSpreadCost = 8;

/// Whether a path may be drawn, with what its spread costs spent.
bool FitsDevice(const QPainter& painter, const QPainterPath& path)
{
    const QRectF spread = painter.transform().mapRect(path.controlPointRect());
    return spread.width() < kWidestDrawn && spread.height() < kWidestDrawn &&
           SpendEdges(size_t(kSpreadCost * (spread.width() + spread.height())));
}
constexpr double kTwips = 20;

QColor ToColour(SwfColour colour, const SwfColourTransform& transform)
{
    const SwfColour c = transform.Apply(colour);
    return QColor(c.r, c.g, c.b, c.a);
}

QPointF Lerp(QPointF a, QPointF b, double t)
{
    return a + (b - a) * t;
}

SwfColour Lerp(SwfColour a, SwfColour b, double t)
{
    const auto channel = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

QTransform Lerp(const QTransform& a, const QTransform& b, double t)
{
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QTransform(mix(a.m11(), b.m11()), mix(a.m12(), b.m12()), mix(a.m21(), b.m21()), mix(a.m22(), b.m22()),
                      mix(a.dx(), b.dx()), mix(a.dy(), b.dy()));
}

SwfFill Lerp(const SwfFill& a, const SwfFill& b, double t)
{
    SwfFill fill = a;
    fill.colour = Lerp(a.colour, b.colour, t);
    fill.matrix = Lerp(a.matrix, b.matrix, t);
    fill.focal = a.focal + (b.focal - a.focal) * t;
    for (size_t i = 0; i < fill.stops.size() && i < b.stops.size(); ++i) {
        fill.stops[i].ratio = a.stops[i].ratio + (b.stops[i].ratio - a.stops[i].ratio) * t;
        fill.stops[i].colour = Lerp(a.stops[i].colour, b.stops[i].colour, t);
    }
    return fill;
}

/// The most texels that a clipped bitmap's edges are drawn out by on each side, past which the fill repeats.
constexpr double kMostEdgeReach = 2048;

/// A clipped bitmap: outside the picture its edge pixels go on, so that `area` (in texels) is covered. Null when
/// it would be too large to make.
std::optional<std::pair<QImage, QPointF>> ExtendEdges(const QImage& bitmap, QRectF area)
{
    const QRectF own(QPointF(0, 0), bitmap.size());
    // A texel more on each side, so that smoothing at the border samples the edge and not the opposite side.
    area = area.united(own).adjusted(-1, -1, 1, 1);
    const QRectF reach = own.adjusted(-kMostEdgeReach, -kMostEdgeReach, kMostEdgeReach, kMostEdgeReach);
    const QRect cover = area.intersected(reach).toAlignedRect();
    // The same bitmap over the same area, as every frame of a still shape draws it, is made once.
    struct Made {
        qint64 bitmap;
        QRect cover;
        QImage extended;
    };
    constexpr size_t kKept = 8;
    constexpr int64_t kLargestKept = 1 << 21; // pixels
    thread_local std::vector<Made> made;
    for (const Made& kept : made)
        if (kept.bitmap == bitmap.cacheKey() && kept.cover == cover)
            return std::pair(kept.extended, QPointF(cover.topLeft()));
    if (!SpendEdges(size_t(cover.width()) * size_t(cover.height()) / 4))
        return std::nullopt;
    QImage extended(cover.size(), QImage::Format_ARGB32_Premultiplied);
    if (extended.isNull())
        return std::nullopt;
    extended.fill(Qt::transparent);
    const int w = bitmap.width();
    const int h = bitmap.height();
    const QPoint at = -cover.topLeft();
    QPainter painter(&extended);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const int left = at.x(), top = at.y(), right = cover.width() - at.x() - w, bottom = cover.height() - at.y() - h;
    // The sides: each edge row or column stretched out; the corners: each corner pixel.
    painter.drawImage(QRect(0, top, left, h), bitmap.copy(0, 0, 1, h));
    painter.drawImage(QRect(left + w, top, right, h), bitmap.copy(w - 1, 0, 1, h));
    painter.drawImage(QRect(left, 0, w, top), bitmap.copy(0, 0, w, 1));
    painter.drawImage(QRect(left, top + h, w, bottom), bitmap.copy(0, h - 1, w, 1));
    painter.fillRect(QRect(0, 0, left, top), bitmap.pixelColor(0, 0));
    painter.fillRect(QRect(left + w, 0, right, top), bitmap.pixelColor(w - 1, 0));
    painter.fillRect(QRect(0, top + h, left, bottom), bitmap.pixelColor(0, h - 1));
    painter.fillRect(QRect(left + w, top + h, right, bottom), bitmap.pixelColor(w - 1, h - 1));
    painter.drawImage(at, bitmap);
    painter.end();
    if (int64_t(cover.width()) * cover.height() <= kLargestKept) {
        if (made.size() >= kKept)
            made.erase(made.begin());
        made.push_back({bitmap.cacheKey(), cover, extended});
    }
    return std::pair(std::move(extended), QPointF(cover.topLeft()));
}

/// `area`: where the brush fills, in the shape's coordinates; a clipped bitmap covers it with its edges.
QBrush MakeBrush(const SwfMovie& movie, const SwfFill& fill, const SwfColourTransform& colours, const QRectF& area = {})
{
    if (fill.IsGradient()) {
        QGradientStops stops;
        for (const SwfGradientStop& stop : fill.stops)
            stops.append({std::clamp(stop.ratio, 0.0, 1.0), ToColour(stop.colour, colours)});
        if (stops.isEmpty())
            return Qt::NoBrush;
        std::unique_ptr<QGradient> gradient;
        if (fill.type == SwfFillType::LinearGradient)
            gradient = std::make_unique<QLinearGradient>(-16384, 0, 16384, 0);
        else
            gradient = std::make_unique<QRadialGradient>(QPointF(0, 0), 16384, QPointF(fill.focal * 16384, 0));
        gradient->setStops(stops);
        gradient->setSpread(fill.spread == SwfSpread::Reflect  ? QGradient::ReflectSpread
                            : fill.spread == SwfSpread::Repeat ? QGradient::RepeatSpread
                                                               : QGradient::PadSpread);
        QBrush brush(*gradient);
        brush.setTransform(fill.matrix);
        return brush;
    }
    if (fill.IsBitmap()) {
        const QImage* bitmap = movie.Find<QImage>(fill.bitmap);
        if (!bitmap || bitmap->isNull())
            return Qt::NoBrush;
        QBrush brush;
        if (colours.IsIdentity()) {
            brush = QBrush(*bitmap);
        } else {
            // Tinting costs as much as drawing a quarter as many edges as it has pixels.
            if (!SpendEdges(size_t(bitmap->width()) * size_t(bitmap->height()) / 4))
                return Qt::NoBrush;
            QImage tinted = bitmap->convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < tinted.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(tinted.scanLine(y));
                for (int x = 0; x < tinted.width(); ++x) {
                    const SwfColour c = colours.Apply({uint8_t(qRed(row[x])), uint8_t(qGreen(row[x])),
                                                       uint8_t(qBlue(row[x])), uint8_t(qAlpha(row[x]))});
                    row[x] = qRgba(c.r, c.g, c.b, c.a);
                }
            }
            brush = QBrush(tinted);
        }
        const bool clipped = fill.type == SwfFillType::ClippedBitmap || fill.type == SwfFillType::ClippedHardBitmap;
        bool invertible = false;
        const QTransform toTexels = fill.matrix.inverted(&invertible);
        if (clipped && invertible && !area.isEmpty()) {
            if (auto extended = ExtendEdges(brush.textureImage(), toTexels.mapRect(area))) {
                brush = QBrush(extended->first);
                brush.setTransform(QTransform::fromTranslate(extended->second.x(), extended->second.y()) * fill.matrix);
                return brush;
            }
        }
        brush.setTransform(fill.matrix);
        return brush;
    }
    return QBrush(ToColour(fill.colour, colours));
}

void AddEdge(QPainterPath& path, const SwfEdge& edge, bool reversed)
{
    const QPointF to = reversed ? edge.from : edge.to;
    if (edge.curved)
        path.quadTo(edge.control, to);
    else
        path.lineTo(to);
}

struct Directed {
    const SwfEdge* edge;
    bool reversed;
    QPointF Start() const { return reversed ? edge->to : edge->from; }
    QPointF End() const { return reversed ? edge->from : edge->to; }
};

/// Joins the edges of one fill into closed outlines.
QPainterPath JoinOutlines(const std::vector<Directed>& edges, bool windingFill)
{
    const auto key = [](QPointF p) { return std::pair(p.x(), p.y()); };
    std::multimap<std::pair<double, double>, size_t> byStart;
    for (size_t i = 0; i < edges.size(); ++i)
        byStart.emplace(key(edges[i].Start()), i);

    QPainterPath path;
    std::vector<bool> used(edges.size(), false);
    for (size_t first = 0; first < edges.size(); ++first) {
        if (used[first])
            continue;
        path.moveTo(edges[first].Start());
        for (size_t at = first; !used[at];) {
            used[at] = true;
            AddEdge(path, *edges[at].edge, edges[at].reversed);
            const auto [begin, end] = byStart.equal_range(key(edges[at].End()));
            const auto next = std::find_if(begin, end, [&](const auto& entry) { return !used[entry.second]; });
            if (next == end)
                break;
            at = next->second;
        }
        path.closeSubpath();
    }
    path.setFillRule(windingFill ? Qt::WindingFill : Qt::OddEvenFill);
    return path;
}

/// The outlines of each fill and the strokes of each line of a shape, by style group, in one pass over its edges.
/// Index 0 of each group is the first style.
struct ShapePaths {
    std::vector<std::vector<QPainterPath>> fills;
    std::vector<std::vector<QPainterPath>> lines;
};

ShapePaths MakeShapePaths(const SwfShape& shape)
{
    std::vector<std::vector<std::vector<Directed>>> fillEdges(shape.groups.size());
    ShapePaths paths;
    paths.lines.resize(shape.groups.size());
    std::vector<std::vector<std::optional<QPointF>>> lineEnds(shape.groups.size());
    for (size_t group = 0; group < shape.groups.size(); ++group) {
        fillEdges[group].resize(shape.groups[group].fills.size());
        paths.lines[group].resize(shape.groups[group].lines.size());
        lineEnds[group].resize(shape.groups[group].lines.size());
    }
    for (const SwfEdge& edge : shape.edges) {
        if (edge.group >= shape.groups.size())
            continue;
        std::vector<std::vector<Directed>>& fills = fillEdges[edge.group];
        // The fill on the right follows the edge; the one on its left runs it backwards.
        if (edge.fill1 > 0 && edge.fill1 <= fills.size())
            fills[edge.fill1 - 1].push_back({&edge, false});
        if (edge.fill0 > 0 && edge.fill0 <= fills.size())
            fills[edge.fill0 - 1].push_back({&edge, true});
        if (edge.line > 0 && edge.line <= paths.lines[edge.group].size()) {
            QPainterPath& line = paths.lines[edge.group][edge.line - 1];
            std::optional<QPointF>& at = lineEnds[edge.group][edge.line - 1];
            if (!at || *at != edge.from)
                line.moveTo(edge.from);
            AddEdge(line, edge, false);
            at = edge.to;
        }
    }
    paths.fills.resize(shape.groups.size());
    for (size_t group = 0; group < shape.groups.size(); ++group)
        for (const std::vector<Directed>& edges : fillEdges[group])
            paths.fills[group].push_back(edges.empty() ? QPainterPath() : JoinOutlines(edges, shape.windingFill));
    return paths;
}

/// A glyph's outline: its edges with any fill, as the font's records set one.
QPainterPath GlyphPath(const SwfShape& glyph)
{
    std::vector<Directed> edges;
    for (const SwfEdge& edge : glyph.edges) {
        if (edge.fill1 != 0)
            edges.push_back({&edge, false});
        if (edge.fill0 != 0)
            edges.push_back({&edge, true});
    }
    return JoinOutlines(edges, false);
}

/// What a shape's styles cost to draw, counted in edges: each one is looked at, and may make a path.
size_t StyleCount(const SwfShape& shape)
{
    constexpr size_t kEdgesPerStyle = 16;
    size_t count = 0;
    for (const SwfStyleGroup& group : shape.groups)
        count += group.fills.size() + group.lines.size();
    return count * kEdgesPerStyle;
}

QPen MakePen(const SwfMovie& movie, const SwfLine& line, const SwfColourTransform& colours, double pixelScale)
{
    QPen pen(line.fill ? MakeBrush(movie, *line.fill, colours) : QBrush(ToColour(line.colour, colours)), line.width);
    // A line thinner than a pixel is drawn one pixel wide.
    if (line.width * pixelScale < 1)
        pen.setCosmetic(true), pen.setWidthF(1);
    pen.setCapStyle(line.cap == SwfCap::None ? Qt::FlatCap : line.cap == SwfCap::Square ? Qt::SquareCap : Qt::RoundCap);
    pen.setJoinStyle(line.join == SwfJoin::Bevel   ? Qt::BevelJoin
                     : line.join == SwfJoin::Miter ? Qt::MiterJoin
                                                   : Qt::RoundJoin);
    pen.setMiterLimit(line.miterLimit);
    return pen;
}

/// The outline that a mask gives, in the painter's device pixels.
void AddMaskPath(QPainterPath& mask, const SwfMovie& movie, const SwfDisplayList::Item& item, const QTransform& parent,
                 int nesting);

void AddShapeMask(QPainterPath& mask, const SwfShape& shape, const QTransform& transform)
{
    if (!SpendEdges(shape.edges.size() + StyleCount(shape)))
        return;
    for (const std::vector<QPainterPath>& fills : MakeShapePaths(shape).fills)
        for (const QPainterPath& fill : fills)
            mask.addPath(transform.map(fill));
}

void AddMaskPath(QPainterPath& mask, const SwfMovie& movie, const SwfDisplayList::Item& item, const QTransform& parent,
                 int nesting)
{
    const QTransform transform = item.matrix * parent;
    if (const SwfShape* shape = movie.Find<SwfShape>(item.character))
        AddShapeMask(mask, *shape, transform);
    else if (const SwfMorphShape* morph = movie.Find<SwfMorphShape>(item.character))
        AddShapeMask(mask, BlendMorph(*morph, item.ratio / 65535.0), transform);
    else if (item.sprite && nesting < kDeepestNesting)
        for (const auto& [depth, child] : item.sprite->Items())
            AddMaskPath(mask, movie, child, transform, nesting + 1);
}

void DrawText(QPainter& painter, const SwfMovie& movie, const SwfText& text, const SwfColourTransform& colours)
{
    const QTransform base = painter.transform();
    for (const SwfGlyphRun& run : text.runs) {
        const auto font = movie.fonts.find(run.font);
        if (font == movie.fonts.end())
            continue;
        const double scale = run.height / font->second.emSquare;
        QPointF origin = run.origin;
        for (const SwfGlyphRun::Glyph& glyph : run.glyphs) {
            if (glyph.index < font->second.glyphs.size() &&
                SpendEdges(font->second.glyphs[glyph.index].edges.size() + kPaintCost)) {
                const QPainterPath path = GlyphPath(font->second.glyphs[glyph.index]);
                painter.setTransform(QTransform::fromScale(scale, scale) *
                                     QTransform::fromTranslate(origin.x(), origin.y()) * text.matrix * base);
                if (FitsDevice(painter, path))
                    painter.fillPath(path, ToColour(run.colour, colours));
            }
            origin.rx() += glyph.advance;
        }
    }
    painter.setTransform(base);
}

void DrawList(QPainter& painter, const SwfMovie& movie, const SwfDisplayList& list, const SwfColourTransform& colours,
              int nesting);

void DrawItem(QPainter& painter, const SwfMovie& movie, const SwfDisplayList::Item& item,
              const SwfColourTransform& parentColours, int nesting)
{
    const SwfColourTransform colours = parentColours.After(item.colourTransform);
    const QTransform base = painter.transform();
    painter.setTransform(item.matrix * base);
    if (const SwfShape* shape = movie.Find<SwfShape>(item.character))
        DrawSwfShape(painter, movie, *shape, colours);
    else if (const SwfMorphShape* morph = movie.Find<SwfMorphShape>(item.character))
        DrawSwfShape(painter, movie, BlendMorph(*morph, item.ratio / 65535.0), colours);
    else if (const SwfText* text = movie.Find<SwfText>(item.character))
        DrawText(painter, movie, *text, colours);
    else if (item.sprite && nesting < kDeepestNesting)
        DrawList(painter, movie, *item.sprite, colours, nesting + 1);
    painter.setTransform(base);
}

void DrawList(QPainter& painter, const SwfMovie& movie, const SwfDisplayList& list, const SwfColourTransform& colours,
              int nesting)
{
    struct Mask {
        uint16_t lastDepth;
        QPainterPath path; ///< In device pixels.
    };
    std::vector<Mask> masks;
    for (const auto& [depth, item] : list.Items()) {
        std::erase_if(masks, [depth](const Mask& mask) { return depth > mask.lastDepth; });
        if (item.clipDepth > 0) {
            Mask mask{item.clipDepth, {}};
            AddMaskPath(mask.path, movie, item, painter.transform(), nesting);
            masks.push_back(std::move(mask));
            continue;
        }
        if (masks.empty()) {
            DrawItem(painter, movie, item, colours, nesting);
            continue;
        }
        if (!SpendEdges(masks.size() * kPaintCost))
            continue;
        painter.save();
        const QTransform base = painter.transform();
        painter.resetTransform();
        for (const Mask& mask : masks) {
            // A mask far larger than the picture hides nothing of it.
            const QRectF spread = mask.path.controlPointRect();
            if (spread.width() < kWidestDrawn && spread.height() < kWidestDrawn)
                painter.setClipPath(mask.path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        }
        painter.setTransform(base);
        DrawItem(painter, movie, item, colours, nesting);
        painter.restore();
    }
}

} // namespace

SwfDisplayList::SwfDisplayList() = default;
SwfDisplayList::~SwfDisplayList() = default;
SwfDisplayList::SwfDisplayList(SwfDisplayList&&) noexcept = default;
SwfDisplayList& SwfDisplayList::operator=(SwfDisplayList&&) noexcept = default;

void SwfDisplayList::Advance(const SwfMovie& movie, const SwfTimeline& timeline, int& spritesLeft, int nesting)
{
    if (timeline.frames.empty())
        return;
    // The sprites already shown move on first; those placed in this frame start at their first.
    for (auto& [depth, item] : m_items)
        if (item.sprite && spritesLeft-- > 0)
            if (const SwfSprite* sprite = movie.Find<SwfSprite>(item.character))
                item.sprite->Advance(movie, sprite->timeline, spritesLeft, nesting + 1);
    ++m_frame;
    bool rewound = false;
    if (m_frame >= int(timeline.frames.size())) {
        // Back at the first frame, what it places anew where the same character still stands goes on as it is, a
        // sprite at its own frame; everything else leaves.
        m_frame = 0;
        rewound = true;
        std::map<uint16_t, Item> kept;
        for (const SwfPlacement& placement : timeline.frames.front()) {
            const auto found = m_items.find(placement.depth);
            if (placement.kind == SwfPlacement::Kind::Place && placement.character && found != m_items.end() &&
                found->second.character == *placement.character)
                kept.insert(m_items.extract(found));
        }
        m_items = std::move(kept);
    }
    for (const SwfPlacement& placement : timeline.frames[size_t(m_frame)])
        Apply(movie, placement, spritesLeft, nesting, rewound);
}

void SwfDisplayList::Apply(const SwfMovie& movie, const SwfPlacement& placement, int& spritesLeft, int nesting,
                           bool rewound)
{
    if (placement.kind == SwfPlacement::Kind::Remove) {
        m_items.erase(placement.depth);
        return;
    }
    const auto found = m_items.find(placement.depth);
    const bool sameCharacter =
        found != m_items.end() && placement.character && found->second.character == *placement.character;
    if (rewound && sameCharacter && !placement.move) {
        // Kept through the rewind: it takes the first frame's transforms again, and a sprite keeps its own frame.
        Item& item = found->second;
        item.matrix = placement.matrix.value_or(QTransform());
        item.colourTransform = placement.colourTransform.value_or(SwfColourTransform());
        item.ratio = placement.ratio.value_or(0);
        item.clipDepth = placement.clipDepth.value_or(0);
        return;
    }
    const bool replacesCharacter = placement.character && (found == m_items.end() || !placement.move ||
                                                           found->second.character != *placement.character);
    if (!placement.character && found == m_items.end())
        return;
    Item& item = m_items[placement.depth];
    if (replacesCharacter) {
        // A new character at a depth keeps the moved item's transforms unless the placement gives its own.
        if (!placement.move)
            item = Item{};
        item.character = *placement.character;
        item.sprite.reset();
        const SwfSprite* sprite = movie.Find<SwfSprite>(item.character);
        if (sprite && nesting < kDeepestNesting && spritesLeft-- > 0) {
            item.sprite = std::make_unique<SwfDisplayList>();
            item.sprite->Advance(movie, sprite->timeline, spritesLeft, nesting + 1);
        }
    }
    if (placement.matrix)
        item.matrix = *placement.matrix;
    if (placement.colourTransform)
        item.colourTransform = *placement.colourTransform;
    if (placement.ratio)
        item.ratio = *placement.ratio;
    if (placement.clipDepth)
        item.clipDepth = *placement.clipDepth;
}

void SwfStage::Advance()
{
    if (m_movie.FrameCount() > 0)
        m_movie.SetFrame((Frame() + 1) % m_movie.FrameCount());
    int spritesLeft = kMostSpritesAdvanced;
    m_list.Advance(m_movie, m_movie.timeline, spritesLeft);
}

void SwfStage::GoTo(int frame)
{
    if (m_movie.FrameCount() == 0)
        return;
    frame = std::clamp(frame, 0, m_movie.FrameCount() - 1);
    if (frame < Frame())
        m_list = SwfDisplayList();
    while (Frame() < frame)
        Advance();
}

QTransform SwfStage::StageTransform(QSize size) const
{
    const QRectF area = m_movie.frameRect;
    const double scale = std::min(size.width() / area.width(), size.height() / area.height());
    const QPointF margin((size.width() - area.width() * scale) / 2, (size.height() - area.height() * scale) / 2);
    return QTransform::fromTranslate(-area.left(), -area.top()) * QTransform::fromScale(scale, scale) *
           QTransform::fromTranslate(margin.x(), margin.y());
}

void SwfStage::Draw(QImage& target) const
{
    m_movie.SetFrame(Frame());
    t_edgesLeft = kMostEdgesDrawn;
    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setClipRect(StageTransform(target.size()).mapRect(m_movie.frameRect));
    painter.setTransform(StageTransform(target.size()));
    DrawList(painter, m_movie, m_list, {}, 0);
}

void DrawSwfShape(QPainter& painter, const SwfMovie& movie, const SwfShape& shape, const SwfColourTransform& colours)
{
    if (!SpendEdges(shape.edges.size() + StyleCount(shape)))
        return;
    const double pixelScale = std::sqrt(std::abs(painter.transform().determinant()));
    const ShapePaths paths = MakeShapePaths(shape);
    for (size_t group = 0; group < shape.groups.size(); ++group) {
        const SwfStyleGroup& styles = shape.groups[group];
        for (size_t fill = 0; fill < styles.fills.size(); ++fill) {
            const SwfFill& style = styles.fills[fill];
            if (paths.fills[group][fill].isEmpty() || !SpendEdges(kPaintCost) ||
                !FitsDevice(painter, paths.fills[group][fill]))
                continue;
            painter.setRenderHint(QPainter::SmoothPixmapTransform, style.type != SwfFillType::RepeatingHardBitmap &&
                                                                       style.type != SwfFillType::ClippedHardBitmap);
            painter.fillPath(paths.fills[group][fill],
                             MakeBrush(movie, style, colours, paths.fills[group][fill].controlPointRect()));
        }
        for (size_t line = 0; line < styles.lines.size(); ++line)
            if (!paths.lines[group][line].isEmpty() && SpendEdges(kPaintCost) &&
                FitsDevice(painter, paths.lines[group][line]) && styles.lines[line].width * pixelScale < kWidestDrawn)
                painter.strokePath(paths.lines[group][line], MakePen(movie, styles.lines[line], colours, pixelScale));
    }
}

SwfShape BlendMorph(const SwfMorphShape& morph, double ratio)
{
    SwfShape shape = morph.start;
    if (!morph.end.groups.empty() && !shape.groups.empty()) {
        const SwfStyleGroup& end = morph.end.groups.front();
        SwfStyleGroup& styles = shape.groups.front();
        for (size_t i = 0; i < styles.fills.size() && i < end.fills.size(); ++i)
            styles.fills[i] = Lerp(styles.fills[i], end.fills[i], ratio);
        for (size_t i = 0; i < styles.lines.size() && i < end.lines.size(); ++i) {
            styles.lines[i].width += (end.lines[i].width - styles.lines[i].width) * ratio;
            styles.lines[i].colour = Lerp(styles.lines[i].colour, end.lines[i].colour, ratio);
            if (styles.lines[i].fill && end.lines[i].fill)
                styles.lines[i].fill = Lerp(*styles.lines[i].fill, *end.lines[i].fill, ratio);
        }
    }
    // The end shape has an edge for each of the start's, in order; a straight edge blends as a curve.
    for (size_t i = 0; i < shape.edges.size() && i < morph.end.edges.size(); ++i) {
        SwfEdge& edge = shape.edges[i];
        const SwfEdge& end = morph.end.edges[i];
        edge.from = Lerp(edge.from, end.from, ratio);
        edge.control = Lerp(edge.control, end.control, ratio);
        edge.to = Lerp(edge.to, end.to, ratio);
        edge.curved = edge.curved || end.curved;
    }
    return shape;
}
