#include "karaoke/IntroSprites.h"

#include "karaoke/OutlineCoverage.h"
#include "karaoke/SpriteLanes.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

/// Steps of the size that sprites are drawn at, in an octave.
constexpr double kStepsPerOctave = 6;
/// How far, in steps, a size may drift from the sprite last drawn for an outline before another is drawn; past half
/// a step, so that an outline whose size wavers about a step's edge does not draw a sprite each time it crosses.
constexpr double kDriftSteps = 0.75;
/// Beyond this a sprite is drawn smaller and the mesh enlarges it.
constexpr double kLargestSpritePixels = 1.5e6;

double ExactStep(double scale)
{
    return std::log2(std::clamp(scale, 1.0 / 64, 64.0)) * kStepsPerOctave;
}

double StepScale(int step)
{
    return std::exp2(step / kStepsPerOctave);
}

double Cross(QPointF a, QPointF b)
{
    return a.x() * b.y() - a.y() * b.x();
}

/// The floor of a number that an int holds, without the library's call.
int FloorOfBounded(double value)
{
    const int truncated = int(value);
    return truncated - int(double(truncated) > value);
}

/// Whether a pixel centre that lies exactly on an edge belongs to the triangle: of two triangles that share an edge,
/// which pass it in opposite directions, exactly one takes it.
bool OwnsEdge(QPointF from, QPointF to)
{
    const QPointF d = to - from;
    return d.y() > 0 || (d.y() == 0 && d.x() < 0);
}

/// Lays one triangle of a mesh into the frame. Texel positions step in 1/65536 of a pixel, and the four texels about
/// each are weighed in 1/256.
int64_t Fixed(double value)
{
    // The floor without the library's call, which each row of a triangle takes twice; far values, and those that are
    // not numbers, take the call as before.
    const double scaled = value * 65536 + 0.5;
    if (!(std::abs(scaled) < 0x1p62))
        return int64_t(std::floor(scaled));
    const auto truncated = int64_t(scaled);
    return truncated - int64_t(double(truncated) > scaled);
}

class TriangleFiller {
public:
    /// Either every layer has its plane and paint, or `flat` holds them already laid over one another (premultiplied
    /// blue, green, red and alpha, with the sprite's border).
    /// Rows `top` to `bottom` of the frame are the ones that the mesh reaches.
    TriangleFiller(Frame frame, const Sprite& sprite, std::span<const LayerPaint> paints, const uint8_t* flat, int top,
                   int bottom, SpriteTarget target)
        : m_frame(frame), m_sprite(sprite), m_flat(flat), m_top(top), m_layer(target == SpriteTarget::Layer)
    {
        for (const LayerPaint& paint : paints) {
            const int64_t alpha = (int64_t(paint.colour.alpha()) * 257 << 24) / 65280;
            m_layers.push_back({sprite.planes[size_t(paint.plane)].data() + sprite.Stride() + 1, paint.colour.blue(),
                                paint.colour.green(), paint.colour.red(), alpha, paint.shifted,
                                Sprite::PlaneBit(paint.plane)});
            m_shifts |= paint.shifted;
            m_gradients |= paint.gradient != nullptr;
        }
        m_run.shifts = m_shifts;
        m_run.layer = m_layer;
        m_run.width = sprite.width;
        m_run.height = sprite.height;
        m_run.stride = sprite.Stride();
        KnowLayers(m_run, m_layers);
        if (!sprite.covered.empty()) {
            m_run.covered = sprite.covered.data();
            m_run.whole = sprite.whole.data();
            m_run.block = Sprite::kBlock;
            m_run.blocksAcross = sprite.blocksAcross;
            m_run.rowCovered = sprite.rowCovered.data();
            m_run.rowWhole = sprite.rowWhole.data();
        }
        if (!m_gradients)
            return;
        // Each row's colours, worked out once for all the triangles that cross it.
        for (int y = top; y <= bottom; ++y) {
            for (const LayerPaint& paint : paints) {
                const QColor colour = paint.gradient ? paint.gradient->At(y + 0.5) : paint.colour;
                m_rowColours.push_back({colour.blue(), colour.green(), colour.red()});
            }
        }
    }

