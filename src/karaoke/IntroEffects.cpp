/*
 * Turns the time t into pictures of a title and a singer: outlines are scaled, placed, bent or
 * spun, then handed to the drawing routines. An effect first derives a fade or progress value from
 * t, then draws either glyph by glyph through Row or the whole text at once from the last entry of
 * a glyph list. Both ways share the layout in m_at: measuring sets its scale and extents, and
 * placing advances its pen and records the origin of the glyph just placed. Where the singer
 * stands under the title, its height comes from the title's measurements, so the title must be
 * measured first.
 */
#include "content/frames/Drawing.h"
#include "karaoke/IntroRenderer.h"
#include "karaoke/IntroShapes.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

/// Rises over the first `fade` seconds and falls over the last; 1 between.
double FadeEnvelope(double t, double length, double fade)
{
    // With a fade of 2, t = 0.5 gives 0.25. Past the end of the intro the result goes negative,
    // which is why callers test for w <= 0 and not for zero alone.
    if (t < fade)
        return t / fade;
    if (t > length - fade)
        return (length - t) / fade;
    return 1;
}

/// Turns over each fade: 0 to 1 in, 1 to 2 out.
double Turn(double t, double length, double fade)
{
    // Callers multiply this by -4 pi, so each fade makes two full turns and the resting value of 1
    // leaves the text upright.
    if (t < fade)
        return t / fade;
    if (t > length - fade)
        return (t - (length - fade)) / fade + 1;
    return 1;
}

// Control points of curves count too, so the box can be larger than the inked shape. An empty path
// gives a rectangle of zeros at the origin.
QRectF PointBounds(const QPainterPath& path)
{
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // The first point seeds all four sides; otherwise the initial zeros would stretch the box
        // to the origin, and points from 50 to 80 would give a left side of 0.
        if (first) {
            left = right = e.x;
            top = bottom = e.y;
            first = false;
        }
        left = std::min(left, e.x);
        right = std::max(right, e.x);
        top = std::min(top, e.y);
        bottom = std::max(bottom, e.y);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void Rotate(QPainterPath& path, QPointF centre, double angle)
{
    MapPoints(path, [&](QPointF p) { return centre + RotatePoint(p - centre, angle); });
}

/// Every point of a path through a perspective, one for one, so that the grid that rides on it stays in its place.
QPainterPath Warped(const QTransform& warp, QPainterPath path)
{
    MapPoints(path, [&](QPointF p) { return warp.map(p); });
    return path;
}

// Stands in for Row's `before` step in rows whose glyphs need no change ahead of scaling and
// placing.
const auto kNothingBefore = [](int, QPainterPath&) {};

} // namespace

double CMusicBoxEffectRenderer::TitleFade(double t, double fade) const
{
    // An empty title yields 0, which makes the callers return before they touch the glyph lists.
    return m_titleGlyphs.empty() ? 0 : FadeEnvelope(t, kIntroSeconds, fade);
}

double CMusicBoxEffectRenderer::TitleProgress(double t) const
{
    // Capped at 1, so a time past the end holds the last state of the movement.
    return m_titleGlyphs.empty() ? 0 : std::min(1.0, t / kIntroSeconds);
}

// Lays out and draws one line of glyphs, across or down. `before` sees the path in unscaled glyph
// units and may still move the pen; `draw` sees it scaled and placed, with m_at.originX and
// m_at.originY set for that glyph. The index passed to both counts blanks and markers as well.
template <class Start, class Before, class DrawGlyph>
void CMusicBoxEffectRenderer::Row(const std::vector<Glyph>& glyphs, double fitted, Start start, Before before,
                                  DrawGlyph draw, bool column)
{
    // A fallback: MeasureRow replaces it only if the row has some length.
    m_at.scale = 1.2;
    MeasureRow(glyphs, fitted, column);
    // Runs after measuring because the callbacks compute the starting pen from m_at.widest,
    // m_at.tallest, m_at.runSum and m_at.scale.
    start();
    // The last entry is the whole text and not a glyph of the row. Writing i + 1 < size also keeps
    // an empty list from wrapping round, as size() - 1 would.
    for (size_t i = 0; i + 1 < glyphs.size(); ++i) {
        const Glyph& glyph = glyphs[i];
        if (glyph.Blank()) {
            (column ? m_at.y : m_at.x) += m_spaceAdvance * m_at.scale;
            continue;
        }
        // In a row a marker is not drawn but takes the same room as a drawn glyph: PlacePadded
        // also advances by the box width plus one pad, scaled.
        if (glyph.Marker()) {
            if (!column)
                m_at.x += (BoxWidth(glyph) + m_pad) * m_at.scale;
            continue;
        }
        m_drawing = &glyph;
        QPainterPath path = glyph.path;
        before(int(i), path);
        ScalePath(path);
        if (column)
            PlaceInColumn(path, glyph);
        else
            PlacePadded(path, glyph);
        draw(int(i), path);
    }
}

