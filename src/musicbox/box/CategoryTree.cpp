/*
 * Builds the left column of the music box: groups of entries for favourites, categories, artists
 * and searches, with the player beneath. An entry with songs points to a list control in the
 * centre's list area, and `m_currentList` is the one shown there. Clicks, renames and group
 * expansion arrive as panel signals and mostly end in ShowSongList, which switches lists and
 * refreshes the caption. OnRefreshCategories fills favourites and categories once; artist and
 * search lists are collected from those two groups when first opened. Favourites are stored under
 * their list names, so every rename must load, save and delete in that order.
 */
#include "musicbox/box/CategoryTree.h"

#include "content/ProductContext.h"
#include "musicbox/BtEntryPoints.h"
#include "musicbox/Catalogue.h"
#include "musicbox/ContentService.h"
#include "musicbox/box/CategoryLists.h"
#include "musicbox/box/CommandFlowBar.h"
#include "musicbox/box/FavouriteStore.h"
#include "musicbox/box/MusicBox.h"
#include "musicbox/box/MusicBoxTexts.h"
#include "musicbox/player/MusicBoxPlayer.h"
#include "platform/base/Paths.h"
#include "platform/ui/Command.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/TaskPanel.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>

namespace {

constexpr int kPlayerHeight = 200;
// Group icons share the panel's image numbers with the entries, whose artist images start at 0.
constexpr int kFirstGroupIcon = 100;
constexpr int kLongestCaption = 32;

enum GroupIcon { kFavouritesIcon = kFirstGroupIcon, kCategoriesIcon, kArtistsIcon, kSearchIcon, kPlayerIcon };

/// An entry image of the strip: a letter, or one of the symbols of the lists' kinds.
QIcon EntryIcon(const QString& text, QColor colour)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    return QIcon(QPixmap::fromImage(image));
}

CChildViewMusicBoxViewCenterReportCtrl* ListOfItem(const CTaskPanelItem* item)
{
    // Gives null for an entry whose list has not been made yet, and for a window of another type.
    return item ? qobject_cast<CChildViewMusicBoxViewCenterReportCtrl*>(item->GetItemWindow()) : nullptr;
}

/// The songs of every list of the group, in order.
SongSources SourcesOf(const CTaskPanelGroup* group)
{
    SongSources sources;
    if (!group)
        return sources;
    for (const auto& item : group->Items()) {
        CChildViewMusicBoxViewCenterReportCtrl* list = ListOfItem(item.get());
        if (!list)
            continue;
        // A favourite list may not have read its songs from the store yet; without this call a
        // search would miss them.
        list->LoadFavourites();
        std::vector<SongRecord> songs;
        for (int row = 0; row < list->GetItemCount(); ++row)
            songs.push_back(list->GetSongAt(row));
        sources.push_back(std::move(songs));
    }
    return sources;
}

} // namespace