    void Fill(QPointF s0, QPointF s1, QPointF s2, QPointF t0, QPointF t1, QPointF t2)
    {
        // Far off the frame, or not a number: an outline zoomed past all sense.
        constexpr double kFar = 1e6;
        // A flatter triangle has nothing inside to fill, and its texel mapping would divide by almost nothing.
        constexpr double kSmallestArea = 1e-9;
        for (const QPointF& s : {s0, s1, s2})
            if (!(std::abs(s.x()) < kFar && std::abs(s.y()) < kFar))
                return;
        double area = Cross(s1 - s0, s2 - s0);
        if (!(std::abs(area) > kSmallestArea))
            return;
        if (area < 0) {
            std::swap(s1, s2);
            std::swap(t1, t2);
            area = -area;
        }
        const int left = std::max(0, int(std::floor(std::min({s0.x(), s1.x(), s2.x()}))));
        const int right = std::min(m_frame.width - 1, int(std::ceil(std::max({s0.x(), s1.x(), s2.x()}))));
        const int top = std::max(0, int(std::floor(std::min({s0.y(), s1.y(), s2.y()}))));
        const int bottom = std::min(m_frame.height - 1, int(std::ceil(std::max({s0.y(), s1.y(), s2.y()}))));
        if (left > right || top > bottom)
            return;
        // Edge functions: each is the triangle's area times the weight of the vertex across from the edge.
        const QPointF e0 = s2 - s1, e1 = s0 - s2, e2 = s1 - s0;
        const bool own0 = OwnsEdge(s1, s2), own1 = OwnsEdge(s2, s0), own2 = OwnsEdge(s0, s1);
        // A pixel is inside where no edge function is below 0, nor 0 on an edge that the triangle does not own: where
        // each is at least 0, or at least the smallest number above it.
        constexpr double kAboveZero = std::numeric_limits<double>::denorm_min();
        const double least0 = own0 ? 0.0 : kAboveZero, least1 = own1 ? 0.0 : kAboveZero,
                     least2 = own2 ? 0.0 : kAboveZero;
        // The texel at a point, as an affine function of it; from texel centres.
        const auto texelAt = [&](QPointF p) {
            const double w0 = Cross(e0, p - s1), w1 = Cross(e1, p - s2), w2 = Cross(e2, p - s0);
            return (w0 * t0 + w1 * t1 + w2 * t2) / area - QPointF(0.5, 0.5);
        };
        const QPointF origin = texelAt(QPointF(0, 0));
        const QPointF perX = texelAt(QPointF(1, 0)) - origin, perY = texelAt(QPointF(0, 1)) - origin;
        const int64_t stepX = Fixed(perX.x()), stepY = Fixed(perX.y());
        // Shifted layers take their texels from the pixel one right and one down.
        m_run.shiftU = Fixed(perX.x() + perY.x());
        m_run.shiftV = Fixed(perX.y() + perY.y());
        const double slopes[3]{-e0.y(), -e1.y(), -e2.y()};
        const double inverse[3]{slopes[0] != 0 ? 1 / slopes[0] : 0, slopes[1] != 0 ? 1 / slopes[1] : 0,
                                slopes[2] != 0 ? 1 / slopes[2] : 0};
        const double inverseSteps[3]{-inverse[0], -inverse[1], -inverse[2]};
        // The edge functions at the first pixel of the first row, and their steps down a row.
        const QPointF corner(left + 0.5, top + 0.5);
        double rowWeights[3]{Cross(e0, corner - s1), Cross(e1, corner - s2), Cross(e2, corner - s0)};
        const double down[3]{e0.x(), e1.x(), e2.x()};
        for (int y = top; y <= bottom;
             ++y, rowWeights[0] += down[0], rowWeights[1] += down[1], rowWeights[2] += down[2]) {
            const double py = y + 0.5;
            const double* weights = rowWeights;
            const auto [from, to] = RowSpan(left, right, weights, slopes, inverse);
            if (from > to)
                continue;
            const QPointF start(from + 0.5, py);
            const double w0 = weights[0] + slopes[0] * (from - left), w1 = weights[1] + slopes[1] * (from - left),
                         w2 = weights[2] + slopes[2] * (from - left);
            if (m_gradients)
                PrepareRow(y);
            const QPointF first = origin + start.x() * perX + start.y() * perY;
            const int64_t u = Fixed(first.x()), v = Fixed(first.y());
            uint8_t* row = m_frame.Row(m_frame.height - 1 - y);
            const double at[3]{w0, w1, w2}, steps[3]{e0.y(), e1.y(), e2.y()}, least[3]{least0, least1, least2};
            const auto [runFirst, runLast] = InsideRun(to - from, at, steps, inverseSteps, least);
            if (runFirst > runLast)
                continue;
            if (m_flat) {
                const FlatRun run{.pixels = row + (from + runFirst) * kFramePixelBytes,
                                  .count = runLast - runFirst + 1,
                                  .u = u + runFirst * stepX,
                                  .v = v + runFirst * stepY,
                                  .stepU = stepX,
                                  .stepV = stepY,
                                  .flat = m_flat,
                                  .width = m_sprite.width,
                                  .height = m_sprite.height,
                                  .stride = m_sprite.Stride(),
                                  .layer = m_layer,
                                  .covered = m_run.covered,
                                  .whole = m_run.whole,
                                  .block = m_run.block,
                                  .blocksAcross = m_run.blocksAcross,
                                  .planes = m_run.plainBits | m_run.shiftedBits};
                ShadeFlatRun(m_family, run);
                continue;
            }
            // The pixels inside go to the layers as a run, which the vector families take several at a time.
            LaneRun run = m_run;
            run.stepU = stepX;
            run.stepV = stepY;
            run.pixels = row + (from + runFirst) * kFramePixelBytes;
            run.count = runLast - runFirst + 1;
            run.u = u + runFirst * stepX;
            run.v = v + runFirst * stepY;
            ShadeRun(m_family, run, m_layers);
        }
    }

