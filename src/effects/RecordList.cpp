#include "effects/RecordList.h"

#include "content/DataFiles.h"
#include "content/Desktop.h"
#include "content/ProductContext.h"
#include "effects/RecordTexts.h"
#include "effects/TaskTexts.h"
#include "platform/base/Thread.h"
#include "platform/ui/MessageBoxes.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QStyledItemDelegate>

#include <mutex>

namespace {

/// A cell holds the thumbnail and a recording's name on three lines: its date, its time and the rest. The room that it
/// has beside them, in pixels.
constexpr int kNameLines = 3;
constexpr int kCellRoomX = 24;
constexpr int kCellRoomY = 8;

/// The files of a folder that the list shows, by name: all with contents but the thumbnail databases.
QStringList ListedFilesOf(const QString& folder)
{
    QStringList files;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (entry.size() != 0 && entry.suffix().compare(QStringLiteral("db"), Qt::CaseInsensitive) != 0)
            files.append(entry.absoluteFilePath());
    }
    return files;
}

/// Shows a file's name on as many lines as its cell has, broken where it reads well: a recording's name is its date
/// and time, and names that differ only in their time must not be cut to the same date.
class NameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        static const QRegularExpression dateAndTime(QStringLiteral("(\\d{8})(\\d{6})"));
        static const QRegularExpression separator(QStringLiteral("(_)"));
        QString name = QStyledItemDelegate::displayText(value, locale);
        // A zero-width space lets a line break there.
        name.replace(dateAndTime, QStringLiteral("\\1\u200B\\2"));
        name.replace(separator, QStringLiteral("\\1\u200B"));
        return name;
    }
};

} // namespace

/// The list, while it lives, for the folder's readers.
struct CRecordingsListCtrl::FolderReads {
    std::mutex mutex;
    CRecordingsListCtrl* list = nullptr;
};

CRecordingsListCtrl::CRecordingsListCtrl(QWidget* parent, MenuTexts menu, bool& loadedOnce)
    : QListWidget(parent),
      m_menu(menu),
      m_loadedOnce(loadedOnce),
      m_refresher(*this, kPathRole),
      m_reads(std::make_shared<FolderReads>())
{
    m_reads->list = this;
    m_refresher.FollowView();
    setViewMode(QListView::IconMode);
    setIconSize(CListThumbnailRefresher::kThumbnailSize);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(true);
    setTextElideMode(Qt::ElideMiddle);
    setItemDelegate(new NameDelegate(this));
    setGridSize(QSize(CListThumbnailRefresher::kThumbnailSize.width() + kCellRoomX,
                      CListThumbnailRefresher::kThumbnailSize.height() + kNameLines * fontMetrics().lineSpacing() +
                          kCellRoomY));
    // At least one whole item shows: a pane too low for that scrolls its rows.
    setMinimumHeight(gridSize().height() + 2 * frameWidth());
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (QListWidgetItem* item = FirstSelected(); item && item->icon().isNull())
            m_refresher.RefreshItem(*item);
    });
    // The view steps and scrolls by the size its items had when it laid them out; with their thumbnails they are
    // higher than without.
    connect(&m_refresher, &CListThumbnailRefresher::Filled, this, [this] { scheduleDelayedItemsLayout(); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item && item->isSelected() && GetFileSize64(PathOf(*item)) != 0)
            Play();
    });
}

CRecordingsListCtrl::~CRecordingsListCtrl()
{
    // A read still under way then posts nothing; what it posted already goes with the list.
    const std::lock_guard lock(m_reads->mutex);
    m_reads->list = nullptr;
}

myToolRightClientRecordListCtrl::myToolRightClientRecordListCtrl(QWidget* parent)
    : CRecordingsListCtrl(parent, {kPlayFileText, kDeleteFileText}, LoadedOnce())
{
    setObjectName(QStringLiteral("recordList"));
}

bool& myToolRightClientRecordListCtrl::LoadedOnce()
{
    static bool loaded = false;
    return loaded;
}

myToolRightClientScreenCaptureListCtrl::myToolRightClientScreenCaptureListCtrl(QWidget* parent)
    : CRecordingsListCtrl(parent, {kPlayCaptureText, kDeleteCaptureText}, LoadedOnce())
{
    setObjectName(QStringLiteral("captureList"));
}

bool& myToolRightClientScreenCaptureListCtrl::LoadedOnce()
{
    static bool loaded = false;
    return loaded;
}

void CRecordingsListCtrl::LoadFolder()
{
    if (m_loadedOnce)
        return;
    m_loadedOnce = true;
    FillFromFolder();
}

void CRecordingsListCtrl::Reload()
{
    // The old folder's films would hold the new one's pictures up.
    m_refresher.Forget();
    clear();
    m_listed.clear();
    m_addedMeanwhile.clear();
    m_deletedMeanwhile.clear();
    m_loadedOnce = true;
    FillFromFolder();
}

void CRecordingsListCtrl::FillFromFolder()
{
    m_folder = Product().Recording.folder.Get();
    if (m_reading)
        m_readAgain = true;
    else if (!m_folder.isEmpty())
        ReadFolder(m_folder);
}

