/*
 * Edits the list of filter overrides on copies held in m_entries, and OnApply writes them back to
 * the settings. A row of the list carries the address of its entry, and the order of the rows, not
 * of m_entries, is the order that gets stored. Selecting a row makes ShowEntry load its mode,
 * merit and media types into the lower controls, whose handlers write straight into the selected
 * entry and set m_changed. Tree nodes refer to the entry's media types by position, so a removal
 * has to renumber them. Code that changes rows blocks the list's signals and then calls ShowEntry
 * or UpdateEnabled itself where needed.
 */
#include "apps/orvid/dialogs/PPageExternalFilters.h"

#include "apps/orvid/dialogs/ComPropertySheet.h"
#include "apps/orvid/dialogs/FilterChoosers.h"
#include "apps/orvid/dialogs/NumericEdit.h"
#include "apps/orvid/dialogs/PPageGeneral.h"
#include "engine/FGFilter.h"
#include "engine/FilterMapper2.h"
#include "platform/graph/FilterGraph.h"
#include "settings/Settings.h"
#include "util/Files.h"
#include "util/FilterLoading.h"
#include "util/GuidText.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr UiString kAddFilterText{"Add Filter...", "添加滤镜...", "新增濾鏡..."};
constexpr UiString kRemoveText{"Remove", "移除", "移除"};
constexpr UiString kPreferText{"Prefer", "优先", "優先"};
constexpr UiString kBlockText{"Block", "阻止", "封鎖"};
constexpr UiString kSetMeritText{"Set merit:", "设置优先级：", "設定優先順序："};
constexpr UiString kUpText{"Up", "上移", "上移"};
constexpr UiString kDownText{"Down", "下移", "下移"};
constexpr UiString kAddMediaTypeText{"Add Media Type...", "添加媒体类型...", "新增媒體類型..."};
constexpr UiString kAddSubTypeText{"Add Sub Type...", "添加子类型...", "新增子類型..."};
constexpr UiString kDeleteText{"Delete", "删除", "刪除"};
constexpr UiString kResetListText{"Reset List", "重置列表", "重設清單"};
constexpr UiString kAlreadyListedText{"Already on the list!", "已在列表中！", "已在清單中！"};
constexpr UiString kNotRegisteredText{" <not registered>", " <未注册>", " <未註冊>"};
constexpr UiString kTemporaryText{" <temporary>", " <临时>", " <暫時>"};
constexpr UiString kNotFoundText{" <not found!>", " <未找到！>", " <找不到！>"};
constexpr UiString kUnknownText{"<unknown>", "<未知>", "<未知>"};
constexpr UiString kFiltersText{"Filters", "滤镜", "濾鏡"};
constexpr UiString kMediaTypesText{"Media types", "媒体类型", "媒體類型"};
constexpr UiString kMeritText{"Merit", "优先级", "優先順序"};

// Holds the entry's address as a number. It stays valid while the entry lives in m_entries, which
// must therefore be a container that does not move its elements when others are added or removed.
constexpr int kEntryRole = Qt::UserRole;
/// A subtype node's pair: the position of its major type in the entry's list; -1 on a major type's node.
constexpr int kPairRole = Qt::UserRole;
constexpr int kNoPair = -1;

FilterOverride* EntryOf(const QListWidgetItem* item)
{
    return item ? reinterpret_cast<FilterOverride*>(item->data(kEntryRole).value<quintptr>()) : nullptr;
}

// A node without stored data would read as 0, the first pair, and not as a major type. For that
// reason the code that creates a node sets this role at once, with kNoPair on major types.
int PairOf(const QTreeWidgetItem& node)
{
    return node.data(0, kPairRole).toInt();
}

bool IsMajorNode(const QTreeWidgetItem& node)
{
    return PairOf(node) == kNoPair;
}

bool FileIsMissing(const FilterOverride& entry)
{
    return !QFileInfo::exists(ResolveProgramPath(entry.path));
}

} // namespace