    /// The pixels 0 to `last` of a row that lie inside the triangle, where each edge function, `at` the first and
    /// less by its step at each pixel after it, is at least its least: the pixel test steps the functions one
    /// subtraction at a time, whose roundings decide a pixel whose centre lies on an edge. Each function only falls or
    /// only rises along the row, so the pixels are a run. Empty when the first is past the last.
    static std::pair<int, int> InsideRun(int last, const double* at, const double* steps, const double* inverseSteps,
                                         const double* least)
    {
        int first = 0, end = last;
        for (int k = 0; k < 3 && first <= end; ++k) {
            const std::optional<std::pair<int, int>> span = StepSpan(last, at[k], steps[k], inverseSteps[k], least[k]);
            if (!span)
                return SteppedRun(last, at, steps, least);
            first = std::max(first, span->first);
            end = std::min(end, span->second);
        }
        return {first, end};
    }

    /// The pixels where one edge function, stepped as the pixel test steps it, is at least `least`, found from where
    /// it crosses: the rounding of n subtractions moves it by less than n + 4 units in the last place of its largest
    /// value. None when a pixel at the crossing lies too near it to tell.
    static std::optional<std::pair<int, int>> StepSpan(int last, double at, double step, double inverseStep,
                                                       double least)
    {
        if (step == 0)
            return at >= least ? std::pair(0, last) : std::pair(1, 0);
        const auto exact = [&](int i) { return at - i * step; };
        const double reach = std::max(std::abs(at), std::abs(exact(last)));
        const double slack = (last + 4) * (reach * 0x1p-52 + std::numeric_limits<double>::denorm_min());
        // 1 where the stepped function is surely at least `least`, 0 where it surely is not, -1 where it is too near.
        const auto state = [&](int i) {
            const double value = exact(i);
            return value - slack >= least ? 1 : value + slack < least ? 0 : -1;
        };
        // Falling, it holds up to the crossing; rising, from the one after it.
        const bool falling = step > 0;
        // Near enough: the pixels on either side of it are tested.
        const double crossing = (at - least) * inverseStep;
        if (!std::isfinite(crossing))
            return std::nullopt;
        int before = FloorOfBounded(std::clamp(crossing, -1.0, double(last)));
        constexpr int kTries = 3;
        for (int tries = 0; tries < kTries; ++tries) {
            const int a = before < 0 ? (falling ? 1 : 0) : state(before);
            const int b = before >= last ? (falling ? 0 : 1) : state(before + 1);
            if (a < 0 || b < 0)
                return std::nullopt;
            if (falling && a == 1 && b == 0)
                return std::pair(0, before);
            if (!falling && a == 0 && b == 1)
                return std::pair(before + 1, last);
            // Rounding put the crossing a pixel off.
            before += (a == int(falling)) ? 1 : -1;
            if (before < -1 || before > last)
                return std::nullopt;
        }
        return std::nullopt;
    }

