/*
 * Shows one list of songs and carries out what the user does with its rows: play, search the
 * artist, record, copy, remove. The songs live in m_entries, while the Qt model holds just a row
 * count that has to follow every change there; ResetRows and AppendRow bring it up to date.
 * Showing the list loads its favourites once and starts a timer that refreshes the status of the
 * visible rows, and hiding it stops the timer. Mouse movement and scrolling set the hot row, which
 * decides where the three hover buttons stand and which song they act on.
 */
#include "musicbox/box/SongList.h"

#include "content/ProductContext.h"
#include "musicbox/box/CategoryTree.h"
#include "musicbox/box/FavouriteStore.h"
#include "musicbox/box/MusicBox.h"
#include "musicbox/box/MusicBoxSearch.h"
#include "musicbox/box/MusicBoxTexts.h"
#include "musicbox/box/SongRowPainter.h"
#include "musicbox/player/MusicBoxPlayer.h"
#include "platform/ui/Command.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/TaskPanel.h"
#include "skin/AlphaButton.h"
#include "skin/AlphaSeekbar.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimerEvent>

#include <thread>

namespace {

constexpr int kPlayButtonLeft = 39;
constexpr int kArtistButtonLeft = 4;
constexpr int kHoverButtonSize = 16;
constexpr int kPlayIconSize = 32;

/// The rows as the view sees them: their count, and what each says of its song's download for the tools that read a
/// list's rows; the list draws them from its entries.
class SongRowsModel final : public QAbstractListModel {
public:
    SongRowsModel(QObject* parent, std::function<QString(int)> statusText)
        : QAbstractListModel(parent), m_statusText(std::move(statusText))
    {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Not as the display role, which the view's search by typed letters would match.
        if (role != Qt::AccessibleTextRole || !index.isValid() || index.row() >= m_rows)
            return {};
        return m_statusText(index.row());
    }
    void SetRows(int rows)
    {
        // A reset makes the view drop its selection and current row, so ResetRows comes here only
        // when the number of rows has changed.
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    void AppendRow()
    {
        // Announcing an insertion instead of a reset leaves the user's selection alone while songs
        // arrive one by one.
        beginInsertRows({}, m_rows, m_rows);
        ++m_rows;
        endInsertRows();
    }

private:
    std::function<QString(int)> m_statusText;
    int m_rows = 0;
};

// Gives every row the same fixed height, as setUniformItemSizes requires, and leaves the drawing
// to SongRowPainter, which gets the list itself and a row number instead of model data.
class SongRowDelegate final : public QStyledItemDelegate {
public:
    SongRowDelegate(CChildViewMusicBoxViewCenterReportCtrl& list) : QStyledItemDelegate(&list), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), CChildViewMusicBoxViewCenterReportCtrl::kRowHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        SongRowPainter::Paint(m_list, *painter, option.rect, index.row(),
                              option.state.testFlag(QStyle::State_Selected));
    }

private:
    CChildViewMusicBoxViewCenterReportCtrl& m_list;
};

// The cast holds because the list's constructor creates its model as a SongRowsModel.
SongRowsModel& Rows(QAbstractListModel* model)
{
    return *static_cast<SongRowsModel*>(model);
}

// Makes a hidden square button from a skin section, or a plain one when the skin yields none. A
// normal image of another width is scaled to fit, so one of 32 by 32 becomes 16 by 16, and is then
// the only image passed on.
AlphaButton* MakeHoverButton(QWidget& parent, const QString& section, int width)
{
    AlphaButton* button = LoadSkinButton(parent, {}, false, Skin().SkinPath(), section, false).button;
    if (!button)
        button = new AlphaButton(&parent);
    const QImage normal = button->NormalImage();
    if (!normal.isNull() && normal.width() != width) {
        const QImage scaled = normal.scaled(width, width, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        button->SetImages(scaled, {}, {}, {});
    }
    button->setFixedSize(width, width);
    button->setCursor(Qt::PointingHandCursor);
    button->hide();
    return button;
}

} // namespace