CPPageExternalFilters::CPPageExternalFilters()
    : CPPageBase(kPageExternalFilters, {"External Filters", "外部滤镜", "外部濾鏡"})
{
    m_list = new QListWidget(this);
    m_texts.Set(*m_list, &QWidget::setAccessibleName, kFiltersText);
    m_add = Button(kAddFilterText);
    m_remove = Button(kRemoveText);
    m_up = Button(kUpText);
    m_down = Button(kDownText);
    m_loadMode = new QButtonGroup(this);
    auto* modes = new QHBoxLayout;
    for (const UiString* text : {&kPreferText, &kBlockText, &kSetMeritText}) {
        // Sharing a row with a field, each gets room beyond its text, as one alone on its row has.
        auto* radio = WithRoomBeyondText(m_texts, new QRadioButton(this), *text);
        // The ids 0, 1 and 2 are cast to FilterOverride::Load and back, so the order of the texts
        // in the loop must follow that enum.
        m_loadMode->addButton(radio, m_loadMode->buttons().size());
        modes->addWidget(radio);
    }
    m_merit = new CHexEdit(this);
    m_texts.Set(*m_merit, &QWidget::setAccessibleName, kMeritText);
    m_merit->setMaximumWidth(110);
    modes->addWidget(m_merit);
    modes->addStretch();
    m_types = new QTreeWidget(this);
    m_types->setHeaderHidden(true);
    m_texts.Set(*m_types, &QWidget::setAccessibleName, kMediaTypesText);
    m_addType = Button(kAddMediaTypeText);
    m_addSub = Button(kAddSubTypeText);
    m_delete = Button(kDeleteText);
    m_reset = Button(kResetListText);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    auto* rowButtons = new QVBoxLayout;
    for (QPushButton* button : {m_add, m_remove, m_up, m_down})
        rowButtons->addWidget(button);
    rowButtons->addStretch();
    top->addLayout(rowButtons);
    layout->addLayout(top, 1);
    layout->addLayout(modes);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_types, 1);
    auto* typeButtons = new QVBoxLayout;
    for (QPushButton* button : {m_addType, m_addSub, m_delete, m_reset})
        typeButtons->addWidget(button);
    typeButtons->addStretch();
    bottom->addLayout(typeButtons);
    layout->addLayout(bottom, 1);

    connect(m_list, &QListWidget::currentRowChanged, this, [this] {
        ShowEntry();
        UpdateEnabled();
    });
    // Reacts to the user ticking a row. Changing a row's text or data emits the same signal, which
    // is why the code that does so blocks the list's signals first.
    connect(m_list, &QListWidget::itemChanged, this, [this] { m_changed = true; });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { OpenPropertyPages(item); });
    connect(m_loadMode, &QButtonGroup::idClicked, this, &CPPageExternalFilters::OnLoadModeClicked);
    connect(m_merit, &QLineEdit::textEdited, this, &CPPageExternalFilters::OnMeritEdited);
    connect(m_types, &QTreeWidget::currentItemChanged, this, [this] { UpdateEnabled(); });
    connect(m_types, &QTreeWidget::itemDoubleClicked, this, &CPPageExternalFilters::OnTypeDoubleClicked);
    connect(m_add, &QPushButton::clicked, this, &CPPageExternalFilters::ChooseFilter);
    connect(m_remove, &QPushButton::clicked, this, &CPPageExternalFilters::RemoveRow);
    connect(m_up, &QPushButton::clicked, this, [this] { MoveRow(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { MoveRow(1); });
    connect(m_addType, &QPushButton::clicked, this, &CPPageExternalFilters::ChooseMediaType);
    connect(m_addSub, &QPushButton::clicked, this, &CPPageExternalFilters::ChooseSubType);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* node = m_types->currentItem())
            DeleteType(*node);
    });
    connect(m_reset, &QPushButton::clicked, this, &CPPageExternalFilters::ResetTypes);
    // A row's marks (not registered, temporary, not found) are in the interface's language.
    m_texts.Set([this] {
        // Without the blocker, renaming the rows after a change of language would set m_changed.
        const QSignalBlocker quiet(m_list);
        for (int row = 0; row < m_list->count(); ++row)
            m_list->item(row)->setText(RowText(*EntryOf(m_list->item(row))));
    });
}

