#include "karaoke/LyricPainter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace {

/// Lines need a little room above and below their glyphs.
constexpr double kLineSpacing = 1.35;
/// The time that the scrolling list takes to move on by a line.
constexpr LyricTime kScrollSeconds = 0.35;
constexpr int kRowsOfFrame = 13;

/// A position's part below a whole pixel, to the nearest quarter.
double Quarter(double fraction)
{
    return std::round(fraction * 4) / 4;
}

/// What a drawn line depends on.
struct LineKey {
    QString text;
    QString font;
    QRgb sung;
    QRgb unsung;
    QRgb outline;
    double outlineWidth;
    double dx; ///< Where the line starts within its first pixel.
    double dy;

    bool operator==(const LineKey&) const = default;
};

/// A line in both looks, rows from the bottom, premultiplied: outlined and filled, once unsung and once sung.
struct DrawnLine {
    QImage unsung;
    QImage sung;
    QPoint origin; ///< Where the pictures' top-left corner lies from the line's whole-pixel position.
    QRectF box;    ///< The glyphs within the pictures, from their left edge.
};

/// The lines drawn last, shared by every painter: a few lines show at once, and each for many frames.
class LineCache {
public:
    static LineCache& Shared()
    {
        static LineCache cache;
        return cache;
    }

    std::shared_ptr<const DrawnLine> Find(const LineKey& key, const std::function<DrawnLine()>& draw)
    {
        {
            const std::scoped_lock lock(m_lock);
            for (auto it = m_lines.begin(); it != m_lines.end(); ++it)
                if (it->first == key) {
                    m_lines.splice(m_lines.begin(), m_lines, it);
                    return m_lines.front().second;
                }
        }
        auto line = std::make_shared<const DrawnLine>(draw());
        const std::scoped_lock lock(m_lock);
        m_lines.emplace_front(key, line);
        if (m_lines.size() > kLines)
            m_lines.pop_back();
        return line;
    }

private:
    /// The scrolling list's lines at their quarter pixels, and then some.
    static constexpr size_t kLines = 24;

    std::mutex m_lock;
    std::list<std::pair<LineKey, std::shared_ptr<const DrawnLine>>> m_lines; ///< The latest first.
};

/// The font of the lines in a frame, and how wide and tall they are in it.
class LineFont {
public:
    LineFont(const LyricStyle& style, QSize frame, LyricDisplayMode mode)
    {
        const int pixelSize = frame.height() / kRowsOfFrame;
        m_font = style.font;
        m_font.setPixelSize(std::max(pixelSize, 8));
        m_font.setStyleStrategy(QFont::PreferAntialias);
        m_outline = std::max(1.5, pixelSize / 14.0);
        // Lines wider than this are drawn smaller, so that they fit.
        m_widest = frame.width() * (mode == LyricDisplayMode::TitleStyle1 ? 0.875 : 0.94);
    }

    double Width(const QString& text) const { return QFontMetricsF(FontFor(text)).horizontalAdvance(text); }
    double LineHeight() const { return QFontMetricsF(m_font).height() * kLineSpacing; }
    double Outline() const { return m_outline; }
    const QFont& Font() const { return m_font; }

    QFont FontFor(const QString& text) const
    {
        const double natural = QFontMetricsF(m_font).horizontalAdvance(text);
        if (m_widest <= 0 || natural <= m_widest)
            return m_font;
        QFont smaller = m_font;
        smaller.setPixelSize(std::max(6, int(m_font.pixelSize() * m_widest / natural)));
        return smaller;
    }

private:
    QFont m_font;
    double m_outline = 2;
    double m_widest = 0;
};

class LineDrawer {
public:
    LineDrawer(QPainter& painter, const LyricStyle& style, const LineFont& font)
        : m_painter(painter), m_style(style), m_font(font.Font()), m_lineFont(font), m_outline(font.Outline())
    {}

    double Width(const QString& text) const { return m_lineFont.Width(text); }
    double LineHeight() const { return m_lineFont.LineHeight(); }
    /// How far a line's outlined glyphs reach above and below its baseline.
    double Above() const { return QFontMetricsF(m_font).ascent() + m_outline + 2; }
    double Below() const { return QFontMetricsF(m_font).descent() + m_outline + 2; }

    /// `baseline` is the text's baseline; `x` its left edge. `sung` is the filled fraction of its width.
    void Draw(const QString& text, double x, double baseline, double sung, double opacity = 1)
    {
        const std::shared_ptr<const DrawnLine> line = Looks(text, x, baseline);
        const QPoint at = QPoint(int(std::floor(x)), int(std::floor(baseline))) + line->origin;
        // The painter's rows run from the top; the frame's first row is the bottom one.
        const int bottomUp = m_frameHeight - at.y() - line->unsung.height();
        const int split =
            std::clamp(int(std::lround(line->box.left() + line->box.width() * std::clamp(sung, 0.0, 1.0))), 0,
                       line->unsung.width());
        m_painter.save();
        m_painter.resetTransform();
        m_painter.setOpacity(opacity);
        const int height = line->unsung.height();
        if (split > 0)
            m_painter.drawImage(QPoint(at.x(), bottomUp), line->sung, QRect(0, 0, split, height));
        if (split < line->unsung.width())
            m_painter.drawImage(QPoint(at.x() + split, bottomUp), line->unsung,
                                QRect(split, 0, line->unsung.width() - split, height));
        m_painter.restore();
    }