CChildViewMusicBoxViewCenterReportCtrl::CChildViewMusicBoxViewCenterReportCtrl(QWidget* parent,
                                                                               CChildViewMusicBoxViewLeft* tree,
                                                                               SongListKind kind)
    : QListView(parent),
      m_tree(tree),
      m_kind(kind),
      m_model(new SongRowsModel(this, [this](int row) { return m_entries.GetStatusText(row); }))
{
    setObjectName(QStringLiteral("songList"));
    setModel(m_model);
    setItemDelegate(new SongRowDelegate(*this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    // An artist list takes one row at a time, and its menu offers neither "Check All" nor "Add
    // to...".
    setSelectionMode(IsArtistList() ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events arrive only while a mouse button is held, and the hot row
    // would not follow the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFont(Product().Ui.font);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Skin().BackgroundColour());
    setPalette(colours);
    CreateHoverButtons();
}

CChildViewMusicBoxViewCenterReportCtrl::~CChildViewMusicBoxViewCenterReportCtrl()
{
    StopTimer();
}

void CChildViewMusicBoxViewCenterReportCtrl::CreateHoverButtons()
{
    // The buttons are children of the viewport, so their positions use the same coordinates as
    // visualRect.
    m_playButton = MakeHoverButton(*viewport(), QStringLiteral("Ctrl.MusicButtonPlay"), kHoverButtonSize);
    m_searchButton = MakeHoverButton(*viewport(), QStringLiteral("Ctrl.MusicButtonSearch"), kHoverButtonSize);
    m_recordButton = MakeHoverButton(*viewport(), QStringLiteral("Ctrl.MusicButtonRecord"), kHoverButtonSize);
    m_playButton->setProperty("controlId", int(Command::MusicButtonPlay));
    m_searchButton->setProperty("controlId", int(Command::MusicButtonSearch));
    m_recordButton->setProperty("controlId", int(Command::MusicButtonRecord));
    connect(m_playButton, &QAbstractButton::clicked, this, &CChildViewMusicBoxViewCenterReportCtrl::OnPlayButton);
    connect(m_searchButton, &QAbstractButton::clicked, this, &CChildViewMusicBoxViewCenterReportCtrl::OnSearchButton);
    connect(m_recordButton, &QAbstractButton::clicked, this, &CChildViewMusicBoxViewCenterReportCtrl::OnRecordButton);
}

void CChildViewMusicBoxViewCenterReportCtrl::SetItemCount(int count)
{
    // The entries may cap the count at their array size, so ResetRows asks them for the result
    // instead of using the argument.
    m_entries.SetCount(count);
    ResetRows();
    UpdateRefreshTimer();
}

void CChildViewMusicBoxViewCenterReportCtrl::ResetRows()
{
    const int count = m_entries.Count();
    // With an unchanged count a repaint is enough, and the selection and scroll position survive.
    if (count != m_model->rowCount({}))
        Rows(m_model).SetRows(count);
    else
        viewport()->update();
}

bool CChildViewMusicBoxViewCenterReportCtrl::AddSong(const SongRecord& song, bool save)
{
    // The entries decide first: an empty record or a song already in the list returns false here,
    // before the model or the stored favourites are touched. The model gets its row only after the
    // entry exists, so the view can draw it at once.
    if (!song || !m_entries.Append(song))
        return false;
    Rows(m_model).AppendRow();
    UpdateRefreshTimer();
    if (save)
        SaveSong(*song);
    return true;
}

void CChildViewMusicBoxViewCenterReportCtrl::SaveSong(const MY_MUSIC_ITEM& song)
{
    // The list's name is the key under which its songs are stored and deleted, so it has to be the
    // same for both.
    WriteFavouriteSong(m_name, song);
}

void CChildViewMusicBoxViewCenterReportCtrl::SaveAllSongs()
{
    for (int row = 0; row < GetItemCount(); ++row)
        if (const SongRecord song = GetSongAt(row))
            SaveSong(*song);
}

void CChildViewMusicBoxViewCenterReportCtrl::RemoveSelected()
{
    BusyScope busy;
    for (const SongRecord& song : m_entries.RemoveRows(SelectedRows()))
        DeleteFavouriteSong(m_name, *song);
    // The selection still refers to the old row numbers and has to go before the view shows the
    // shortened list.
    clearSelection();
    ResetRows();
    UpdateRefreshTimer();
    // Rows behind a removed one have moved up, so the old number could mark a different song as
    // playing.
    m_playingRow = -1;
    SetHotRow(-1);
}

void CChildViewMusicBoxViewCenterReportCtrl::RemoveAll()
{
    BusyScope busy;
    for (const SongRecord& song : m_entries.RemoveAll())
        DeleteFavouriteSong(m_name, *song);
    ResetRows();
    StopTimer();
    m_playingRow = -1;
    SetHotRow(-1);
}

void CChildViewMusicBoxViewCenterReportCtrl::ConfirmRemoveAll()
{
    if (AskYesNo(this, Tr(kMusicBoxWarningText), Tr(kReallyDeleteItemsText).arg(m_name)))
        RemoveAll();
    // Runs after a "no" as well, when it just sets the caption again with the same count.
    if (m_tree)
        m_tree->UpdateMusicBoxTabCaption(m_name, GetItemCount());
}

void CChildViewMusicBoxViewCenterReportCtrl::CopySelectedTo(CChildViewMusicBoxViewCenterReportCtrl& target)
{
    // The selected rows are gathered once before the loop. AddSong passes over songs the target
    // already has and saves new ones under the target's name, not under this list's.
    const std::vector<int> rows = SelectedRows();
    if (&target == this || rows.empty())
        return;
    for (const int row : rows) {
        if (const SongRecord song = GetSongAt(row))
            target.AddSong(song, true);
        PumpMessages();
    }
    // An empty target gives -1 here, which EnsureRowVisible ignores.
    target.EnsureRowVisible(target.GetItemCount() - 1);
}

void CChildViewMusicBoxViewCenterReportCtrl::LoadFavourites()
{
    if (m_favouritesLoaded || !IsFavouriteList())
        return;
    // showEvent calls this each time the list is shown; the flag lets the stored songs be read
    // just once. They are added without saving because they come from the store.
    m_favouritesLoaded = true;
    for (const SongRecord& song : ReadFavouriteSongs(m_name))
        AddSong(song, false);
    if (GetItemCount() == 0)
        return;
    // Marks the songs whose files are on this machine; a file check may be slow, so off the UI thread.
    std::vector<SongRecord> songs;
    // The worker gets its own vector of shared records and never touches the list or a widget. A
    // state it sets still shows up in the rows, because both hold the same records.
    for (int row = 0; row < GetItemCount(); ++row)
        songs.push_back(GetSongAt(row));
    // Replacing or destroying a std::jthread asks it to stop and waits for it. The stop is noticed
    // between songs, so the wait can last as long as one file check.
    m_localMarker = std::jthread([songs = std::move(songs)](const std::stop_token& stop) {
        BusyScope busy;
        for (const SongRecord& song : songs) {
            if (stop.stop_requested())
                return;
            if (song && IsLocalSongFile(*song))
                song->SetState(SongState::Local);
        }
    });
}

void CChildViewMusicBoxViewCenterReportCtrl::SearchArtistOf(int index)
{
    const SongRecord song = GetSongAt(index);
    if (!song)
        return;
    const QString artist = GetSongTitleAndArtist(*song).second;
    if (artist.isEmpty())
        return;
    // StartSearch upper-cases the artist itself; the direct way through the tree has to do so
    // here, so that both ask for the same tab.
    if (CChildViewMusicBox* box = CChildViewMusicBox::Instance())
        box->Search().StartSearch(artist);
    else if (m_tree)
        m_tree->OpenCategoryTab(artist.toUpper());
}

void CChildViewMusicBoxViewCenterReportCtrl::ShowSongTitle(int index)
{
    const SongRecord song = GetSongAt(index);
    CChildViewMusicBoxViewRightPlayer* player = CChildViewMusicBoxViewRightPlayer::Instance();
    if (!song || !player || !player->title())
        return;
    const auto [title, artist] = GetSongTitleAndArtist(*song);
    // Both values go into one arg call, so a "%2" inside a title is not taken for a placeholder.
    player->title()->SetTimeText(artist.isEmpty() ? title : QStringLiteral("%1\r\n(%2)").arg(title, artist));
}

void CChildViewMusicBoxViewCenterReportCtrl::PlayItem(int row)
{
    const SongRecord song = GetSongAt(row);
    // The row is checked against the item count too, because GetSongAt also answers for array
    // entries behind the last row.
    if (row < 0 || row >= GetItemCount() || !song)
        return;
    // RepaintRow only schedules the drawing, so when the old and the new row are painted
    // m_playingRow already has its new value. Playing the same row again skips this but still
    // starts the song.
    if (row != m_playingRow) {
        const int old = m_playingRow;
        m_playingRow = -1;
        RepaintRow(old);
        m_playingRow = row;
        RepaintRow(row);
    }
    ShowSongTitle(row);
    PlaySong(song);
}

void CChildViewMusicBoxViewCenterReportCtrl::UpdateRefreshTimer()
{
    // May be called after any change of the rows: it stops the timer of an empty list and does not
    // start a second one while one runs. Artist lists get no timer.
    if (GetItemCount() == 0) {
        StopTimer();
        return;
    }
    if (m_timerId == 0 && !IsArtistList())
        m_timerId = startTimer(kRefreshMilliseconds);
}

void CChildViewMusicBoxViewCenterReportCtrl::StopTimer()
{
    if (m_timerId != 0)
        killTimer(m_timerId);
    // 0 stands for "no timer" and lets UpdateRefreshTimer start a new one later.
    m_timerId = 0;
}

std::vector<int> CChildViewMusicBoxViewCenterReportCtrl::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Qt does not promise the selected rows in list order; sorting makes copied songs arrive in
    // the order they are seen.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool CChildViewMusicBoxViewCenterReportCtrl::AllRowsSelected() const
{
    const int count = GetItemCount();
    // An empty list does not count as fully selected, so "Check All" is not ticked for it.
    return count > 0 && int(selectionModel()->selectedRows().size()) == count;
}

void CChildViewMusicBoxViewCenterReportCtrl::CheckAll()
{
    if (AllRowsSelected())
        clearSelection();
    else
        selectAll();
}

void CChildViewMusicBoxViewCenterReportCtrl::SetRowStatusText(int row, const QString& text)
{
    // The row shows its song's state or this text: a state that changed since the last call may change what it shows
    // though the text stays.
    m_entries.SetStatusText(row, text);
    RepaintRow(row);
}

void CChildViewMusicBoxViewCenterReportCtrl::RepaintRowsNow()
{
    // Paints at once, then handles waiting events except user input, so no click or key press can
    // start another action in the middle of the caller's work.
    viewport()->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::pair<int, int> CChildViewMusicBoxViewCenterReportCtrl::VisibleRowRange() const
{
    const int count = GetItemCount();
    if (count == 0)
        return {-1, -1};
    // Both ends are probed one pixel inside the viewport. When the rows end above the bottom edge
    // the lower probe hits nothing and the last row is used, so three rows in a tall view give 0
    // and 2. An empty list gives -1 for both.
    const int top = std::max(0, RowAt({1, 1}));
    int last = RowAt({1, viewport()->height() - 1});
    if (last < 0)
        last = count - 1;
    return {top, last};
}

void CChildViewMusicBoxViewCenterReportCtrl::EnsureRowVisible(int row)
{
    if (row >= 0 && row < m_model->rowCount({}))
        scrollTo(m_model->index(row, 0));
}

std::vector<FavouriteListEntry> CChildViewMusicBoxViewCenterReportCtrl::FavouriteLists() const
{
    std::vector<FavouriteListEntry> lists;
    if (!m_groups.favourites)
        return lists;
    for (const auto& item : m_groups.favourites->Items()) {
        CChildViewMusicBoxViewCenterReportCtrl* list = CChildViewMusicBoxViewLeft::ListOf(*item);
        FavouriteListEntry entry{item->GetCaption(), item->IsSelected(), {}};
        // The callback may outlive the list, so it holds a QPointer and does nothing once the list
        // is gone. For an item without a list addSong stays empty, and callers have to test it
        // before calling.
        if (list)
            entry.addSong = [list = QPointer(list)](const SongRecord& song, bool save) {
                if (list)
                    list->AddSong(song, save);
            };
        lists.push_back(std::move(entry));
    }
    return lists;
}

int CChildViewMusicBoxViewCenterReportCtrl::RowAt(QPoint position) const
{
    // The position is in viewport coordinates. A point below the last row gives -1, the value used
    // throughout for "no row".
    const QModelIndex index = indexAt(position);
    return index.isValid() ? index.row() : -1;
}

void CChildViewMusicBoxViewCenterReportCtrl::RepaintRow(int row)
{
    // Ignoring numbers outside the model lets callers pass -1 for a hot or playing row that does
    // not exist.
    if (row >= 0 && row < m_model->rowCount({}))
        viewport()->update(visualRect(m_model->index(row, 0)));
}

void CChildViewMusicBoxViewCenterReportCtrl::SetHotRow(int row)
{
    if (row != m_hotRow) {
        const int old = m_hotRow;
        m_hotRow = row;
        RepaintRow(old);
        RepaintRow(row);
    }
    // Runs even when the row number is unchanged, because scrolling may have moved that row and a
    // removal may have put another song in it.
    UpdateHoverButtons();
}

void CChildViewMusicBoxViewCenterReportCtrl::UpdateHoverButtons()
{
    const SongRecord song = GetSongAt(m_hotRow);
    if (m_hotRow < 0 || m_hotRow >= GetItemCount() || !song) {
        m_playButton->hide();
        m_searchButton->hide();
        m_recordButton->hide();
        return;
    }
    const auto [title, artist] = GetSongTitleAndArtist(*song);
    m_playButton->SetTooltipText(QStringLiteral("%1: %2").arg(Tr(kPlaySongTipText), title));
    m_searchButton->SetTooltipText(QStringLiteral("%1: %2").arg(Tr(kSearchArtistTipText), artist));
    m_recordButton->SetTooltipText(Tr(kAutoRecordText));

    const QRect row = visualRect(m_model->index(m_hotRow, 0));
    const bool showSearch = !artist.isEmpty();
    bool showPlay = !title.isEmpty();
    // Recording is offered only for a song whose file is local, and only while the recording
    // preview is not taken.
    bool showRecord = song->State() == SongState::Local && !Product().Recording.preview.state.IsTaken();
    // For a row at left 0 and top 100, play stands at (39, 104), search 16 below it at 120 and
    // record at height 112. Without an artist the search button is hidden and play moves down 8 to
    // 112, which takes record to 120.
    QPoint play(row.left() + kPlayButtonLeft, row.top() + 4);
    if (IsArtistList()) {
        showPlay = showRecord = false;
        // An artist row has just the search button, centred in the row's height.
        play = {row.left() + kArtistButtonLeft, row.top() + (row.height() - m_searchButton->height()) / 2};
    } else if (!showSearch) {
        play.ry() += 8;
    }
    m_playButton->move(play);
    m_searchButton->move(IsArtistList() ? play : play + QPoint(0, 16));
    m_recordButton->setFixedWidth(16);
    m_recordButton->move(viewport()->width() - 20, play.y() + 8);
    m_playButton->setVisible(showPlay);
    m_searchButton->setVisible(showSearch);
    m_recordButton->setVisible(showRecord);
}

QRect CChildViewMusicBoxViewCenterReportCtrl::PlayIconBox(int row) const
{
    if (row < 0 || row >= m_model->rowCount({}))
        return {};
    // A 32 pixel square centred in the row's height, in viewport coordinates. The mouse handlers
    // use it to tell a press on the icon from a press on the rest of the row.
    const QRect rect = visualRect(m_model->index(row, 0));
    return {rect.left() + SongRowPainter::ThumbBoxLeft(), rect.top() + (rect.height() - kPlayIconSize) / 2,
            kPlayIconSize, kPlayIconSize};
}

void CChildViewMusicBoxViewCenterReportCtrl::OnPlayButton()
{
    if (m_hotRow >= 0)
        StartSong(*this, m_hotRow, true);
}

void CChildViewMusicBoxViewCenterReportCtrl::OnSearchButton()
{
    if (m_hotRow >= 0)
        SearchArtistOf(m_hotRow);
}

// Builds the name prefix of a recording from the parts that are known. In English, title "Song",
// artist "Ann" and singer "Bob" give "★Song★Ann★Singer→Bob★"; without a singer it is "★Song★Ann★",
// and with the title alone "★Song★". When all three are empty the result is empty.
QString MakeRecordingTitle(const QString& title, const QString& artist, const QString& singer)
{
    QString text;
    if (!singer.isEmpty())
        text = QStringLiteral("★%1★%2★%3→%4★").arg(title, artist, Tr(kSingerText), singer);
    else if (!artist.isEmpty())
        text = QStringLiteral("★%1★%2★").arg(title, artist);
    else if (!title.isEmpty())
        text = QStringLiteral("★%1★").arg(title);
    // The title goes into a file name, where Windows forbids these characters, so "A/B" becomes
    // "A_B". Each is replaced by one character, and the cut to 64 comes last.
    for (const QChar c : QStringLiteral("\\/:*?<>|"))
        text.replace(c, '_');
    return text.left(64);
}

QString CChildViewMusicBoxViewCenterReportCtrl::RecordingTitleOf(int row) const
{
    const SongRecord song = GetSongAt(row);
    if (!song)
        return {};
    const auto [title, artist] = GetSongTitleAndArtist(*song);
    CProductContext::KaraokeState& karaoke = Product().Karaoke;
    QString singer;
    {
        // The lock covers just the copy of the singer's name and is released before the title is
        // built.
        CAutoLock lock(karaoke.lock);
        singer = karaoke.singerName;
    }
    return MakeRecordingTitle(title, artist, singer);
}

void CChildViewMusicBoxViewCenterReportCtrl::OnRecordButton()
{
    CChildViewMusicBoxViewRightPlayer* player = CChildViewMusicBoxViewRightPlayer::Instance();
    if (m_hotRow < 0 || !player)
        return;
    // The prefix and the flag are set before the song is started, so both are in place when
    // playback begins.
    Product().Recording.namePrefix.Set(RecordingTitleOf(m_hotRow));
    player->autoRecord = true;
    OnPlayButton();
}

void CChildViewMusicBoxViewCenterReportCtrl::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    RebuildRowBackground();
    viewport()->update();
}

void CChildViewMusicBoxViewCenterReportCtrl::RebuildRowBackground()
{
    // The old picture is dropped first, so an empty viewport, a skin without the picture or a
    // failed load leaves no background of the wrong size behind.
    m_rowBackground = {};
    const QSize size = viewport()->size();
    if (size.isEmpty())
        return;
    const QString path =
        GetSkinFilePath(Skin().SkinName(), QStringLiteral("Ctrl.MusicBox"), QStringLiteral("BackgroundList"));
    QImage image;
    if (path.isEmpty() || !image.load(path))
        return;
    // ARGB32 stores one QRgb per pixel without premultiplied colours, which the loop below relies
    // on when it writes through the line pointer and changes only the alpha.
    image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Each pixel keeps its colour and gets alpha 64 of 255, about a quarter opaque; any
        // transparency of the skin's picture is overwritten.
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 64);
    }
    m_rowBackground = std::move(image);
}

void CChildViewMusicBoxViewCenterReportCtrl::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    // Favourites are loaded before the timer is considered, since a list that is still empty would
    // not get one.
    LoadFavourites();
    UpdateRefreshTimer();
}