template <class Before, class DrawGlyph>
void CMusicBoxEffectRenderer::TitleRow(Before before, DrawGlyph draw)
{
    Row(
        m_titleGlyphs, m_w * 3 / 4, [this] { m_at.x = m_w / 8, m_at.y = m_h / 4; }, before, draw);
}

template <class Before, class DrawGlyph>
void CMusicBoxEffectRenderer::SingerRow(Before before, DrawGlyph draw, double y)
{
    // Worked out before Row measures the singer, while m_at still describes the title, and
    // captured by value for that reason. A negative y stands for the title's usual top at a
    // quarter of the height.
    const double below = (y < 0 ? m_h / 4 : y) + m_at.tallest * m_at.scale + 2 * m_pad;
    Row(
        m_singerGlyphs, m_w / 2, [this, below] { m_at.x = m_w / 4, m_at.y = below; }, before, draw);
}

// Grows and shrinks in place, over backdrops; the singer slides in under a bar, a flare sweeping along it.
void CMusicBoxEffectRenderer::Effect0(double t)
{
    if (m_titleGlyphs.empty())
        return;
    const double length = kIntroSeconds, d = length / 8;
    const int c = int(m_titleGlyphs.size());
    const double w = FadeEnvelope(t, length, d);
    if (w > 0) {
        // The sine eases the linear fade: halfway through, w = 0.5 gives k of about 0.71, so the
        // growth slows as it nears full size.
        const double k = std::sin(w * kPi / 2);
        TitleRow(kNothingBefore, [&](int i, QPainterPath& path) {
            ScaleAbout(path, {0, 0}, k, k);
            // The path was scaled about the frame's origin after placing, so the backdrop's corner
            // and its size are both multiplied by k to stay with it.
            DrawBackdrop(i, c, 1,
                         QRectF(k * m_at.originX, k * m_at.originY, k * BoxWidth(m_titleGlyphs[i]) * m_at.scale,
                                k * m_at.tallest * m_at.scale));
            DrawOutlined(path);
        });
    } else {
        m_at.scale = 1.2;
        MeasureRow(m_titleGlyphs, m_w * 3 / 4, false);
    }
    if (m_singerGlyphs.empty())
        return;
    // Must come before MeasureWhole, which overwrites the title's height and scale with the
    // singer's.
    m_at.y = m_h / 4 + m_at.tallest * m_at.scale + 2 * m_pad;
    m_at.x = 0;
    m_at.scale = 1.2;
    MeasureWhole(m_singerGlyphs, m_w / 2);
    if (!(d < t && t < length - d))
        return;
    // Runs from 0 to 4 over the time between the fades. The slide takes f up to 0.5, the first
    // eighth of that time, and ends at m_w / 4, where text of width m_w / 2 is centred.
    const double f = (t - d) / (length - 2 * d) * 4;
    m_at.x = m_w / 2 * std::min(f, 0.5);
    const Glyph& whole = m_singerGlyphs.back();
    m_drawing = &whole;
    QPainterPath path = whole.path;
    ScalePath(path);
    PlaceInRow(path, whole);
    const double h = whole.bounds.height() * m_at.scale / 2;
    // Uses originX because PlaceInRow has already moved m_at.x past the text.
    m_canvas.AddRectangle(QRectF(m_at.originX, whole.bounds.y() + m_at.y + h, m_w / 2, h), QColor(255, 255, 255, 0x80));
    DrawOutlined(path);
    // The flare's centre travels from m_w / 8 to 7/8 of the width while f goes from 0.5 to 1; at f
    // = 0.75 it is at m_w / 2. Only the position is stored here, since Draw blends the flare in
    // after the canvas is finished.
    if (0.5 < f && f < 1 && !m_flare.isNull())
        m_flareAt = QPoint(int((m_w - m_w / 4) * (f - 0.5) * 2 + m_w / 8 - m_flare.width() / 2.0),
                           int(m_at.y - m_flare.height() / 2.0));
}