CChildViewMusicBoxViewLeft::CChildViewMusicBoxViewLeft(QWidget* parent, CChildViewMusicBoxViewCenter& centre)
    : QWidget(parent), m_centre(centre), m_toolBar(new CommandFlowBar(this)), m_panel(new CTaskPanel)
{
    setObjectName(QStringLiteral("musicBoxTree"));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("musicBoxTreeScroll"));
    // The panel is created without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(m_panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_panel->setObjectName(QStringLiteral("musicBoxTaskPanel"));
    // The tree keeps its width: long captions are cut, and the mini player fits the column.
    m_panel->setSizePolicy(QSizePolicy::Ignored, m_panel->sizePolicy().verticalPolicy());

    const auto addButton = [this](Command command, const UiString& text) {
        auto* button = new QToolButton(m_toolBar);
        m_texts.Set(*button, &QToolButton::setText, text);
        button->setAutoRaise(true);
        button->setProperty("controlId", int(command));
        m_toolBar->AddButton(*button);
        return button;
    };
    // The tool bar acts on the selected favourite list, as the entry menu does on the entry under the mouse.
    connect(addButton(Command::MusicCloseGroupItem, kCloseItemText), &QToolButton::clicked, this, [this] {
        for (const auto& item : m_groups.favourites->Items())
            if (item->IsSelected()) {
                // Closing removes the entry from the very collection being walked, so the loop
                // must be left right after it.
                CloseFavouriteList(*item);
                return;
            }
    });
    connect(addButton(Command::MusicRenameGroupItem, kRenameItemText), &QToolButton::clicked, this, [this] {
        for (const auto& item : m_groups.favourites->Items())
            if (item->IsSelected()) {
                m_panel->RenameItem(*item);
                return;
            }
    });

    RegisterImages();
    m_groups.favourites = m_panel->AddGroup(1, kMyFavoritesText);
    m_groups.categories = m_panel->AddGroup(2, kMusicCategoriesText);
    m_groups.artists = m_panel->AddGroup(3, kArtistCategoriesText);
    m_groups.search = m_panel->AddGroup(4, kSearchResultText);
    m_playerGroup = m_panel->AddGroup(5, kMusicPlayerGroupText);
    m_groups.favourites->SetIconIndex(kFavouritesIcon);
    m_groups.categories->SetIconIndex(kCategoriesIcon);
    m_groups.artists->SetIconIndex(kArtistsIcon);
    m_groups.search->SetIconIndex(kSearchIcon);
    m_playerGroup->SetIconIndex(kPlayerIcon);
    // The order of adding matters: OpenArtistCategory works out the letter from the entry's
    // position. Position 0 is 'A', 25 is 'Z' and 26 is '?', which has a command number of its own.
    for (int i = 0; i < kArtistCount; ++i) {
        CTaskPanelItem* item = m_groups.artists->AddLinkItem(i < 26 ? kFirstArtistCommand + i : 24703, i);
        item->SetCaption(i < 26 ? QString(QChar('A' + i)) : QStringLiteral("?"));
    }
    m_player = new CChildViewMusicBoxViewRight;
    m_player->setMinimumHeight(kPlayerHeight);
    m_playerGroup->AddControlItem(*m_player);
    m_groups.favourites->SetExpanded(true);
    m_groups.categories->SetExpanded(true);
    m_playerGroup->SetExpanded(true);

    // Connected after the groups have been expanded, so that the expansions above do not reach
    // OnGroupExpanded while the tree is still being built.
    connect(m_panel, &CTaskPanel::ItemClicked, this, [this](CTaskPanelItem* item) { OnItemClick(*item); });
    connect(m_panel, &CTaskPanel::ItemRightClicked, this,
            [this](CTaskPanelItem* item, QPoint at) { OnItemRightClick(*item, at); });
    connect(m_panel, &CTaskPanel::ItemRenamed, this,
            [this](CTaskPanelItem* item, const QString& text) { OnItemRenamed(*item, text); });
    connect(m_panel, &CTaskPanel::GroupExpanded, this, [this](CTaskPanelGroup* group) { OnGroupExpanded(*group); });
    m_centre.SetTree(this);
}

CChildViewMusicBoxViewLeft::~CChildViewMusicBoxViewLeft()
{
    // Done in the destructor's body, while the other members and the child widgets still exist.
    m_loaders.clear();
}

