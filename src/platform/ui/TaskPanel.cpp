/*
 * A vertical panel of collapsible groups shows link buttons or a hosted window, and reports
 * clicks, right clicks and renames as signals. The panel owns the groups and a group owns its
 * items, while the widgets sit in Qt's parent tree, so destructors take them down in a set order.
 * Captions pass through GroupHeader, which fits them to the width by breaking, shrinking and
 * finally shortening. A caption can be a fixed text or a function that FollowLanguage calls again
 * after a change of language. Renaming uses one line editor for the whole panel, with m_editor and
 * m_renaming as its shared state.
 */
#include "platform/ui/TaskPanel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// In pixels. RenameItem also uses it to place the editor to the right of the icon.
constexpr int kIconSize = 16;

/// The least share of its font's size that a title is drawn at where even two lines of it would be cut; a title that
/// does not fit even so is shortened in the middle, and the whole of it is the header's tool tip.
constexpr double kSmallestTitleShare = 0.75;
// In points. A 10-point title is tried at 9.5, 9, 8.5, 8 and 7.5, which is its smallest size.
constexpr double kTitleStep = 0.5;

/// The title broken at the blank that leaves its longer line shortest, or empty for a title of one word.
QString TwoLineTitle(const QString& title, const QFontMetrics& metrics)
{
    QString best;
    int bestWidth = 0;
    // Tries each blank in turn. By character count, "Open Recent Files" gives a longer line of 12
    // when broken after "Open" and of 11 after "Recent", so the second break wins. On a tie the
    // earlier break stays. A title that starts with a blank ends the loop at once and counts as
    // unbreakable.
    for (qsizetype at = title.indexOf(QLatin1Char(' ')); at > 0; at = title.indexOf(QLatin1Char(' '), at + 1)) {
        const QString first = title.left(at);
        const QString second = title.mid(at + 1);
        const int width = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (best.isEmpty() || width < bestWidth) {
            best = first + QLatin1Char('\n') + second;
            bestWidth = width;
        }
    }
    return best;
}

/// A group's title or a link's caption. Where its width would cut it on one line, it takes two at the skin's size;
/// only a title that two lines do not hold either takes a smaller font. The button says so in its "shrunk" property.
class GroupHeader : public QToolButton {
public:
    using QToolButton::QToolButton;

    void SetTitle(const QString& title)
    {
        // Kept whole, because the button's own text may later hold a line break or an ellipsis and
        // could not serve for the next fit.
        m_title = title;
        setText(title);
        FitTitle();
    }