// Five ways of zooming in and out, glyph by glyph.
void CMusicBoxEffectRenderer::Effect1(double t)
{
    const double length = kIntroSeconds, d = length / 8;
    const double w = TitleFade(t, d);
    if (w <= 0)
        return;
    // Past the test above w lies in (0, 1], so s is positive and 1 / s is finite. Between the
    // fades s is 1 and every variant leaves the text at its own size.
    const double s = std::sin(w * kPi / 2);
    const bool fadingIn = (t < d), fadingOut = (t > length - d);
    const QPointF centre(m_w / 2, m_h / 4);
    // The factor and the point it scales about; none for the converging variant's spread.
    double factor = 1;
    QPointF about(0, 0);
    switch (m_variant) {
    case 1:
        factor = fadingIn ? 1 / s : s;
        break;
    case 2:
        factor = fadingIn ? s : 1 / s;
        break;
    case 3:
        factor = fadingIn ? 1 / s : s, about = centre;
        break;
    case 4:
        factor = fadingIn ? s : 1 / s, about = centre;
        break;
    default:
        break;
    }
    // Early in a zoom from afar 1 / s is huge; nothing is drawn until s exceeds 0.1.
    if (m_variant != 0 && factor >= 10)
        return;
    // Applies the same change to a glyph and to its backdrop box so the two stay together. It
    // reads m_at when called, so each row spreads by its own height.
    const auto transform = [&](int i, int count, QPainterPath& path, QRectF& box) {
        if (m_variant == 0 && fadingOut) {
            ScaleAbout(path, centre, s, s);
            box = QRectF(centre + (box.topLeft() - centre) * s, box.size() * s);
        } else if (m_variant == 0) {
            // count includes the whole-text entry, so the middle glyph has index (count - 2) / 2.
            // With count = 6 and s = 0.5, glyph 2 stays put and glyph 0 stands one m_at.tallest to
            // the left, closing in as s reaches 1.
            const double dx = (i - (count - 2) / 2.0) * m_at.tallest * (1 - s);
            path.translate(dx, 0);
            box.translate(dx, 0);
        } else {
            ScaleAbout(path, about, factor, factor);
            box = QRectF(about + (box.topLeft() - about) * factor, box.size() * factor);
        }
    };
    const int c = int(m_titleGlyphs.size()), m = int(m_singerGlyphs.size());
    TitleRow(kNothingBefore, [&](int i, QPainterPath& path) {
        QRectF box(m_at.originX, m_at.originY, BoxWidth(m_titleGlyphs[i]) * m_at.scale, m_at.tallest * m_at.scale);
        transform(i, c, path, box);
        DrawBackdrop(i, c, w, box);
        DrawOutlined(path);
    });
    SingerRow(kNothingBefore, [&](int j, QPainterPath& path) {
        // The singer has no backdrop; the empty box only satisfies the shared lambda.
        QRectF box;
        transform(j, m, path, box);
        DrawOutlined(path);
    });
}

// Glyphs unfold one after another.
void CMusicBoxEffectRenderer::Effect2(double t)
{
    const double w = TitleFade(t, kIntroSeconds / 5.0);
    if (w <= 0)
        return;
    const double k = std::sin(w * kPi / 2);
    const auto unfold = [&](int count, double rowTop) {
        // count and rowTop are copied because they are parameters of the outer lambda and are gone
        // when the inner one runs.
        return [&, count, rowTop](int i, QPainterPath& path) {
            const int n = count - 1;
            if (n <= 0 || k < double(i) / n)
                return;
            // Each glyph opens during its own n-th part of k. With n = 5 and k = 0.5, glyphs 0 and
            // 1 are full, glyph 2 is at 0.5 * 5 - 2 = 0.5 and the rest are not drawn. On the way
            // out k falls and the last glyph closes first.
            const double e = k <= double(i + 1) / n ? k * n - i : 1;
            if (e <= 0)
                return;
            // Variant 0 opens from the middle line of the row. The others scale about the frame's
            // origin, so their glyphs also travel from the top edge or the top left corner.
            if (m_variant == 0)
                ScaleAbout(path, {0, rowTop + m_at.tallest * m_at.scale / 2}, 1, e);
            else if (m_variant == 1)
                ScaleAbout(path, {0, 0}, 1, e);
            else
                ScaleAbout(path, {0, 0}, e, e);
            DrawWhiteThenChrome(path, e);
        };
    };
    TitleRow(kNothingBefore, unfold(int(m_titleGlyphs.size()), m_h / 4));
    // Read from m_at after the title row and before the singer row measures itself.
    const double singerTop = m_h / 4 + m_at.tallest * m_at.scale + 2 * m_pad;
    SingerRow(kNothingBefore, unfold(int(m_singerGlyphs.size()), singerTop));
}

