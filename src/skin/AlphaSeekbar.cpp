#include "skin/AlphaSeekbar.h"

#include "content/ProductContext.h"
#include "skin/Skin.h"
#include "skin/SkinPaint.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QTimerEvent>

namespace {

constexpr int kScrollMilliseconds = 60;
constexpr int kScrollGap = 40;
/// A song's name too wide for its line moves a pixel a step, 25 pixels a second, and rests two seconds at its start
/// and at its end, as the status line's notices do.
constexpr int kNameStepMilliseconds = 40;
constexpr int kNameHoldSteps = 50;
/// The room kept clear at either end of a scrolling name, so that its first and last letters show whole.
constexpr int kNameMargin = 3;

/// Starts `owner`'s timer `id`, firing every `milliseconds`, while `running`, and stops it (0) once not; true when this
/// stopped it.
bool FollowTimer(QObject& owner, int& id, bool running, int milliseconds)
{
    if (running == (id != 0))
        return false;
    if (running) {
        id = owner.startTimer(milliseconds);
        return false;
    }
    owner.killTimer(id);
    id = 0;
    return true;
}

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
    m_nameStep = 0;
    update();
}

int AlphaTitle::NameScrollOffset(int step, int overflow)
{
    if (overflow <= 0)
        return 0;
    const int cycle = kNameHoldSteps + overflow + kNameHoldSteps;
    return std::clamp(step % cycle - kNameHoldSteps, 0, overflow);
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
    if (FollowTimer(*this, m_timer, scrolls, kScrollMilliseconds))
        m_scroll = 0;
    if (scrolls) {
        const int period = titleWidth + kScrollGap;
        const int x = -(m_scroll % period);
        painter.drawText(QRect(x, 0, titleWidth, line), Qt::AlignVCenter | Qt::AlignLeft, m_title);
        painter.drawText(QRect(x + period, 0, titleWidth, line), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    } else {
        painter.drawText(QRect(0, 0, width(), line), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    }
    painter.setPen(Skin().TextColour().darker(130));
    DrawName(painter, QRect(0, line, width(), height() - line));
}

QStringList AlphaTitle::NameLines(const QFontMetrics& metrics, const QSize& room) const
{
    // A song's name and singer come on two lines, or on one joined by " - "; either way they take two lines where the
    // name alone is too wide and two fit, and share one where two do not.
    QStringList lines = QString(m_time).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    const int twoLines = metrics.lineSpacing() + metrics.height();
    if (const qsizetype dash = m_time.lastIndexOf(QStringLiteral(" - "));
        lines.size() == 1 && dash > 0 && metrics.horizontalAdvance(m_time) > room.width() && twoLines <= room.height())
        lines = QStringList{m_time.left(dash), m_time.mid(dash + 3)};
    if (lines.size() > 1 && metrics.lineSpacing() * (lines.size() - 1) + metrics.height() > room.height())
        lines = QStringList{lines.join(QStringLiteral(" "))};
    return lines;
}

void AlphaTitle::DrawName(QPainter& painter, const QRect& area)
{
    // The name keeps the panel's font, the program's text size, and a line too wide for the panel scrolls to show it
    // whole in turn.
    const QFontMetrics metrics = painter.fontMetrics();
    const QStringList lines = NameLines(metrics, area.size());
    const int height = metrics.lineSpacing() * int(lines.size() - 1) + metrics.height();
    int y = area.top() + std::max(0, (area.height() - height) / 2);
    bool scrolls = false;
    painter.save();
    painter.setClipRect(area);
    for (const QString& text : lines) {
        const int advance = metrics.horizontalAdvance(text);
        const int overflow = advance - area.width() > 0 ? advance - (area.width() - 2 * kNameMargin) : 0;
        scrolls |= overflow > 0;
        const int x = area.left() + (overflow > 0 ? kNameMargin - NameScrollOffset(m_nameStep, overflow) : 0);
        painter.drawText(QRect(x, y, std::max(area.width(), advance), metrics.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
        y += metrics.lineSpacing();
    }
    painter.restore();
    if (FollowTimer(*this, m_nameTimer, scrolls, kNameStepMilliseconds))
        m_nameStep = 0;
}

void AlphaTitle::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer)
        ++m_scroll;
    else if (event->timerId() == m_nameTimer)
        ++m_nameStep;
    else
        return QWidget::timerEvent(event);
    update();
}
