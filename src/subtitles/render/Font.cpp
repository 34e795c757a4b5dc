/*
 * Turns styled text into path points and measures how far it runs. Faces are measured and glyphs
 * outlined at one fixed size, then cached as fractions of the cell's height, so fonts that differ
 * only in size share the entries and scale them by their own height. Extent and Path both walk the
 * text through ForEachRun, which makes them agree on positions.
 */
#include "subtitles/render/Font.h"

#include "platform/base/ByteReader.h"
#include "subtitles/render/Units.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRawFont>

namespace {

/// Outlines are taken at this size and scaled.
constexpr int kEmPixels = 1024;
/// Far more than any screen shows; it bounds the cost of shaping.
constexpr qsizetype kMaxRunLength = 4096;

QString InstalledFamily(const QString& name)
{
    static constexpr std::pair<QStringView, QStringView> kStandIns[] = {
        {u"Arial", u"Liberation Sans"},
        {u"Times New Roman", u"Liberation Serif"},
        {u"Courier New", u"Liberation Mono"},
    };
    if (!name.isEmpty() && QFontDatabase::hasFamily(name))
        return name;
    for (const auto& [wanted, standIn] : kStandIns) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return standIn.toString();
    }
    return InstalledFamily(QStringLiteral("Arial"));
}

QFont MakeFont(const QString& family, const STSStyle& style)
{
    QFont font(family);
    font.setPixelSize(kEmPixels);
    font.setWeight(style.weight > 0 ? QFont::Weight(std::min<int>(style.weight, QFont::Black)) : QFont::Normal);
    font.setItalic(style.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Words are measured singly and drawn joined.
    font.setKerning(false);
    return font;
}

FontCache::Face MeasureFace(const STSStyle& style)
{
    constexpr int kWinAscentOffset = 74;
    const QString family = InstalledFamily(style.fontName);
    const QFont font = MakeFont(family, style);
    const QFontMetricsF metrics(font);
    double ascent = metrics.ascent();
    double descent = metrics.descent();

    // Scripts are positioned for the cell of the OS/2 table.
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray table = raw.fontTable("OS/2");
    ByteReader in({reinterpret_cast<const uint8_t*>(table.data()), size_t(table.size())});
    in.Skip(kWinAscentOffset);
    const int tableAscent = in.U16BE();
    // Read as signed and made positive, so 0xFF38, which is -200, counts as 200.
    const int tableDescent = std::abs(int16_t(in.U16BE()));
    // Unless all of this holds, Qt's own ascent and descent stay in use.
    if (!in.Overrun() && tableAscent > 0 && raw.unitsPerEm() > 0) {
        ascent = tableAscent * kEmPixels / raw.unitsPerEm();
        descent = tableDescent * kEmPixels / raw.unitsPerEm();
    }
    const double cell = std::max(ascent + descent, 1.0);
    const double halfLine = metrics.lineWidth() / 2;
    // The underline is measured down from the baseline and the strike-out up, hence the opposite
    // signs. Subtracting half a line goes from the middle of the rule to its top.
    return {.family = family,
            .cellPixels = cell,
            .ascent = ascent / cell,
            .underlineTop = (ascent + metrics.underlinePos() - halfLine) / cell,
            .strikeOutTop = (ascent - metrics.strikeOutPos() - halfLine) / cell,
            .lineWidth = metrics.lineWidth() / cell};
}

/// Adds a line along the text. It turns the same way as the glyphs, or they would cut holes into it.
void AddRule(FontCache::Outline& outline, double top, double bottom, bool clockwise)
{
    // With y pointing down, the points below run clockwise when the top comes first; swapping
    // reverses the turn.
    if (!clockwise)
        std::swap(top, bottom);
    using enum PathPointType;
    const double right = outline.advance;
    outline.points.insert(outline.points.end(),
                          {{Move, {0, top}}, {Line, {right, top}}, {Line, {right, bottom}}, {Line, {0, bottom}}});
}

FontCache::Outline ShapeRun(const FontCache::Face& face, const STSStyle& style, const QString& text)
{
    const QFont font = MakeFont(face.family, style);
    QPainterPath path;
    path.addText(0, face.ascent * face.cellPixels, font, text);

    FontCache::Outline outline{.advance = QFontMetricsF(font).horizontalAdvance(text) / face.cellPixels};
    double area = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QPointF point = QPointF(element) / face.cellPixels;
        // Sums twice the signed area, positive for clockwise with y down. Moves are left out so
        // that jumps between figures add nothing. Text without an outline gives 0 and counts as
        // clockwise.
        if (i > 0 && !element.isMoveTo())
            area += outline.points.back().second.x() * point.y() - outline.points.back().second.y() * point.x();
        using enum PathPointType;
        // A curve's three elements, two control points and the end, each become a Bezier point,
        // the grouping that ScanConvert reads.
        outline.points.emplace_back(element.isMoveTo() ? Move : element.isLineTo() ? Line : Bezier, point);
    }
    if (style.underline)
        AddRule(outline, face.underlineTop, face.underlineTop + face.lineWidth, area >= 0);
    if (style.strikeOut)
        AddRule(outline, face.strikeOutTop, face.strikeOutTop + face.lineWidth, area >= 0);
    return outline;
}

} // namespace