// A crawl into the distance, or a swing or flip of the whole picture about a hinge.
void CMusicBoxEffectRenderer::Effect3(double t)
{
    const double p = TitleProgress(t);
    if (p <= 0)
        return;
    const double W = m_w, H = m_h;
    if (m_variant == 0) {
        // Falls from the full height to 0, carrying the title from the bottom edge to the top.
        const double rise = std::cos(p * kPi / 2) * H;
        const double distance = std::tan(1.2217305) * H;
        const auto crawl = [&](int, QPainterPath& path) {
            MapPoints(path, [&](QPointF q) {
                // Points on the bottom edge have f = 1 and stay. At the top edge f is about 1 + 1
                // / 2.75 = 1.36, so the distances from the bottom and from the centre line shrink
                // to about 73 percent.
                const double f = (H - q.y()) / distance + 1;
                return QPointF(W / 2 + (q.x() - W / 2) / f, H - (H - q.y()) / f);
            });
            DrawWhiteThenChrome(path, std::cos(p * kPi / 2));
        };
        // The hook overrides the starting height set by TitleRow. It can do so for each glyph
        // because placing in a row never changes m_at.y.
        TitleRow([&](int, QPainterPath&) { m_at.y = rise; }, crawl);
        const double below = rise + m_at.tallest * m_at.scale + 2 * m_pad;
        SingerRow([&](int, QPainterPath&) { m_at.y = below; }, crawl);
        return;
    }
    // The picture is flat and fills the frame at p = 0.5, where s = 1 and both halves of a variant
    // give the same quad, so the change of hinge does not show.
    const double s = std::sin(p * kPi);
    QPolygonF quad;
    // The hinge edge is the shortened one. For s = 0.5 in the first half it is the left edge, from
    // H / 6 to 5H / 6, while the free edge is full height at x = W / 2. The second half hinges on
    // the right; the other variant uses the bottom and then the top.
    if (m_variant == 1)
        quad = p < 0.5
                   ? QPolygonF({{0, (1 - s) * H / 3}, {s * W, 0}, {s * W, H}, {0, H - (1 - s) * H / 3}})
                   : QPolygonF({{(1 - s) * W, 0}, {W, (1 - s) * H / 3}, {W, H - (1 - s) * H / 3}, {(1 - s) * W, H}});
    else
        quad = p < 0.5 ? QPolygonF({{0, (1 - s) * H}, {W, (1 - s) * H}, {W - (1 - s) * W / 3, H}, {(1 - s) * W / 3, H}})
                       : QPolygonF({{(1 - s) * W / 3, 0}, {W - (1 - s) * W / 3, 0}, {W, s * H}, {0, s * H}});
    QTransform warp;
    // The corners run clockwise from the top left in both polygons. A quad that allows no mapping
    // is skipped for this frame.
    if (!QTransform::quadToQuad(QPolygonF({{0, 0}, {W, 0}, {W, H}, {0, H}}), quad, warp))
        return;
    const auto swing = [&](int, QPainterPath& path) {
        QPainterPath white = Warped(warp, path);
        DrawWhite(white, s);
        // The shift is made on the flat path before warping, so the offset between white and
        // chrome follows the perspective too.
        path.translate(-1, -1);
        DrawChrome(Warped(warp, path), s);
    };
    TitleRow(kNothingBefore, swing);
    SingerRow(kNothingBefore, swing);
}

