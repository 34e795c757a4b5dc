/*
 * Lets the user name a new favorite and rename, reorder or delete the stored ones. Each stored
 * entry is one string whose part before the first semicolon is the visible name; the rest is
 * carried along unread. The organizer works on copies taken when it opens: every button changes
 * the rows of the current tab first and then rebuilds the list widget from them, so a row number
 * means the same in both. Only its accept writes the copies back to the settings, and leaving the
 * dialog any other way drops the changes.
 */
#include "apps/orvid/dialogs/FavoriteDlgs.h"

#include "apps/orvid/app/AppHelpers.h"
#include "platform/ui/UiString.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr UiString kAddFavoriteCaption{"Add Favorite", "添加到收藏夹", "加入我的最愛"};
constexpr UiString kChooseNameText{"Choose a name for your shortcut:", "为快捷方式选择一个名称：",
                                   "為捷徑選擇一個名稱："};
constexpr UiString kRememberPositionText{"Remember position", "记住播放位置", "記住播放位置"};
constexpr UiString kOrganizeFavoritesCaption{"Organize Favorites", "整理收藏夹", "整理我的最愛"};
constexpr UiString kFilesTabText{"Files", "文件", "檔案"};
constexpr UiString kDvdsTabText{"DVDs", "DVD", "DVD"};
constexpr UiString kRenameText{"Rename", "重命名", "重新命名"};
constexpr UiString kMoveUpText{"Move Up", "上移", "上移"};
constexpr UiString kMoveDownText{"Move Down", "下移", "下移"};
constexpr UiString kDeleteText{"Delete", "删除", "刪除"};

} // namespace

// Splits at the first semicolon and keeps that semicolon with the rest: "Name;a;b" becomes "Name"
// and ";a;b". An entry without one is all name. Store can then join the two parts without knowing
// whether there was a separator.
void FavoriteRows::Fill(const QStringList& entries)
{
    m_rows.clear();
    for (const QString& entry : entries) {
        const qsizetype split = entry.indexOf(';');
        if (split < 0)
            m_rows.push_back({entry, {}});
        else
            m_rows.push_back({entry.left(split), entry.mid(split)});
    }
}

QStringList FavoriteRows::Store() const
{
    QStringList entries;
    // Semicolons typed into a name are removed, because the next Fill would split there: "A;B"
    // with the rest ";x" is stored as "AB;x".
    for (const Row& row : m_rows)
        entries.append(QString(row.text).remove(';') + row.rest);
    return entries;
}

void FavoriteRows::Rename(int row, const QString& text)
{
    if (row >= 0 && row < Count())
        m_rows[size_t(row)].text = text;
}

// Returns the row to select next: the one that moved into the gap, or the new last row. Deleting
// row 2 of three gives min(2, 1) = 1, and deleting the only row gives -1, which selects nothing.
int FavoriteRows::Delete(int row)
{
    if (row < 0 || row >= Count())
        return -1;
    m_rows.erase(m_rows.begin() + row);
    return std::min(row, Count() - 1);
}

// Swaps two rows and returns where the moved one now stands. At either end of the list nothing
// changes and the same row comes back, so the caller can select the result in both cases.
int FavoriteRows::Move(int row, int by)
{
    const int to = row + by;
    if (row < 0 || row >= Count() || to < 0 || to >= Count())
        return row;
    std::swap(m_rows[size_t(row)], m_rows[size_t(to)]);
    return to;
}

