/*
 * Runs the options dialog: a tree of captions beside a stack of pages that are created when first
 * shown. AddPage records an id, a caption and a factory, Run picks the first page, and Show
 * creates and switches pages. An entry in m_entries has a null page until it is opened, so loops
 * over the pages must test for that. A page reports edits through SetModified, whose signal
 * updates the Apply button. Apply has the changed pages store their values, then saves and
 * publishes the settings, and done applies or cancels on closing.
 */
#include "apps/orvid/dialogs/PPageSheet.h"

#include "settings/Persistence.h"
#include "settings/Settings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr UiString kSheetTitleText{"Options", "选项", "選項"};
constexpr UiString kSheetNotSavedText{"The options could not be saved.", "无法保存选项。", "無法儲存選項。"};
constexpr UiString kSheetOkText{"OK", "确定", "確定"};
constexpr UiString kSheetCancelText{"Cancel", "取消", "取消"};
constexpr UiString kSheetApplyText{"Apply", "应用", "套用"};
constexpr int kTreeWidth = 180;
/// Room for the widest page, the keys' list, without a scroll bar at the default font.
constexpr QSize kSheetSize(860, 600);

} // namespace

QAbstractButton* GiveRoomBeyondText(QAbstractButton* button)
{
    constexpr int kRoomBeyondText = 12;
    button->setMinimumWidth(button->sizeHint().width() + kRoomBeyondText);
    return button;
}

void FollowChoice(LanguageTexts& texts, QComboBox& box, int index, const UiString& text)
{
    // The box may be gone, or hold fewer items, by the time this runs again; both cases are passed
    // over.
    texts.Set([guarded = QPointer<QComboBox>(&box), index, text] {
        if (guarded && index < guarded->count())
            guarded->setItemText(index, Tr(text));
    });
}

QAbstractButton* KeepRoomBeyondText(LanguageTexts& texts, QAbstractButton* button)
{
    texts.Set([button = QPointer<QAbstractButton>(button)] {
        if (!button)
            return;
        button->setMinimumWidth(0);
        GiveRoomBeyondText(button);
    });
    return button;
}

QAbstractButton* WithRoomBeyondText(LanguageTexts& texts, QAbstractButton* button, const UiString& text)
{
    // The text is set first because the width is measured from it.
    return KeepRoomBeyondText(texts, texts.With(button, &QAbstractButton::setText, text));
}

CPPageBase::CPPageBase(int id, UiString caption, QWidget* parent) : QWidget(parent), m_id(id), m_caption(caption) {}

QString CPPageBase::Caption() const
{
    return Tr(m_caption);
}

void CPPageBase::SetModified(bool modified)
{
    m_modified = modified;
    // Clearing the mark emits nothing, so code that clears it has to call UpdateApply itself, as
    // Apply does.
    if (modified)
        Q_EMIT Modified();
}

void CPPageBase::OnSetActive()
{
    // Run reads this back as the starting page when the caller asked for none.
    SettingsProfile().WriteInt(kSettingsSection, QStringLiteral("LastUsedPage"), m_id);
}

void CPPageBase::CreateToolTip(const std::vector<std::pair<QWidget*, UiString>>& tips)
{
    for (const auto& [widget, tip] : tips)
        m_texts.Set(*widget, &QWidget::setToolTip, tip);
}

CPPageSheet::CPPageSheet(QWidget* parent, int pageId) : QDialog(parent), m_requested(pageId)
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kSheetTitleText);
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setFixedWidth(kTreeWidth);
    m_texts.Set(*m_tree, &QWidget::setAccessibleName, kSheetTitleText);
    body->addWidget(m_tree);
    auto* right = new QVBoxLayout;
    m_caption = new QLabel(this);
    QFont captionFont = m_caption->font();
    captionFont.setBold(true);
    m_caption->setFont(captionFont);
    right->addWidget(m_caption);
    m_stack = new QStackedWidget(this);
    right->addWidget(m_stack, 1);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);
    // Buttons of their own: the box gives its standard ones the toolkit's English texts again at a language change.
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = m_texts.With(buttons->addButton(QString(), QDialogButtonBox::AcceptRole),
                                   &QAbstractButton::setText, kSheetOkText);
    ok->setDefault(true);
    m_texts.Set(*buttons->addButton(QString(), QDialogButtonBox::RejectRole), &QAbstractButton::setText,
                kSheetCancelText);
    m_apply = m_texts.With(buttons->addButton(QString(), QDialogButtonBox::ApplyRole), &QAbstractButton::setText,
                           kSheetApplyText);
    m_apply->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
    // A group that is only a heading matches no entry, so selecting it leaves the current page in
    // place.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        for (size_t n = 0; n < m_entries.size(); ++n)
            if (m_entries[n].item == item)
                Show(int(n));
    });
    // The sheet has no context menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
    resize(kSheetSize);
    m_texts.Set([this] { NameEntries(); });
}

void CPPageSheet::NameEntries()
{
    // Each entry names its own item, and the groups above it by the start of its caption.
    for (const Entry& entry : m_entries) {
        const QStringList path = Tr(entry.caption).split(QStringLiteral("::"));
        // The loop climbs from this item to the root while going back through the caption: for
        // "Player::Logo" the item gets "Logo" and its parent "Player".
        QTreeWidgetItem* item = entry.item;
        for (qsizetype level = path.size() - 1; level >= 0 && item; --level, item = item->parent())
            item->setText(0, path[level]);
    }
    if (m_current >= 0 && size_t(m_current) < m_entries.size())
        m_caption->setText(CaptionOf(m_entries[size_t(m_current)]));
}

