/*
 * Turns a styled run of text or a drawing into an overlay and keeps that overlay fit for the place
 * where it is painted. A word's outline is built in path units, scaled and turned, converted to
 * spans, widened by its border and rendered for one fraction of a pixel. PaintAt drives these
 * steps through UpdateOverlay, which first asks the shared cache and puts off the costly steps
 * while the word lies outside the picture. Words may be merged only before their first painting,
 * since the pivot, the box and the spans are fixed from then on.
 */
#include "subtitles/render/Word.h"

#include "subtitles/render/Polygon.h"

namespace {

/// An overlay may be this many times as large as the picture: a shape that would need more takes memory and time
/// out of all proportion to what the picture can show of it, and is not drawn.
constexpr int64_t kMostPicturesPerOverlay = 2;
/// Whatever the size of the picture.
constexpr int64_t kFewestOverlayPixels = 1 << 18;

// Scripts are positioned for exactly these values.
constexpr double kRadiansPerDegree = 3.1415 / 180;
constexpr double kViewerDistance = 20000;
// Keeps z + kViewerDistance at 1000 or more, so the perspective factor is at most 20 and its
// divisor is never zero or negative.
constexpr double kNearestDepth = -19000;

struct Angle {
    explicit Angle(double degrees)
        : sin(std::sin(degrees * kRadiansPerDegree)), cos(std::cos(degrees * kRadiansPerDegree))
    {}

    double sin;
    double cos;
};

int64_t PicturePixels(const QRect& visible)
{
    // Both sides are in eighths, hence the division before multiplying. The lower bound of 131072
    // pixels lets a tiny picture still have overlays of 262144 pixels.
    return std::max(int64_t(visible.width() / kEighthsPerPixel) * (visible.height() / kEighthsPerPixel),
                    kFewestOverlayPixels / kMostPicturesPerOverlay);
}

/// Whether the overlay of a shape with this reach would be too large to draw (below): its outline, which crosses as
/// many sample rows as it is high, is then not traced at all.
bool IsFarLargerThanThePicture(const QRect& reach, const QRect& visible)
{
    const int64_t pixels = int64_t(reach.width() / kEighthsPerPixel) * (reach.height() / kEighthsPerPixel);
    return pixels > PicturePixels(visible) * kMostPicturesPerOverlay;
}

/// Around all that an outline, its border and its blur can cover, in eighths: the points of the curves hold them.
QRect ReachOf(std::span<const PathPoint> path, QSize border, Blur blur)
{
    // The null rectangle intersects nothing, so a word without an outline, such as a space, counts
    // as outside the picture and is never converted.
    if (path.empty())
        return {};
    const auto [left, right] = std::ranges::minmax(path, {}, [](const PathPoint& p) { return p.at.x(); });
    const auto [top, bottom] = std::ranges::minmax(path, {}, [](const PathPoint& p) { return p.at.y(); });
    const auto eighths = [](int units) { return units / kPathUnitsPerEighth; };
    // The extra eighth makes up for the division, which drops fractions toward zero: a right edge
    // at 15 units becomes 1 eighth although it reaches almost to 2.
    const int x = border.width() + blur.Reach() * kEighthsPerPixel + 1;
    const int y = border.height() + blur.Reach() * kEighthsPerPixel + 1;
    return QRect(QPoint(eighths(left.at.x()), eighths(top.at.y())),
                 QPoint(eighths(right.at.x()), eighths(bottom.at.y())))
        .adjusted(-x, -y, x, y);
}

} // namespace

CWord::CWord(const STSStyle& style, QString text, Karaoke karaoke, WordCache& cache)
    : m_style(style), m_text(std::move(text)), m_karaoke(karaoke), m_cache(cache), m_whiteSpace(m_text.isEmpty())
{}

void CWord::PaintAt(QPoint position, QPoint origin, const QRect& visible, int64_t& work)
{
    if (!m_pivot) {
        const bool turned = m_style.angleX != 0 || m_style.angleY != 0 || m_style.angleZ != 0;
        // The pivot is part of the cache key. A word that is not turned gets a zero pivot, so
        // equal words share an overlay wherever they stand.
        m_pivot = turned ? origin - position : QPoint();
        // The box waits for the first painting because TryMerge can still widen the word until
        // then.
        if (m_style.borderStyle == STSStyle::kBorderOpaqueBox)
            MakeOpaqueBox();
    }
    UpdateOverlay(position, visible, work);
    if (m_opaqueBox)
        m_opaqueBox->PaintAt(position, origin, visible, work);
}

