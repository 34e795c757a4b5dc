#include "effects/RightToolbar.h"

#include "effects/TaskTexts.h"

#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>

namespace {

const QString kSettings = QStringLiteral("Settings");

constexpr int kHeaderHeight = 26;
constexpr int kShowHideWidth = 18;

/// Stored settings use the text in the interface language as the value's name.
QString HiddenValueName()
{
    return Tr(kShowHideTaskBarText);
}

} // namespace

mdrToolRightbarShowhide::mdrToolRightbarShowhide(QWidget* parent) : QWidget(parent), m_button(new QToolButton(this))
{
    setObjectName(QStringLiteral("showHideStrip"));
    m_button->setObjectName(QStringLiteral("showHideButton"));
    m_button->setProperty("controlId", kButtonId);
    m_button->setAutoRaise(true);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setToolTip(Tr(kShowHideTaskBarText));
    connect(m_button, &QToolButton::clicked, this, &mdrToolRightbarShowhide::MenuRequested);
}

void mdrToolRightbarShowhide::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_button->setGeometry(rect());
}

void mdrToolRightbarShowhide::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().light().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

mdrToolRightbar::mdrToolRightbar(QWidget* parent, PlaylistBarFactory factory, IRightbarHost* host, Profile settings)
    : QWidget(parent),
      m_host(host),
      m_settings(std::move(settings)),
      m_taskView(this, std::move(factory), host),
      m_header(new QTabBar(this)),
      m_showHide(this)
{
    setObjectName(QStringLiteral("rightToolbar"));
    m_header->setObjectName(QStringLiteral("rightbarHeader"));
    m_header->setDrawBase(false);
    m_header->setExpanding(false);
    m_header->addTab(Tr(kTaskListText));
    connect(m_header, &QTabBar::tabBarClicked, this,
            [this](int tab) { SwitchPanel(tab == 0 ? kTaskList : kMusicBox); });
    connect(&m_taskView, &mdrToolRightbarViewTask::TitleChanged, this, [this](const QString& title) {
        if (m_header->count() > 0 && m_header->tabText(0).compare(title, Qt::CaseInsensitive) != 0)
            m_header->setTabText(0, title);
    });
    connect(&m_showHide, &mdrToolRightbarShowhide::MenuRequested, this, &mdrToolRightbar::ShowTaskMenu);
    m_panels.push_back(&m_taskView);
}

mdrToolRightbar::~mdrToolRightbar() = default;

bool mdrToolRightbar::IsTaskBarHiddenStored(const Profile& settings)
{
    return settings.ReadInt(kSettings, HiddenValueName(), 0) != 0;
}

int mdrToolRightbar::BarWidth() const
{
    return m_host && m_host->IsTaskBarHidden() ? m_baseWidth - kTaskStripWidth : m_baseWidth;
}

void mdrToolRightbar::SwitchPanel(int command)
{
    if (command != kTaskList)
        return;
    QWidget* visible = GetVisiblePanel();
    if (visible == &m_taskView)
        return;
    if (visible)
        visible->hide();
    m_taskView.show();
}

QWidget* mdrToolRightbar::GetVisiblePanel() const
{
    for (QWidget* panel : m_panels)
        if (panel->isVisible())
            return panel;
    return nullptr;
}

std::vector<std::pair<int, QString>> mdrToolRightbar::TaskMenuItems() const
{
    std::vector<std::pair<int, QString>> items{{mdrToolRightbarShowhide::kButtonId, Tr(kShowHideTaskBarText)}};
    const auto& groups = const_cast<mdrToolRightbarViewTask&>(m_taskView).TaskPanel().Groups();
    if (groups.empty())
        return items;
    int command = mdrToolRightbarShowhide::kFirstTaskCommand;
    for (const auto& item : groups.front()->Items())
        items.emplace_back(command++, item->GetCaption());
    return items;
}

void mdrToolRightbar::ShowTaskMenu()
{
    QMenu menu(this);
    for (const auto& [command, text] : TaskMenuItems()) {
        if (command == mdrToolRightbarShowhide::kFirstTaskCommand)
            menu.addSeparator();
        menu.addAction(text)->setData(command);
    }
    QToolButton& button = m_showHide.Button();
    if (const QAction* chosen = menu.exec(button.mapToGlobal(button.rect().bottomLeft())))
        RunTaskMenuCommand(chosen->data().toInt());
}

void mdrToolRightbar::RunTaskMenuCommand(int command)
{
    if (command == mdrToolRightbarShowhide::kButtonId) {
        ToggleTaskBar();
        return;
    }
    const auto& groups = m_taskView.TaskPanel().Groups();
    const int index = command - mdrToolRightbarShowhide::kFirstTaskCommand;
    if (groups.empty() || index < 0 || index >= groups.front()->GetItemCount())
        return;
    CTaskPanelGroup& group = *groups.front();
    m_taskView.DeselectGroupItems(group);
    CTaskPanelItem* item = group.GetAt(index);
    item->SetSelected(true);
    item->SetFocused();
    m_taskView.OnItemActivated(item, true);
}

void mdrToolRightbar::ToggleTaskBar()
{
    if (!m_host)
        return;
    const bool hidden = !m_host->IsTaskBarHidden();
    m_host->SetTaskBarHidden(hidden);
    m_settings.WriteInt(kSettings, HiddenValueName(), hidden ? 1 : 0);
    m_taskView.Relayout();
}

void mdrToolRightbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void mdrToolRightbar::Layout()
{
    m_header->setGeometry(1, 0, width() - kShowHideWidth - 1, kHeaderHeight);
    m_showHide.setGeometry(width() - kShowHideWidth, 0, kShowHideWidth, kHeaderHeight);
    for (QWidget* panel : m_panels)
        panel->setGeometry(1, kHeaderHeight, width() - 1, height() - kHeaderHeight);
}

void mdrToolRightbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().light().color());
    painter.drawLine(0, 0, 0, height());
}