    /// The panel's width is its own: a long title does not widen it.
    QSize minimumSizeHint() const override { return {0, QToolButton::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QToolButton::resizeEvent(event);
        FitTitle();
    }

    void changeEvent(QEvent* event) override
    {
        QToolButton::changeEvent(event);
        // Font and text changes made by FitTitle can raise events of their own; the flag keeps it
        // from entering itself.
        if (!m_fitting && event->type() == QEvent::StyleChange)
            FitTitle();
    }

private:
    void FitTitle()
    {
        if (width() <= 0 || m_fitting)
            return;
        // After a first fit this may be an already reduced font. The base size is therefore read
        // once and kept, or repeated fits would shrink the title further and further.
        const QFont shown = font();
        // The size that the panel's style gives, before any fitting.
        if (m_basePoints <= 0)
            m_basePoints = shown.pointSizeF();
        // A font sized in pixels reports -1 points, and its title is left as it is.
        if (m_basePoints <= 0)
            return;
        m_fitting = true;
        // Each fit starts again from the base size and the whole title, so a panel that grows
        // wider gets its full caption back.
        QFont candidate = shown;
        candidate.setPointSizeF(m_basePoints);
        setFont(candidate);
        setText(m_title);
        // sizeHint covers the arrow or icon and the padding as well as the text, so it can be
        // compared with the button's width directly.
        if (sizeHint().width() > width())
            if (const QString twoLines = TwoLineTitle(m_title, QFontMetrics(candidate)); !twoLines.isEmpty()) {
                setText(twoLines);
                if (sizeHint().width() > width())
                    setText(m_title);
            }
        bool shrunk = false;
        // Text equal to the title means that it stands on one line: it fits, has no blank, or is
        // too wide even when broken. In the first case the loop below ends before its first step.
        if (text() == m_title) {
            const double smallest = m_basePoints * kSmallestTitleShare;
            for (double points = m_basePoints; sizeHint().width() > width() && points > smallest;) {
                // The clamp makes the last step land on the limit: from 9 points the sizes run
                // 8.5, 8, 7.5, 7 and then 6.75.
                points = std::max(points - kTitleStep, smallest);
                candidate.setPointSizeF(points);
                setFont(candidate);
                shrunk = true;
            }
        }
        setProperty("shrunk", shrunk);
        ShortenTitle();
        m_fitting = false;
    }

    /// At the smallest font, leaves out the title's middle where the width still cuts it.
    void ShortenTitle()
    {
        // With a hint of 140, a width of 120 and a title 100 wide, the overflow is 20 and the text
        // gets 80; the other 40 belong to the arrow and padding.
        const int overflow = sizeHint().width() - width();
        if (overflow <= 0) {
            setToolTip({});
            return;
        }
        const QFontMetrics metrics = fontMetrics();
        const int room = metrics.horizontalAdvance(m_title) - overflow;
        // The room turns negative when arrow and padding alone exceed the width, hence the lower
        // bound of 0.
        setText(metrics.elidedText(m_title, Qt::ElideMiddle, std::max(room, 0)));
        setToolTip(m_title);
    }

    QString m_title;
    // 0 until the first fit has read the size.
    double m_basePoints = 0;
    bool m_fitting = false;
};

/// Reports right clicks on a link, whose caption fits its width as a group's title does.
class LinkButton : public GroupHeader {
public:
    LinkButton(QWidget* parent, std::function<void(QPoint)> onRightClick)
        : GroupHeader(parent), m_onRightClick(std::move(onRightClick))
    {}

protected:
    // Passes screen coordinates, so that a menu can open at the spot. The function is called
    // untested and must not be empty.
    void contextMenuEvent(QContextMenuEvent* event) override { m_onRightClick(event->globalPos()); }

private:
    std::function<void(QPoint)> m_onRightClick;
};

} // namespace

CTaskPanelItem::CTaskPanelItem(CTaskPanelGroup& group, int id, QString caption)
    : m_group(group), m_id(id), m_caption(std::move(caption))
{}

CTaskPanelItem::~CTaskPanelItem()
{
    // A rename may still be open on this item; without this the panel would report it later with a
    // dangling pointer.
    if (m_group.m_panel.m_renaming == this)
        m_group.m_panel.m_renaming = nullptr;
    delete m_button;
}

void CTaskPanelItem::SetCaption(const QString& caption)
{
    // Drops the caption function, so that FollowLanguage does not overwrite a text set by hand.
    m_languageCaption = nullptr;
    ShowCaption(caption);
}

void CTaskPanelItem::SetLanguageCaption(std::function<QString()> caption)
{
    m_languageCaption = std::move(caption);
    ShowCaption(m_languageCaption());
}

void CTaskPanelItem::ShowCaption(const QString& caption)
{
    m_caption = caption;
    if (m_button) {
        // The cast holds because MakeButton, which supplies the button, creates a LinkButton.
        static_cast<LinkButton*>(m_button.data())->SetTitle(caption);
        m_button->setToolTip(caption);
    }
}

void CTaskPanelItem::SetIconIndex(int icon)
{
    m_icon = icon;
    if (m_button)
        m_button->setIcon(m_group.m_panel.Icon(icon));
}

void CTaskPanelItem::SetSelected(bool selected)
{
    m_selected = selected;
    if (m_button)
        m_button->setChecked(selected);
}