void CWord::UpdateOverlay(QPoint position, const QRect& visible, int64_t& work)
{
    // The mask gives 0 to 7 for negative positions too: -3 yields 5, which is 5 eighths right of
    // the pixel edge at -8.
    const QPoint phase(position.x() & (kEighthsPerPixel - 1), position.y() & (kEighthsPerPixel - 1));
    // The new phase is stored before there is an overlay for it. The exits below that find the
    // word outside or too large therefore reset it, or the next call would return here without
    // trying again.
    if (std::exchange(m_phase, phase) == phase)
        return;

    const STSStyle& s = m_style;
    const QSize border = BorderRadii();
    // Whatever changes the rendered shape has to be in this key. If something is left out, two
    // different words share one overlay.
    CacheKey key = PathKey();
    key.Add(s.scaleX, s.scaleY, s.shearX, s.shearY, s.angleX, s.angleY, s.angleZ, *m_pivot);
    key.Add(border, s.edgeBlur, s.gaussianBlur, phase);
    SetOverlay(m_cache.overlays.Find(key));
    if (Overlay())
        return;

    const Blur blur{s.edgeBlur, s.gaussianBlur};
    // A word outside the picture is not made into spans, which are large, until it moves into it.
    const auto outside = [&] { return !m_reach->translated(position).intersects(visible); };
    // The reach is known from an earlier call, so a word that is still outside does not have its
    // path built again.
    if (!m_converted && m_reach && outside()) {
        m_phase.reset();
        return;
    }
    if (!m_converted) {
        std::vector<PathPoint> path = BuildPath();
        TransformPath(path);
        m_reach = ReachOf(path, border, blur);
        if (outside() || IsFarLargerThanThePicture(*m_reach, visible)) {
            m_phase.reset();
            return;
        }
        // Done once for each word: later phases are rendered from the same spans, and widening
        // them again would thicken the border.
        ConvertToSpans(path);
        WidenSpans(border.width(), border.height());
        m_converted = true;
    }
    if (!SpanBounds(blur).translated(position).intersects(visible))
        m_phase.reset();
    else if (RenderOverlay(phase, blur, work, PicturePixels(visible) * kMostPicturesPerOverlay))
        m_cache.overlays.Store(key, Overlay(), Overlay()->body.size() + Overlay()->bordered.size());
}

QSize CWord::BorderRadii() const
{
    // For an opaque box the outline widths are the padding of the box, so the word itself gets no
    // border.
    if (m_style.borderStyle != STSStyle::kBorderOutline || m_style.outlineWidthX + m_style.outlineWidthY <= 0)
        return {0, 0};
    return {RoundHalfUp(m_style.outlineWidthX), RoundHalfUp(m_style.outlineWidthY)};
}

// Scales and shears about the word's own origin, turns about the pivot by Z, then X, then Y, and
// projects the result. Without angles z is 0 and the factor 1, so the pivot cancels out.
void CWord::TransformPath(std::span<PathPoint> path) const
{
    const QPointF pivot = QPointF(*m_pivot) * kPathUnitsPerEighth;
    const Angle aboutX(m_style.angleX);
    const Angle aboutY(m_style.angleY);
    const Angle aboutZ(m_style.angleZ);
    for (PathPoint& point : path) {
        const QPointF p = point.at;
        const double flatX = m_style.scaleX / 100 * (p.x() + m_style.shearX * p.y()) - pivot.x();
        const double flatY = m_style.scaleY / 100 * (p.y() + m_style.shearY * p.x()) - pivot.y();
        const double turnedX = flatX * aboutZ.cos + flatY * aboutZ.sin;
        const double turnedY = flatY * aboutZ.cos - flatX * aboutZ.sin;
        const double tiltedZ = turnedY * aboutX.sin;
        const double x = turnedX * aboutY.cos + tiltedZ * aboutY.sin;
        const double y = turnedY * aboutX.cos;
        const double z = std::max(turnedX * aboutY.sin - tiltedZ * aboutY.cos, kNearestDepth);
        // With angleY at 90, a point 6400 units right of the pivot gets a z of about 6400 and the
        // factor 20000 / 26400, about 0.76; one as far to the left gets 20000 / 13600, about 1.47.
        const double perspective = kViewerDistance / (z + kViewerDistance);
        point.at = {RoundHalfUp(x * perspective + pivot.x()), RoundHalfUp(y * perspective + pivot.y())};
    }
}

void CWord::MakeOpaqueBox()
{
    STSStyle style = m_style;
    // With the box style left in place, painting the box would make a box for it in turn, without
    // end.
    style.borderStyle = STSStyle::kBorderOutline;
    style.outlineWidthX = style.outlineWidthY = 0;
    const int x = RoundHalfUp(m_style.outlineWidthX);
    const int y = RoundHalfUp(m_style.outlineWidthY);
    constexpr double kScale = 1.0 / kEighthsPerPixel;
    m_opaqueBox = std::make_unique<CPolygon>(style, RectangleDrawing({-x, -y, m_width + x, m_ascent + m_descent + y}),
                                             Karaoke{}, QSizeF(kScale, kScale), 0, m_cache);
}

CText::CText(const STSStyle& style, QString text, Karaoke karaoke, WordCache& cache)
    : CWord(style, std::move(text), karaoke, cache)
{
    const CMyFont font(m_style, cache.fonts);
    m_whiteSpace = m_whiteSpace || m_text == u" ";
    m_ascent = Truncate(style.scaleY / 100 * font.Ascent());
    m_descent = Truncate(style.scaleY / 100 * font.Descent());
    // An extent of 1000 path units at a scaleX of 120 is 1200 units, or 150 eighths.
    m_width = PathUnitsToEighths(style.scaleX / 100 * font.Extent(m_text));
}

bool CText::TryMerge(const CWord& next)
{
    const auto* text = dynamic_cast<const CText*>(&next);
    // A word with a karaoke interval of its own begins a syllable and must stay separate to be
    // coloured at its time. Only words with an empty interval, of the same kind and style, are
    // taken in.
    if (!text || IsLineBreak() || text->IsLineBreak() || text->m_karaoke.start != text->m_karaoke.end ||
        text->m_karaoke.kind != m_karaoke.kind || text->m_style != m_style)
        return false;
    m_whiteSpace = m_whiteSpace && text->m_whiteSpace;
    m_text += text->m_text;
    m_width += text->m_width;
    return true;
}

std::vector<PathPoint> CText::BuildPath() const
{
    return CMyFont(m_style, m_cache.fonts).Path(m_text);
}

CacheKey CText::PathKey() const
{
    return CMyFont::KeyOf(m_style).AddText(m_text).Add(RoundHalfUp(m_style.fontSize), m_style.spacing);
}