void CRecordingsListCtrl::ReadFolder(const QString& folder)
{
    // One read at a time: a folder that hangs keeps one thread, not one for each fill asked for meanwhile.
    m_reading = true;
    RunUnjoined("list folder", [reads = m_reads, folder] {
        const QStringList files = ListedFilesOf(folder);
        const std::lock_guard lock(reads->mutex);
        if (CRecordingsListCtrl* list = reads->list)
            QMetaObject::invokeMethod(
                list, [list, files] { list->OnFolderRead(files); }, Qt::QueuedConnection);
    });
}

void CRecordingsListCtrl::OnFolderRead(const QStringList& files)
{
    m_reading = false;
    // A fill asked for meanwhile reads the folder as it is now, and what was read here is of no use to it.
    const bool outdated = std::exchange(m_readAgain, false);
    if (outdated) {
        FillFromFolder();
        // With no folder left to read, what came meanwhile joins the list as it would have with no read at all.
        if (m_reading)
            return;
    }
    for (const QString& path : outdated ? QStringList() : files) {
        if (!m_deletedMeanwhile.contains(path))
            AppendItem(path);
    }
    m_deletedMeanwhile.clear();
    for (const QString& path : std::exchange(m_addedMeanwhile, {}))
        AddFile(path);
    m_refresher.Refresh();
}

QListWidgetItem& CRecordingsListCtrl::AppendItem(const QString& path)
{
    if (m_listed.contains(path)) {
        for (int row = 0; row < count(); ++row)
            if (PathOf(*item(row)) == path)
                return *item(row);
    }
    m_listed.insert(path);
    auto* item = new QListWidgetItem(QFileInfo(path).fileName());
    item->setData(kPathRole, path);
    item->setToolTip(path);
    addItem(item);
    return *item;
}

void CRecordingsListCtrl::AddFile(const QString& file)
{
    if (file.isEmpty())
        return;
    // The folder's files are listed by their absolute paths; a recording into a relative folder is named by its own.
    const QString path = QFileInfo(file).absoluteFilePath();
    if (!IsInFolder(path))
        return;
    if (m_reading) {
        m_addedMeanwhile.append(path);
        return;
    }
    // A file listed already, as a recording that a folder read found while it grew, is the one kept in view.
    QListWidgetItem& added = AppendItem(path);
    // An item without its thumbnail gets the film strip at once, and with it its height: it can be scrolled to now.
    if (added.icon().isNull())
        m_refresher.RefreshItem(added);
    m_inView = indexFromItem(&added);
    scrollToItem(&added);
    m_refresher.Refresh();
}

bool CRecordingsListCtrl::IsInFolder(const QString& path) const
{
    return m_folder.isEmpty() || QFileInfo(path).absoluteDir() == QDir(m_folder);
}

QListWidgetItem* CRecordingsListCtrl::FirstSelected() const
{
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected())
            return item(row);
    return nullptr;
}

void CRecordingsListCtrl::Play()
{
    if (QListWidgetItem* selected = FirstSelected(); selected && m_host)
        m_host->OpenPath(PathOf(*selected));
}

void CRecordingsListCtrl::Delete()
{
    QListWidgetItem* selected = FirstSelected();
    if (!selected)
        return;
    const QString path = PathOf(*selected);
    // The file is in no use when it goes: a recording into it ends first, its file whole, rather than go on into a
    // file in the trash and be lost at its stop. Only the file that plays is closed; the song and a recording that go
    // on with another file stay.
    if (m_releaseRecording)
        m_releaseRecording(path);
    if (m_host && m_host->IsOpen(path))
        m_host->CloseMedia();
    const HRESULT moved = DeleteFileToRecycleBin(path);
    if (QFileInfo::exists(path)) {
        if (Failed(moved))
            ShowTrashRefused(path);
        return;
    }
    m_listed.remove(path);
    if (m_reading) {
        m_deletedMeanwhile.insert(path);
        m_addedMeanwhile.removeAll(path);
    }
    const std::unique_ptr<QListWidgetItem> taken(takeItem(row(selected)));
    // The view would select the next file in its place, and a second Delete would trash a file the user never chose.
    selectionModel()->clear();
    if (count() > 0)
        m_refresher.Refresh();
}

void CRecordingsListCtrl::ShowTrashRefused(const QString& path)
{
    ShowNotice(*window(), Tr(kWarningText), Tr(kTrashRefusedText).arg(QDir::toNativeSeparators(path)),
               QStringLiteral("trashRefused"));
}

void CRecordingsListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    QListWidgetItem* hit = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!hit)
        return;
    setCurrentItem(hit);
    hit->setSelected(true);
    QMenu menu(this);
    QAction* play = menu.addAction(Tr(m_menu.play));
    menu.addSeparator();
    QAction* remove = menu.addAction(Tr(m_menu.remove));
    const QAction* chosen = menu.exec(event->globalPos());
    if (chosen == play)
        Play();
    else if (chosen == remove)
        Delete();
}

void CRecordingsListCtrl::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // The first item, unless a file was added since the list filled: the grid lays the list out again after a
    // recording stops, and that must not take the new file out of view.
    if (count() > 0)
        scrollTo(m_inView.isValid() ? QModelIndex(m_inView) : indexFromItem(item(0)));
}

void CRecordingsListCtrl::SetHost(IRightbarHost* host)
{
    m_host = host;
    if (host)
        m_refresher.SetFilmReader(host->FilmPictureReader());
}