// The text wraps round a cylinder that grows as it rises.
void CMusicBoxEffectRenderer::Effect4(double t)
{
    const double p = TitleProgress(t);
    if (p <= 0)
        return;
    const double W = m_w, H = m_h;
    const double s = std::sin(p * kPi);
    // Grows from 0 to three eighths of the width. The test on p above keeps it from being 0 where
    // it divides below.
    const double radius = W * 3 / 4 * p / 2;
    const double lift = std::sin(0.17453293) * radius;
    const double rise = std::cos(p * kPi / 2) * H;
    const auto wrap = [&](int, QPainterPath& path) {
        MapPoints(path, [&](QPointF q) {
            // Distance from the centre line becomes an angle, held to the front half of the
            // cylinder. Text reaching past it gathers at the edge: at p = 0.5 the radius is 0.1875
            // W and points beyond about 0.29 W from the centre are held there.
            const double a = std::clamp((q.x() - W / 2) * 0.99999515 / radius, -kPi / 2, kPi / 2);
            return QPointF(W / 2 + radius * std::sin(a), q.y() - lift * std::cos(a));
        });
        DrawWhiteThenChrome(path, s);
    };
    Row(
        m_titleGlyphs, W, [&] { m_at.x = 0, m_at.y = H / 4; }, [&](int, QPainterPath&) { m_at.y = rise; }, wrap);
    const double below = rise + m_at.tallest * m_at.scale + 2 * m_pad;
    SingerRow([&](int, QPainterPath&) { m_at.y = below; }, wrap);
}

// The title as a column at one edge, flying in along a curve or fading in glyph by glyph.
void CMusicBoxEffectRenderer::Effect5(double t)
{
    const double p = TitleProgress(t);
    if (p <= 0)
        return;
    // The flight along the curve is over halfway through; the path ends at (0, 0), so the glyphs
    // then rest in their places.
    const double q = std::min(1.0, 2 * p);
    const int c = int(m_titleGlyphs.size());
    Row(
        m_titleGlyphs, m_h * 3 / 4,
        [&] {
            m_at.x = m_variant == 1 ? m_w - m_at.widest * m_at.scale * 1.5 : m_at.widest * m_at.scale * 0.5;
            m_at.y = m_at.tallest * m_at.scale * 0.5;
        },
        kNothingBefore,
        [&](int i, QPainterPath& path) {
            double a;
            if (m_variant == 0) {
                a = Tent(std::sin(p * kPi / 2), 0.9);
                // Also moves m_at.originX and originY, so it must come before the backdrop
                // rectangle is built. The next placement sets both afresh, so the shifts do not
                // add up.
                MoveAlongPath(m_titlePath, q, path);
            } else {
                // Glyphs fade in one after another and are all in by p = 0.5. With c = 6 and p =
                // 0.25 the product is 2.5: glyphs 0 and 1 are full and glyph 2 is half in. From p
                // = 0.9 they fall together, to 0.5 at p = 0.95.
                a = p >= 0.9 ? Tent(p, 0.9) : std::clamp(2.0 * (c - 1) * p - i, 0.0, 1.0);
            }
            if (a <= 0)
                return;
            DrawBackdrop(
                i, c, a,
                QRectF(m_at.originX, m_at.originY, m_at.widest * m_at.scale, BoxHeight(m_titleGlyphs[i]) * m_at.scale));
            DrawWhiteThenChrome(path, a);
        },
        true);
    Row(
        m_singerGlyphs, m_w / 2,
        [&] {
            m_at.y = m_h - m_at.tallest * m_at.scale * 1.5;
            m_at.x = m_variant == 1 ? m_at.tallest * m_at.scale * 0.5
                                    : m_w - m_at.runSum * m_at.scale - m_at.tallest * m_at.scale * 0.5;
        },
        kNothingBefore,
        [&](int, QPainterPath& path) {
            double a;
            if (m_variant == 0) {
                const double s = std::sin(p * kPi / 2);
                a = s <= 0.9 ? s / 0.9 : 1 - (s - 0.9) / 0.100000024;
                MoveAlongPath(m_singerPath, q, path);
            } else {
                // The singer waits until the title is complete at p = 0.5, then peaks at p = 0.95.
                a = p <= 0.5 ? 0 : Tent(2 * (p - 0.5), 0.9);
            }
            if (a > 0)
                DrawWhiteThenChrome(path, a);
        });
}