QPushButton* CPPageExternalFilters::Button(const UiString& text)
{
    auto* button = new QPushButton(this);
    WithRoomBeyondText(m_texts, button, text);
    return button;
}

QString CPPageExternalFilters::RowText(const FilterOverride& entry)
{
    switch (entry.sourceType) {
    case FilterOverride::Source::Registered: {
        // The registry is asked for the name at the time of display. An empty name means that the
        // filter was not found there, so the stored name is shown with a mark.
        const QString name = CFGFilterRegistry(entry.displayName).GetName();
        return name.isEmpty() ? entry.name + Tr(kNotRegisteredText) : name;
    }
    case FilterOverride::Source::File:
        // Both marks can appear together: a temporary filter whose file is gone reads as its name
        // followed by " <temporary>" and " <not found!>".
        return entry.name + (entry.temporary ? Tr(kTemporaryText) : QString()) +
               (FileIsMissing(entry) ? Tr(kNotFoundText) : QString());
    }
    return Tr(kUnknownText);
}

// Starts the page afresh from the settings and can be run again. The rows go before the entries
// they point to, and m_shown is cleared because a new entry might get the address of an old one
// and would then pass for the one already shown.
void CPPageExternalFilters::OnInitDialog()
{
    setAcceptDrops(true);
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    m_entries.clear();
    m_shown = nullptr;
    for (const FilterOverride& entry : CurrentSettings().FilterOverrides) {
        FilterOverride& copy = m_entries.emplace_back(entry);
        auto* item = new QListWidgetItem(RowText(copy), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The tick means "in use", the opposite of the stored `disabled`. OnApply turns it round
        // again.
        item->setCheckState(copy.disabled ? Qt::Unchecked : Qt::Checked);
        item->setData(kEntryRole, quintptr(&copy));
    }
    m_changed = false;
    ShowEntry();
    UpdateEnabled();
}

bool CPPageExternalFilters::OnApply()
{
    std::vector<FilterOverride>& filters = CurrentSettings().FilterOverrides;
    // Rebuilt from top to bottom in row order, which is how the effect of Up and Down reaches the
    // settings.
    filters.clear();
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem* item = m_list->item(row);
        // Copied and not moved out, because the page goes on using its entries after Apply. The
        // tick is read here and goes into the copy; `disabled` in m_entries is not updated.
        FilterOverride entry = *EntryOf(item);
        entry.disabled = item->checkState() != Qt::Checked;
        filters.push_back(std::move(entry));
    }
    m_changed = false;
    return true;
}

// A list can have a current item that is not selected. That counts as no entry, so the handlers
// that change an entry do nothing then.
FilterOverride* CPPageExternalFilters::CurrentEntry() const
{
    const QListWidgetItem* item = m_list->currentItem();
    return item && item->isSelected() ? EntryOf(item) : nullptr;
}

void CPPageExternalFilters::ShowEntry()
{
    FilterOverride* entry = CurrentEntry();
    if (!entry) {
        // Forgetting the entry makes sure that its controls are loaded again when the same row is
        // selected later.
        m_shown = nullptr;
        m_loadMode->button(0)->setChecked(true);
        m_merit->SetDWORD(0);
        m_types->clear();
        return;
    }
    // Edits in progress stay as they are while their row stays selected.
    if (entry == m_shown)
        return;
    m_shown = entry;
    // setChecked does not emit idClicked, so showing an entry does not write its mode back or mark
    // a change.
    m_loadMode->button(int(entry->loadType))->setChecked(true);
    m_merit->SetDWORD(entry->merit);
    RebuildTypes(*entry);
}

