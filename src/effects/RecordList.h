#pragma once

#include <QSet>

#include "effects/ListThumbnailRefresher.h"
#include "effects/PanelGridItems.h"
#include "effects/PlaylistBarInterface.h"
#include "platform/ui/UiString.h"

#include <QListWidget>
#include <QPersistentModelIndex>

#include <functional>
#include <memory>

/// The thumbnails of the recordings and photos in the record folder, with play and delete: what both capture panes
/// end with. The two lists differ only in the texts of their context menus and in their loaded-once flags.
class CRecordingsListCtrl : public QListWidget {
    Q_OBJECT

public:
    /// The role that holds an item's full path.
    static constexpr int kPathRole = Qt::UserRole + 1;

    /// The texts of the context menu's two commands.
    struct MenuTexts {
        const UiString& play;
        const UiString& remove;
    };

    ~CRecordingsListCtrl() override;

    /// Gives the main window's side: play opens a file there, delete closes its media first.
    void SetHost(IRightbarHost* host);
    /// What delete calls first, so that a recording into the file ends before the file goes.
    void SetRecordingRelease(std::function<void(const QString& path)> release)
    {
        m_releaseRecording = std::move(release);
    }
    /// Fills the list from the record folder, the first time in the process; later calls do nothing. The folder is
    /// read off the UI thread, and its files join the list once it has been read.
    void LoadFolder();
    /// Empties the list and fills it from the record folder as it is now.
    void Reload();
    /// Whether the folder is still being read for a fill.
    bool IsFilling() const { return m_reading; }
    /// The folder that the list was last filled from; empty before its first fill.
    const QString& Folder() const { return m_folder; }
    /// Appends one file, unless it is listed, and scrolls to it; while the folder is being read, after the folder's
    /// files. Once the list shows a folder, a file of another folder, as one recorded into the folder in use before it
    /// changed, stays out of it.
    void AddFile(const QString& path);
    /// Opens the first selected file in the main window.
    void Play();
    /// Moves the first selected file to the trash, finishing a recording into it and closing the main window's media
    /// first. The item stays when the file does.
    void Delete();
    int SelectedCount() const { return int(selectedItems().size()); }
    QString PathOf(const QListWidgetItem& item) const { return item.data(kPathRole).toString(); }

protected:
    /// `loadedOnce` is the list kind's flag: whether a folder has been loaded in this process.
    CRecordingsListCtrl(QWidget* parent, MenuTexts menu, bool& loadedOnce);

    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct FolderReads;

    void FillFromFolder();
    /// Reads the folder on a thread of its own, which posts the files to the list.
    void ReadFolder(const QString& folder);
    void OnFolderRead(const QStringList& files);
    /// The item of the file, made when it is not listed yet.
    QListWidgetItem& AppendItem(const QString& path);
    bool IsInFolder(const QString& path) const;
    /// Says, without waiting, that the trash refused the file: the item stays.
    void ShowTrashRefused(const QString& path);
    QListWidgetItem* FirstSelected() const;

    MenuTexts m_menu;
    bool& m_loadedOnce;
    IRightbarHost* m_host = nullptr;
    std::function<void(const QString& path)> m_releaseRecording;
    CListThumbnailRefresher m_refresher;
    QString m_folder;
    /// The files listed, each once.
    QSet<QString> m_listed;
    /// Reaches the list from the folder's reader, which nobody waits for: a folder on a mount that hangs keeps it.
    std::shared_ptr<FolderReads> m_reads;
    bool m_reading = false;
    /// A fill was asked for while the folder was being read: what was read is out of date.
    bool m_readAgain = false;
    /// What arrived while the folder was being read: files added, and files deleted that the reader may still give.
    QStringList m_addedMeanwhile;
    QSet<QString> m_deletedMeanwhile;
    /// The item that a resize keeps in view: the newest file added, else the first.
    QPersistentModelIndex m_inView;
};

/// The record pane's list of recordings.
class myToolRightClientRecordListCtrl : public CRecordingsListCtrl {
    Q_OBJECT

public:
    static constexpr int kPlayCommand = 33351;
    static constexpr int kDeleteCommand = 33352;

    explicit myToolRightClientRecordListCtrl(QWidget* parent = nullptr);
    /// Whether a folder has been loaded in this process; tests set it back.
    static bool& LoadedOnce();
};

/// The screen-capture pane's list of captures.
class myToolRightClientScreenCaptureListCtrl : public CRecordingsListCtrl {
    Q_OBJECT

public:
    static constexpr int kPlayCommand = 33343;
    static constexpr int kDeleteCommand = 33344;

    explicit myToolRightClientScreenCaptureListCtrl(QWidget* parent = nullptr);
    /// Whether a folder has been loaded in this process; tests set it back.
    static bool& LoadedOnce();
};

/// The lists as the grid places them over itself.
class CInplaceRecordListCtrl : public myToolRightClientRecordListCtrl {
    Q_OBJECT

public:
    explicit CInplaceRecordListCtrl(QWidget* parent) : myToolRightClientRecordListCtrl(parent) {}
};

class CInplaceCaptureListCtrl : public myToolRightClientScreenCaptureListCtrl {
    Q_OBJECT

public:
    explicit CInplaceCaptureListCtrl(QWidget* parent) : myToolRightClientScreenCaptureListCtrl(parent) {}
};

/// The grid row that holds a list, filling the grid below it.
template <class Inplace>
class CCustomItemListCtrl : public CCustomItemInplace<Inplace> {
public:
    explicit CCustomItemListCtrl(IRightbarHost* host) : CCustomItemInplace<Inplace>(QString(), true, 0), m_host(host) {}

protected:
    QWidget* CreateValueWidget(QWidget* parent) override
    {
        QWidget* window = CCustomItemInplace<Inplace>::CreateValueWidget(parent);
        static_cast<Inplace*>(window)->SetHost(m_host);
        return window;
    }

private:
    IRightbarHost* m_host;
};

using CCustomItemRecordListCtrl = CCustomItemListCtrl<CInplaceRecordListCtrl>;
using CCustomItemCaptureListCtrl = CCustomItemListCtrl<CInplaceCaptureListCtrl>;