void CChildViewMusicBoxViewLeft::RegisterImages()
{
    // Image numbers here equal the artist entries' positions, which the constructor passes as
    // their icon index.
    for (int i = 0; i < kArtistCount; ++i)
        m_panel->SetIcon(i,
                         EntryIcon(i < 26 ? QString(QChar('A' + i)) : QStringLiteral("?"), QColor(0x47, 0x55, 0x69)));
    m_panel->SetIcon(kFavouriteImage, EntryIcon(QStringLiteral("♥"), QColor(0xdb, 0x27, 0x77)));
    m_panel->SetIcon(kCategoryImage, EntryIcon(QStringLiteral("♪"), QColor(0x25, 0x63, 0xeb)));
    m_panel->SetIcon(kNewListImage, EntryIcon(QStringLiteral("+"), QColor(0x16, 0xa3, 0x4a)));
    m_panel->SetIcon(kTorrentCategoryImage, EntryIcon(QStringLiteral("≈"), QColor(0xd9, 0x77, 0x06)));
    m_panel->SetIcon(kFavouritesIcon, EntryIcon(QStringLiteral("♥"), QColor(0xbe, 0x18, 0x5d)));
    m_panel->SetIcon(kCategoriesIcon, EntryIcon(QStringLiteral("♫"), QColor(0x1d, 0x4e, 0xd8)));
    m_panel->SetIcon(kArtistsIcon, EntryIcon(QStringLiteral("A"), QColor(0x33, 0x41, 0x55)));
    m_panel->SetIcon(kSearchIcon, EntryIcon(QStringLiteral("?"), QColor(0x0f, 0x76, 0x6e)));
    m_panel->SetIcon(kPlayerIcon, EntryIcon(QStringLiteral("▶"), QColor(0x7c, 0x3a, 0xed)));
}

CChildViewMusicBoxViewCenterReportCtrl* CChildViewMusicBoxViewLeft::ListOf(const CTaskPanelItem& item)
{
    return ListOfItem(&item);
}