void CChildViewMusicBoxViewCenterReportCtrl::hideEvent(QHideEvent* event)
{
    QListView::hideEvent(event);
    StopTimer();
}

void CChildViewMusicBoxViewCenterReportCtrl::timerEvent(QTimerEvent* event)
{
    // QListView runs timers of its own, for scrolling among others, and these have to reach the
    // base class.
    if (event->timerId() == m_timerId) {
        RefreshVisibleStatus(*this);
        return;
    }
    QListView::timerEvent(event);
}

void CChildViewMusicBoxViewCenterReportCtrl::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    const QPoint position = event->position().toPoint();
    const int row = RowAt(position);
    SetHotRow(row);
    const bool overIcon = !IsArtistList() && row >= 0 && PlayIconBox(row).contains(position);
    viewport()->setCursor(overIcon ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CChildViewMusicBoxViewCenterReportCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const int row = RowAt(position);
    // The song starts before the base class handles the press, which then selects the row as
    // usual.
    if (event->button() == Qt::LeftButton && !IsArtistList() && row >= 0 && PlayIconBox(row).contains(position))
        StartSong(*this, row, true);
    QListView::mousePressEvent(event);
}

void CChildViewMusicBoxViewCenterReportCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListView::mouseDoubleClickEvent(event);
    const int row = RowAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || row < 0)
        return;
    // A double click on an artist row opens the search for that artist, since such a row is not
    // itself played.
    if (IsArtistList())
        SearchArtistOf(row);
    else
        StartSong(*this, row, true);
}

