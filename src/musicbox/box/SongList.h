#pragma once

// One song list of the music box: the songs of a favourite list, a music category, an artist letter or a search, drawn
// row by row from their records, with three buttons over the row under the mouse, the song menu, and a timer that
// keeps the download status of the rows on screen up to date.

#include "musicbox/box/SongEntries.h"
#include "musicbox/player/SongDownload.h"

#include <QImage>
#include <QListView>
#include <QPointer>

#include <thread>

class AlphaButton;
class CChildViewMusicBoxViewLeft;
class CTaskPanelGroup;
class QAbstractListModel;

/// The groups of the category tree that a list knows.
struct MusicBoxGroups {
    CTaskPanelGroup* own = nullptr;
    CTaskPanelGroup* favourites = nullptr;
    CTaskPanelGroup* categories = nullptr;
    CTaskPanelGroup* artists = nullptr;
    CTaskPanelGroup* search = nullptr;
};

/// Where a list's songs come from, for its behaviour.
enum class SongListKind { Favourite, Category, TorrentCategory, Artist, Search };

class CChildViewMusicBoxViewCenterReportCtrl : public QListView, public ISongRows {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 38;
    static constexpr int kRefreshTimerId = 24702;
    static constexpr int kRefreshMilliseconds = 1000;
    /// Artist and search lists take no more.
    static constexpr int kCollectedSongLimit = 512;

    /// `tree` is the category tree that made the list; it chooses the tab caption and the search.
    CChildViewMusicBoxViewCenterReportCtrl(QWidget* parent, CChildViewMusicBoxViewLeft* tree, SongListKind kind);
    ~CChildViewMusicBoxViewCenterReportCtrl() override;

    const QString& ListName() const { return m_name; }
    void SetListName(const QString& name) { m_name = name; }
    SongListKind Kind() const { return m_kind; }
    bool IsArtistList() const { return m_kind == SongListKind::Artist; }
    void SetGroups(const MusicBoxGroups& groups) { m_groups = groups; }
    const MusicBoxGroups& Groups() const { return m_groups; }
    void SetContentService(CBtService* service) { m_service = service; }
    /// The torrent whose files a torrent category lists.
    InfoHash& TorrentInfoHash() { return m_infoHash; }

    CSongEntries& Entries() { return m_entries; }
    SongRecord GetSongAt(int index) const { return m_entries.GetSongAt(index); }
    int GetItemCount() const { return m_entries.Count(); }
    /// Tells the view that the entries changed behind its back (a loader filled them), and starts or stops the timer.
    void SetItemCount(int count);

    /// Adds the song unless one of its identity is there; `save` writes it into the list's favourites.
    bool AddSong(const SongRecord& song, bool save);
    void SaveSong(const MY_MUSIC_ITEM& song);
    void SaveAllSongs();
    void RemoveSelected();
    void RemoveAll();
    /// Asks before emptying the list, then refreshes the tab caption.
    void ConfirmRemoveAll();
    void CopySelectedTo(CChildViewMusicBoxViewCenterReportCtrl& target);
    /// Loads the list's favourites once: on its first showing.
    void LoadFavourites();
    void SearchArtistOf(int index);
    void ShowSongTitle(int index);
    void UpdateRefreshTimer();
    bool IsTimerRunning() const { return m_timerId != 0; }

    /// Rows chosen by the user, in order.
    std::vector<int> SelectedRows() const;
    bool AllRowsSelected() const;
    /// Selects every row, or clears the selection when all are selected.
    void CheckAll();
    /// The song menu's entries and their states, and what choosing one does; for the menu and its tests.
    void RunMenuCommand(int command, int row);
    /// The entries of the menu that would open at the row, as (command, text, enabled, checked); 0 for a separator,
    /// and -1 opens the "Add to..." submenu, whose entries follow up to a -2.
    struct MenuEntry {
        int command = 0;
        QString text;
        bool enabled = true;
        bool checked = false;
    };
    std::vector<MenuEntry> MenuEntries(int row) const;
    /// The recording title that Auto Record gives the row's song.
    QString RecordingTitleOf(int row) const;

    /// The row under the mouse, or -1.
    int HotRow() const { return m_hotRow; }
    AlphaButton* PlayButton() const { return m_playButton; }
    AlphaButton* SearchButton() const { return m_searchButton; }
    AlphaButton* RecordButton() const { return m_recordButton; }
    /// Shows the buttons over the hot row, or hides them.
    void UpdateHoverButtons();
    /// The box of the row's play icon, where a click plays it.
    QRect PlayIconBox(int row) const;

    // ISongRows
    int SongRowCount() const override { return GetItemCount(); }
    SongRecord SongAtRow(int row) const override { return GetSongAt(row); }
    QString RowStatusText(int row) const override { return m_entries.GetStatusText(row); }
    void SetRowStatusText(int row, const QString& text) override;
    void RepaintRowsNow() override;
    void PlayItem(int row) override;
    bool IsFavouriteList() const override { return m_kind == SongListKind::Favourite; }
    bool IsTorrentCategoryList() const override { return m_kind == SongListKind::TorrentCategory; }
    CBtService* ContentService() const override { return m_service; }
    bool IsListVisible() const override { return isVisible(); }
    std::pair<int, int> VisibleRowRange() const override;
    int PlayingRow() const override { return m_playingRow; }
    void EnsureRowVisible(int row) override;
    std::vector<FavouriteListEntry> FavouriteLists() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class SongRowPainter;

    void CreateHoverButtons();
    void SetHotRow(int row);
    void RepaintRow(int row);
    void StopTimer();
    void OnPlayButton();
    void OnSearchButton();
    void OnRecordButton();
    void ResetRows();
    void RebuildRowBackground();
    int RowAt(QPoint viewportPosition) const;

    CChildViewMusicBoxViewLeft* m_tree;
    SongListKind m_kind;
    QString m_name;
    InfoHash m_infoHash{};
    MusicBoxGroups m_groups;
    CBtService* m_service = nullptr;
    CSongEntries m_entries;
    QAbstractListModel* m_model;
    AlphaButton* m_playButton = nullptr;
    AlphaButton* m_searchButton = nullptr;
    AlphaButton* m_recordButton = nullptr;
    QImage m_rowBackground;
    int m_hotRow = -1;
    int m_playingRow = -1;
    int m_timerId = 0;
    bool m_favouritesLoaded = false;
    /// Marks the loaded favourites whose files are here; the list waits for it when it goes.
    std::jthread m_localMarker;
};

/// The size column's text: K, M or G with one decimal.
QString FormatSongSizeText(const MY_MUSIC_ITEM& song);
/// "★title★artist★Singer→singer★" and its shorter forms, with the characters that no file name may hold replaced,
/// cut to 64 characters.
QString MakeRecordingTitle(const QString& title, const QString& artist, const QString& singer);
