/*
 * Puts the music box together: a search bar on top, the category tree on the left, and a centre
 * view whose list or video area stands above a command bar. The commands that work on the current
 * list pair an action with a state that says when it may run. Adding songs goes through the tree's
 * favourites group, so those paths do nothing until SetTree has been called. Separately,
 * FeedSpectrumToPreview passes the player's meter levels on to the scene overlay.
 */
#include "musicbox/box/MusicBox.h"

#include "content/ProductContext.h"
#include "karaoke/SceneOverlay.h"
#include "karaoke/SongLyrics.h"
#include "musicbox/BtEntryPoints.h"
#include "musicbox/box/CategoryTree.h"
#include "musicbox/box/CommandFlowBar.h"
#include "musicbox/box/LocalSongs.h"
#include "musicbox/box/MusicBoxSearch.h"
#include "musicbox/box/MusicBoxTexts.h"
#include "musicbox/box/SongList.h"
#include "musicbox/box/SongRowPainter.h"
#include "musicbox/player/MusicBoxPlayer.h"
#include "platform/ui/TaskPanel.h"
#include "skin/AlphaSpectrumMeter.h"
#include "skin/Skin.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

namespace {

CChildViewMusicBox* g_musicBox = nullptr;

constexpr QColor kSeparatorColour(191, 0, 0);
constexpr QColor kWaitingColour(191, 219, 255);

/// The waiting picture: a large note on a disc.
QIcon WaitingIcon()
{
    QImage image(CChildViewMusicBoxViewCenterReport::kIconSize, CChildViewMusicBoxViewCenterReport::kIconSize,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3b, 0x82, 0xf6));
    painter.drawEllipse(QRectF(8, 8, 112, 112));
    DrawNotePair(painter, CChildViewMusicBoxViewCenterReport::kIconSize);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

CChildViewMusicBoxViewCenterReport::CChildViewMusicBoxViewCenterReport(QWidget* parent)
    : QWidget(parent), m_icon(WaitingIcon())
{
    setObjectName(QStringLiteral("musicBoxListArea"));
    setFont(Product().Ui.font);
}

void CChildViewMusicBoxViewCenterReport::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Each direct child is stretched over the whole area and so covers the waiting picture, which
    // shows only where no visible child lies on top. A child added later gets its size here at the
    // next resize.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
}

void CChildViewMusicBoxViewCenterReport::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kWaitingColour);
    // A quarter of the spare height goes above the picture and the text follows right below it.
    // With a height of 528 and an icon of 128, top is 100 and the text starts at 228.
    const int top = (height() - kIconSize) / 4;
    m_icon.paint(&painter, QRect((width() - kIconSize) / 2, top, kIconSize, kIconSize));
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, kIconSize + top, width(), height() - kIconSize - top),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, Tr(kWaitPleaseText));
}

CChildViewMusicBoxViewCenterVideo::CChildViewMusicBoxViewCenterVideo(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("musicBoxVideo"));
}

CChildViewMusicBoxViewCenter::CChildViewMusicBoxViewCenter(QWidget* parent)
    : QWidget(parent),
      m_listArea(new CChildViewMusicBoxViewCenterReport(this)),
      m_video(new CChildViewMusicBoxViewCenterVideo(this)),
      m_toolBar(new CommandFlowBar(this)),
      m_tabs(new QTabBar(this)),
      m_commands(this)
{
    setObjectName(QStringLiteral("musicBoxCentre"));
    m_listArea->setGeometry(0, 0, 160, 120);
    m_video->setGeometry(0, 0, 160, 120);
    m_video->hide();
    m_tabs->setFont(Product().Ui.font);
    m_tabs->setDrawBase(false);
    // The tab must exist before its text can be set. It is also added before the signal is
    // connected, so its becoming the current tab does not call OnTabChanged.
    m_tabs->addTab({});
    m_texts.Set([this] { m_tabs->setTabText(0, Tr(kListTabText)); });
    connect(m_tabs, &QTabBar::currentChanged, this, &CChildViewMusicBoxViewCenter::OnTabChanged);
    AddCommands();
    BuildToolBar();
}

CChildViewMusicBoxViewCenter::~CChildViewMusicBoxViewCenter() = default;