    /// Draws a line's two looks ahead of its showing, where `Draw` will lay it, so that the frame that first shows it
    /// does not wait for them.
    void Prepare(const QString& text, double x, double baseline) { Looks(text, x, baseline); }

    /// The height of the frame, whose rows run from the bottom.
    void SetFrameHeight(int height) { m_frameHeight = height; }

private:
    std::shared_ptr<const DrawnLine> Looks(const QString& text, double x, double baseline) const
    {
        // The line's two looks are drawn once and then laid into each frame: outlining and filling a line of
        // glyphs costs far more than copying it.
        const QFont font = FontFor(text);
        const LineKey key{text,
                          font.key(),
                          m_style.sung.rgba(),
                          m_style.unsung.rgba(),
                          m_style.outline.rgba(),
                          m_outline,
                          Quarter(x - std::floor(x)),
                          Quarter(baseline - std::floor(baseline))};
        return LineCache::Shared().Find(key, [&] { return Drawn(key, font); });
    }

    DrawnLine Drawn(const LineKey& key, const QFont& font) const
    {
        QPainterPath path;
        path.addText(QPointF(key.dx, key.dy), font, key.text);
        const QRectF glyphs = path.boundingRect();
        const QRect area =
            glyphs.adjusted(-m_outline - 2, -m_outline - 2, m_outline + 2, m_outline + 2).toAlignedRect();
        const QPen pen(m_style.outline, m_outline * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        const auto look = [&](const QColor& fill) {
            QImage image(area.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(-area.topLeft());
            painter.strokePath(path, pen);
            painter.fillPath(path, fill);
            painter.end();
            return image.mirrored();
        };
        return {look(m_style.unsung), look(m_style.sung), area.topLeft(), glyphs.translated(-area.topLeft())};
    }

    QFont FontFor(const QString& text) const { return m_lineFont.FontFor(text); }

    QPainter& m_painter;
    const LyricStyle& m_style;
    QFont m_font;
    const LineFont& m_lineFont;
    double m_outline = 2;
    int m_frameHeight = 0;
};

double Centred(const LineDrawer& drawer, const QString& text, int width)
{
    return (width - drawer.Width(text)) / 2;
}

/// The baseline of the plain mode's line: near the bottom, unless that would cover the rows kept clear; then just
/// above them, or else just below them, or where it is when neither leaves room for it.
double CurrentLineBaseline(const LineDrawer& drawer, int height, const QRect& keepClear)
{
    const double usual = height - drawer.LineHeight() * 0.6;
    if (keepClear.isEmpty() || usual + drawer.Below() <= keepClear.top() || usual - drawer.Above() > keepClear.bottom())
        return usual;
    const double above = keepClear.top() - drawer.Below();
    if (above - drawer.Above() >= 0)
        return above;
    const double below = keepClear.bottom() + 1 + drawer.Above();
    return below + drawer.Below() <= height ? below : usual;
}

void DrawCurrentLine(LineDrawer& drawer, const Lyrics& lyrics, size_t index, LyricTime time, QSize size,
                     const QRect& keepClear)
{
    const LyricLine& line = lyrics.lines[index];
    drawer.Draw(line.text, Centred(drawer, line.text, size.width()),
                CurrentLineBaseline(drawer, size.height(), keepClear), line.SungFraction(time));
}

/// Drawing a line's looks takes a busy machine ten milliseconds and more, by which the frame that first showed it went
/// out late: the plain mode's next line is drawn ahead, while the one before it shows or before the first.
void PrepareNextLine(LineDrawer& drawer, const Lyrics& lyrics, std::optional<size_t> index, LyricTime time, QSize size,
                     const QRect& keepClear)
{
    constexpr LyricTime kPrepareAhead = 2;
    const size_t next = index ? *index + 1 : 0;
    if (next >= lyrics.lines.size() || lyrics.lines[next].start - time > kPrepareAhead)
        return;
    const QString& text = lyrics.lines[next].text;
    drawer.Prepare(text, Centred(drawer, text, size.width()), CurrentLineBaseline(drawer, size.height(), keepClear));
}

/// Even lines on the upper row, at the left; odd ones on the lower row, at the right. The row that is not being sung
/// shows the line that comes next.
void DrawAlternatingLines(LineDrawer& drawer, const Lyrics& lyrics, size_t index, LyricTime time, QSize size)
{
    const double margin = size.width() / 16.0;
    const double lower = size.height() - drawer.LineHeight() * 0.6;
    const double upper = lower - drawer.LineHeight();
    const auto drawRow = [&](size_t line, double sung) {
        const QString& text = lyrics.lines[line].text;
        if (line % 2 == 0)
            drawer.Draw(text, margin, upper, sung);
        else
            drawer.Draw(text, std::max(margin, size.width() - margin - drawer.Width(text)), lower, sung);
    };
    drawRow(index, lyrics.lines[index].SungFraction(time));
    if (index + 1 < lyrics.lines.size())
        drawRow(index + 1, 0);
}

/// Where the scrolling list stands, in lines: the current one's index, and the share of the way to the next that it
/// has moved during the current line's last moments.
double ScrollPosition(const Lyrics& lyrics, size_t index, LyricTime time)
{
    const LyricLine& line = lyrics.lines[index];
    const double moving = std::clamp((time - (line.end - kScrollSeconds)) / kScrollSeconds, 0.0, 1.0);
    return double(index) + (index + 1 < lyrics.lines.size() ? moving : 0);
}

/// The current line in the middle of the lower half, the others above and below it, fading with their distance.
void DrawScrollingList(LineDrawer& drawer, const Lyrics& lyrics, size_t index, LyricTime time, QSize size)
{
    const LyricLine& line = lyrics.lines[index];
    const double position = ScrollPosition(lyrics, index, time);
    const double step = drawer.LineHeight();
    const double centre = size.height() * 0.72;
    const int reach = int(std::ceil(size.height() * 0.5 / step));
    for (int k = -reach; k <= reach; ++k) {
        const auto other = int64_t(index) + k;
        if (other < 0 || other >= int64_t(lyrics.lines.size()))
            continue;
        const double baseline = centre + (double(other) - position) * step;
        if (baseline < step || baseline > size.height())
            continue;
        const QString& text = lyrics.lines[size_t(other)].text;
        const double distance = std::abs(double(other) - position);
        drawer.Draw(text, Centred(drawer, text, size.width()), baseline,
                    other == int64_t(index) ? line.SungFraction(time) : (other < int64_t(index) ? 1 : 0),
                    std::clamp(1.0 - distance * 0.3, 0.2, 1.0));
    }
}

} // namespace

void DrawLyrics(Frame frame, const Lyrics& lyrics, LyricTime time, LyricDisplayMode mode, const LyricStyle& style,
                LyricBackground background, const QRect& keepClear)
{
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0)
        return;
    const std::optional<size_t> index = lyrics.LineAt(time);
    const bool shown = lyrics.LineShown(time);
    if (!shown && (mode != LyricDisplayMode::PreviewLine || index))
        return;
    const QImage::Format format =
        background == LyricBackground::Transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QImage image(frame.pixels, frame.width, frame.height, frame.pitch, format);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame's first row is the bottom one.
    painter.translate(0, frame.height);
    painter.scale(1, -1);
    const LineFont font(style, frame.Size(), mode);
    LineDrawer drawer(painter, style, font);
    drawer.SetFrameHeight(frame.height);
    switch (mode) {
    case LyricDisplayMode::PreviewLine:
        if (shown)
            DrawCurrentLine(drawer, lyrics, *index, time, frame.Size(), keepClear);
        PrepareNextLine(drawer, lyrics, index, time, frame.Size(), keepClear);
        break;
    case LyricDisplayMode::TitleStyle1:
        DrawAlternatingLines(drawer, lyrics, *index, time, frame.Size());
        break;
    case LyricDisplayMode::TitleStyle2:
        DrawScrollingList(drawer, lyrics, *index, time, frame.Size());
        break;
    }
}