    /// The same by stepping each function along the row as the pixel test does.
    static std::pair<int, int> SteppedRun(int last, const double* at, const double* steps, const double* least)
    {
        double w0 = at[0], w1 = at[1], w2 = at[2];
        const auto inside = [&] { return (w0 >= least[0]) & (w1 >= least[1]) & (w2 >= least[2]); };
        int x = 0;
        for (; x <= last && !inside(); ++x)
            w0 -= steps[0], w1 -= steps[1], w2 -= steps[2];
        const int first = x;
        for (; x <= last && inside(); ++x)
            w0 -= steps[0], w1 -= steps[1], w2 -= steps[2];
        return {first, x - 1};
    }

    /// The pixels of a row, from `left` to `right`, that may lie inside: where each edge function, linear along the
    /// row, is not negative, a pixel wider for safety; the pixel test decides the ones at the ends. Empty when the
    /// first is past the last.
    static std::pair<int, int> RowSpan(int left, int right, const double* weights, const double* slopes,
                                       const double* inverse)
    {
        int from = left, to = right;
        for (int k = 0; k < 3 && from <= to; ++k) {
            if (slopes[k] == 0) {
                if (weights[k] < 0)
                    from = to + 1;
                continue;
            }
            const double zero = left - weights[k] * inverse[k];
            if (!std::isfinite(zero))
                continue;
            const double at = std::clamp(zero, double(left - 1), double(right + 1));
            if (slopes[k] > 0)
                from = std::max(from, FloorOfBounded(at) - 1);
            else
                to = std::min(to, -FloorOfBounded(-at) + 1);
        }
        return {std::max(from, left), std::min(to, right)};
    }

private:
    void PrepareRow(int y)
    {
        const size_t first = size_t(std::max(0, y - m_top)) * m_layers.size();
        for (size_t i = 0; i < m_layers.size() && first + i < m_rowColours.size(); ++i) {
            m_layers[i].blue = m_rowColours[first + i][0];
            m_layers[i].green = m_rowColours[first + i][1];
            m_layers[i].red = m_rowColours[first + i][2];
        }
    }

    Frame m_frame;
    const Sprite& m_sprite;
    const uint8_t* m_flat;
    int m_top;
    std::vector<LaneLayer> m_layers;
    /// What every run of this sprite shares.
    LaneRun m_run;
    LaneFamily m_family = SpriteLaneFamily();
    std::vector<std::array<int, 3>> m_rowColours;
    bool m_shifts = false;
    bool m_layer;
    bool m_gradients = false;
};

} // namespace