CFavoriteAddDlg::CFavoriteAddDlg(const QString& shortName, const QString& fullName, QWidget* parent)
    : CCmdUIDialog(parent), m_names(new QComboBox), m_remember(new QCheckBox)
{
    m_texts.Set(*m_remember, &QAbstractButton::setText, kRememberPositionText);
    m_texts.Set(*this, &QWidget::setWindowTitle, kAddFavoriteCaption);
    m_names->setEditable(true);
    m_names->setInsertPolicy(QComboBox::NoInsert);
    // Empty names are left out, so the list may hold two, one or no suggestions. The short name
    // comes first and is therefore the one preselected.
    for (const QString& name : {shortName, fullName})
        if (!name.isEmpty())
            m_names->addItem(name);
    m_names->setCurrentIndex(m_names->count() > 0 ? 0 : -1);
    m_texts.Set(*m_names, &QWidget::setAccessibleName, kChooseNameText);
    CorrectComboListWidth(*m_names, m_names->font());
    m_remember->setChecked(m_rememberPosition);

    auto* group = m_texts.With(new QGroupBox, &QGroupBox::setTitle, kChooseNameText);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_names);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Commands().Watch(*buttons->button(QDialogButtonBox::Ok), [this] { return !m_names->currentText().isEmpty(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_remember);
    layout->addWidget(buttons);
    resize(std::max(360, sizeHint().width()), sizeHint().height());
}

void CFavoriteAddDlg::accept()
{
    // The OK button is already bound to this condition; the test here also covers a call of accept
    // that does not come from the button.
    if (m_names->currentText().isEmpty())
        return;
    // The results are written only here, so after Cancel both fields keep their earlier values.
    m_name = m_names->currentText();
    m_rememberPosition = m_remember->isChecked();
    QDialog::accept();
}

CFavoriteOrganizeDlg::CFavoriteOrganizeDlg(QWidget* parent)
    : QDialog(parent), m_tabBar(new QTabBar), m_list(new QListWidget)
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kOrganizeFavoritesCaption);
    const AppSettings& settings = CurrentSettings();
    m_tabs[0].Fill(settings.GetFav(FavoriteKind::Files));
    m_tabs[1].Fill(settings.GetFav(FavoriteKind::Dvds));
    // Device favorites have no tab. They are held unchanged from here to accept, which writes them
    // back with the other two lists.
    m_devices = settings.GetFav(FavoriteKind::Devices);

    // The tabs are added without text because setTabText ignores an index that has no tab yet.
    // Their order must match m_tabs, as the tab's index picks the rows.
    m_tabBar->addTab(QString());
    m_tabBar->addTab(QString());
    m_texts.Set([this] {
        m_tabBar->setTabText(0, Tr(kFilesTabText));
        m_tabBar->setTabText(1, Tr(kDvdsTabText));
    });
    m_texts.Set(*m_tabBar, &QWidget::setAccessibleName, kOrganizeFavoritesCaption);
    m_texts.Set(*m_list, &QWidget::setAccessibleName, kOrganizeFavoritesCaption);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSpacing(2);
    m_list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    connect(m_tabBar, &QTabBar::currentChanged, this, &CFavoriteOrganizeDlg::ShowTab);
    // An edit in the list changes only its item, so the new name is copied into the rows here;
    // otherwise the next FillList would bring back the old one. The view connected its own handler
    // to this signal first, so the item already holds the new text.
    connect(m_list->itemDelegate(), &QAbstractItemDelegate::commitData, this, [this] {
        const int row = SelectedRow();
        if (row >= 0)
            m_tabs[size_t(m_tab)].Rename(row, m_list->item(row)->text());
    });

    auto* side = new QVBoxLayout;
    const auto addButton = [this, side](const UiString& text, auto action) {
        auto* button = m_texts.With(new QPushButton, &QAbstractButton::setText, text);
        connect(button, &QPushButton::clicked, this, action);
        side->addWidget(button);
    };
    addButton(kRenameText, &CFavoriteOrganizeDlg::OnRename);
    addButton(kMoveUpText, [this] { OnMove(-1); });
    addButton(kMoveDownText, [this] { OnMove(1); });
    addButton(kDeleteText, &CFavoriteOrganizeDlg::OnDelete);
    side->addStretch(1);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    side->addWidget(ok);

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(m_tabBar);
    left->addWidget(m_list, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);
    resize(480, 320);
    // The first tab became current before currentChanged was connected, so the list has to be
    // filled once by hand.
    FillList();
}

void CFavoriteOrganizeDlg::ShowTab(int tab)
{
    // currentChanged reports -1 when no tab is current, and that must not become an index into
    // m_tabs.
    if (tab < 0 || tab >= int(m_tabs.size()))
        return;
    m_tab = tab;
    FillList();
}

// Rebuilds the widget from the rows of the current tab. Clearing drops the selection, so callers
// pass the row to select again; a number outside the rows leaves none selected.
void CFavoriteOrganizeDlg::FillList(int select)
{
    const FavoriteRows& rows = m_tabs[size_t(m_tab)];
    m_list->clear();
    for (int row = 0; row < rows.Count(); ++row) {
        auto* item = new QListWidgetItem(rows.Text(row), m_list);
        // List items are not editable by default, and without this flag neither a click, the edit
        // key nor Rename could open the editor.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    if (select >= 0 && select < rows.Count())
        m_list->setCurrentRow(select);
}

int CFavoriteOrganizeDlg::SelectedRow() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->row(selected.front());
}

void CFavoriteOrganizeDlg::OnRename()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The click on Rename may have moved the focus to the button, so it returns to the list before
    // the editor opens. The new name arrives later, through commitData.
    m_list->setFocus();
    m_list->editItem(m_list->item(row));
}

void CFavoriteOrganizeDlg::OnDelete()
{
    const int row = SelectedRow();
    if (row >= 0)
        FillList(m_tabs[size_t(m_tab)].Delete(row));
}

void CFavoriteOrganizeDlg::OnMove(int by)
{
    const int row = SelectedRow();
    // The row keeps its selection after the rebuild, so repeated clicks carry the same entry
    // further up or down.
    if (row >= 0)
        FillList(m_tabs[size_t(m_tab)].Move(row, by));
}

void CFavoriteOrganizeDlg::accept()
{
    AppSettings& settings = CurrentSettings();
    settings.SetFav(FavoriteKind::Files, m_tabs[0].Store());
    settings.SetFav(FavoriteKind::Dvds, m_tabs[1].Store());
    settings.SetFav(FavoriteKind::Devices, m_devices);
    QDialog::accept();
}
