#include "musicbox/box/CommandFlowBar.h"

#include <QPainter>
#include <QToolButton>

namespace {

constexpr int kMargin = 2;
constexpr int kGroupGap = 6;

} // namespace

CommandFlowBar::CommandFlowBar(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

void CommandFlowBar::AddButton(QToolButton& button)
{
    button.setParent(this);
    button.show();
    m_buttons.push_back(&button);
    m_groupStarts.push_back(m_nextStartsGroup);
    m_nextStartsGroup = false;
}

void CommandFlowBar::AddSeparator()
{
    m_nextStartsGroup = !m_buttons.empty();
}

QToolButton* CommandFlowBar::Button(int command) const
{
    for (QToolButton* button : m_buttons)
        if (button->property("controlId").toInt() == command)
            return button;
    return nullptr;
}

int CommandFlowBar::HeightForWidth(int width) const
{
    return Layout(width, false);
}

int CommandFlowBar::Layout(int width, bool move) const
{
    int x = kMargin;
    int y = kMargin;
    int rowHeight = 0;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        QToolButton& button = *m_buttons[i];
        const QSize size = button.sizeHint();
        if (m_groupStarts[i] && x > kMargin)
            x += kGroupGap;
        if (x > kMargin && x + size.width() > width - kMargin) {
            x = kMargin;
            y += rowHeight;
            rowHeight = 0;
        }
        if (move)
            button.setGeometry(x, y, std::min(size.width(), width - 2 * kMargin), size.height());
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight + kMargin;
}

void CommandFlowBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout(width(), true);
}

void CommandFlowBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    painter.setPen(palette().mid().color());
    painter.drawLine(0, 0, width(), 0);
}
