#include "skin/AlphaSeekbar.h"

#include "content/ProductContext.h"
#include "skin/Skin.h"
#include "skin/SkinPaint.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

namespace {

constexpr int kScrollMilliseconds = 60;
constexpr int kScrollGap = 40;

} // namespace

AlphaSeekbar::AlphaSeekbar(QWidget* parent) : AlphaSlider(Qt::Horizontal, 0, parent) {}

void AlphaSeekbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_background.isNull())
        painter.drawImage(rect(), m_background);
    const int centre = HandleCentre();
    if (!m_track.isNull()) {
        const QRect track(0, (height() - m_track.height()) / 2, width(), m_track.height());
        painter.drawImage(track, m_track);
        if (!m_fill.isNull())
            painter.drawImage(QRect(track.x(), track.y(), centre, track.height()), m_fill,
                              QRect(0, 0, std::min(centre, m_fill.width()), m_fill.height()));
    } else {
        PaintPlainSlider(painter, rect(), centre, m_handle.isNull() ? HandleLength() : 0, m_dragging);
    }
    if (!m_handle.isNull())
        painter.drawImage(QPoint(centre - m_handle.width() / 2, (height() - m_handle.height()) / 2), m_handle);
}

AlphaTitle::AlphaTitle(QWidget* parent) : QWidget(parent)
{
    setFont(Product().Ui.font);
}

void AlphaTitle::SetTitle(const QString& text, bool resetScrolling)
{
    if (resetScrolling)
        m_scroll = 0;
    if (text == m_title)
        return;
    m_title = text;
    setProperty("drawnText", m_title);
    update();
}

void AlphaTitle::SetTimeText(const QString& text)
{
    if (text == m_time)
        return;
    m_time = text;
    update();
}

void AlphaTitle::SetBackground(const QImage& background)
{
    m_background = background;
    update();
}

void AlphaTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_background.isNull())
        painter.drawImage(rect(), m_background);
    const int line = height() / 2;
    painter.setPen(Skin().TextColour());
    const int titleWidth = painter.fontMetrics().horizontalAdvance(m_title);
    const bool scrolls = titleWidth > width();
    setProperty("drawnTextRect", QRect(0, 0, width(), line));
    setProperty("scrolling", scrolls);
    if (scrolls != (m_timer != 0)) {
        if (scrolls) {
            m_timer = startTimer(kScrollMilliseconds);
        } else {
            killTimer(m_timer);
            m_timer = 0;
            m_scroll = 0;
        }
    }
    if (scrolls) {
        const int period = titleWidth + kScrollGap;
        const int x = -(m_scroll % period);
        painter.drawText(QRect(x, 0, titleWidth, line), Qt::AlignVCenter | Qt::AlignLeft, m_title);
        painter.drawText(QRect(x + period, 0, titleWidth, line), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    } else {
        painter.drawText(QRect(0, 0, width(), line), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    }
    painter.setPen(Skin().TextColour().darker(130));
    DrawFitted(painter, QRect(0, line, width(), height() - line), m_time);
}

void AlphaTitle::DrawFitted(QPainter& painter, const QRect& area, const QString& text)
{
    const auto scaleOf = [&](const QString& lines) {
        const QRectF needed = painter.fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft, lines);
        return std::min(
            {1.0, area.width() / std::max(needed.width(), 1.0), area.height() / std::max(needed.height(), 1.0)});
    };
    // A song's name and singer may come as two lines; a name and singer on one line that must shrink to fit go onto
    // two where that shows them larger.
    QString lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    double scale = scaleOf(lines);
    if (const qsizetype dash = lines.lastIndexOf(QStringLiteral(" - "));
        scale < 1 && dash > 0 && !lines.contains('\n')) {
        const QString broken = lines.left(dash) + '\n' + lines.mid(dash + 3);
        if (const double brokenScale = scaleOf(broken); brokenScale > scale) {
            lines = broken;
            scale = brokenScale;
        }
    }
    painter.save();
    painter.translate(area.topLeft());
    painter.scale(scale, scale);
    painter.drawText(QRectF(0, 0, area.width() / scale, area.height() / scale), Qt::AlignVCenter | Qt::AlignLeft,
                     lines);
    painter.restore();
}

void AlphaTitle::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    ++m_scroll;
    update();
}