CTaskPanelItem* CChildViewMusicBoxViewLeft::FindEntry(const CTaskPanelGroup& group, const QString& caption) const
{
    // Case is ignored, so "rock" finds "Rock". Both the check for a taken favourite name and the
    // reuse of an earlier search rely on this.
    for (const auto& item : group.Items())
        if (item->GetCaption().compare(caption, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

void CChildViewMusicBoxViewLeft::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    DoLayout();
}

void CChildViewMusicBoxViewLeft::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    m_panel->FollowLanguage();
    // Other methods recognise the new-list entry by comparing its caption with the translated
    // text. Left in the old language, it could be closed like any other list and a click would no
    // longer start naming it.
    RetitleNewList();
}

void CChildViewMusicBoxViewLeft::RetitleNewList()
{
    const QString name = Tr(kNewListText);
    for (const auto& item : m_groups.favourites->Items()) {
        // The icon identifies the entry, because its caption is still in the previous language. A
        // list the user has named carries the favourite icon and is passed over.
        if (item->GetIconIndex() != kNewListImage || item->GetCaption() == name)
            continue;
        // Songs put into it are stored under its name: they go with it.
        if (CChildViewMusicBoxViewCenterReportCtrl* list = ListOf(*item)) {
            const QString oldName = list->ListName();
            // Must come before SetListName: the stored songs are found under the old name.
            list->LoadFavourites();
            list->SetListName(name);
            // The songs are saved under the new name before the old key is deleted, so they are
            // never without a stored copy. An empty list has nothing to move.
            if (list->GetItemCount() > 0) {
                list->SaveAllSongs();
                DeleteFavouriteList(oldName);
            }
        }
        item->SetCaption(name);
    }
}

void CChildViewMusicBoxViewLeft::DoLayout()
{
    // The tool bar sits at the bottom and the scroll area gets the rest: with a height of 600 and
    // a bar of 24, the tree takes 0 to 576 and the bar starts at 576.
    const int barHeight = m_toolBar->RowHeight();
    m_toolBar->setGeometry(0, height() - barHeight, width(), barHeight);
    if (auto* scroll = findChild<QScrollArea*>())
        scroll->setGeometry(0, 0, width(), height() - barHeight);
}

bool CChildViewMusicBoxViewLeft::OnRefreshCategories()
{
    if (m_categoriesLoaded)
        return true;
    // Set before loading starts, so a call that comes in while the lists are still being added
    // returns at once instead of adding them twice.
    m_categoriesLoaded = true;
    BusyScope busy;
    LoadFavouriteLists();
    LoadCatalogue();
    return true;
}

void CChildViewMusicBoxViewLeft::LoadFavouriteLists()
{
    const QString defaultName = Tr(kDefaultListText);
    const QString newName = Tr(kNewListText);
    const QStringList names = FavouriteListNames();
    bool made = false;
    // The default list comes first, then the other stored names in their order, and the new-list
    // entry last. With only "Rock" stored, the default list is not made; with no usable name it is
    // added on its own. The new-list name is skipped here because its entry is always added at the
    // end.
    if (names.contains(defaultName) && defaultName != newName) {
        AddFavouriteList(defaultName);
        made = true;
    }
    for (const QString& name : names)
        if (name != defaultName && name != newName && IsValidFavouriteListName(name)) {
            AddFavouriteList(name);
            made = true;
        }
    if (!made)
        AddFavouriteList(defaultName);
    AddFavouriteList(newName);
}

void CChildViewMusicBoxViewLeft::AddFavouriteList(const QString& name)
{
    const bool isNew = name == Tr(kNewListText);
    // The icon chosen here is what RetitleNewList later goes by.
    CTaskPanelItem* item = m_groups.favourites->AddLinkItem(0, isNew ? kNewListImage : kFavouriteImage);
    item->SetCaption(name);
    CChildViewMusicBoxViewCenterReportCtrl* list = MakeList(SongListKind::Favourite, name, *m_groups.favourites);
    item->SetItemWindow(list);
    ShowFirstList(*item, *m_groups.favourites, *list);
}

CChildViewMusicBoxViewCenterReportCtrl* CChildViewMusicBoxViewLeft::MakeList(SongListKind kind, const QString& name,
                                                                             CTaskPanelGroup& own)
{
    auto* list = new CChildViewMusicBoxViewCenterReportCtrl(&m_centre.ListArea(), this, kind);
    list->SetListName(name);
    // Each list gets its own copy of the group pointers, differing only in `own`. The groups must
    // therefore all exist before the first list is made.
    MusicBoxGroups groups = m_groups;
    groups.own = &own;
    list->SetGroups(groups);
    CreateSongListWindow(*list);
    return list;
}

void CChildViewMusicBoxViewLeft::CreateSongListWindow(CChildViewMusicBoxViewCenterReportCtrl& list)
{
    // One service is made with the first list and shared by all later ones. The closing flag is
    // picked at that moment, so setting `m_closePending` afterwards does not change the one it
    // uses.
    if (!m_service)
        m_service = std::make_unique<CBtService>(m_closePending ? *m_closePending : Product().Closing);
    list.SetContentService(m_service.get());
    // A list stays hidden until MakeCurrent shows it; otherwise each new one could cover the
    // current list.
    list.hide();
    list.setGeometry(m_centre.ListArea().rect());
}

void CChildViewMusicBoxViewLeft::LoadCatalogue()
{
    ReadCatalogueFile(FindDataFile(kMusicCatalogue),
                      [this](const CatalogueItem& item) { AddCatalogueCategory(item.name, item.list); });
}

void CChildViewMusicBoxViewLeft::AddCatalogueCategory(const std::string& rawName, const std::string& list)
{
    PumpMessages();
    std::string name = rawName;
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = char(name[0] - 32);
    // The capitalised name, not the raw one, goes into the path lookup and the display text: "pop"
    // is looked up as "Pop".
    const CatalogueItem item{.name = name, .list = list};
    const QString path = CategoryListPath(item);
    const QString displayName = GbkToDisplayText(name);
    const bool torrent = displayName.endsWith(QStringLiteral(".torrent"), Qt::CaseInsensitive);
    CChildViewMusicBoxViewCenterReportCtrl* songs =
        MakeList(torrent ? SongListKind::TorrentCategory : SongListKind::Category, displayName, *m_groups.categories);
    // Only the caption is shortened and translated. The list itself keeps the full display name,
    // so "Jazz.torrent" has the caption "Jazz" but still that name in ListName.
    QString caption = displayName;
    caption.remove(QStringLiteral(".torrent"), Qt::CaseInsensitive);
    caption.replace(QStringLiteral("Audio"), Tr(kMusicWorldText));
    CTaskPanelItem* entry = m_groups.categories->AddLinkItem(0, torrent ? kTorrentCategoryImage : kCategoryImage);
    entry->SetCaption(caption);
    entry->SetItemWindow(songs);

    // A category whose list leaves the catalogue's folder stays empty.
    if (!path.isEmpty()) {
        QPointer<CChildViewMusicBoxViewCenterReportCtrl> target(songs);
        // The loader captures copies and no `this`, so it does not depend on the tree. It never
        // touches the list itself, only passes the guarded pointer on.
        m_loaders.emplace_back([target, path, torrent] {
            BusyScope busy;
            InfoHash infoHash{};
            std::vector<SongRecord> loaded =
                torrent ? LoadTorrentCategorySongs(path, infoHash) : LoadCategorySongs(path);
            // With nothing loaded, or the program closing, no call is queued and the list stays as
            // it was made.
            if (loaded.empty() || Product().Closing)
                return;
            // Queued to the application object, so the list is changed on that object's thread.
            // The application serves as the context because the list may be gone by then, which
            // the pointer test inside catches.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [target, infoHash, loaded = std::move(loaded)]() mutable {
                    if (!target)
                        return;
                    target->TorrentInfoHash() = infoHash;
                    // Taken before the move, which leaves `loaded` without its songs. The entries
                    // are assigned before the row count, so that no row is announced without a
                    // song behind it.
                    const int count = int(loaded.size());
                    target->Entries().Assign(std::move(loaded));
                    target->SetItemCount(count);
                },
                Qt::QueuedConnection);
        });
    }
    ShowFirstList(*entry, *m_groups.categories, *songs);
}