std::optional<LyricTime> NextLyricChange(QSize frame, const Lyrics& lyrics, LyricTime from, LyricTime until,
                                         LyricDisplayMode mode, const LyricStyle& style)
{
    // A few pixels are as far as the eye notices a fill or a list move at once. A frame for every pixel would keep the
    // window drawing, and a busy machine then shows every picture late: at most a frame each 10 ms, a quarter of the
    // preview's period, which keeps a fast fill within 10 ms of its sound.
    constexpr double kFarthestStep = 3;
    constexpr LyricTime kSearchStep = 0.001;
    const std::optional<LyricTime> lineChange = lyrics.NextLineChange(from);
    const LyricTime searchEnd = lineChange ? std::min(*lineChange, until) : until;
    const std::optional<size_t> index = lyrics.LineAt(from);
    const auto found = [&]() -> std::optional<LyricTime> {
        return lineChange && *lineChange < until ? lineChange : std::nullopt;
    };
    if (!index || !lyrics.LineShown(from) || frame.isEmpty() || searchEnd <= from + kLyricFrameStay)
        return found();
    const LineFont font(style, frame, mode);
    const LyricLine& line = lyrics.lines[*index];
    const double fillWidth = font.Width(line.text);
    const double sung = line.SungFraction(from);
    const double scrolled = ScrollPosition(lyrics, *index, from);
    for (LyricTime at = from + kLyricFrameStay; at < searchEnd; at += kSearchStep) {
        if (std::abs(line.SungFraction(at) - sung) * fillWidth >= kFarthestStep)
            return at;
        if (mode == LyricDisplayMode::TitleStyle2 &&
            std::abs(ScrollPosition(lyrics, *index, at) - scrolled) * font.LineHeight() >= kFarthestStep)
            return at;
    }
    return found();
}