namespace {

constexpr int kGlowSteps = 9;
/// A zoom at which the text is too large to draw: it has yet to come in.
constexpr double kFarZoom = 10;

/// The glow's steps at a zoom: fewer while the text is large.
int GlowSteps(double zoom)
{
    // A zoom of 3 gives 3 steps, and one above 9 gives 0.
    return zoom > 1 ? int(kGlowSteps / zoom) : kGlowSteps;
}

/// The zoom of the spinning title at `t`: coming in from far off until `d`, then `k` itself.
double SpinZoom(double t, double d, double k)
{
    // For k = 0.2 the zoom is 5 on the way in and 0.2 on the way out, so the text arrives from
    // large and leaves by shrinking.
    return t < d ? (k > 0 ? 1 / k : kFarZoom) : k;
}

} // namespace

// A spinning zoom in glowing colours, glyph by glyph or of the whole title.
void CMusicBoxEffectRenderer::Effect6(double t)
{
    if (m_titleGlyphs.empty())
        return;
    if (m_variant == 2)
        SpinWholeTitle(t);
    else
        SpinTitleGlyphs(t);
    const double length = kIntroSeconds;
    if (t > length / 16)
        GlowSingerRow(t);
}

void CMusicBoxEffectRenderer::SpinWholeTitle(double t)
{
    const double length = kIntroSeconds;
    const double d = length / 4;
    m_at.scale = 1.2;
    MeasureWhole(m_titleGlyphs, m_w * 3 / 4);
    m_at.x = m_w / 8, m_at.y = m_h / 4;
    const double w = FadeEnvelope(t, length, d);
    const Glyph& whole = m_titleGlyphs.back();
    if (w <= 0 || whole.Blank())
        return;
    m_drawing = &whole;
    QPainterPath path = whole.path;
    ScalePath(path);
    PlaceInRow(path, whole);
    // Turned before zooming, while the text still has its resting size and place. The centre comes
    // from the placed points, so the text spins on itself.
    Rotate(path, PointBounds(path).center(), -4 * kPi * Turn(t, length, d));
    const double k = 1 - std::cos(w * kPi / 2);
    const double zoom = SpinZoom(t, d, k);
    if (zoom < kFarZoom) {
        ScaleAbout(path, {m_w / 2, m_h / 4 + m_at.tallest * m_at.scale / 2}, zoom, zoom);
        DrawGlow(path, k, GlowSteps(zoom));
    }
}

void CMusicBoxEffectRenderer::SpinTitleGlyphs(double t)
{
    const double length = kIntroSeconds;
    const int c = int(m_titleGlyphs.size());
    const double d = 0.45 * length;
    const double w = FadeEnvelope(t, length, d);
    const double turn = Turn(t, length, d);
    if (w <= 0)
        return;
    const double k = 1 - std::cos(w * kPi / 2);
    // The hook runs before scaling and placing, so the unscaled bounds give the right centre for
    // each glyph.
    TitleRow([&](int i, QPainterPath& path) { Rotate(path, m_titleGlyphs[i].bounds.center(), -4 * kPi * turn); },
             [&](int i, QPainterPath& path) {
                 double zoom = SpinZoom(t, d, k);
                 if (zoom >= kFarZoom)
                     return;
                 double dx = 0;
                 if (t > length - d) {
                     // On the way out k falls from 1 to 0. Down to 0.5 the glyphs drift apart at
                     // full size; below that the drift is undone while the zoom drops as 2k. Both
                     // formulas meet at k = 0.5.
                     const double drift = k <= 0.5 ? std::sin(k * kPi / 2) : std::sin((1 - k) * kPi / 2);
                     zoom = k <= 0.5 ? 2 * k : 1;
                     // The last glyph, index c - 2, does not drift and the first moves m_w / 8 to
                     // the left at the widest. With c = 6, glyph 2 moves half as far. The test
                     // avoids dividing by zero for a single glyph.
                     if (c > 2)
                         dx = (i - c + 2) * (drift / std::sin(kPi / 4)) * (m_w / 8) / (c - 2);
                 }
                 path.translate(dx, 0);
                 const QPointF about(m_w / 2, m_h / 4 + m_at.tallest * m_at.scale / 2);
                 ScaleAbout(path, about, zoom, zoom);
                 // Puts the backdrop's corner through the same shift and zoom as the path.
                 const QPointF origin = about + (QPointF(m_at.originX + dx, m_at.originY) - about) * zoom;
                 DrawBackdrop(i, c, k,
                              QRectF(origin, QSizeF(BoxWidth(m_titleGlyphs[i]) * m_at.scale * zoom,
                                                    m_at.tallest * m_at.scale * zoom)));
                 DrawGlow(path, k, GlowSteps(zoom));
             });
}