void CChildViewMusicBoxViewLeft::MakeCurrent(CChildViewMusicBoxViewCenterReportCtrl& list)
{
    if (m_currentList && m_currentList != &list)
        m_currentList->hide();
    m_currentList = &list;
    m_centre.SetCurrentList(&list);
    // A hidden list keeps the geometry it got when it was made, so it is fitted again in case the
    // area has been resized since.
    list.setGeometry(m_centre.ListArea().rect());
    list.show();
    list.raise();
}

void CChildViewMusicBoxViewLeft::ShowSongList(CTaskPanelItem& item)
{
    CChildViewMusicBoxViewCenterReportCtrl* list = ListOf(item);
    if (!list)
        return;
    if (list != m_currentList)
        MakeCurrent(*list);
    // Runs even when the list is already the current one: the artist and search methods call this
    // again after filling a list, to bring the caption to the final count.
    UpdateMusicBoxTabCaption(list->ListName(), list->GetItemCount());
    RefreshVisibleStatus(*list);
}

void CChildViewMusicBoxViewLeft::ShowFirstList(CTaskPanelItem& item, CTaskPanelGroup& group,
                                               CChildViewMusicBoxViewCenterReportCtrl& list)
{
    // The first list made in any group becomes the current one. Later lists are not shown, but
    // each group still gets a selected entry, which OnGroupExpanded needs to have something to
    // show.
    if (!m_currentList) {
        MakeCurrent(list);
        RefreshVisibleStatus(list);
        item.SetSelected(true);
        UpdateMusicBoxTabCaption(list.ListName(), list.GetItemCount());
    }
    const bool anySelected =
        std::any_of(group.Items().begin(), group.Items().end(), [](const auto& entry) { return entry->IsSelected(); });
    if (!anySelected)
        item.SetSelected(true);
}

void CChildViewMusicBoxViewLeft::UpdateMusicBoxTabCaption(const QString& name, int count)
{
    // The caption belongs to the second tab, so there must be at least two.
    if (!m_captionTabs || m_captionTabs->count() < 2)
        return;
    // A name of 32 characters is shown whole. One of 33 is cut to its first 29 plus three dots,
    // which makes 32 again before the count.
    QString caption = name.size() <= kLongestCaption ? QStringLiteral("%1 (%2)").arg(name).arg(count)
                                                     : QStringLiteral("%1...(%2)").arg(name.left(29)).arg(count);
    if (caption.compare(m_captionTabs->tabText(1), Qt::CaseInsensitive) != 0) {
        caption.replace(QStringLiteral("Audio"), Tr(kMusicWorldText));
        m_captionTabs->setTabText(1, caption);
    }
}