const uint8_t* SpriteCache::Flattened(const Sprite& sprite, std::span<const LayerPaint> paints)
{
    std::vector<uint32_t> key;
    for (const LayerPaint& paint : paints) {
        if (paint.gradient || paint.shifted)
            return nullptr;
        key.push_back(uint32_t(paint.plane));
        key.push_back(paint.colour.rgba());
    }
    for (auto it = sprite.flats.begin(); it != sprite.flats.end(); ++it) {
        if (it->paints == key) {
            std::rotate(it, it + 1, sprite.flats.end());
            return sprite.flats.back().texels.data();
        }
    }
    // Paints asked for once, such as those of a fade, are cheaper drawn layer by layer than laid over one another
    // first; those asked for again are kept.
    if (std::ranges::find(sprite.asked, key) == sprite.asked.end()) {
        constexpr size_t kAskedKept = 32;
        if (sprite.asked.size() >= kAskedKept)
            sprite.asked.erase(sprite.asked.begin());
        sprite.asked.push_back(std::move(key));
        return nullptr;
    }
    // Backdrops share a sprite in a colour for each glyph.
    constexpr size_t kFlatsKept = 16;
    const size_t texels = size_t(sprite.Stride()) * size_t(sprite.height + 2);
    if (sprite.flats.size() >= kFlatsKept) {
        sprite.flats.erase(sprite.flats.begin());
        m_bytes -= texels * 4;
    }
    Sprite::Flat& flat = sprite.flats.emplace_back();
    flat.texels.assign(texels * 4, 0);
    m_bytes += texels * 4;
    flat.paints = std::move(key);
    struct Paint {
        const uint8_t* plane;
        float blue, green, red, alpha;
    };
    std::vector<Paint> layers;
    for (const LayerPaint& paint : paints)
        layers.push_back({sprite.planes[size_t(paint.plane)].data(), float(paint.colour.blue()),
                          float(paint.colour.green()), float(paint.colour.red()),
                          float(paint.colour.alpha()) / (255.f * 255.f)});
    for (size_t i = 0; i < texels; ++i) {
        float blue = 0, green = 0, red = 0, alpha = 0;
        bool covered = false;
        for (const Paint& layer : layers) {
            if (layer.plane[i] == 0)
                continue;
            const float m = float(layer.plane[i]) * layer.alpha;
            blue = blue * (1 - m) + layer.blue * m;
            green = green * (1 - m) + layer.green * m;
            red = red * (1 - m) + layer.red * m;
            alpha = alpha * (1 - m) + 255 * m;
            covered = true;
        }
        if (!covered)
            continue;
        uint8_t* out = flat.texels.data() + i * 4;
        out[0] = uint8_t(blue + 0.5f);
        out[1] = uint8_t(green + 0.5f);
        out[2] = uint8_t(red + 0.5f);
        out[3] = uint8_t(alpha + 0.5f);
    }
    return flat.texels.data();
}

namespace {

/// Whether every point of a mesh lies, within a hundredth of a pixel, where the affine map that its corners make takes
/// its texel.
bool IsAffine(const SpriteMesh& mesh)
{
    const size_t last = mesh.texel.size() - 1, right = size_t(mesh.columns) - 1;
    const QPointF t0 = mesh.texel[0], tx = mesh.texel[right] - t0, ty = mesh.texel[last - right] - t0;
    const QPointF s0 = mesh.screen[0], sx = mesh.screen[right] - s0, sy = mesh.screen[last - right] - s0;
    const double determinant = Cross(tx, ty);
    if (std::abs(determinant) < 1e-9)
        return false;
    for (size_t i = 0; i < mesh.texel.size(); ++i) {
        const QPointF t = mesh.texel[i] - t0;
        const double a = Cross(t, ty) / determinant, b = Cross(tx, t) / determinant;
        const QPointF expected = s0 + a * sx + b * sy;
        if (std::abs(expected.x() - mesh.screen[i].x()) > 0.01 || std::abs(expected.y() - mesh.screen[i].y()) > 0.01)
            return false;
    }
    return true;
}

/// The closed contours of an outline whose points come near an area; stroking and filling them there draws what the
/// whole outline would, at a fraction of the cost when the area is a small part of a long text.
QPainterPath ContoursWithin(const QPainterPath& outline, QRectF area)
{
    if (area.contains(outline.controlPointRect()))
        return outline;
    QPainterPath part;
    part.setFillRule(outline.fillRule());
    int start = 0;
    const int count = outline.elementCount();
    while (start < count) {
        int end = start + 1;
        while (end < count && outline.elementAt(end).type != QPainterPath::MoveToElement)
            ++end;
        QRectF box;
        for (int i = start; i < end; ++i)
            box |= QRectF(QPointF(outline.elementAt(i).x, outline.elementAt(i).y), QSizeF(1e-6, 1e-6));
        if (box.intersects(area)) {
            for (int i = start; i < end; ++i) {
                const QPainterPath::Element e = outline.elementAt(i);
                if (e.type == QPainterPath::MoveToElement) {
                    part.moveTo(e.x, e.y);
                } else if (e.type == QPainterPath::LineToElement) {
                    part.lineTo(e.x, e.y);
                } else if (e.type == QPainterPath::CurveToElement && i + 2 < end) {
                    const QPainterPath::Element c2 = outline.elementAt(i + 1), to = outline.elementAt(i + 2);
                    part.cubicTo(QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(to.x, to.y));
                    i += 2;
                }
            }
        }
        start = end;
    }
    return part;
}

} // namespace