QTreeWidgetItem* CPPageExternalFilters::AddTypeNode(const GUID& major, const GUID& sub, int pair)
{
    const QString majorName = DescribeMediaGuid(major);
    QTreeWidgetItem* root = nullptr;
    // Subtypes are gathered under the first major node that shows the same name. Pairs (video, A),
    // (audio, B) and (video, C) give two major nodes, the first with A and C.
    for (int n = 0; n < m_types->topLevelItemCount() && !root; ++n)
        if (m_types->topLevelItem(n)->text(0) == majorName)
            root = m_types->topLevelItem(n);
    if (!root) {
        root = new QTreeWidgetItem(m_types, {majorName});
        root->setData(0, kPairRole, kNoPair);
    }
    auto* node = new QTreeWidgetItem(root, {DescribeMediaGuid(sub)});
    node->setData(0, kPairRole, pair);
    root->setExpanded(true);
    return node;
}

void CPPageExternalFilters::RebuildTypes(const FilterOverride& entry)
{
    m_types->clear();
    // The tree stores twice the pair's index, so the third pair gets 4, and the readers divide by
    // 2 to get back to index 2. Clearing the tree first makes earlier node pointers invalid, so
    // callers must not keep them across this call.
    for (size_t n = 0; n < entry.mediaTypes.size(); ++n)
        AddTypeNode(entry.mediaTypes[n].major, entry.mediaTypes[n].sub, int(2 * n));
    m_types->expandAll();
    if (m_types->topLevelItemCount() > 0)
        m_types->scrollToItem(m_types->topLevelItem(0));
}

void CPPageExternalFilters::OnLoadModeClicked(int mode)
{
    if (FilterOverride* entry = CurrentEntry()) {
        entry->loadType = FilterOverride::Load(mode);
        m_changed = true;
    }
    // The merit field is open in one mode only, so a change of mode has to refresh it.
    UpdateEnabled();
}

void CPPageExternalFilters::OnMeritEdited()
{
    uint32_t merit = 0;
    // While GetDWORD gives no value for the text, the entry keeps its last merit and no change is
    // noted.
    if (FilterOverride* entry = CurrentEntry(); entry && m_merit->GetDWORD(merit)) {
        entry->merit = merit;
        m_changed = true;
    }
}

// Derives the state of the controls from the selected entry, the checked mode and the current tree
// node. ShowEntry has to run first after a change of row, because the merit field follows the
// radio button it checks.
void CPPageExternalFilters::UpdateEnabled()
{
    const FilterOverride* entry = CurrentEntry();
    // Without an entry the row is -1, which also switches Up off.
    const int row = entry ? m_list->currentRow() : -1;
    for (QPushButton* button : {m_remove, m_addType, m_reset})
        button->setEnabled(entry);
    // This loop treats the three modes alike, so the special case for Blocked must come after it
    // or it would be undone.
    for (QAbstractButton* radio : m_loadMode->buttons())
        radio->setEnabled(entry);
    // A plug-in's filter is not in the system's registry, so there is nothing there to block.
    m_loadMode->button(int(FilterOverride::Load::Blocked))
        ->setEnabled(entry && entry->sourceType != FilterOverride::Source::File);
    m_merit->setEnabled(m_loadMode->checkedId() == int(FilterOverride::Load::ByMerit));
    m_up->setEnabled(row > 0);
    // With three rows, row 1 may move down as 1 < 2, and row 2 may not. The test for an entry is
    // needed because -1 would pass the comparison.
    m_down->setEnabled(entry && row < m_list->count() - 1);
    const QTreeWidgetItem* node = m_types->currentItem();
    m_addSub->setEnabled(node && IsMajorNode(*node));
    m_delete->setEnabled(node);
}