void CChildViewMusicBoxViewLeft::OnItemClick(CTaskPanelItem& item)
{
    CTaskPanelGroup& group = item.GetParentGroup();
    // A second click on the list shown, or any on "New Item", names the list.
    const bool rename = &group == m_groups.favourites && ListOf(item) &&
                        (ListOf(item) == m_currentList || item.GetCaption() == Tr(kNewListText));
    // An artist's list is collected on the first click only. Later clicks show the same songs,
    // even if the favourites or categories have changed since.
    if (&group == m_groups.artists && !ListOf(item)) {
        BusyScope busy;
        OpenArtistCategory(item);
    }
    for (const auto& other : group.Items())
        other->SetSelected(other.get() == &item);
    ShowSongList(item);
    // A rename already under way on this entry is not started again.
    if (rename && m_panel->RenamingItem() != &item)
        m_panel->RenameItem(item);
}

void CChildViewMusicBoxViewLeft::OnItemRightClick(CTaskPanelItem& item, QPoint globalPosition)
{
    if (&item.GetParentGroup() != m_groups.favourites)
        return;
    QMenu menu(this);
    QAction* close = menu.addAction(Tr(kCloseItemText));
    close->setEnabled(item.GetCaption() != Tr(kNewListText));
    QAction* rename = menu.addAction(Tr(kRenameItemText));
    // Dismissing the menu gives null, which matches neither action.
    const QAction* chosen = menu.exec(globalPosition);
    if (chosen == close)
        CloseFavouriteList(item);
    else if (chosen == rename)
        m_panel->RenameItem(item);
}

void CChildViewMusicBoxViewLeft::CloseFavouriteList(CTaskPanelItem& item, bool ask)
{
    // The new-list entry can't be closed, so the tool bar button has no effect on it, just as the
    // menu item is disabled.
    if (item.GetCaption() == Tr(kNewListText))
        return;
    if (ask && !AskYesNo(this, Tr(kMusicBoxWarningText), Tr(kReallyCloseListText).arg(item.GetCaption())))
        return;
    CChildViewMusicBoxViewCenterReportCtrl* list = ListOf(item);
    if (list) {
        DeleteFavouriteList(list->ListName());
        // The tree and the centre both let go of the list before it is deleted, so neither goes on
        // to hide or use it.
        if (m_currentList == list) {
            m_currentList = nullptr;
            m_centre.SetCurrentList(nullptr);
        }
        delete list;
    }
    CTaskPanelGroup& group = *m_groups.favourites;
    group.RemoveItem(item);
    // The first remaining entry is selected and shown, whichever list was closed. Other selections
    // are cleared first so that only one entry is marked.
    if (CTaskPanelItem* first = group.GetAt(0)) {
        for (const auto& other : group.Items())
            other->SetSelected(false);
        first->SetSelected(true);
        ShowSongList(*first);
    }
}

void CChildViewMusicBoxViewLeft::OnItemRenamed(CTaskPanelItem& item, const QString& text)
{
    CChildViewMusicBoxViewCenterReportCtrl* list = ListOf(item);
    // A change of case alone counts as no change: "Rock" to "rock" is ignored. Without this test
    // FindEntry would find the entry itself and refuse the name anyway.
    if (!list || text.compare(item.GetCaption(), Qt::CaseInsensitive) == 0)
        return;
    // A name that would be another list's key, or no key at all, keeps the old one.
    if (!IsValidFavouriteListName(text) || FindEntry(*m_groups.favourites, text))
        return;
    RenameFavouriteList(item, text);
}

