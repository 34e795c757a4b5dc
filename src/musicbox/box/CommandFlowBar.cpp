/*
 * Lays command buttons out in one row and moves the tail that does not fit into a pop-up menu.
 * AddButton and AddSeparator fill two parallel vectors, so a button's index also tells whether it
 * starts a group. A resize runs Layout, which decides what is visible. The menu is rebuilt
 * whenever it is about to open and lists what Layout hid, so a button's visibility is the only
 * record of what overflowed.
 */
#include "musicbox/box/CommandFlowBar.h"

#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr int kMargin = 2;
constexpr int kGroupGap = 6;

/// The size a button asks for, within the bounds that it was given, such as a fixed size.
QSize SizeOf(const QToolButton& button)
{
    return button.sizeHint().expandedTo(button.minimumSize()).boundedTo(button.maximumSize());
}

} // namespace

CommandFlowBar::CommandFlowBar(QWidget* parent) : QWidget(parent), m_more(new QToolButton(this))
{
    setAttribute(Qt::WA_StyledBackground);
    m_more->setObjectName(QStringLiteral("commandBarMore"));
    m_more->setText(QStringLiteral("»"));
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_more);
    connect(menu, &QMenu::aboutToShow, this, &CommandFlowBar::FillMoreMenu);
    m_more->setMenu(menu);
    m_more->hide();
}

void CommandFlowBar::AddButton(QToolButton& button)
{
    button.setParent(this);
    button.show();
    m_buttons.push_back(&button);
    m_groupStarts.push_back(m_nextStartsGroup);
    m_nextStartsGroup = false;
    m_more->raise();
}

void CommandFlowBar::AddSeparator()
{
    // Only marks the next button, so a separator before the first button or after the last one has
    // no effect, and two in a row count as one.
    m_nextStartsGroup = !m_buttons.empty();
}

QToolButton* CommandFlowBar::Button(int command) const
{
    for (QToolButton* button : m_buttons)
        if (button->property("controlId").toInt() == command)
            return button;
    return nullptr;
}

int CommandFlowBar::RowHeight() const
{
    int row = m_more->sizeHint().height();
    for (const QToolButton* button : m_buttons)
        row = std::max(row, SizeOf(*button).height());
    return row + 2 * kMargin;
}

void CommandFlowBar::Layout(int width)
{
    const auto rowWidth = [&](size_t count) {
        int x = kMargin;
        for (size_t i = 0; i < count; ++i)
            x += (m_groupStarts[i] && i > 0 ? kGroupGap : 0) + SizeOf(*m_buttons[i]).width();
        return x + kMargin;
    };
    size_t shown = m_buttons.size();
    // Room for the menu button is set aside only once the whole row is too wide. With three
    // buttons of 50, no groups and a width of 140, the row needs 154; if the menu button takes 20,
    // room is 120, and two buttons, needing 104, stay.
    if (rowWidth(shown) > width) {
        const int room = width - m_more->sizeHint().width();
        while (shown > 0 && rowWidth(shown) > room)
            --shown;
    }
    int x = kMargin;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        QToolButton& button = *m_buttons[i];
        button.setVisible(i < shown);
        if (i >= shown)
            continue;
        x += m_groupStarts[i] && i > 0 ? kGroupGap : 0;
        const QSize size = SizeOf(button);
        button.setGeometry(x, kMargin, size.width(), size.height());
        x += size.width();
    }
    m_more->setVisible(shown < m_buttons.size());
    const QSize more = m_more->sizeHint();
    m_more->setGeometry(width - kMargin - more.width(), kMargin, more.width(), more.height());
}

void CommandFlowBar::FillMoreMenu()
{
    QMenu& menu = *m_more->menu();
    menu.clear();
    bool gap = false;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        QToolButton* button = m_buttons[i];
        // Carries a group start on to the next hidden button. The first entry clears it without a
        // separator, so the menu never begins with one.
        gap = gap || m_groupStarts[i];
        if (button->isVisible())
            continue;
        if (gap && !menu.isEmpty())
            menu.addSeparator();
        gap = false;
        QAction* item = menu.addAction(button->text());
        item->setEnabled(button->isEnabled());
        item->setCheckable(button->isCheckable());
        item->setChecked(button->isChecked());
        item->setToolTip(button->toolTip());
        item->setProperty("controlId", button->property("controlId"));
        // The entry only copies the button's state; choosing it clicks the real button, so a
        // command runs the same way from the bar and from the menu. Qt drops the connection if the
        // button is destroyed.
        connect(item, &QAction::triggered, button, [button] { button->click(); });
    }
}

void CommandFlowBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout(width());
}

void CommandFlowBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    painter.setPen(palette().mid().color());
    painter.drawLine(0, 0, width(), 0);
}
