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
/// The room kept clear at either end of a song's name, so that its first and last letters show whole.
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

QString AlphaTitle::NameText(const QFontMetrics& metrics, const QSize& room) const
{
    // A song's name and singer come on two lines, or on one joined by " - ", which parts them where it is too wide.
    QString text = QString(m_time).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (const qsizetype dash = text.lastIndexOf(QStringLiteral(" - "));
        !text.contains(u'\n') && dash > 0 && metrics.horizontalAdvance(text) > room.width())
        text = text.left(dash) + u'\n' + text.mid(dash + 3);
    return text;
}

QFont AlphaTitle::NameFont(const QFont& font, const QString& text, const QSize& room)
{
    // The panel's font where the name fits it, broken at its words; else the largest smaller size at which it does.
    const auto fits = [&](const QFont& candidate) {
        const QRect needed =
            QFontMetrics(candidate).boundingRect(QRect(0, 0, room.width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, text);
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    QFont fitted = font;
    const bool inPixels = font.pixelSize() > 0;
    const double full = inPixels ? font.pixelSize() : font.pointSizeF();
    for (double size = full; !fits(fitted) && size > 1; size *= 0.95) {
        if (inPixels)
            fitted.setPixelSize(std::max(1, int(size)));
        else
            fitted.setPointSizeF(size);
    }
    return fitted;
}

void AlphaTitle::DrawName(QPainter& painter, const QRect& area)
{
    // A name too wide for its line is broken at its words, and scaled down where the lines are then too many: it is
    // never cut and never moves.
    const QRect room = area.adjusted(kNameMargin, 0, -kNameMargin, 0);
    const QString text = NameText(painter.fontMetrics(), room.size());
    painter.save();
    painter.setFont(NameFont(painter.font(), text, room.size()));
    painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text);
    painter.restore();
}

void AlphaTitle::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    ++m_scroll;
    update();
}