QString CPPageSheet::CaptionOf(const Entry& entry)
{
    return Tr(entry.caption).replace(QStringLiteral("::"), QStringLiteral(" - "));
}

void CPPageSheet::AddPage(int id, UiString caption, PageFactory make)
{
    Entry entry{id, caption, std::move(make)};
    // Groups are found by their text in the current language, so two captions share one only if
    // that part reads the same. If "Player" exists, adding "Player::Logo" puts "Logo" below it;
    // otherwise both items are made.
    const QStringList path = Tr(caption).split(QStringLiteral("::"));
    QTreeWidgetItem* parent = nullptr;
    for (int level = 0; level < path.size(); ++level) {
        QTreeWidgetItem* found = nullptr;
        const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
        for (int n = 0; n < count && !found; ++n) {
            QTreeWidgetItem* item = parent ? parent->child(n) : m_tree->topLevelItem(n);
            if (item->text(0) == path[level])
                found = item;
        }
        if (!found) {
            found = parent ? new QTreeWidgetItem(parent, {path[level]}) : new QTreeWidgetItem(m_tree, {path[level]});
        }
        parent = found;
    }
    entry.item = parent;
    m_entries.push_back(std::move(entry));
}

int CPPageSheet::Run(bool lockPage)
{
    int first = 0;
    // 0 stands for no page, both as a request and as a remembered id. An id that matches no entry
    // leaves `first` at 0.
    const int wanted =
        m_requested ? m_requested : SettingsProfile().ReadInt(kSettingsSection, QStringLiteral("LastUsedPage"), 0);
    for (size_t n = 0; n < m_entries.size() && wanted; ++n)
        if (m_entries[n].id == wanted) {
            first = int(n);
            break;
        }
    m_tree->expandAll();
    if (!m_entries.empty()) {
        m_tree->setCurrentItem(m_entries[first].item);
        // Selecting the item normally shows the page already, and this call then returns at once;
        // it matters when the item was current before and no signal came.
        Show(first);
    }
    m_tree->setEnabled(!lockPage);
    return exec();
}

CPPageBase* CPPageSheet::ActivePage() const
{
    return m_current < 0 ? nullptr : m_entries[m_current].page;
}

CPPageBase* CPPageSheet::Page(int id) const
{
    for (const Entry& entry : m_entries)
        if (entry.id == id)
            return entry.page;
    return nullptr;
}

void CPPageSheet::Show(int index)
{
    // Also ends the recursion: setCurrentItem below comes back here through the tree's handler,
    // with m_current already set.
    if (index == m_current)
        return;
    Entry& entry = m_entries[index];
    if (!entry.page) {
        entry.page = entry.make();
        entry.page->setParent(m_stack);
        m_stack->addWidget(entry.page);
        // Filling the controls may mark the page, as in CPPageLogo, so the mark is cleared
        // afterwards and Modified is connected last. Otherwise merely opening a page would enable
        // Apply.
        entry.page->OnInitDialog();
        entry.page->SetModified(false);
        connect(entry.page, &CPPageBase::Modified, this, [this] { UpdateApply(); });
    }
    // Has to run before m_current changes, as ActivePage reads it.
    if (CPPageBase* old = ActivePage())
        old->OnKillActive();
    m_current = index;
    m_stack->setCurrentWidget(entry.page);
    m_caption->setText(CaptionOf(entry));
    if (m_tree->currentItem() != entry.item)
        m_tree->setCurrentItem(entry.item);
    entry.page->OnSetActive();
}

void CPPageSheet::UpdateApply()
{
    bool any = false;
    for (const Entry& entry : m_entries)
        any = any || (entry.page && entry.page->IsModified());
    m_apply->setEnabled(any);
}

bool CPPageSheet::Apply()
{
    for (size_t n = 0; n < m_entries.size(); ++n) {
        CPPageBase* page = m_entries[n].page;
        // A page that was never opened has nothing to store, so its settings are left alone.
        if (!page || !page->HasChanges())
            continue;
        // The first page that refuses is brought up and ends the run. Pages before it have already
        // stored their values, but this call then neither saves nor publishes them.
        if (!page->OnApply()) {
            Show(int(n));
            return false;
        }
        page->SetModified(false);
    }
    UpdateApply();
    // The record is written now: a process killed later keeps what was applied.
    if (saveRecord)
        saveRecord();
    // A store that cannot be written (a read-only file, a full disk) is told; what was applied stays in force.
    else if (Failed(SaveSettings(CurrentSettings(), SettingsProfile())))
        QMessageBox::warning(this, Tr(kSheetTitleText), Tr(kSheetNotSavedText));
    // Runs whether or not the save worked, and only once the changed pages have stored their
    // values.
    PublishSettings();
    return true;
}

void CPPageSheet::done(int result)
{
    // A refused Apply keeps the dialog open, on the page that refused.
    if (result == QDialog::Accepted && !Apply())
        return;
    if (CPPageBase* page = ActivePage())
        page->OnKillActive();
    // Escape and the window's close button arrive here through reject as well, so the opened pages
    // get to undo what they previewed, as CPPageQuillon does with its colours.
    if (result != QDialog::Accepted)
        for (const Entry& entry : m_entries)
            if (entry.page)
                entry.page->OnCancel();
    QDialog::done(result);
}
