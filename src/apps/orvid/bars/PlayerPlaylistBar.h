#pragma once

#include "apps/orvid/bars/PlayerListCtrl.h"
#include "apps/orvid/bars/PlaylistService.h"
#include "apps/orvid/bars/PlaylistThumbnails.h"
#include "effects/PlaylistBarInterface.h"
#include "skin/Skin.h"

#include <QWidget>

/// What the playlist window asks of the main window beyond opening items.
class IPlaylistBarHost : public IPlaylistPlayer {
public:
    /// Forgets where the file was left, so that it opens from its start.
    virtual void ClearResumePosition(const QString& file) = 0;
    /// The open capture devices while a device plays, or null.
    virtual std::unique_ptr<OpenDeviceData> PlayingDevices() const = 0;
    virtual bool IsLoadedWithVideo() const = 0;
    /// True while a file is being opened, before it is loaded.
    virtual bool IsMediaLoading() const = 0;
};

/// The playlist window: one row for each item, with its picture, name and time. Its file is read when it is first
/// shown and written at every change.
class CPlayerPlaylistBar : public QWidget, public IPlaylistBar {
    Q_OBJECT

public:
    static constexpr int kListId = 12002;

    /// `settings` is the store that the rest of the program uses: the playlist's own values go there too.
    CPlayerPlaylistBar(QString path, Profile settings, QWidget* parent = nullptr);
    ~CPlayerPlaylistBar() override;

    PlaylistService& Service() { return m_service; }
    CPlayerListCtrl& List() { return m_list; }
    CPlaylistThumbnailRefresher& Thumbnails() { return m_thumbnails; }
    /// The local files of the rows in view, for their thumbnails, but for the one that plays; none while the rows show
    /// no pictures.
    QStringList FilesInView();
    void SetHost(IPlaylistBarHost* host);

    void Refresh();
    void ResizeColumns();
    void EnsureCurVisible();
    void RemoveRow(int row);
    void OpenRow(int row);
    /// Appends each dropped file as an item and opens the last one.
    void DropFiles(const QStringList& names);
    /// Empties without asking, as other menus do.
    void EmptyNow();
    /// Asks first.
    void AskToEmpty();
    void ExportAs();
    void CopyToClipboard(int row);
    /// The thumbnail of a film has been written: rows that show it read it again.
    void ThumbnailChanged(const QString& file);
    /// The rows' pictures, boxes and colours, the sounds of the list, the picture behind its rows and its remove
    /// buttons, from the skin's playlist section.
    void LoadSkin(const CSkin& skin);
    /// The file that a key of the skin's playlist section names: itself when it is a file of some length, else a
    /// name below the skin's folder. Empty without the key.
    static QString SkinFileOf(const QString& skinFile, const QString& key);

    // IPlaylistBar
    QWidget& Window() override { return *this; }
    QString PlaylistPath() const override { return m_service.PlaylistPath(); }
    void SetPlaylistPath(const QString& path) override { m_service.SetPlaylistPath(path); }
    bool RenamePlaylist(const QString& name) override { return m_service.RenamePlaylist(name); }
    void RedrawBackground() override { m_list.RedrawBackground(); }
    int GetCount() const override { return m_service.GetCount(); }
    int GetSelIdx() const override;
    void RemoveSelectedAndClose() override;
    void PlaySelected() override;
    void Empty() override { EmptyNow(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OnListKey(QKeyEvent& key);
    /// Removes rows, last first, and selects the row now at the highest of them.
    void RemoveRows(std::vector<int> rows, bool toTrash);
    std::vector<int> SelectedRows() const;
    void RequestThumbnail();
    bool ThumbnailRequestAllowed() const;

    PlaylistService m_service;
    CPlayerListCtrl m_list;
    CPlaylistThumbnailRefresher m_thumbnails{[this] { return FilesInView(); }};
    std::function<void(const QString& file)> m_forgetThumbnail;
    /// Without a skin, the program's own dark rows.
    SkinListLook m_look{.shadow = QColor(0, 0, 0),
                        .text = QColor(0xe8, 0xea, 0xef),
                        .highlightText = QColor(0xff, 0xff, 0xff),
                        .busyText = QColor(0xfa, 0xcc, 0x15),
                        .current = QColor(0xff, 0x9f, 0x1c),
                        .selectedColour = QColor(0x2f, 0x5d, 0x9e),
                        .hotColour = QColor(0x30, 0x36, 0x42)};
    IPlaylistBarHost* m_host = nullptr;
    bool m_shown = false;
    /// "ShowPlaylistThumbnails": whether rows show their picture.
    bool m_showPictures = true;
};