// Adds a ticked row for each entry and selects the last one. An empty vector changes nothing, not
// even m_changed, so a file or a choice that yields no filter leaves the page as it was.
void CPPageExternalFilters::AddEntries(std::vector<FilterOverride> entries)
{
    QListWidgetItem* last = nullptr;
    {
        const QSignalBlocker quiet(m_list);
        for (FilterOverride& entry : entries) {
            // The entry must be in its final place before its address goes into the row; the
            // address of the vector's element would be dead after the call.
            FilterOverride& copy = m_entries.emplace_back(std::move(entry));
            QString text = copy.name;
            if (copy.sourceType == FilterOverride::Source::File && FileIsMissing(copy))
                text += Tr(kNotFoundText);
            last = new QListWidgetItem(text, m_list);
            last->setFlags(last->flags() | Qt::ItemIsUserCheckable);
            last->setCheckState(Qt::Checked);
            last->setData(kEntryRole, quintptr(&copy));
        }
    }
    if (!last)
        return;
    m_changed = true;
    m_list->setCurrentItem(last);
    last->setSelected(true);
    // The selection above may already have shown the entry through the list's signal. ShowEntry
    // then finds it in m_shown and returns at once.
    ShowEntry();
    UpdateEnabled();
}

// One file can hold several filters; each one the mapper reports becomes a row of its own.
void CPPageExternalFilters::AddFilterFile(const QString& path)
{
    CFilterMapper2 mapper;
    mapper.Register(path);
    AddEntries(mapper.Filters());
}

void CPPageExternalFilters::ChooseFilter()
{
    CRegFilterChooserDlg chooser(this);
    if (chooser.exec() == QDialog::Accepted)
        AddEntries(std::move(chooser.chosenEntries));
}

// Removes the selected row together with its entry and selects a neighbour. takeItem hands over
// ownership of the item, so it is deleted here.
void CPPageExternalFilters::RemoveRow()
{
    FilterOverride* entry = CurrentEntry();
    if (!entry)
        return;
    const int row = m_list->currentRow();
    {
        const QSignalBlocker quiet(m_list);
        delete m_list->takeItem(row);
        // Compares addresses and not contents, so that another entry with the same filter is left
        // alone.
        m_entries.remove_if([entry](const FilterOverride& e) { return &e == entry; });
        // The entry is gone, and a later one might get the same address; ShowEntry would then
        // wrongly keep the old contents on display.
        m_shown = nullptr;
        if (m_list->count() > 0) {
            // The row that moved up into the gap is selected, or the new last row. Of five rows,
            // removing row 1 selects row 1 again, while removing row 4 gives min(4, 3) = 3.
            const int next = std::min(row, m_list->count() - 1);
            m_list->setCurrentRow(next);
            m_list->item(next)->setSelected(true);
        }
    }
    m_changed = true;
    ShowEntry();
    UpdateEnabled();
}

// Moves the selected row by one place, where step is -1 or 1, and does nothing at either end of
// the list. The entry stays where it is in m_entries, as the order is taken from the rows.
void CPPageExternalFilters::MoveRow(int step)
{
    const int row = m_list->currentRow();
    const int to = row + step;
    if (!CurrentEntry() || to < 0 || to >= m_list->count())
        return;
    {
        // Taking the item out makes another row current for a moment. With signals on, that row's
        // entry would be loaded into the lower controls and the text being edited there would be
        // lost.
        const QSignalBlocker quiet(m_list);
        QListWidgetItem* item = m_list->takeItem(row);
        m_list->insertItem(to, item);
        m_list->setCurrentItem(item);
        item->setSelected(true);
    }
    m_changed = true;
    UpdateEnabled();
}

bool CPPageExternalFilters::AlreadyListed()
{
    QMessageBox::warning(this, window()->windowTitle(), Tr(kAlreadyListedText), QMessageBox::Ok);
    return true;
}

