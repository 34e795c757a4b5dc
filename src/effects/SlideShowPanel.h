#pragma once

#include "effects/SlideLists.h"
#include "effects/SlideShowPlayer.h"
#include "platform/ui/CommandRouter.h"

#include <QListWidget>
#include <QWidget>

#include <memory>
#include <vector>

class CListThumbnailRefresher;
class CPropertyGrid;
class CPropertyGridItemBool;
class CTaskPanelGroup;
class QLabel;
class QStackedWidget;
class QToolBar;

/// One list of slide pictures: the local pictures, or a catalogue's demo collection.
class mdrToolRightbarViewListSlideshowCtrl : public QListWidget {
    Q_OBJECT

public:
    static constexpr int kPathRole = Qt::UserRole + 1;
    static constexpr int kRecordRole = Qt::UserRole + 2;

    mdrToolRightbarViewListSlideshowCtrl(QWidget* parent, bool local);
    ~mdrToolRightbarViewListSlideshowCtrl() override;

    bool IsLocal() const { return m_local; }
    /// Appends a local picture.
    void AddPicture(const QString& path);
    /// Fills a catalogue list from its records.
    void SetRecords(std::vector<SlideListRecord> records);
    /// Local: every picture; catalogue: those on disk.
    int PlayableCount() const;
    /// A playable picture at random; empty when there is none.
    QString NextPicturePath() const;
    /// The picture that an item shows: the local file, or where the catalogue keeps it.
    QString PicturePath(int row) const;
    QStringList LocalPaths() const;
    void RefreshThumbnails();
    /// Counts the catalogue pictures on disk, marking them so.
    void CountDownloaded();

Q_SIGNALS:
    /// A double click on a picture that can be shown.
    void PictureActivated(const QString& path);

private:
    void UpdateItemText(int row);

    bool m_local;
    std::vector<SlideListRecord> m_records;
    int m_downloaded = 0;
    std::unique_ptr<CListThumbnailRefresher> m_thumbnails;
};

/// The slide show panel of the right bar: the local pictures and the catalogue's demo collections, the transition
/// masks, and the commands that play them as a slide show over the preview.
class mdrToolRightbarViewListSlideshow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTaskIcon = 24746;

    /// `clearPreview` closes the capture area and the camera before a show takes the preview.
    mdrToolRightbarViewListSlideshow(QWidget* parent, std::function<void()> clearPreview);
    ~mdrToolRightbarViewListSlideshow() override;

    /// Ends a running show before something else takes the preview.
    void StopSlideShow();
    /// Posts the local list's task entry; once.
    void PostTaskEntry(CTaskPanelGroup* group, QObject& taskView);
    /// Each runs once.
    void LoadSlideCatalogue(CTaskPanelGroup* group, QObject& taskView);
    void LoadRecentSlides();
    /// Makes the list with that window the current one; any other window changes nothing.
    void SelectList(QWidget* window);
    /// "Local Image(N)".
    QString LocalCaption() const;

    SlideShowPlayer& Player() { return *m_player; }
    mdrToolRightbarViewListSlideshowCtrl& LocalList() { return *m_local; }
    CommandRouter& Commands() { return m_commands; }
    /// The mask that the next slide change uses: the chosen one, else one at random.
    QString PickTransitionMask();

Q_SIGNALS:
    /// The local list's count changed.
    void LocalCountChanged();

private:
    void AddCommands();
    void AddFiles(const QStringList& paths);
    void AddFolder();
    void RemoveSelected();
    void EmptyImages();
    void SaveRecent();
    void FillTransitionList();
    void AddCatalogueList(const QString& list, CTaskPanelGroup* group, QObject& taskView);
    mdrToolRightbarViewListSlideshowCtrl* Current() const { return m_current; }

    CommandRouter m_commands;
    QToolBar* m_toolBar;
    CPropertyGrid* m_grid;
    CPropertyGridItemBool* m_imageMoving = nullptr;
    QLabel* m_transitionCaption;
    QListWidget* m_transitions;
    QLabel* m_slidesCaption;
    QStackedWidget* m_lists;
    mdrToolRightbarViewListSlideshowCtrl* m_local;
    mdrToolRightbarViewListSlideshowCtrl* m_current;
    std::vector<mdrToolRightbarViewListSlideshowCtrl*> m_catalogue;
    std::unique_ptr<SlideShowPlayer> m_player;
    bool m_transitionsFilled = false;
    bool m_catalogueLoaded = false;
    bool m_recentLoaded = false;
    bool m_entryPosted = false;
};