void CChildViewMusicBoxViewCenter::AddCommands()
{
    // The actions for check all, remove and empty use m_currentList without a test. They rely on
    // the state given beside them, which is enabled only while there is a list, so keep the two in
    // step when changing either.
    const auto list = [this] { return m_currentList; };
    m_commands.Add(
        Command::MusicItemCheckAll, [this] { m_currentList->CheckAll(); },
        [list] {
            const auto* current = list();
            const bool enabled = current && current->GetItemCount() > 0 && !current->IsArtistList();
            return CommandState(enabled).Checked(enabled && current->AllRowsSelected());
        });
    m_commands.Add(Command::MusicItemAdd, [this] { AddFiles(); });
    m_commands.Add(
        Command::MusicItemRemove, [this] { RemoveFromList(); },
        [list] {
            const auto* current = list();
            return CommandState(current && current->IsFavouriteList() && !current->SelectedRows().empty());
        });
    m_commands.Add(
        Command::MusicItemEmpty, [this] { EmptyList(); },
        [list] {
            const auto* current = list();
            return CommandState(current && current->IsFavouriteList() && current->GetItemCount() > 0);
        });
    m_commands.Add(
        Command::MusicItemAddTo, [this] { ShowAddToMenu(); },
        [list] {
            const auto* current = list();
            return CommandState(current && !current->IsArtistList() && !current->SelectedRows().empty());
        });
    m_commands.Add(
        Command::MusicItemShowLyrics, [] { Product().Karaoke.showLyrics = !Product().Karaoke.showLyrics; },
        [] { return CommandState().Checked(Product().Karaoke.showLyrics); });
    // m_downloadPaused keeps what the engine's toggle returned, so the check mark follows that
    // answer and not the click itself.
    m_commands.Add(
        Command::MusicItemDownloadPause, [this] { m_downloadPaused = BtEngineTogglePause(); },
        [this] { return CommandState().Checked(m_downloadPaused); });
    m_commands.Add(
        Command::MusicItemClose,
        [] {
            if (auto* player = CChildViewMusicBoxViewRightPlayer::Instance())
                player->CloseSong();
        },
        [] {
            const auto* player = CChildViewMusicBoxViewRightPlayer::Instance();
            return CommandState(player && player->engine());
        });
    // One pair of handlers serves the whole range of commands; the index is a list's position in
    // the favourites group. A command is enabled only while AddToEntries offers it, which turns
    // off the one that stands for the list being shown.
    m_commands.Add(
        kMusicAddToCommands, [this](int index) { RunAddTo(int(kMusicAddToCommands.first) + index); },
        [this](int index) {
            const int command = int(kMusicAddToCommands.first) + index;
            const auto entries = AddToEntries();
            return CommandState(
                std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == command; }));
        });
}

void CChildViewMusicBoxViewCenter::BuildToolBar()
{
    m_toolBar->setObjectName(QStringLiteral("musicBoxToolBar"));
    const auto add = [this](Command command, const UiString& text, bool checkable) {
        auto* button = new QToolButton(m_toolBar);
        m_texts.Set(*button, &QToolButton::setText, text);
        button->setCheckable(checkable);
        button->setAutoRaise(true);
        // CommandFlowBar::Button finds a button by this property, and the overflow menu copies it
        // to its entries. Without it ShowAddToMenu could not find the button to open under.
        button->setProperty("controlId", int(command));
        button->setObjectName(QStringLiteral("musicCommand%1").arg(int(command)));
        m_commands.Bind(*button, command);
        m_toolBar->AddButton(*button);
    };
    add(Command::MusicItemCheckAll, kCheckAllText, true);
    m_toolBar->AddSeparator();
    add(Command::MusicItemAdd, kAddFileText, false);
    add(Command::MusicItemRemove, kRemoveFromListText, false);
    add(Command::MusicItemEmpty, kEmptyListText, false);
    m_toolBar->AddSeparator();
    add(Command::MusicItemClose, kCloseSongText, false);
    m_toolBar->AddSeparator();
    add(Command::MusicItemAddTo, kAddToText, false);
    m_toolBar->AddSeparator();
    add(Command::MusicItemShowLyrics, kLyricsText, true);
    m_toolBar->AddSeparator();
    add(Command::MusicItemDownloadPause, kPauseP2PText, true);
}

void CChildViewMusicBoxViewCenter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The top bar takes the tabs' place.
    const int tabHeight = GetTopbarHeight() > 0 ? 0 : m_tabs->sizeHint().height();
    m_tabs->setGeometry(0, 0, width(), tabHeight);
    m_tabs->setVisible(tabHeight > 0);
    const int barHeight = m_toolBar->RowHeight();
    m_toolBar->setGeometry(0, height() - barHeight, width(), barHeight);
    // Both areas get the same rectangle because only one of them is shown at a time. With a height
    // of 400, tabs of 24 and a bar of 30, it starts at 24 and is 346 high; a view shorter than
    // tabs and bar together gets a height of zero, not a negative one.
    const QRect area(0, tabHeight, width(), std::max(0, height() - barHeight - tabHeight));
    m_listArea->setGeometry(area);
    m_video->setGeometry(area);
}