void CPPageExternalFilters::ChooseMediaType()
{
    CSelectMediaType chooser(BuildMajorTypeList(), GUID_NULL, this);
    if (chooser.exec() == QDialog::Accepted)
        AddMediaType(chooser.chosenType);
}

// Adds a major type with the subtype GUID_NULL, "any", because the page relies on a major type
// having at least one pair: AddSubType finds the major GUID through the first child. A major type
// that is already in the entry is refused with a message.
void CPPageExternalFilters::AddMediaType(const GUID& major)
{
    FilterOverride* entry = CurrentEntry();
    if (!entry)
        return;
    for (const MediaTypePair& pair : entry->mediaTypes)
        if (pair.major == major) {
            AlreadyListed();
            return;
        }
    entry->mediaTypes.push_back({major, GUID_NULL});
    // A major type of its own, even where another node shows the same name.
    auto* root = new QTreeWidgetItem(m_types, {DescribeMediaGuid(major)});
    root->setData(0, kPairRole, kNoPair);
    auto* node = new QTreeWidgetItem(root, {DescribeMediaGuid(GUID_NULL)});
    // The pair was just appended, so its index is size - 1: with four pairs now in the list the
    // node gets 2 * 3 = 6.
    node->setData(0, kPairRole, int(2 * (entry->mediaTypes.size() - 1)));
    root->setExpanded(true);
    m_changed = true;
}

void CPPageExternalFilters::ChooseSubType()
{
    QTreeWidgetItem* root = m_types->currentItem();
    // The dialog is offered for a major type's node alone, as a subtype has nothing below it.
    if (!root || !IsMajorNode(*root))
        return;
    CSelectMediaType chooser(BuildSubTypeList(), GUID_NULL, this);
    if (chooser.exec() == QDialog::Accepted)
        AddSubType(*root, chooser.chosenType);
}

void CPPageExternalFilters::AddSubType(QTreeWidgetItem& root, const GUID& sub)
{
    FilterOverride* entry = CurrentEntry();
    if (!entry || root.childCount() == 0)
        return;
    // The major node has no pair of its own, so its GUID is read from its first child's pair. It
    // is taken as a copy because push_back below may move the vector's elements.
    const GUID major = entry->mediaTypes.at(size_t(PairOf(*root.child(0)) / 2)).major;
    for (int n = 0; n < root.childCount(); ++n)
        if (entry->mediaTypes.at(size_t(PairOf(*root.child(n)) / 2)).sub == sub) {
            AlreadyListed();
            return;
        }
    // Appending keeps the positions of the earlier pairs, so the other nodes stay right without a
    // rebuild. The new pair goes to the end of the entry's list even if its major type stands
    // further up in the tree.
    entry->mediaTypes.push_back({major, sub});
    auto* node = new QTreeWidgetItem(&root, {DescribeMediaGuid(sub)});
    node->setData(0, kPairRole, int(2 * (entry->mediaTypes.size() - 1)));
    m_changed = true;
}

// Changes a subtype in place. The pair keeps its position and its major type, so the node's number
// stays valid and its text is all that needs an update. The chooser opens on the present subtype.
void CPPageExternalFilters::OnTypeDoubleClicked(QTreeWidgetItem* node)
{
    FilterOverride* entry = CurrentEntry();
    if (!entry || !node || IsMajorNode(*node))
        return;
    MediaTypePair& pair = entry->mediaTypes.at(size_t(PairOf(*node) / 2));
    CSelectMediaType chooser(BuildSubTypeList(), pair.sub, this);
    if (chooser.exec() != QDialog::Accepted)
        return;
    pair.sub = chooser.chosenType;
    node->setText(0, DescribeMediaGuid(pair.sub));
    m_changed = true;
}