CMyFont::CMyFont(const STSStyle& style, FontCache& cache)
    : m_style(style),
      m_cache(cache),
      m_key(KeyOf(style)),
      m_height(std::abs(RoundHalfUp(style.fontSize))),
      m_face(cache.faces.Find(m_key))
{
    if (!m_face)
        m_face = cache.faces.Store(m_key, std::make_shared<FontCache::Face>(MeasureFace(style)), 0);
}

CacheKey CMyFont::KeyOf(const STSStyle& style)
{
    // Size and spacing are left out because they do not change a cached outline; underline and
    // strike-out do, as they are drawn into it.
    return CacheKey().AddText(style.fontName).Add(style.weight, style.italic, style.underline, style.strikeOut);
}

int CMyFont::Ascent() const
{
    return PathUnitsToEighths(m_face->ascent * m_height);
}

int CMyFont::Descent() const
{
    return PathUnitsToEighths((1 - m_face->ascent) * m_height);
}

template <class Use>
double CMyFont::ForEachRun(QStringView text, Use use) const
{
    double x = 0;
    for (text = text.left(kMaxRunLength); !text.isEmpty();) {
        // Spacing goes after each character, so spaced text is split into single ones, with a
        // surrogate pair kept whole. Otherwise the text is shaped in one piece.
        const QStringView run = m_style.spacing == 0 ? text : text.left(text.front().isHighSurrogate() ? 2 : 1);
        text = text.sliced(run.size());
        const CacheKey key = CacheKey(m_key).AddText(run);
        std::shared_ptr<const FontCache::Outline> outline = m_cache.outlines.Find(key);
        if (!outline) {
            outline = std::make_shared<FontCache::Outline>(ShapeRun(*m_face, m_style, run.toString()));
            m_cache.outlines.Store(key, outline, std::span(outline->points).size_bytes());
        }
        use(*outline, x);
        // An advance of 0.5 at height 40 with spacing 2 moves on by 22. The last character gets
        // its spacing too.
        x += outline->advance * m_height + Truncate(m_style.spacing);
    }
    return x;
}

double CMyFont::Extent(QStringView text) const
{
    // The walk stores the outlines in the cache, where a later Path can find them.
    return ForEachRun(text, [](const FontCache::Outline&, double) {});
}

std::vector<PathPoint> CMyFont::Path(QStringView text) const
{
    std::vector<PathPoint> path;
    ForEachRun(text, [&](const FontCache::Outline& outline, double left) {
        // Rounding comes after adding the run's position, so that errors do not build up along the
        // text.
        for (const auto& [type, point] : outline.points)
            path.push_back({type, {RoundHalfUp(left + point.x() * m_height), RoundHalfUp(point.y() * m_height)}});
    });
    return path;
}