void CMusicBoxEffectRenderer::GlowSingerRow(double t)
{
    const double length = kIntroSeconds;
    const int m = int(m_singerGlyphs.size());
    // Runs from 0 to 1 between 1/16 and 15/16 of the intro and is held at the ends.
    const double u = std::clamp((t - length / 16) / (length - length / 8), 0.0, 1.0);
    Row(
        m_singerGlyphs, m_w / 2,
        [&] {
            m_at.x = m_w - m_at.runSum * m_at.scale - m_at.tallest * m_at.scale * 0.5;
            m_at.y = m_h - m_at.tallest * 1.5 * m_at.scale;
        },
        kNothingBefore,
        [&](int j, QPainterPath& path) {
            double a;
            if (m_variant == 1) {
                a = u >= 0.9 ? Tent(u, 0.9) : std::clamp(2.0 * (m - 1) * u - j, 0.0, 1.0);
            } else {
                const double a4 = std::min(1.0, 4 * u);
                // The glyphs start together at x = 0 and fan out to their places by u = 0.25.
                double x = std::sin(a4 * kPi / 2) * m_at.originX;
                if (4 * u > 1)
                    x -= m_at.tallest * m_at.scale / 2 * std::sin((4 * u - 1) / 3 * 4 * kPi / 2);
                // The path already stands at originX, so only the difference is applied.
                path.translate(x - m_at.originX, 0);
                a = Tent(u, 0.9);
            }
            if (a > 0)
                DrawGlow(path, a, kGlowSteps);
        });
}

namespace {

struct Cubic {
    QPointF p0, p1, p2, p3;
    QPointF At(double u) const
    {
        const double v = 1 - u;
        return v * v * v * p0 + 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u * p3;
    }
    QPointF Tangent(double u) const
    {
        const double v = 1 - u;
        return 3 * v * v * (p1 - p0) + 6 * v * u * (p2 - p1) + 3 * u * u * (p3 - p2);
    }
    /// A point of a flat outline, x along the curve and y along its normal.
    QPointF Bend(QPointF q, double width) const
    {
        // Not held to 0..1: text beyond the width follows the cubic's continuation past its ends.
        const double u = q.x() / width;
        const QPointF d = Tangent(u);
        const double length = std::hypot(d.x(), d.y());
        // For a curve running to the right the normal is (0, 1), so positive y lies below the
        // curve and the text keeps its upright sense. Where the tangent vanishes the point falls
        // on the curve itself.
        const QPointF normal = length > 0 ? QPointF(-d.y(), d.x()) / length : QPointF();
        return At(u) + q.y() * normal;
    }
};

} // namespace

