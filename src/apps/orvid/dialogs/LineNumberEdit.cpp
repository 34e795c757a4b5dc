#include "apps/orvid/dialogs/LineNumberEdit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

namespace {

/// Between the numbers and the text; and past the widest number.
constexpr int kTextGap = 3;
constexpr int kNumberPad = 5;
constexpr int kNumberX = 2;
/// The most lines that an edit takes, for the margin's width when there is no maximum.
constexpr int kTextLimitLines = 30000;

} // namespace

CLineNumberStatic::CLineNumberStatic(CLineNumberEdit& edit) : QWidget(&edit), m_edit(edit)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CLineNumberStatic::SetColours(QColor text, QColor background)
{
    m_text = text;
    m_background = background;
    update();
}

void CLineNumberStatic::SetLines(int first, int last)
{
    m_first = first;
    m_last = last;
    repaint();
}

void CLineNumberStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    painter.setPen(m_text);
    painter.drawLine(width() - 1, 0, width() - 1, height());
    painter.setFont(m_edit.font());
    const QFontMetrics metrics(m_edit.font());
    const int row = m_edit.RowHeight();
    for (int number = m_first; number < m_last; ++number) {
        const int y = m_topOffset + (number - m_first) * row;
        painter.drawText(kNumberX, y + metrics.ascent(), QString::asprintf(m_format.toLatin1().constData(), number));
    }
}

void CLineNumberStatic::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_edit.RowHeight() > 0)
        m_edit.SelectRow(int(event->position().y() - m_topOffset) / m_edit.RowHeight());
}

CLineNumberEdit::CLineNumberEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    m_margin = new CLineNumberStatic(*this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { Layout(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this] { Refresh(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Refresh(); });
    ChooseColours();
    Layout();
}

void CLineNumberEdit::SetLineNumberFormat(const QString& format)
{
    m_format = format;
    m_margin->SetFormat(format);
    m_margin->update();
    Layout();
}

void CLineNumberEdit::SetMaximumLine(int maximum)
{
    m_maximumLine = maximum;
    Layout();
}

int CLineNumberEdit::RowHeight() const
{
    return std::max(1, QFontMetrics(font()).height());
}

int CLineNumberEdit::MarginWidth() const
{
    const int widest = m_maximumLine > 0 ? m_maximumLine + m_lineDelta : kTextLimitLines;
    return QFontMetrics(font()).horizontalAdvance(QString::asprintf(m_format.toLatin1().constData(), widest)) +
           kNumberPad;
}

void CLineNumberEdit::Layout()
{
    const int width = MarginWidth();
    setViewportMargins(width + kTextGap, 0, 0, 0);
    const QRect area = contentsRect();
    m_margin->SetFormat(m_format);
    m_margin->setGeometry(area.left(), area.top(), width, area.height());
    m_margin->show();
    Refresh();
}

void CLineNumberEdit::Refresh()
{
    const QTextBlock top = firstVisibleBlock();
    const int firstVisible = top.blockNumber();
    m_margin->SetTopOffset(int(blockBoundingGeometry(top).translated(contentOffset()).top()));
    const int first = firstVisible + m_lineDelta;
    int last = std::min(blockCount() + m_lineDelta, first + viewport()->height() / RowHeight());
    if (m_maximumLine > 0)
        last = std::min(last, m_maximumLine + m_lineDelta);
    m_margin->SetLines(first, last);
}

void CLineNumberEdit::SelectRow(int row)
{
    const QTextBlock block = document()->findBlockByNumber(firstVisibleBlock().blockNumber() + row);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void CLineNumberEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    if (m_margin)
        Layout();
}

void CLineNumberEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::FontChange) {
        ChooseColours();
        Layout();
    }
}

void CLineNumberEdit::ChooseColours()
{
    // The skin's palette gives both pairs, so that the column belongs to the dark look.
    const QPalette& colours = palette();
    if (isEnabled())
        m_margin->SetColours(colours.color(QPalette::Active, QPalette::WindowText),
                             colours.color(QPalette::Active, QPalette::Button));
    else
        m_margin->SetColours(colours.color(QPalette::Disabled, QPalette::Text),
                             colours.color(QPalette::Disabled, QPalette::Button));
}
