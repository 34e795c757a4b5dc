/*
 * Lays out the bar as a header, with two tabs and the show/hide button, above a set of panels that
 * share one place, of which SwitchPanel brings one forward. The task view is there from the start;
 * the music box is made on first demand and joins the same panel list, so that Layout sizes both.
 * Whether the task strip is hidden is the host's state: ToggleTaskBar changes it there, stores it
 * and has the panels lay themselves out again, while BarWidth asks the host each time. The quick
 * menu numbers the first group's entries in order and RunTaskMenuCommand turns the number back
 * into an index, so the two must keep the same base and order.
 */
#include "effects/RightToolbar.h"

#include "effects/TaskTexts.h"
#include "musicbox/box/CategoryTree.h"
#include "musicbox/box/MusicBox.h"
#include "musicbox/box/MusicBoxTexts.h"
#include "settings/Persistence.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>

namespace {

constexpr int kHeaderHeight = 26;
constexpr int kShowHideWidth = 18;
constexpr QColor kBarColour(0x17, 0x1b, 0x22);
constexpr QColor kEdgeColour(0x30, 0x38, 0x46);

/// The bar's own parts: its task items, group headers, tabs and tool bar, dark like the picture beside it, with the
/// selection in the violet of the skin's selected rows: full for the entry whose pane shows, deep for the entries that
/// the other groups keep selected. The stock controls of its panes take the program's palette.
void SetDarkLook(QWidget& bar)
{
    // The rules find their widgets by object name, so a renamed widget loses its look without any
    // error. Qt matches the `shown` property when it polishes a widget: after a change of that
    // property the item must be polished again for its colour to follow.
    bar.setStyleSheet(QStringLiteral(
        "QToolButton#taskItem { text-align: left; padding: 3px 3px; border: none; border-radius: 3px; color: #d6dbe4; }"
        "QToolButton#taskItem:hover { background: #262d38; }"
        "QToolButton#taskItem:checked { background: #342c4c; color: #e8eaef; }"
        "QToolButton#taskItem[shown=\"true\"]:checked { background: #5d3da4; color: white; }"
        "QToolButton#taskGroupHeader { font-weight: bold; border: none; padding: 5px 4px; background: #1f252e;"
        " color: #e8eaef; }"
        "QToolButton#showHideButton { border: none; background: #1f252e; }"
        "QTabBar::tab { background: #1f252e; color: #d6dbe4; padding: 4px 12px; border: none;"
        " border-top-left-radius: 4px; border-top-right-radius: 4px; }"
        "QTabBar::tab:selected { background: #2a313c; color: white; }"
        "QToolBar { background: #1f252e; border: none; spacing: 2px; }"
        "QToolBar::separator { background: #303846; width: 1px; margin: 5px 3px; }"
        "CTaskPanel { background: #171b22; }"));
}

/// Stored settings use the text in the interface language as the value's name.
QString HiddenValueName()
{
    // Reader and writer must both take the name from here. In a language with another text the
    // value is looked up under another name, and the default, shown, holds until one is written
    // there.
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
    m_texts.Set(*m_button, &QToolButton::setToolTip, kShowHideTaskBarText);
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
    painter.setPen(kEdgeColour);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is drawn
    // 17 by 25 to fill a strip of 18 by 26.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Members are built in the order of their declaration: `m_look` sets the style sheet on the bare
// bar, then come the task view, the tabs and the strip.
mdrToolRightbar::mdrToolRightbar(QWidget* parent, PlaylistBarFactory factory, IRightbarHost* host, Profile settings)
    : QWidget(parent),
      m_host(host),
      m_settings(std::move(settings)),
      m_look(*this),
      m_taskView(this, std::move(factory), host),
      m_header(new QTabBar(this)),
      m_showHide(this)
{
    setObjectName(QStringLiteral("rightToolbar"));
    m_header->setObjectName(QStringLiteral("rightbarHeader"));
    m_header->setDrawBase(false);
    m_header->setExpanding(false);
    m_header->addTab(Tr(kTaskListText));
    m_header->addTab(Tr(kMusicBoxTabText));
    // This signal comes from a click and not from setCurrentIndex, so SwitchPanel can set the
    // current tab without being called again.
    connect(m_header, &QTabBar::tabBarClicked, this,
            [this](int tab) { SwitchPanel(tab == 0 ? kTaskList : kMusicBox); });
    connect(&m_taskView, &mdrToolRightbarViewTask::TitleChanged, this, [this](const QString& title) {
        if (m_header->count() > 0 && m_header->tabText(0).compare(title, Qt::CaseInsensitive) != 0)
            m_header->setTabText(0, title);
    });
    connect(&m_showHide, &mdrToolRightbarShowhide::MenuRequested, this, &mdrToolRightbar::ShowTaskMenu);
    m_panels.push_back(&m_taskView);
}

CChildViewMusicBox& mdrToolRightbar::MusicBox()
{
    if (m_musicBox)
        return *m_musicBox;
    // Its lists, search bar and player are dear to make and seldom the first thing shown.
    m_musicBox = new CChildViewMusicBox(this);
    // Hidden explicitly, so that showing the bar does not show the box too; SwitchPanel does that.
    m_musicBox->hide();
    m_musicBox->SetTaskBarHidden([this] { return m_host && m_host->IsTaskBarHidden(); });
    m_musicBox->Left().SetCaptionTabs(m_header);
    m_musicBox->Left().SetClosePending(m_closePending);
    // It must be in the list before Layout, which gives it its place. The signal comes last, when
    // a receiver that asks for the box gets the finished one.
    m_panels.push_back(m_musicBox);
    Layout();
    Q_EMIT MusicBoxBuilt();
    return *m_musicBox;
}

mdrToolRightbar::DarkLook::DarkLook(QWidget& bar)
{
    SetDarkLook(bar);
}

// May be called before or after the music box is built: the pointer is kept, and MusicBox() hands
// it on. The flag stays the caller's and must outlive its use here.
void mdrToolRightbar::SetClosePending(const std::atomic<bool>* closePending)
{
    m_closePending = closePending;
    if (m_musicBox)
        m_musicBox->Left().SetClosePending(closePending);
}

mdrToolRightbar::~mdrToolRightbar() = default;

bool mdrToolRightbar::IsTaskBarHiddenStored(const Profile& settings)
{
    return settings.ReadInt(kSettingsSection, HiddenValueName(), 0) != 0;
}

// With the default base of 338 the bar is 200 wide while the strip is hidden. Without a host the
// strip counts as shown.
int mdrToolRightbar::BarWidth() const
{
    return m_host && m_host->IsTaskBarHidden() ? m_baseWidth - kTaskStripWidth : m_baseWidth;
}

// Any command other than the two tabs' is ignored. Asking for the music box builds it here if need
// be, which is why `m_musicBox` can be used below without a test.
void mdrToolRightbar::SwitchPanel(int command)
{
    QWidget* wanted = command == kTaskList   ? static_cast<QWidget*>(&m_taskView)
                      : command == kMusicBox ? static_cast<QWidget*>(&MusicBox())
                                             : nullptr;
    if (!wanted)
        return;
    QWidget* visible = GetVisiblePanel();
    if (visible != wanted) {
        if (visible)
            visible->hide();
        wanted->show();
    }
    m_header->setCurrentIndex(command == kTaskList ? 0 : 1);
    // The categories are refreshed at each choice of the music box, even when it already shows.
    if (command == kMusicBox)
        m_musicBox->Left().OnRefreshCategories();
}

QWidget* mdrToolRightbar::GetVisiblePanel() const
{
    for (QWidget* panel : m_panels)
        if (panel->isVisible())
            return panel;
    return nullptr;
}

// The entries get consecutive commands from kFirstTaskCommand: 24823, 24824 and so on. Without a
// group the show/hide item stands alone.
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
        // Tied to the first entry's command, so a menu without entries gets no separator.
        if (command == mdrToolRightbarShowhide::kFirstTaskCommand)
            menu.addSeparator();
        menu.addAction(text)->setData(command);
    }
    QToolButton& button = m_showHide.Button();
    // A menu closed without a choice gives null, and nothing runs.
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
    // The reverse of the numbering in TaskMenuItems: 24825 gives index 2. The range is tested
    // against the group as it is now, not as it was when the menu was made.
    const int index = command - mdrToolRightbarShowhide::kFirstTaskCommand;
    if (groups.empty() || index < 0 || index >= groups.front()->GetItemCount())
        return;
    CTaskPanelGroup& group = *groups.front();
    // The group's old selection goes first, so that the chosen item alone is selected when its
    // activation runs.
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
    // The host must know the new state before the panels are laid out, since the music box's
    // callback and BarWidth read it from there.
    m_host->SetTaskBarHidden(hidden);
    m_settings.WriteInt(kSettingsSection, HiddenValueName(), hidden ? 1 : 0);
    m_taskView.Relayout();
    if (m_musicBox)
        m_musicBox->Relayout();
}

void mdrToolRightbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void mdrToolRightbar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The type is tested first for a reason: setting the style sheet in `m_look` already sends a
    // change event here, before `m_header` has been set.
    if (event->type() != QEvent::LanguageChange || m_header->count() < 2)
        return;
    // The task view, which takes the change after the bar, names the first tab after its shown entry, if any.
    m_header->setTabText(0, Tr(kTaskListText));
    if (!m_musicBox)
        m_header->setTabText(1, Tr(kMusicBoxTabText));
}

void mdrToolRightbar::Layout()
{
    // Column 0 stays free for the edge line that paintEvent draws. At a width of 338 the tabs take
    // 319 pixels from x = 1 and the button the last 18.
    m_header->setGeometry(1, 0, width() - kShowHideWidth - 1, kHeaderHeight);
    m_showHide.setGeometry(width() - kShowHideWidth, 0, kShowHideWidth, kHeaderHeight);
    for (QWidget* panel : m_panels)
        panel->setGeometry(1, kHeaderHeight, width() - 1, height() - kHeaderHeight);
}

void mdrToolRightbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBarColour);
    painter.setPen(kEdgeColour);
    painter.drawLine(0, 0, 0, height());
}