// The whole text bent along a curve that straightens, or scrolling along a fixed one.
void CMusicBoxEffectRenderer::Effect7(double t)
{
    if (m_titleGlyphs.empty())
        return;
    const double p = std::min(1.0, t / kIntroSeconds);
    const double W = m_w, H = m_h;
    const Glyph& whole = m_titleGlyphs.back();
    if (whole.Blank())
        return;
    m_at.scale = 1.2;
    // Fits the text's box to the full width, so its x from 0 to W covers the curve from u = 0 to
    // 1.
    MeasureWhole(m_titleGlyphs, W);
    m_drawing = &whole;
    QPainterPath path = whole.path;
    ScalePath(path);
    Cubic curve;
    curve.p0 = QPointF(0, H / 4);
    double alpha = 1;
    if (m_variant == 0) {
        // The second half has no curve: the flat text shrinks about its own middle and fades with
        // the same f.
        if (p >= 0.5) {
            m_at.x = 0, m_at.y = H / 4;
            PlaceInRow(path, whole);
            const double f = 1 - 2 * (p - 0.5);
            ScaleAbout(path, {W / 2, H / 4 + m_at.tallest * m_at.scale / 2}, f, f);
            if (f > 0)
                DrawWhiteThenChrome(path, f);
            return;
        }
        // The bend goes from 45 degrees to 0 at p = 0.5. The inner control points are then at W /
        // 3 and 2W / 3 on a straight line, so bending leaves the text flat where the second half
        // takes over.
        const double a = kPi / 4 * std::cos(2 * p * kPi / 2);
        const QPointF arm(W / 3 * std::cos(a), W / 3 * std::sin(a));
        curve.p1 = curve.p0 + arm;
        curve.p3 = QPointF(W, H / 4);
        curve.p2 = curve.p3 - arm;
        if (2 * p > 0) {
            // Near p = 0 the text is almost twice its width, and at p = 0.5 the factor is exactly
            // 4 / pi * pi / 4 = 1. The test above keeps the division from meeting 0.
            const double stretch = 4 / kPi * std::atan(1 / (2 * p));
            MapPoints(path, [&](QPointF q) { return QPointF(W / 2 + (q.x() - W / 2) * stretch, q.y()); });
        }
    } else {
        alpha = std::sin(p * kPi);
        // Scrolls from one width right of its place to one width left of it.
        path.translate((1 - 2 * p) * W, 0);
        curve.p1 = curve.p0 + W / 3 * QPointF(std::cos(kPi / 4), std::sin(kPi / 4));
        curve.p3 = QPointF(1.1 * W, H / 4);
        curve.p2 = QPointF(W, H / 4) + W / 3 * QPointF(std::cos(3 * kPi / 4), -std::sin(3 * kPi / 4));
    }
    // The path was not placed beforehand; the curve's own height of H / 4 sets the line.
    MapPoints(path, [&](QPointF q) { return curve.Bend(q, W); });
    if (alpha > 0)
        DrawWhiteThenChrome(path, alpha);
}

// The whole text on a globe, in place or rolling across.
void CMusicBoxEffectRenderer::Effect8(double t)
{
    if (m_titleGlyphs.empty())
        return;
    const double p = std::min(1.0, t / kIntroSeconds);
    const Glyph& whole = m_titleGlyphs.back();
    if (whole.Blank())
        return;
    m_at.scale = 1.2;
    MeasureWhole(m_titleGlyphs, m_w * 3 / 4);
    m_at.x = m_w / 8;
    m_at.y = m_variant == 0 ? std::cos(p * kPi / 2) * m_h : m_h / 4;
    m_drawing = &whole;
    QPainterPath path = whole.path;
    ScalePath(path);
    PlaceInRow(path, whole);
    const double s = std::sin(p * kPi);
    const QRectF extent = PointBounds(path);
    // Half the frame, or half the text's reach where that is larger, so text that starts below the
    // frame still falls within -1..1 and is not flattened by the clamp.
    const double hx = std::max(m_w, extent.right()) / 2, hy = std::max(m_h, extent.bottom()) / 2;
    if (hx <= 0 || hy <= 0)
        return;
    if (m_variant == 0) {
        // Both axes become angles on a sphere centred at (hx, hy). On the middle line, x = 1.5 hx
        // gives u = 0.5 and lands at about 1.71 hx; towards the top and bottom the cosine draws x
        // to the centre.
        MapPoints(path, [&](QPointF q) {
            const double u = std::clamp(q.x() / hx - 1, -1.0, 1.0), v = std::clamp(q.y() / hy - 1, -1.0, 1.0);
            return QPointF((std::cos(v * kPi / 2) * std::sin(u * kPi / 2) + 1) * hx, (std::sin(v * kPi / 2) + 1) * hy);
        });
    } else {
        const double cy = (extent.top() + extent.bottom()) / 2 / hy;
        MapPoints(path, [&](QPointF q) {
            // The globe's centre moves from x = 0 to 2 hx as p runs. Points farther than hx from
            // it meet in one point at the globe's side, as the cosine is 0 there.
            const double u = std::clamp(q.x() / hx - 2 * p, -1.0, 1.0), v = std::clamp(q.y() / hy - cy, -1.0, 1.0);
            return QPointF((std::sin(u * kPi / 2) + 2 * p) * hx,
                           (cy + std::cos(u * kPi / 2) * std::sin(v * kPi / 2)) * hy);
        });
    }
    if (s > 0)
        DrawWhiteThenChrome(path, s);
}