void CTaskPanelItem::SetFocused()
{
    if (m_button)
        m_button->setFocus();
}

CTaskPanelGroup::CTaskPanelGroup(CTaskPanel& panel, QString caption) : m_panel(panel), m_caption(std::move(caption))
{
    auto* header = new GroupHeader(&panel);
    // Named before its title polishes it, so that a group added later takes the bar's style too.
    header->setObjectName(QStringLiteral("taskGroupHeader"));
    header->SetTitle(m_caption);
    m_header = header;
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setArrowType(Qt::RightArrow);
    // GroupExpanded is sent for a click that opens the group, not when code calls SetExpanded.
    QObject::connect(m_header, &QToolButton::clicked, &panel, [this] {
        SetExpanded(!m_expanded);
        if (m_expanded)
            Q_EMIT m_panel.GroupExpanded(this);
    });
    m_body = new QWidget(&panel);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(6, 0, 0, 4);
    m_bodyLayout->setSpacing(0);
    m_body->hide();
    // The layout's last entry is the stretch from the panel's constructor, and the new group goes
    // before it. With one group present there are 3 entries, so the header lands at 2, the body at
    // 3 and the stretch moves to 4.
    const int at = panel.m_layout->count() - 1;
    panel.m_layout->insertWidget(at, m_header);
    panel.m_layout->insertWidget(at + 1, m_body);
}

void CTaskPanelGroup::SetLanguageCaption(std::function<QString()> caption)
{
    // The parameter is a copy, which lets FollowLanguage pass the stored function itself.
    m_languageCaption = std::move(caption);
    m_caption = m_languageCaption();
    static_cast<GroupHeader*>(m_header.data())->SetTitle(m_caption);
}

CTaskPanelGroup::~CTaskPanelGroup()
{
    // Items go first and delete their buttons while the body, the buttons' parent, still exists. A
    // window given to AddControlItem is a child of the body and goes with it.
    m_items.clear();
    delete m_body;
    delete m_header;
}

QToolButton* CTaskPanelGroup::MakeButton(CTaskPanelItem& item)
{
    // The handlers hold a reference to the item. It stays valid because the vector holds pointers,
    // so growth does not move the item, and because the item deletes its button.
    auto* button = new LinkButton(m_body, [this, &item](QPoint at) { Q_EMIT m_panel.ItemRightClicked(&item, at); });
    button->setObjectName(QStringLiteral("taskItem"));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize({kIconSize, kIconSize});
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button is checkable, so a click on a selected link has just unchecked it; it is checked
    // again before the signal. Other links are not cleared here.
    QObject::connect(button, &QToolButton::clicked, &m_panel, [this, &item] {
        // The panel keeps the selection; a click selects, and never clears.
        item.SetSelected(true);
        Q_EMIT m_panel.ItemClicked(&item);
    });
    return button;
}

CTaskPanelItem* CTaskPanelGroup::AddLinkItem(int id, int icon)
{
    m_items.push_back(std::make_unique<CTaskPanelItem>(*this, id, QString()));
    CTaskPanelItem& item = *m_items.back();
    // The button comes before SetIconIndex, which sets the icon on an existing button. The caption
    // is empty until the caller sets one.
    item.m_button = MakeButton(item);
    m_bodyLayout->addWidget(item.m_button);
    item.SetIconIndex(icon);
    return &item;
}

void CTaskPanelGroup::AddControlItem(QWidget& window)
{
    m_window = &window;
    window.setParent(m_body);
    m_bodyLayout->addWidget(&window);
    // setParent hides a widget, so it has to be shown again; it appears on screen once the group
    // is expanded.
    window.show();
}

void CTaskPanelGroup::RemoveItem(CTaskPanelItem& item)
{
    // Destroys the item and its button, so the caller's reference is dangling afterwards.
    std::erase_if(m_items, [&](const auto& held) { return held.get() == &item; });
}

CTaskPanelItem* CTaskPanelGroup::GetAt(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[size_t(index)].get() : nullptr;
}