void CChildViewMusicBoxViewCenter::OnTabChanged(int tab)
{
    // An index other than 0 or 1, such as the -1 that Qt sends when no tab is left, hides both
    // areas.
    m_listArea->setVisible(tab == 0);
    m_video->setVisible(tab == 1);
}

void CChildViewMusicBoxViewCenter::RefreshCaption()
{
    if (m_tree && m_currentList)
        m_tree->UpdateMusicBoxTabCaption(m_currentList->ListName(), m_currentList->GetItemCount());
}

void CChildViewMusicBoxViewCenter::RemoveFromList()
{
    // Selecting all of several rows amounts to emptying the list, so it takes the same confirming
    // path as EmptyList. A list with a single row goes to RemoveSelected instead. The caption is
    // refreshed in either case, as it shows the number of songs.
    if (m_currentList->AllRowsSelected() && m_currentList->GetItemCount() > 1)
        m_currentList->ConfirmRemoveAll();
    else if (!m_currentList->SelectedRows().empty())
        m_currentList->RemoveSelected();
    RefreshCaption();
}

void CChildViewMusicBoxViewCenter::EmptyList()
{
    m_currentList->ConfirmRemoveAll();
    RefreshCaption();
}

std::vector<std::pair<int, QString>> CChildViewMusicBoxViewCenter::AddToEntries() const
{
    std::vector<std::pair<int, QString>> entries;
    if (!m_tree || !m_tree->Groups().favourites)
        return entries;
    // Counts every item of the group, including those that get no entry, because RunAddTo turns
    // the command back into an index for GetAt. With lists A, B and C and B on show, A gets the
    // first command and C the third; numbering only the entries would send C's songs to B.
    int position = 0;
    for (const auto& item : m_tree->Groups().favourites->Items()) {
        const auto* list = CChildViewMusicBoxViewLeft::ListOf(*item);
        if (list && list != m_currentList && position < kMusicAddToCommands.Size())
            entries.emplace_back(int(kMusicAddToCommands.first) + position, Tr(kMyFavoritesText) + item->GetCaption());
        ++position;
    }
    return entries;
}

void CChildViewMusicBoxViewCenter::RunAddTo(int command)
{
    if (!m_tree || !m_tree->Groups().favourites || !m_currentList)
        return;
    // Undoes the numbering of AddToEntries, so the order of the favourites group must stay the
    // same between building the menu and choosing from it. A position without a list, or the shown
    // list itself, ends the command with nothing copied.
    CTaskPanelItem* item = m_tree->Groups().favourites->GetAt(command - int(kMusicAddToCommands.first));
    CChildViewMusicBoxViewCenterReportCtrl* target = item ? CChildViewMusicBoxViewLeft::ListOf(*item) : nullptr;
    if (!target || target == m_currentList)
        return;
    BusyScope busy;
    m_currentList->CopySelectedTo(*target);
}

void CChildViewMusicBoxViewCenter::ShowAddToMenu()
{
    QMenu menu(this);
    for (const auto& [command, text] : AddToEntries())
        menu.addAction(text)->setData(command);
    // The bar's own bottom right corner is the fallback for when neither button is visible.
    QPoint corner = m_toolBar->mapToGlobal(QPoint(m_toolBar->width(), m_toolBar->height()));
    // Under its button, or under the bar's menu button that holds it.
    const QWidget* button = m_toolBar->Button(int(Command::MusicItemAddTo));
    if (button && !button->isVisible())
        button = &m_toolBar->MoreButton();
    if (button && button->isVisible())
        corner = button->mapToGlobal(button->rect().bottomRight());
    // The menu runs until a choice is made, and gives null when it is dismissed; then nothing is
    // copied.
    if (const QAction* chosen = menu.exec(corner))
        RunAddTo(chosen->data().toInt());
}

void CChildViewMusicBoxViewCenter::AddFiles()
{
    // Qt parts whole filters with ";;" and the patterns within one with spaces, so a text such as
    // "Audio (*.mp3; *.wma)" has to become "Audio (*.mp3 *.wma)" first.
    const QString filter = QStringLiteral("%1;;%2").arg(
        Tr(kAudioFilesFilterText).replace(QStringLiteral("; "), QStringLiteral(" ")), Tr(kAllFilesFilterText));
    const QStringList paths = QFileDialog::getOpenFileNames(this, Tr(kSongsDialogText), {}, filter);
    for (const QString& path : paths) {
        // Each file is hashed and made into a torrent on this thread, which can take long, so
        // waiting messages get their turn between files. The result is not looked at: a file that
        // gives no record is passed over and the rest still follow.
        AddLocalSong(path);
        PumpMessages();
    }
}