QColor SpriteGradient::At(double y) const
{
    if (stops.empty())
        return {};
    double f = bottom > top ? (y - top) / (bottom - top) : 0;
    f -= std::floor(f);
    auto next = std::ranges::find_if(stops, [f](const auto& stop) { return stop.first >= f; });
    if (next == stops.begin())
        return next->second;
    if (next == stops.end())
        return stops.back().second;
    const auto& [to, high] = *next;
    const auto& [from, low] = *(next - 1);
    const double a = to > from ? (f - from) / (to - from) : 1;
    const auto mix = [a](int x, int y) { return int(std::lround(x + (y - x) * a)); };
    return QColor(mix(low.red(), high.red()), mix(low.green(), high.green()), mix(low.blue(), high.blue()),
                  mix(low.alpha(), high.alpha()));
}

void DrawSprite(Frame frame, const Sprite& sprite, const SpriteMesh& mesh, std::span<const LayerPaint> paints,
                const uint8_t* flat, SpriteTarget target)
{
    if (!frame.pixels || paints.empty() || mesh.columns < 2 || mesh.rows < 2)
        return;
    const int planes = int(sprite.planes.size());
    if (std::ranges::any_of(paints, [&](const LayerPaint& paint) { return paint.plane < 0 || paint.plane >= planes; }))
        return;
    double top = frame.height, bottom = 0;
    for (const QPointF& point : mesh.screen) {
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    TriangleFiller filler(frame, sprite, paints, flat, std::max(0, int(std::floor(top))),
                          std::min(frame.height - 1, int(std::ceil(bottom))), target);
    const auto at = [&](int column, int row) { return size_t(row) * size_t(mesh.columns) + size_t(column); };
    // A mesh that the outline's moves left flat is laid as one quadrilateral.
    const size_t a = at(0, 0), b = at(mesh.columns - 1, 0), c = at(0, mesh.rows - 1),
                 d = at(mesh.columns - 1, mesh.rows - 1);
    if (IsAffine(mesh)) {
        filler.Fill(mesh.screen[a], mesh.screen[b], mesh.screen[d], mesh.texel[a], mesh.texel[b], mesh.texel[d]);
        filler.Fill(mesh.screen[a], mesh.screen[d], mesh.screen[c], mesh.texel[a], mesh.texel[d], mesh.texel[c]);
        return;
    }
    for (int row = 0; row + 1 < mesh.rows; ++row) {
        for (int column = 0; column + 1 < mesh.columns; ++column) {
            const size_t a = at(column, row), b = at(column + 1, row), c = at(column, row + 1),
                         d = at(column + 1, row + 1);
            const QPointF corners[]{mesh.texel[a], mesh.texel[b], mesh.texel[c], mesh.texel[d]};
            if (!sprite.Covers(corners))
                continue;
            filler.Fill(mesh.screen[a], mesh.screen[b], mesh.screen[d], mesh.texel[a], mesh.texel[b], mesh.texel[d]);
            filler.Fill(mesh.screen[a], mesh.screen[d], mesh.screen[c], mesh.texel[a], mesh.texel[d], mesh.texel[c]);
        }
    }
}

void FillRectangle(Frame frame, QRectF rect, QColor colour, SpriteTarget target)
{
    const QRectF clipped = rect.normalized() & QRectF(0, 0, frame.width, frame.height);
    if (clipped.isEmpty())
        return;
    const auto covered = [](double from, double to, int pixel) {
        return std::max(0.0, std::min(to, pixel + 1.0) - std::max(from, double(pixel)));
    };
    const int left = int(std::floor(clipped.left())), right = int(std::ceil(clipped.right())) - 1;
    const int top = int(std::floor(clipped.top())), bottom = int(std::ceil(clipped.bottom())) - 1;
    const double alpha = colour.alphaF();
    const int channels[4]{colour.blue(), colour.green(), colour.red(), 255};
    const int count = target == SpriteTarget::Layer ? 4 : 3;
    for (int y = top; y <= bottom; ++y) {
        const double down = covered(clipped.top(), clipped.bottom(), y);
        uint8_t* row = frame.Row(frame.height - 1 - y);
        for (int x = left; x <= right; ++x) {
            const double m = down * covered(clipped.left(), clipped.right(), x) * alpha;
            uint8_t* pixel = row + x * kFramePixelBytes;
            for (int c = 0; c < count; ++c)
                pixel[c] = uint8_t(pixel[c] + (channels[c] - pixel[c]) * m + 0.5);
            if (target == SpriteTarget::Picture)
                pixel[3] = 255;
        }
    }
}

namespace {

/// Pens this wide or narrower are hairlines to the painter.
constexpr double kHairline = 1;

/// Strokes a hairline with the painter, in its own format, whose fills are its fastest, and takes the coverage from
/// the alpha. The picture's memory is kept for the next, so that a sprite's making does not take fresh pages for it.
void DrawHairline(const QPainterPath& path, double width, CoveragePlane plane)
{
    thread_local std::vector<QRgb> pixels;
    pixels.assign(size_t(plane.width) * size_t(plane.height), 0);
    QImage image(reinterpret_cast<uchar*>(pixels.data()), plane.width, plane.height,
                 qsizetype(plane.width) * qsizetype(sizeof(QRgb)), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.strokePath(path, QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    for (int y = 0; y < plane.height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* to = plane.texels.data() + size_t(y) * size_t(plane.stride);
        for (int x = 0; x < plane.width; ++x)
            to[x] = uint8_t(qAlpha(from[x]));
    }
}

} // namespace

std::unique_ptr<Sprite> MakeSprite(const QPainterPath& outline, QRectF box, const SpriteLayers& layers, double scaleX,
                                   double scaleY)
{
    auto sprite = std::make_unique<Sprite>();
    double widest = 0;
    for (double width : layers)
        widest = std::max(widest, width);
    const double margin = std::ceil(widest / 2) + 2;
    const auto pixels = [&] { return (box.width() * scaleX + 2 * margin) * (box.height() * scaleY + 2 * margin); };
    if (pixels() > kLargestSpritePixels) {
        const double shrink = std::sqrt(kLargestSpritePixels / pixels());
        scaleX *= shrink;
        scaleY *= shrink;
    }
    sprite->scaleX = scaleX;
    sprite->scaleY = scaleY;
    sprite->origin = box.topLeft() - QPointF(margin / scaleX, margin / scaleY);
    sprite->width = std::max(1, int(std::ceil(box.width() * scaleX + 2 * margin)));
    sprite->height = std::max(1, int(std::ceil(box.height() * scaleY + 2 * margin)));
    const QTransform toSprite =
        QTransform::fromTranslate(-sprite->origin.x(), -sprite->origin.y()) * QTransform::fromScale(scaleX, scaleY);
    const QPainterPath path = toSprite.map(
        ContoursWithin(outline, box.adjusted(-margin / scaleX, -margin / scaleY, margin / scaleX, margin / scaleY)));
    // Hairlines are the painter's, which draws them in a pass of its own; the rest are filled here.
    for (double width : layers) {
        std::vector<uint8_t> plane(size_t(sprite->Stride()) * size_t(sprite->height + 2) + kLanePlanePadding);
        const CoveragePlane inside{std::span(plane).subspan(size_t(sprite->Stride()) + 1), sprite->width,
                                   sprite->height, sprite->Stride()};
        if (width == 0)
            FillCoverage(path, inside);
        else if (width > kHairline)
            StrokeCoverage(path, width, inside);
        else
            DrawHairline(path, width, inside);
        sprite->planes.push_back(std::move(plane));
    }
    sprite->FindCoverage();
    return sprite;
}

const Sprite& SpriteCache::Find(const void* owner, int style, int tile, const QPainterPath& outline, QRectF box,
                                const SpriteLayers& layers, double scaleX, double scaleY)
{
    const double exactX = ExactStep(scaleX), exactY = ExactStep(scaleY);
    const std::tuple<const void*, int, int> outlineKey{owner, style, tile};
    if (const auto last = m_last.find(outlineKey); last != m_last.end()) {
        const auto& [lastOwner, lastStyle, lastTile, lastX, lastY] = last->second;
        if (std::abs(exactX - lastX) <= kDriftSteps && std::abs(exactY - lastY) <= kDriftSteps) {
            if (const auto found = m_sprites.find(last->second); found != m_sprites.end())
                return *found->second;
        }
    }
    const int stepX = int(std::lround(exactX)), stepY = int(std::lround(exactY));
    const Key key{owner, style, tile, stepX, stepY};
    m_last[outlineKey] = key;
    if (const auto found = m_sprites.find(key); found != m_sprites.end())
        return *found->second;
    std::unique_ptr<Sprite> sprite = MakeSprite(outline, box, layers, StepScale(stepX), StepScale(stepY));
    m_bytes += sprite->Bytes();
    return *m_sprites.emplace(key, std::move(sprite)).first->second;
}

void SpriteCache::Trim()
{
    if (m_bytes > kBudgetBytes)
        Clear();
}

void Sprite::FindCoverage()
{
    static_assert(kBlock == sizeof(uint64_t), "a block's row is read as one word");
    blocksAcross = (width + kBlock - 1) / kBlock;
    const int blocksDown = (height + kBlock - 1) / kBlock;
    const size_t blocks = size_t(blocksAcross) * size_t(blocksDown);
    covered.assign(blocks, 0);
    whole.assign(blocks, 0);
    const size_t rowBlocks = size_t(blocksAcross) * size_t(height);
    rowCovered.assign(rowBlocks, 0);
    rowWhole.assign(rowBlocks, 0);
    std::vector<uint8_t> wholly(blocks);
    for (size_t index = 0; index < planes.size(); ++index) {
        const uint32_t bit = PlaneBit(int(index));
        std::ranges::fill(wholly, 1);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = planes[index].data() + size_t(y + 1) * size_t(Stride()) + 1;
            const size_t first = size_t(y / kBlock) * size_t(blocksAcross);
            const size_t rowFirst = size_t(y) * size_t(blocksAcross);
            for (int bx = 0; bx < blocksAcross; ++bx) {
                const int x = bx * kBlock, count = std::min(kBlock, width - x);
                bool any = false, all = true;
                if (count == kBlock) {
                    uint64_t texels;
                    std::memcpy(&texels, row + x, sizeof texels);
                    any = texels != 0;
                    all = texels == ~uint64_t(0);
                } else {
                    for (int i = 0; i < count; ++i) {
                        any |= row[x + i] != 0;
                        all &= row[x + i] == 0xFF;
                    }
                }
                if (any) {
                    covered[first + size_t(bx)] |= bit;
                    rowCovered[rowFirst + size_t(bx)] |= bit;
                }
                // The last bit stands for several planes, which are not known to be whole together.
                if (all && index < 31)
                    rowWhole[rowFirst + size_t(bx)] |= bit;
                wholly[first + size_t(bx)] &= uint8_t(all);
            }
        }
        // The last bit stands for several planes, which are not known to be whole together.
        if (index >= 31)
            continue;
        for (size_t block = 0; block < blocks; ++block)
            if (wholly[block])
                whole[block] |= bit;
    }
}

bool Sprite::Covers(std::span<const QPointF> corners) const
{
    double left = width, right = 0, top = height, bottom = 0;
    for (const QPointF& corner : corners) {
        left = std::min(left, corner.x());
        right = std::max(right, corner.x());
        top = std::min(top, corner.y());
        bottom = std::max(bottom, corner.y());
    }
    // A pixel takes the four texels about its point, so the area reaches a texel further.
    const int blocksDown = int(covered.size()) / std::max(1, blocksAcross);
    const int fromX = std::clamp(int(std::floor(left)) - 2, 0, width - 1) / kBlock;
    const int toX = std::clamp(int(std::ceil(right)) + 1, 0, width - 1) / kBlock;
    const int fromY = std::clamp(int(std::floor(top)) - 2, 0, height - 1) / kBlock;
    const int toY = std::clamp(int(std::ceil(bottom)) + 1, 0, height - 1) / kBlock;
    for (int by = fromY; by <= toY && by < blocksDown; ++by)
        for (int bx = fromX; bx <= toX; ++bx)
            if (covered[size_t(by) * size_t(blocksAcross) + size_t(bx)])
                return true;
    return false;
}