// Deletes a subtype, or a major type with all its pairs, and keeps the tree's positions in step
// with the entry. The node is destroyed inside, so the caller must not use it afterwards.
void CPPageExternalFilters::DeleteType(QTreeWidgetItem& node)
{
    FilterOverride* entry = CurrentEntry();
    if (!entry)
        return;
    std::vector<int> removed;
    if (IsMajorNode(node)) {
        // The children's positions are collected first, as deleting the major node deletes its
        // children too.
        for (int n = 0; n < node.childCount(); ++n)
            removed.push_back(PairOf(*node.child(n)));
        delete &node;
    } else {
        // Parent and position are read before the node is deleted, because both come from the node
        // itself.
        QTreeWidgetItem* root = node.parent();
        const int pair = PairOf(node);
        delete &node;
        // A major type always keeps one subtype: its last becomes "any".
        if (root && root->childCount() == 0) {
            // The pair is reused at its old position, so nothing moves and `removed` stays empty.
            // To get rid of the last pair, the major type itself must be deleted.
            entry->mediaTypes.at(size_t(pair / 2)).sub = GUID_NULL;
            auto* any = new QTreeWidgetItem(root, {DescribeMediaGuid(GUID_NULL)});
            any->setData(0, kPairRole, pair);
        } else {
            removed.push_back(pair);
        }
    }
    // Later pairs move up: their nodes follow.
    std::ranges::sort(removed, std::greater<>());
    // Going from the highest position down keeps the remaining ones valid: for 2 and 6 the pair at
    // index 3 is erased first, then the one at index 1. In rising order, erasing index 1 would
    // shift the other pair to index 2 and the wrong one would go.
    for (const int pair : removed)
        entry->mediaTypes.erase(entry->mediaTypes.begin() + pair / 2);
    if (!removed.empty())
        RebuildTypes(*entry);
    m_changed = true;
    UpdateEnabled();
}

void CPPageExternalFilters::ResetTypes()
{
    FilterOverride* entry = CurrentEntry();
    if (!entry)
        return;
    entry->mediaTypes = entry->registeredMediaTypes;
    // The entry is still the same one, so ShowEntry would return early; clearing m_shown makes it
    // load the restored types.
    m_shown = nullptr;
    m_changed = true;
    ShowEntry();
    UpdateEnabled();
}

// Creates the filter, either from its registration or from its file, and shows its property pages
// in a modal sheet. If the filter cannot be created or has no pages, nothing opens. A registered
// filter lends the window the name found on binding, a file's filter its stored name.
void CPPageExternalFilters::OpenPropertyPages(QListWidgetItem* item)
{
    const FilterOverride* entry = EntryOf(item);
    if (!entry)
        return;
    ComPtr<IBaseFilter> filter;
    QString caption = entry->name;
    if (entry->sourceType == FilterOverride::Source::Registered) {
        if (std::optional<BoundFilter> bound = BindFilterMoniker(entry->displayName)) {
            filter = bound->filter;
            caption = bound->friendlyName;
        }
    } else if (auto created = CreateFilterFromDll(entry->path, entry->clsid)) {
        filter = *created;
    }
    if (!filter)
        return;
    CComPropertySheet sheet(caption, this);
    if (sheet.AddPages(filter) == 0)
        return;
    // A filter's pages may ask the graph it is in.
    const auto graph = MakeCom<CFilterGraph>();
    // The filter stays in this graph for as long as the sheet is open and is taken out before the
    // graph itself goes.
    graph->AddFilter(*filter, QString());
    sheet.exec();
    graph->RemoveFilter(*filter);
}

void CPPageExternalFilters::dragEnterEvent(QDragEnterEvent* event)
{
    // Any URL is welcome at this point; dropEvent then picks out the local files and passes over
    // the rest.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CPPageExternalFilters::dropEvent(QDropEvent* event)
{
    activateWindow();
    // Files are added one by one, so after a drop of several the last filter added is the one
    // selected.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            AddFilterFile(url.toLocalFile());
    event->acceptProposedAction();
}
