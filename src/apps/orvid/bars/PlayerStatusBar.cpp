#include "apps/orvid/bars/PlayerStatusBar.h"

#include "apps/orvid/bars/PlayerSkinRects.h"
#include "content/ProductContext.h"
#include "skin/Skin.h"
#include "skin/WindowDrag.h"
#include "util/Timecode.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

namespace {

constexpr int kLabelFontHeight = 12;
/// A scrolling text moves a pixel a step, 25 pixels a second, and rests two seconds at its start and at its end.
constexpr int kScrollStepMs = 40;
constexpr int kScrollHoldSteps = 50;
/// The room kept clear at either end of a scrolling line, so that its text does not touch the plate's rim.
constexpr int kScrollMargin = 3;

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0'));
}

/// "m:ss" with the hours counted into the minutes, or "mm:ss".
QString ClockText(Timecode code, bool withHours)
{
    if (withHours)
        return QStringLiteral("%1:%2").arg(code.hours * 60 + code.minutes).arg(TwoDigits(code.seconds));
    return TwoDigits(code.minutes) + u':' + TwoDigits(code.seconds);
}

QString WithMilliseconds(const QString& text, REFERENCE_TIME time, bool highPrecision)
{
    if (!highPrecision)
        return text;
    return QStringLiteral("%1.%2").arg(text).arg(int(time / kUnitsPerMillisecond % 1000), 3, 10, QChar(u'0'));
}

/// The background of `target` from the column of `strip` at `x`, its rows from `y` on.
void StretchColumn(QPainter& painter, const QImage& strip, int x, int y, const QRect& target)
{
    if (x < 0 || x >= strip.width() || target.isEmpty())
        return;
    painter.drawImage(target, strip, QRect(x, y, 1, target.height()));
}

} // namespace

QString FormatStatusTime(REFERENCE_TIME now, REFERENCE_TIME duration, bool highPrecision, StatusTimeFormat format)
{
    QString position;
    QString length;
    if (format == StatusTimeFormat::MediaTime) {
        const Timecode nowCode = RefTimeToTimecode(now);
        const Timecode durationCode = RefTimeToTimecode(duration);
        const bool nowWithHours = durationCode.hours != 0 || (now >= duration && nowCode.hours != 0);
        position = WithMilliseconds(ClockText(nowCode, nowWithHours), now, highPrecision);
        length = WithMilliseconds(ClockText(durationCode, durationCode.hours != 0), duration, highPrecision);
    } else if (format == StatusTimeFormat::Frame) {
        position = QString::number(now);
        length = QString::number(duration);
    }
    return duration > 0 ? position + u'/' + length : position;
}

CStatusLabel::CStatusLabel(const PlayerSkinRects& skin, bool centred, bool addEllipses, QWidget* parent)
    : QLabel(parent), m_skin(skin), m_centred(centred), m_addEllipses(addEllipses)
{
    QFont font = Product().Ui.font;
    const qreal dpi = screen() ? screen()->logicalDotsPerInchY() : 96;
    font.setPixelSize(std::max(1, int(kLabelFontHeight * dpi / 96)));
    setFont(font);
    m_scrollTimer.setInterval(kScrollStepMs);
    connect(&m_scrollTimer, &QTimer::timeout, this, &CStatusLabel::ScrollStep);
}

void CStatusLabel::SetText(const QString& text)
{
    setText(text);
    RestartScroll();
}

void CStatusLabel::SetScrolls(bool scrolls)
{
    m_scrolls = scrolls;
    RestartScroll();
}

int CStatusLabel::Overflow() const
{
    if (!m_scrolls)
        return 0;
    return QFontMetrics(font()).horizontalAdvance(text()) - (width() - 2 * kScrollMargin);
}

void CStatusLabel::RestartScroll()
{
    m_offset = 0;
    m_hold = kScrollHoldSteps;
    const bool moves = Overflow() > 0;
    // The trace of the widgets reads this, so that a line that shows its text in turn is not taken for a cut one.
    setProperty("scrolling", moves);
    if (moves && isVisible())
        m_scrollTimer.start();
    else
        m_scrollTimer.stop();
    update();
}

void CStatusLabel::ScrollStep()
{
    if (m_hold > 0) {
        --m_hold;
        return;
    }
    const int overflow = Overflow();
    if (overflow <= 0) {
        RestartScroll();
        return;
    }
    if (m_offset >= overflow) {
        // The end has shown for its while: back to the start, which rests too.
        m_offset = 0;
        m_hold = kScrollHoldSteps;
    } else if (++m_offset >= overflow) {
        m_hold = kScrollHoldSteps;
    }
    update();
}

void CStatusLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (m_scrolls)
        RestartScroll();
}

void CStatusLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    RestartScroll();
}

void CStatusLabel::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    m_scrollTimer.stop();
}

QString CStatusLabel::FittedText(const QString& text, int width) const
{
    // The rule is to drop four characters and add "...", then one more for each further try, until the text fits or
    // only "..." is left: the kept start is the longest that fits with "..." after it. That is found by doubling the
    // start and then halving the step, so that the work follows what is shown rather than how long the text is.
    const QFontMetrics metrics(font());
    const int room = width - 3;
    if (!m_addEllipses || text.size() <= 3 || metrics.horizontalAdvance(text) <= room)
        return text;
    const auto shortened = [&](qsizetype kept) { return text.left(kept) + QStringLiteral("..."); };
    const auto fits = [&](qsizetype kept) { return metrics.horizontalAdvance(shortened(kept)) <= room; };
    const qsizetype longest = text.size() - 4;
    qsizetype fitting = 0; // Kept as the last resort even when it does not fit.
    qsizetype tooLong = 1;
    while (tooLong <= longest && fits(tooLong)) {
        fitting = tooLong;
        tooLong = std::min(tooLong * 2, longest + 1);
        if (fitting == longest)
            break;
    }
    while (tooLong - fitting > 1) {
        const qsizetype middle = fitting + (tooLong - fitting) / 2;
        (fits(middle) ? fitting : tooLong) = middle;
    }
    return shortened(fitting);
}