bool CChildViewMusicBoxViewCenter::AddLocalSong(const QString& path)
{
    if (!m_tree || !m_tree->Groups().favourites)
        return false;
    const SongRecord song = MakeLocalSongRecord(path);
    if (!song)
        return false;
    // The list on show names the favourite lists that take the song; with none on show, the first
    // favourite list is asked. If that is missing too, the vector stays empty. True therefore
    // means that a record was made and handed on, not that a certain list now holds it.
    CChildViewMusicBoxViewCenterReportCtrl* current = m_currentList;
    std::vector<FavouriteListEntry> favourites;
    if (current)
        favourites = current->FavouriteLists();
    else if (CTaskPanelItem* first = m_tree->Groups().favourites->GetAt(0))
        if (auto* list = CChildViewMusicBoxViewLeft::ListOf(*first))
            favourites = list->FavouriteLists();
    AddSongToFavouriteList(favourites, song);
    RefreshCaption();
    return true;
}

// The tree takes the centre by reference, so the centre has to be built before it. The centre and
// the search bar in turn need the tree, which does not exist yet when they are made, and receive
// it through SetTree in the body.
CChildViewMusicBox::CChildViewMusicBox(QWidget* parent)
    : QWidget(parent),
      m_search(new mdrToolTopbarMenuMusicBox(this)),
      m_centre(new CChildViewMusicBoxViewCenter(this)),
      m_left(new CChildViewMusicBoxViewLeft(this, *m_centre))
{
    setObjectName(QStringLiteral("musicBox"));
    g_musicBox = this;
    m_search->SetTree(m_left);
    m_centre->SetTree(m_left);
    // Looks the box up on each call and captures nothing, so the provider gives null once the box
    // is gone instead of reaching into a destroyed one.
    SetShownSongListProvider([]() -> ISongRows* {
        CChildViewMusicBox* box = CChildViewMusicBox::Instance();
        return box ? box->Centre().CurrentList() : nullptr;
    });
}

CChildViewMusicBox::~CChildViewMusicBox()
{
    // If another box has been made since, the pointer is that one's, and destroying this box must
    // not clear it.
    if (g_musicBox == this)
        g_musicBox = nullptr;
}

CChildViewMusicBox* CChildViewMusicBox::Instance()
{
    return g_musicBox;
}

void CChildViewMusicBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

void CChildViewMusicBox::Relayout()
{
    const int top = mdrToolTopbarMenuMusicBox::Height();
    // The callback is optional, and without one the left pane is shown. Its answer is read only
    // here, so a change of it takes effect when Relayout next runs. While the pane is hidden the
    // centre takes the full width, but the pane still gets its geometry.
    const bool hidden = m_taskBarHidden && m_taskBarHidden();
    const int left = hidden ? 0 : kLeftWidth;
    m_left->setVisible(!hidden);
    m_search->setGeometry(0, 0, width(), top);
    m_centre->setGeometry(left, top, width() - left, height() - top);
    m_left->setGeometry(0, top, kLeftWidth, height() - top);
}

void CChildViewMusicBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(kLeftWidth - 1, 0, 1, height()), kSeparatorColour);
}

// Does nothing without a player that has a meter. Otherwise it sends the present levels once and
// then sets or removes the sink that sends later ones. Switching off still makes that one call,
// with range and time at zero, so the overlay is not left with the last loud levels.
void FeedSpectrumToPreview(int enable)
{
    CChildViewMusicBoxViewRightPlayer* player = CChildViewMusicBoxViewRightPlayer::Instance();
    AlphaSpectrumMeter* meter = player ? player->meter() : nullptr;
    if (!meter)
        return;
    const auto feed = [enable](const AlphaSpectrumMeter::Levels& levels, int range) {
        // The sink is called long after this function has returned, so the player is looked up
        // afresh and may be null by then. The capture holds only the enable value, no pointer to
        // the player.
        CChildViewMusicBoxViewRightPlayer* current = CChildViewMusicBoxViewRightPlayer::Instance();
        int64_t time = 0;
        if (enable != 0 && current) {
            // Held while the engine is fetched and while it is asked for its position, so both
            // steps fall under the player's lock. Without an engine the time stays 0.
            CAutoLock lock(current->lock);
            if (CMusicPlayerEngine* engine = current->engine())
                time = engine->GetPosition();
        }
        // The overlay gets its own shared copy of the levels, independent of the slot they were
        // read from. Multiplying by enable leaves the range as it is for 1 and makes it zero for
        // 0.
        SetOverlayLevels(std::make_shared<const OverlayLevels>(levels), range * enable, time);
    };
    const auto [levels, range] = meter->GetWriteSlot();
    feed(levels, range);
    // The stage follows the meter for as long as the feed is on.
    meter->SetLevelsSink(enable != 0 ? std::function<void(const AlphaSpectrumMeter::Levels&, int)>(feed) : nullptr);
}