void CChildViewMusicBoxViewCenterReportCtrl::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    // The real pointer position is checked because a leave event may arrive while the pointer is
    // still inside the list, and the buttons should then stay.
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        SetHotRow(-1);
}

bool CChildViewMusicBoxViewCenterReportCtrl::viewportEvent(QEvent* event)
{
    // The hover buttons are children of the viewport: moving onto them must not drop the hot row.
    if (event->type() == QEvent::Leave && viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos())))
        return true;
    return QListView::viewportEvent(event);
}

void CChildViewMusicBoxViewCenterReportCtrl::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // Scrolling brings another row under a resting pointer without a move event, so the hot row is
    // worked out again here.
    SetHotRow(RowAt(viewport()->mapFromGlobal(QCursor::pos())));
    // Rows that have just come into view get their status now instead of at the next timer tick.
    if (isVisible() && GetItemCount() > 0)
        RefreshVisibleStatus(*this);
}

std::vector<CChildViewMusicBoxViewCenterReportCtrl::MenuEntry>
CChildViewMusicBoxViewCenterReportCtrl::MenuEntries(int row) const
{
    // The menu is described as a flat list: command 0 is a separator, -1 opens a submenu with the
    // given text, -2 returns to the main menu, and other values are real commands.
    // contextMenuEvent turns it into a QMenu, so new entries must not use these three numbers.
    const bool hasRows = GetItemCount() > 0;
    const bool hasSelection = !SelectedRows().empty();
    const bool lyricsShown = Product().Karaoke.showLyrics;
    std::vector<MenuEntry> entries;
    entries.push_back(
        {int(Command::MusicItemCheckAll), Tr(kCheckAllText), hasRows && !IsArtistList(), AllRowsSelected()});
    entries.push_back({});
    entries.push_back({int(Command::MusicItemAdd), Tr(kAddFileText)});
    entries.push_back({int(Command::MusicItemRemove), Tr(kRemoveFromListText), hasSelection && IsFavouriteList()});
    entries.push_back({int(Command::MusicItemEmpty), Tr(kEmptyListText), hasRows && IsFavouriteList()});
    entries.push_back({});
    if (hasSelection && !IsArtistList()) {
        entries.push_back({-1, Tr(kAddToText)});
        if (CChildViewMusicBox* box = CChildViewMusicBox::Instance())
            for (const auto& [command, text] : box->Centre().AddToEntries())
                entries.push_back({command, text});
        entries.push_back({-2, {}});
        entries.push_back({});
    }
    entries.push_back({int(Command::MusicItemShowLyrics), Tr(kLyricsText), true, lyricsShown});
    // A click below the last row passes -1, finds no song and leaves out the copy entries.
    if (const SongRecord song = GetSongAt(row)) {
        const auto [title, artist] = GetSongTitleAndArtist(*song);
        if (!title.isEmpty()) {
            entries.push_back({});
            entries.push_back({int(Command::MusicCopyName), Tr(kCopyNameText).arg(title)});
        }
        if (!artist.isEmpty()) {
            entries.push_back({});
            entries.push_back({int(Command::MusicCopyArtist), Tr(kCopyArtistText).arg(artist)});
        }
    }
    return entries;
}

void CChildViewMusicBoxViewCenterReportCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = RowAt(viewport()->mapFrom(this, event->pos()));
    QMenu menu(this);
    QMenu* target = &menu;
    for (const MenuEntry& entry : MenuEntries(row)) {
        if (entry.command == 0) {
            target->addSeparator();
        } else if (entry.command == -1) {
            target = menu.addMenu(entry.text);
        } else if (entry.command == -2) {
            target = &menu;
        } else {
            QAction* action = target->addAction(entry.text);
            action->setData(entry.command);
            action->setEnabled(entry.enabled);
            // Only a ticked entry is made checkable. The state is worked out afresh each time the
            // menu opens, so the action need not keep it.
            action->setCheckable(entry.checked);
            action->setChecked(entry.checked);
        }
    }
    // exec returns null when the menu is closed without a choice.
    if (const QAction* chosen = menu.exec(event->globalPos()))
        RunMenuCommand(chosen->data().toInt(), row);
}

void CChildViewMusicBoxViewCenterReportCtrl::RunMenuCommand(int command, int row)
{
    CChildViewMusicBox* box = CChildViewMusicBox::Instance();
    // The "Add to..." commands form a set with one command per offered list, so they are tested
    // here instead of as cases of the switch.
    if (kMusicAddToCommands.Contains(Command(command))) {
        if (box)
            box->Centre().RunAddTo(command);
        return;
    }
    switch (Command(command)) {
    case Command::MusicItemCheckAll:
        CheckAll();
        break;
    case Command::MusicItemAdd:
        if (box)
            box->Centre().AddFiles();
        break;
    case Command::MusicItemRemove:
        // Asks first only when the whole list would go and it has more than one song: 5 of 5 rows
        // ask, while 3 of 5 or a single song go at once.
        if (AllRowsSelected() && GetItemCount() > 1)
            ConfirmRemoveAll();
        else
            RemoveSelected();
        // RemoveSelected does not touch the caption itself, so the new count is passed on here.
        if (m_tree)
            m_tree->UpdateMusicBoxTabCaption(m_name, GetItemCount());
        break;
    case Command::MusicItemEmpty:
        ConfirmRemoveAll();
        break;
    case Command::MusicItemShowLyrics:
        // The flag belongs to the shared karaoke state, not to this list, so the menus of other
        // lists show the same tick.
        Product().Karaoke.showLyrics = !Product().Karaoke.showLyrics;
        break;
    case Command::MusicCopyName:
    case Command::MusicCopyArtist:
        // The song is looked up again by its row, and if no song is there by now the clipboard
        // keeps its content.
        if (const SongRecord song = GetSongAt(row)) {
            const auto [title, artist] = GetSongTitleAndArtist(*song);
            QApplication::clipboard()->setText(Command(command) == Command::MusicCopyName ? title : artist);
        }
        break;
    default:
        break;
    }
}