void CChildViewMusicBoxViewLeft::RenameFavouriteList(CTaskPanelItem& item, const QString& text)
{
    // The entry must have a list; OnItemRenamed has checked that.
    CChildViewMusicBoxViewCenterReportCtrl& list = *ListOf(item);
    const QString oldName = list.ListName();
    // The songs of a list never shown are still only in the store: load them before their key goes.
    list.LoadFavourites();
    list.SetListName(text);
    UpdateMusicBoxTabCaption(text, list.GetItemCount());
    // SaveAllSongs now writes under the new name. Only then is the old key deleted, so the songs
    // are always stored under at least one name.
    list.SaveAllSongs();
    DeleteFavouriteList(oldName);
    // A renamed new-list entry becomes an ordinary favourite, and the icon keeps RetitleNewList
    // from renaming it back at a language change.
    item.SetIconIndex(kFavouriteImage);
    item.SetCaption(text);
    // True when the entry just renamed was the new-list one. Naming it "Jazz" thus leaves "Jazz"
    // in place and adds a fresh entry for the next list.
    if (!FindEntry(*m_groups.favourites, Tr(kNewListText)))
        AddFavouriteList(Tr(kNewListText));
}

void CChildViewMusicBoxViewLeft::OnGroupExpanded(CTaskPanelGroup& group)
{
    // The player group holds the player control and no song list to show.
    if (&group == m_playerGroup)
        return;
    for (const auto& item : group.Items())
        if (item->IsSelected()) {
            ShowSongList(*item);
            return;
        }
}

void CChildViewMusicBoxViewLeft::OpenArtistCategory(CTaskPanelItem& item)
{
    const auto& items = m_groups.artists->Items();
    const auto at = std::find_if(items.begin(), items.end(), [&](const auto& entry) { return entry.get() == &item; });
    const int position = int(at - items.begin());
    const char letter = position < 26 ? char('A' + position) : '?';
    const QString name = Tr(kArtistCategoriesText) + QChar(letter);
    CChildViewMusicBoxViewCenterReportCtrl* list = MakeList(SongListKind::Artist, name, *m_groups.artists);
    // The window must be set before ShowSongList, which finds the list through the entry. Showing
    // it while still empty lets the songs be added to a visible list.
    item.SetItemWindow(list);
    item.SetCaption(name);
    ShowSongList(item);
    const auto count = [list] { return list->GetItemCount(); };
    const auto add = [list](const SongRecord& song) { list->AddSong(song, false); };
    // Favourites are collected before categories, so they take their places first when the limit
    // is reached. The limit covers both groups together, since `count` reads the list being
    // filled, while the run of equal artists starts afresh with each group.
    for (CTaskPanelGroup* source : {m_groups.favourites, m_groups.categories})
        FillArtistCategory(letter, SourcesOf(source), CChildViewMusicBoxViewCenterReportCtrl::kCollectedSongLimit,
                           count, add);
    ShowSongList(item);
}

void CChildViewMusicBoxViewLeft::OpenCategoryTab(const QString& text)
{
    if (text.isEmpty())
        return;
    CTaskPanelGroup& group = *m_groups.search;
    group.SetExpanded(true);
    // A text searched before, in any case, shows its earlier list as it was collected then; the
    // search is not run again.
    if (CTaskPanelItem* found = FindEntry(group, text)) {
        if (!found->IsSelected()) {
            for (const auto& other : group.Items())
                other->SetSelected(false);
            found->SetSelected(true);
        }
        ShowSongList(*found);
        return;
    }
    CTaskPanelItem* item = group.AddLinkItem(0, kCategoryImage);
    item->SetCaption(text);
    // Clears the previous search's mark, so that OnGroupExpanded, which takes the first selected
    // entry, comes back to this one.
    for (const auto& other : group.Items())
        other->SetSelected(false);
    item->SetSelected(true);
    CChildViewMusicBoxViewCenterReportCtrl* list = MakeList(SongListKind::Search, text, group);
    item->SetItemWindow(list);
    ShowSongList(*item);
    const auto count = [list] { return list->GetItemCount(); };
    const auto add = [list](const SongRecord& song) { list->AddSong(song, false); };
    for (CTaskPanelGroup* source : {m_groups.favourites, m_groups.categories})
        FillSearchResults(text, SourcesOf(source), CChildViewMusicBoxViewCenterReportCtrl::kCollectedSongLimit, count,
                          add);
    // The second call puts the number of songs found into the tab caption, which the first call
    // set while the list was empty.
    ShowSongList(*item);
}