void CTaskPanelGroup::SetExpanded(bool expanded)
{
    m_expanded = expanded;
    m_header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_body->setVisible(expanded);
}

CTaskPanel::CTaskPanel(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    // Lets a style sheet's background be drawn for this QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // Keeps the groups at the top, and must stay the last entry: new groups are placed by counting
    // back from it.
    m_layout->addStretch(1);
}

CTaskPanel::~CTaskPanel()
{
    // Done here while the panel's members still exist, as the items' destructors read m_renaming.
    m_groups.clear();
}

CTaskPanelGroup* CTaskPanel::AddGroup(int, const QString& caption, const CTaskPanelGroup* before)
{
    auto group = std::make_unique<CTaskPanelGroup>(*this, caption);
    // A null or unknown `before` gives the end, and the group stays where its constructor put it.
    const auto place = std::ranges::find(m_groups, before, &std::unique_ptr<CTaskPanelGroup>::get);
    if (place != m_groups.end()) {
        m_layout->removeWidget(group->m_header);
        m_layout->removeWidget(group->m_body);
        // Looked up after the removals. Before the second of two groups this is 2: the first
        // group's header and body hold 0 and 1.
        const int at = m_layout->indexOf(before->m_header);
        m_layout->insertWidget(at, group->m_header);
        m_layout->insertWidget(at + 1, group->m_body);
    }
    // The same place in the vector keeps its order equal to the layout's.
    return m_groups.insert(place, std::move(group))->get();
}

CTaskPanelGroup* CTaskPanel::AddGroup(int id, const UiString& caption, const CTaskPanelGroup* before)
{
    CTaskPanelGroup* group = AddGroup(id, Tr(caption), before);
    // Captures the reference, so the UiString has to outlive the group, as a constant does.
    group->SetLanguageCaption([&caption] { return Tr(caption); });
    return group;
}

void CTaskPanel::FollowLanguage()
{
    for (const auto& group : m_groups) {
        if (group->m_languageCaption)
            group->SetLanguageCaption(group->m_languageCaption);
        for (const auto& item : group->m_items)
            if (item->m_languageCaption)
                item->SetLanguageCaption(item->m_languageCaption);
    }
}

void CTaskPanel::RenameItem(CTaskPanelItem& item)
{
    // Ends an earlier rename first, which reports its text as if the user had finished it.
    FinishRename();
    if (!item.m_button)
        return;
    m_renaming = &item;
    m_editor = new QLineEdit(item.m_button);
    m_editor->setText(item.GetCaption());
    // Starts 22 pixels from the left, leaving the icon in view.
    m_editor->setGeometry(item.m_button->rect().adjusted(kIconSize + 6, 1, -1, -1));
    m_editor->selectAll();
    m_editor->show();
    m_editor->setFocus();
    m_editor->installEventFilter(this);
    // Emitted on Return and also when the editor loses the focus, so a click elsewhere accepts the
    // text.
    connect(m_editor, &QLineEdit::editingFinished, this, &CTaskPanel::FinishRename);
}

void CTaskPanel::FinishRename()
{
    if (!m_editor)
        return;
    QLineEdit* editor = m_editor;
    // Cleared before anything else, since closing the editor can emit editingFinished again; that
    // second call then returns at the top.
    m_editor = nullptr;
    CTaskPanelItem* item = std::exchange(m_renaming, nullptr);
    const QString text = editor->text();
    // Deferred, because this may run inside a signal of the editor itself.
    editor->deleteLater();
    // A blank text cancels the rename. The item's caption is not changed here; the receiver of the
    // signal gets the trimmed text, "Tree" for " Tree ".
    if (item && !text.trimmed().isEmpty())
        Q_EMIT ItemRenamed(item, text.trimmed());
}

bool CTaskPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Without an item FinishRename closes the editor and reports nothing, which makes Escape a
        // cancel. Returning true keeps the key from the editor.
        m_renaming = nullptr;
        FinishRename();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
