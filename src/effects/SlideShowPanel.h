#pragma once

#include "effects/ContentPackages.h"
#include "effects/SlideLists.h"
#include "effects/SlideShowPlayer.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/LanguageTexts.h"

#include <QListWidget>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class AlphaButton;
class CListThumbnailRefresher;
class CPropertyGrid;
class CPropertyGridItemBool;
class CTaskPanelGroup;
class QLabel;
class QStackedWidget;
class QToolBar;

/// One list of slide pictures: the local pictures, or a catalogue's demo collection, whose packages are fetched from
/// the content service when they are asked for.
class mdrToolRightbarViewListSlideshowCtrl : public QListWidget, public IPackageDownloadReceiver {
    Q_OBJECT

public:
    static constexpr int kPathRole = Qt::UserRole + 1;
    static constexpr int kRecordRole = Qt::UserRole + 2;
    /// Set on a catalogue row that shows the thumbnail the content service gave for it.
    static constexpr int kServiceThumbnailRole = Qt::UserRole + 3;
    static constexpr int kRowHeight = 64;
    /// The folder of the catalogue's pictures, and their kind on the content service.
    static constexpr const char* kKind = "slideshow";

    mdrToolRightbarViewListSlideshowCtrl(QWidget* parent, bool local);
    ~mdrToolRightbarViewListSlideshowCtrl() override;

    bool IsLocal() const { return m_local; }
    /// Appends a local picture.
    void AddPicture(const QString& path);
    /// Fills a catalogue list from its records.
    void SetRecords(std::vector<PackageRecord> records);
    const std::vector<PackageRecord>& Records() const { return m_records; }
    /// Local: every picture; catalogue: those on disk.
    int PlayableCount() const;
    /// A playable picture at random; empty when there is none.
    QString NextPicturePath() const;
    /// The picture that an item shows: the local file, or where the catalogue keeps it.
    QString PicturePath(int row) const;
    QStringList LocalPaths() const;
    void RefreshThumbnails();
    /// Counts the catalogue pictures on disk, marking them so; clears "Download All" once every one is there.
    void CountDownloaded();
    /// Whether every picture of the list is on disk: always for the local list.
    bool AllOnDisk() const { return m_local || m_downloaded >= count(); }

    /// A double click: shows the picture, after fetching a catalogue picture that is on line or failed before.
    void ActivateItem(int row);
    /// Starts the package's download when it is not on disk and on line or failed; whether it started.
    bool StartItemDownload(int row);
    bool IsDownloadingAll() const { return m_downloadAll; }
    void SetDownloadAll(bool on) { m_downloadAll = on; }
    /// Puts the pictures whose download failed back on line, for a new round of "Download All".
    void ForgetFailures();
    /// With "Download All" on, fetches the first picture that is neither on disk nor failed.
    void ContinueDownloadAll();
    /// Writes every row's text again, after rows have moved.
    void UpdateTexts();
    /// The text of a row, its two lines joined by "\r\n".
    QString ItemText(int row) const;

    void OnDownloadStarted(const std::shared_ptr<PackageDownload>& download) override;
    void OnDownloadProgress(const std::shared_ptr<PackageDownload>& download, uint8_t percent) override;
    void OnDownloadEnded(const std::shared_ptr<PackageDownload>& download, bool stored) override;

Q_SIGNALS:
    /// A double click on a picture that can be shown.
    void PictureActivated(const QString& path);
    /// A download has moved on; `done` once it has ended.
    void DownloadActivity(bool done);
    /// A picture has arrived.
    void PictureDownloaded();
    /// The local list's remove button over a row was pressed.
    void RemoveRequested(int row);

public:
    /// The row under the mouse, -1 for none; the local list shows its remove button there.
    int HotRow() const { return m_hotRow; }
    /// The remove button shown over the hot row: the selected row's own, or the one for any other row.
    AlphaButton* ShownRemoveButton() const;
    /// Where a row's thumbnail lies.
    QRect ThumbnailRect(int row) const;
    /// Whether a catalogue row's picture is downloading.
    bool IsInProgress(int row) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    /// The rows say their state in the interface's language.
    void changeEvent(QEvent* event) override;

private:
    void UpdateItemText(int row);
    PackageRecord* RecordAt(int row);
    const PackageRecord* RecordAt(int row) const;
    int RowOf(const PackageDownload& download) const;
    void StepStates();
    void SetHotRow(int row);
    /// The catalogue's rows in view whose pictures are not on disk get their thumbnails from the content service.
    void FetchVisibleThumbnails();
    void PlaceRemoveButtons();

    bool m_local;
    int m_hotRow = -1;
    AlphaButton* m_hotRemove = nullptr;
    AlphaButton* m_selectedRemove = nullptr;
    std::vector<PackageRecord> m_records;
    std::vector<std::shared_ptr<PackageDownload>> m_downloads;
    int m_downloaded = 0;
    bool m_downloadAll = false;
    /// Rows whose shown percentage still climbs to the one last told, a step each tick.
    std::map<int, uint8_t> m_stepTargets;
    QTimer m_stepTimer;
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
    const std::vector<mdrToolRightbarViewListSlideshowCtrl*>& CatalogueLists() const { return m_catalogue; }
    /// The slides category's caption: its text, with a dot more for each step of a download.
    QString SlidesCaption() const;
    CommandRouter& Commands() { return m_commands; }
    /// The mask that the next slide change uses: the chosen one, else one at random.
    QString PickTransitionMask();
    /// Where the transition list looks for masks, before it is first filled. By default the user's "Transition"
    /// folder, then the one shipped with the program.
    void SetTransitionFolders(QStringList folders) { m_transitionFolders = std::move(folders); }

Q_SIGNALS:
    /// The local list's count changed.
    void LocalCountChanged();

private:
    void AddCommands();
    void AddFiles(const QStringList& paths);
    void AddFolder();
    void RemoveSelected();
    void RemoveRow(int row);
    void EmptyImages();
    void SaveRecent();
    void FillTransitionList();
    void AddCatalogueList(const QString& list, CTaskPanelGroup* group, QObject& taskView);
    void ConnectList(mdrToolRightbarViewListSlideshowCtrl& list);
    void ShowDownloadActivity(bool done);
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
    std::optional<QStringList> m_transitionFolders;
    bool m_catalogueLoaded = false;
    bool m_recentLoaded = false;
    bool m_entryPosted = false;
    int m_activityDots = 0;
    bool m_activityDone = true;
    LanguageTexts m_texts{*this};
};