bool CStatusLabel::Fits() const
{
    const QString shown = FittedText(text(), width());
    return Overflow() <= 0 && shown == text() && QFontMetrics(font()).horizontalAdvance(shown) <= width();
}

bool CStatusLabel::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QLabel::event(event);
    if (Fits())
        QToolTip::hideText();
    else
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    return true;
}

void CStatusLabel::PaintBackground(QPainter& painter)
{
    const SkinPart& strip = Skin().FramePlayer();
    if (strip.IsNull()) {
        painter.fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    StretchColumn(painter, strip.image, m_skin.status.x() + m_background.x(), m_skin.status.y() + m_background.y(),
                  rect());
}

void CStatusLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    PaintBackground(painter);
    painter.setPen(palette().color(QPalette::WindowText));
    if (Overflow() > 0) {
        const QRect room = rect().adjusted(kScrollMargin, 0, -kScrollMargin, 0);
        painter.setClipRect(room);
        painter.drawText(room.translated(-m_offset, 0).adjusted(0, 0, m_offset + Overflow(), 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        return;
    }
    const QString shown = FittedText(text(), width());
    const QSize size = painter.fontMetrics().size(Qt::TextSingleLine, shown);
    const int x = m_centred ? std::max(0, (width() - size.width()) / 2) : 0;
    const int y = (height() - size.height()) / 2;
    painter.drawText(QRect(x, y, size.width(), size.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

CPlayerStatusBar::CPlayerStatusBar(const PlayerSkinRects& skin) : m_skin(skin) {}

bool CPlayerStatusBar::Create(QWidget& parent)
{
    setParent(&parent);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_typeIcon = new QLabel(this);
    m_typeIcon->hide();
    m_time = new CStatusLabel(m_skin, true, false, this);
    // A notice too long for the line scrolls through it, and shows whole in its tip too.
    m_message = new CStatusLabel(m_skin, true, false, this);
    m_message->SetScrolls(true);
    m_message->stackUnder(m_time);
    Relayout();
    show();
    return true;
}

void CPlayerStatusBar::SetLabelText(CStatusLabel& label, const QString& text, CPlayerStatusBar& bar)
{
    if (label.text() == text)
        return;
    label.SetText(text.trimmed());
    bar.Relayout();
}

void CPlayerStatusBar::SetStatusMessage(const QString& text)
{
    SetLabelText(*m_message, text, *this);
}

void CPlayerStatusBar::SetStatusTimerText(const QString& text)
{
    SetLabelText(*m_time, text, *this);
}

QString CPlayerStatusBar::GetStatusMessage() const
{
    return m_message->text();
}

QString CPlayerStatusBar::GetStatusTimer() const
{
    return m_time->text();
}

void CPlayerStatusBar::SetStatusTimer(REFERENCE_TIME now, REFERENCE_TIME duration, bool highPrecision,
                                      StatusTimeFormat format)
{
    SetStatusTimerText(FormatStatusTime(now, duration, highPrecision, format));
}

void CPlayerStatusBar::ShowTimer(bool show)
{
    m_timerShown = show;
    Relayout();
}

void CPlayerStatusBar::SetStatusBitmap(int id)
{
    if (id == m_bitmapId)
        return;
    m_bitmap = id != 0 ? QImage(QStringLiteral(":/bitmaps/%1.png").arg(id)) : QImage();
    m_bitmapId = id;
    Relayout();
}

void CPlayerStatusBar::SetStatusTypeIcon(const QIcon& icon)
{
    if (icon.cacheKey() == m_icon.cacheKey())
        return;
    m_icon = icon;
    m_typeIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
    Relayout();
}

void CPlayerStatusBar::Clear()
{
    m_message->SetText({});
    m_time->SetText({});
    m_bitmap = {};
    m_bitmapId = 0;
    m_icon = {};
    m_typeIcon->setPixmap({});
    Relayout();
}

void CPlayerStatusBar::Relayout()
{
    // Placed and repainted without hiding: a hidden label would lose the tip the mouse is waiting for.
    const int half = height() / 2;
    const QRect upper(0, 0, width(), half);
    const QRect lower(0, half, width(), height() - half);
    m_message->setGeometry(upper);
    m_time->setGeometry(lower);
    m_message->SetBackgroundRect(upper);
    m_time->SetBackgroundRect(lower);
    m_message->show();
    m_time->setVisible(m_timerShown);
    m_message->update();
    m_time->update();
    update();
}

void CPlayerStatusBar::resizeEvent(QResizeEvent*)
{
    Relayout();
}

void CPlayerStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const SkinPart& strip = Skin().FramePlayer();
    if (strip.IsNull()) {
        painter.fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    const QRect& s = m_skin.status;
    const int half = s.width() / 2;
    const int h = s.height();
    painter.drawImage(QPoint(0, 0), strip.image, QRect(s.x(), s.y(), half, h));
    StretchColumn(painter, strip.image, s.x() + half, s.y(), QRect(half, 0, width() - 2 * half, h));
    painter.drawImage(QPoint(width() - half, 0), strip.image, QRect(s.x() + half, s.y(), half, h));
}

void CPlayerStatusBar::mousePressEvent(QMouseEvent* event)
{
    if (!BeginWindowDrag(*this, *event))
        QWidget::mousePressEvent(event);
}
