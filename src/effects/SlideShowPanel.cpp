/*
 * Runs the slide show's panel: one list of local pictures and lists of downloadable ones, stacked
 * with one of them current, beside the player, the transitions and the commands. The player asks
 * back for the next picture and mask, and the answer comes from `m_current` at that moment, so
 * selecting another list changes what a running show takes next. Lists report activations,
 * downloads and removals by signals, which the panel answers by playing, refreshing captions or
 * saving. A download's progress lives in its record's state. Stored pictures, transitions and the
 * catalogue are each read once, behind a flag.
 */
#include "effects/SlideShowPanel.h"

#include "content/DataFiles.h"
#include "content/Desktop.h"
#include "content/ProductContext.h"
#include "effects/DrawnIcons.h"
#include "effects/ListThumbnailRefresher.h"
#include "effects/PackageThumbnails.h"
#include "effects/SlideShowTexts.h"
#include "effects/TaskEntries.h"
#include "effects/ThumbRowPaint.h"
#include "musicbox/Catalogue.h"
#include "platform/base/Paths.h"
#include "platform/base/Random.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/PropertyGrid.h"
#include "preview/SourceGraphs.h"
#include "skin/AlphaButton.h"
#include "skin/Skin.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSlideSettingsSection = QStringLiteral("Settings");
constexpr int kTransitionRows = 5;
constexpr QSize kLocalListSize{320, 240};

constexpr int kStepsShown = 8;
constexpr auto kStepInterval = std::chrono::milliseconds(10);
constexpr int kActivityDots = 6;

// A state that is a percentage has no text here and gives an empty string; `ItemText` handles
// percentages before it asks.
QString StateText(uint8_t state)
{
    switch (state) {
    case PackageState::kOnline:
        return Tr(kOnLineText);
    case PackageState::kFailed:
        return Tr(kFailText);
    case PackageState::kStarted:
        return Tr(kDownloadingText);
    case PackageState::kDone:
        return Tr(kLocalText);
    default:
        return {};
    }
}

// A file of size 0 counts as absent, so an empty leftover does not pass for a picture.
bool IsPresent(const QString& path)
{
    return !path.isEmpty() && GetFileSize64(path) != 0;
}

/// A folder, in the dark panels' line colour.
QIcon FolderIcon()
{
    return DrawnIcon([](QPainter& painter) {
        painter.setPen(QPen(QColor(0xd0, 0xd4, 0xdc), 2));
        painter.setBrush(Qt::NoBrush);
        QPainterPath folder;
        folder.moveTo(4, 9);
        folder.lineTo(12, 9);
        folder.lineTo(15, 12);
        folder.lineTo(28, 12);
        folder.lineTo(28, 26);
        folder.lineTo(4, 26);
        folder.closeSubpath();
        painter.drawPath(folder);
    });
}

/// The setting's name is the text of the option in the language in use.
QString ImageMovingValueName()
{
    return Tr(kImageMovingText);
}

/// Draws a row as the skin's thumbnail lists do: the look's row picture, the thumbnail in its box, and the two lines
/// of text over their shadow, in the busy colour while the picture downloads.
class SlideRowDelegate : public QStyledItemDelegate {
public:
    explicit SlideRowDelegate(mdrToolRightbarViewListSlideshowCtrl& list) : QStyledItemDelegate(&list), m_list(list) {}

    // Every row has the same height, which `setUniformItemSizes` in the list's constructor relies
    // on: the view measures one row and takes it for all.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), mdrToolRightbarViewListSlideshowCtrl::kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const SkinListLook& look = Skin().ThumbListLook();
        const int row = index.row();
        const bool selected = option.state & QStyle::State_Selected;
        const bool hot = row == m_list.HotRow();
        const QRect rect = option.rect;
        painter->save();
        // The box comes from the list, so that the thumbnail is drawn exactly where
        // `mousePressEvent` and `mouseMoveEvent` test for the pointer.
        const QRect box = m_list.ThumbnailRect(row);
        PaintThumbRowPicture(*painter, look, rect, selected, hot, box,
                             qvariant_cast<QIcon>(index.data(Qt::DecorationRole)));
        // The busy colour wins over the selection's, so a selected row still shows that its
        // picture is downloading.
        PaintThumbRowText(*painter, look, rect, box, m_list.ItemText(row),
                          m_list.IsInProgress(row) ? look.busyText
                          : selected               ? look.highlightText
                                                   : look.text);
        painter->restore();
    }

private:
    mdrToolRightbarViewListSlideshowCtrl& m_list;
};

} // namespace

// A list of pictures

mdrToolRightbarViewListSlideshowCtrl::mdrToolRightbarViewListSlideshowCtrl(QWidget* parent, bool local)
    : QListWidget(parent), m_local(local)
{
    setObjectName(local ? QStringLiteral("localSlideList") : QStringLiteral("catalogueSlideList"));
    setIconSize(CListThumbnailRefresher::kThumbnailSize);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setWordWrap(true);
    // A row's state and size fit beside its thumbnail with the scroll bar shown.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.88);
    setFont(small);
    resize(local ? kLocalListSize : kLocalListSize / 2);
    setItemDelegate(new SlideRowDelegate(*this));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_thumbnails = std::make_unique<CListThumbnailRefresher>(*this, kPathRole);
    m_stepTimer.setInterval(kStepInterval);
    connect(&m_stepTimer, &QTimer::timeout, this, [this] { StepStates(); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { ActivateItem(row(item)); });
    // A catalogue's list ends here: it gets no remove buttons, and without mouse tracking its hot
    // row changes only while a mouse button is held.
    if (!local)
        return;
    // The local list's pictures can be taken out with the button over the row under the mouse.
    setMouseTracking(true);
    const QString skinFile = Skin().SkinPath();
    m_hotRemove = LoadSkinButton(*viewport(), Tr(kRemoveFileText), false, skinFile,
                                 QStringLiteral("Ctrl.PlaylistRemoveButtonMouseover"), false)
                      .button;
    m_selectedRemove = LoadSkinButton(*viewport(), Tr(kRemoveFileText), false, skinFile,
                                      QStringLiteral("Ctrl.PlaylistRemoveButtonSelected"), false)
                           .button;
    // There are two buttons, one for a hot row and one for a row that is hot and selected as well.
    // Either may be null, so each use checks for it.
    for (AlphaButton* button : {m_hotRemove, m_selectedRemove}) {
        if (!button)
            continue;
        if (button->HasImages())
            button->setFixedSize(button->NormalImage().size());
        // The row is looked up at the click, not when connecting, because both the current and the
        // hot row change all the time. The list only asks for the removal; the panel's `RemoveRow`
        // deletes the item and saves.
        connect(button, &QAbstractButton::clicked, this, [this, selected = button == m_selectedRemove] {
            const int row = selected ? currentRow() : m_hotRow;
            if (item(row))
                Q_EMIT RemoveRequested(row);
        });
    }
    connect(this, &QListWidget::currentRowChanged, this, [this] { PlaceRemoveButtons(); });
}

mdrToolRightbarViewListSlideshowCtrl::~mdrToolRightbarViewListSlideshowCtrl() = default;

void mdrToolRightbarViewListSlideshowCtrl::AddPicture(const QString& path)
{
    auto* item = new QListWidgetItem(this);
    item->setData(kPathRole, path);
    UpdateItemText(count() - 1);
}

// Replaces both records and rows. Each item keeps its record's index in `kRecordRole`, so
// `m_records` must not be reordered or shortened without filling the rows again. The count of
// downloaded pictures is not touched; `CountDownloaded` has to follow.
void mdrToolRightbarViewListSlideshowCtrl::SetRecords(std::vector<PackageRecord> records)
{
    m_records = std::move(records);
    clear();
    for (size_t i = 0; i < m_records.size(); ++i) {
        auto* item = new QListWidgetItem(this);
        const QString package = MakeLocalEffectPath(kKind, m_records[i]);
        item->setData(kPathRole, package);
        item->setData(kRecordRole, int(i));
        // A picture not on disk shows the thumbnail fetched for it before.
        if (const QString thumbnail = PackageThumbnailPath(package); !package.isEmpty() && !IsPresent(package)) {
            if (const QImage picture = CListThumbnailRefresher::ThumbnailOf(thumbnail); !picture.isNull()) {
                item->setIcon(QIcon(QPixmap::fromImage(picture)));
                // Marks the row as having its thumbnail, so that `FetchVisibleThumbnails` does not
                // ask for it.
                item->setData(kServiceThumbnailRole, true);
            }
        }
        UpdateItemText(int(i));
    }
    if (count() > 0)
        scrollToItem(this->item(0));
}

PackageRecord* mdrToolRightbarViewListSlideshowCtrl::RecordAt(int row)
{
    return const_cast<PackageRecord*>(std::as_const(*this).RecordAt(row));
}

// Gives null for the local list, a row that does not exist and an index out of range. Callers use
// this as their test for "no record". The pointer leads into `m_records` and is void once
// `SetRecords` replaces them.
const PackageRecord* mdrToolRightbarViewListSlideshowCtrl::RecordAt(int row) const
{
    const QListWidgetItem* it = item(row);
    if (m_local || !it)
        return nullptr;
    const int index = it->data(kRecordRole).toInt();
    return index >= 0 && size_t(index) < m_records.size() ? &m_records[size_t(index)] : nullptr;
}

// The file on disk is asked first, so a present package reads as local whatever its record says.
// After that a state below `kDone` is itself the percentage: state 42 shows as "42%". The
// remaining states have words, and an unknown one leaves the row's text empty.
QString mdrToolRightbarViewListSlideshowCtrl::ItemText(int row) const
{
    const QListWidgetItem* it = item(row);
    if (!it)
        return {};
    const QString path = it->data(kPathRole).toString();
    if (m_local)
        return FormatSlideItemText(row, GetFileSize64(path), Tr(kLocalText), path);
    const PackageRecord* record = RecordAt(row);
    if (!record)
        return {};
    const QString name = record->Name() + ".duv";
    if (IsPresent(path))
        return FormatSlideItemText(row, record->Size(), Tr(kLocalText), name);
    if (record->State() < PackageState::kDone)
        return FormatSlideItemPercent(row, record->Size(), record->State(), name);
    const QString state = StateText(record->State());
    return state.isEmpty() ? QString() : FormatSlideItemText(row, record->Size(), state, name);
}

void mdrToolRightbarViewListSlideshowCtrl::UpdateTexts()
{
    for (int row = 0; row < count(); ++row)
        UpdateItemText(row);
}

void mdrToolRightbarViewListSlideshowCtrl::changeEvent(QEvent* event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        UpdateTexts();
}

void mdrToolRightbarViewListSlideshowCtrl::UpdateItemText(int row)
{
    // The formatted text has "\r\n" between its lines; the item's text takes a plain "\n".
    if (QListWidgetItem* it = item(row))
        it->setText(ItemText(row).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// The local list counts all its rows. A catalogue's list gives the number found by the last
// `CountDownloaded`, so it is only as fresh as that call.
int mdrToolRightbarViewListSlideshowCtrl::PlayableCount() const
{
    return m_local ? count() : m_downloaded;
}

QString mdrToolRightbarViewListSlideshowCtrl::PicturePath(int row) const
{
    const QListWidgetItem* it = item(row);
    return it ? it->data(kPathRole).toString() : QString();
}

QString mdrToolRightbarViewListSlideshowCtrl::NextPicturePath() const
{
    const int playable = PlayableCount();
    if (playable <= 0)
        return {};
    // A catalogue's list has gaps, so the random number picks the k-th downloaded row rather than
    // a row. With 3 downloaded at rows 2, 5 and 9 and a random value of 7, k is 1 and row 5 is
    // taken. `k` falls only on rows that are done, because the test before it ends the condition
    // for the others.
    int k = RandomInt30() % playable;
    if (m_local)
        return PicturePath(k);
    for (int row = 0; row < count(); ++row) {
        const PackageRecord* record = RecordAt(row);
        if (record && record->State() == PackageState::kDone && k-- == 0)
            return PicturePath(row);
    }
    // Reached when fewer rows are done than were counted; the caller gets an empty path.
    return {};
}

QStringList mdrToolRightbarViewListSlideshowCtrl::LocalPaths() const
{
    QStringList paths;
    for (int row = 0; row < count(); ++row)
        paths.push_back(PicturePath(row));
    return paths;
}

void mdrToolRightbarViewListSlideshowCtrl::RefreshThumbnails()
{
    m_thumbnails->Refresh();
}

// Counts from nothing each time, so calling it again does no harm. A package found on disk is
// marked done even if its record said otherwise, which is how pictures from an earlier run become
// playable.
void mdrToolRightbarViewListSlideshowCtrl::CountDownloaded()
{
    m_downloaded = 0;
    for (int row = 0; row < count(); ++row) {
        PackageRecord* record = RecordAt(row);
        if (record && (record->State() == PackageState::kDone || IsPresent(PicturePath(row)))) {
            record->SetState(PackageState::kDone);
            ++m_downloaded;
            UpdateItemText(row);
        }
    }
    if (AllOnDisk())
        m_downloadAll = false;
}

// For a catalogue's row a download is tried first. When none starts, the picture is either on disk
// and gets played, or on its way or not to be had, and then nothing happens.
void mdrToolRightbarViewListSlideshowCtrl::ActivateItem(int row)
{
    if (!item(row))
        return;
    if (!m_local && StartItemDownload(row))
        return;
    const QString path = PicturePath(row);
    if (IsPresent(path))
        Q_EMIT PictureActivated(path);
}

bool mdrToolRightbarViewListSlideshowCtrl::StartItemDownload(int row)
{
    PackageRecord* record = RecordAt(row);
    if (!record)
        return false;
    auto download = std::make_shared<PackageDownload>();
    // The address is handed in to be filled along with the path; both are checked before anything
    // starts.
    download->path = MakeContentFilePath(kKind, *record, download->url);
    // A failed picture is fetched again when asked for again; one on its way is not fetched twice.
    const bool fetchable = record->State() == PackageState::kOnline || record->State() == PackageState::kFailed;
    if (download->path.isEmpty() || download->url.isEmpty() || IsPresent(download->path) || !fetchable)
        return false;
    download->record = *record;
    download->row = row;
    download->mode = DownloadMode::SlideShow;
    // Marked at once, so that another click or "Download All" meanwhile starts no second download of it.
    record->SetState(PackageState::kStarted);
    UpdateItemText(row);
    // Listed before the start, because `OnDownloadEnded` takes the download out again; in the
    // other order, an end reported during the call would leave the entry behind.
    m_downloads.push_back(download);
    StartEffectDownload(download, this);
    return true;
}

void mdrToolRightbarViewListSlideshowCtrl::ForgetFailures()
{
    for (int row = 0; row < count(); ++row)
        if (PackageRecord* record = RecordAt(row); record && record->State() == PackageState::kFailed) {
            record->SetState(PackageState::kOnline);
            UpdateItemText(row);
        }
}

// Starts at most one download a call; `OnDownloadEnded` calls it again for the next. Failed rows
// must be skipped here, since `StartItemDownload` accepts them and the round would try the same
// broken picture over and over. A row already downloading is refused there, and the loop goes on
// to the one after it.
void mdrToolRightbarViewListSlideshowCtrl::ContinueDownloadAll()
{
    if (m_local || !m_downloadAll)
        return;
    for (int row = 0; row < count(); ++row) {
        const PackageRecord* record = RecordAt(row);
        if (!record || record->State() == PackageState::kFailed || record->State() == PackageState::kDone ||
            IsPresent(PicturePath(row)))
            continue;
        if (StartItemDownload(row))
            return;
    }
}

// The row is found by comparing records rather than kept from the start, as the list may have been
// filled anew meanwhile. A record no longer shown gives -1, for which `UpdateItemText` does
// nothing.
int mdrToolRightbarViewListSlideshowCtrl::RowOf(const PackageDownload& download) const
{
    for (int row = 0; row < count(); ++row)
        if (const PackageRecord* record = RecordAt(row); record && *record == download.record)
            return row;
    return -1;
}

void mdrToolRightbarViewListSlideshowCtrl::OnDownloadStarted(const std::shared_ptr<PackageDownload>& download)
{
    download->record.SetState(PackageState::kStarted);
    UpdateItemText(RowOf(*download));
}

void mdrToolRightbarViewListSlideshowCtrl::OnDownloadProgress(const std::shared_ptr<PackageDownload>& download,
                                                              uint8_t percent)
{
    PackageRecord& record = download->record;
    const int row = RowOf(*download);
    // The last percent stands until the package is checked: only its end says that it is on disk.
    const auto shown = uint8_t(std::min<int>(percent, PackageState::kDone - 1));
    if (row < 0 || shown == record.State())
        return;
    Q_EMIT DownloadActivity(false);
    // The percentage climbs by steps, only the last few of them shown.
    const int from = std::max(int(shown) - kStepsShown, int(int8_t(record.State())) + 1);
    if (from < shown) {
        record.SetState(uint8_t(from));
        m_stepTargets[row] = shown;
        m_stepTimer.start();
    } else {
        record.SetState(shown);
        m_stepTargets.erase(row);
    }
    UpdateItemText(row);
}

// Raises each climbing row by one per tick. A row leaves the map once its state has reached the
// target or its record is gone, and the timer stops when no row is left; the next progress report
// starts it again.
void mdrToolRightbarViewListSlideshowCtrl::StepStates()
{
    for (auto target = m_stepTargets.begin(); target != m_stepTargets.end();) {
        PackageRecord* record = RecordAt(target->first);
        if (!record || record->State() >= target->second) {
            // `erase` gives the next element, so the iterator advances either here or at the
            // loop's end, not both.
            target = m_stepTargets.erase(target);
            continue;
        }
        record->SetState(uint8_t(record->State() + 1));
        UpdateItemText(target->first);
        ++target;
    }
    if (m_stepTargets.empty())
        m_stepTimer.stop();
}

void mdrToolRightbarViewListSlideshowCtrl::OnDownloadEnded(const std::shared_ptr<PackageDownload>& download,
                                                           bool stored)
{
    std::erase(m_downloads, download);
    const int row = RowOf(*download);
    // Ends the row's climb, so that the timer does not go on counting for a download that is over.
    m_stepTargets.erase(row);
    download->record.SetState(stored ? PackageState::kDone : PackageState::kFailed);
    UpdateItemText(row);
    if (stored) {
        // Counted before `PictureDownloaded` goes out, because the panel then plays, and the
        // player goes by `PlayableCount`.
        CountDownloaded();
        if (QListWidgetItem* arrived = item(row))
            m_thumbnails->RefreshItem(*arrived);
    }
    // A failed picture is passed over: "Download All" goes on with the next.
    ContinueDownloadAll();
    Q_EMIT DownloadActivity(true);
    if (stored)
        Q_EMIT PictureDownloaded();
}

// Only the vertical measures are scaled. With a look made for rows 64 high and a row of 32, a box
// from y 4 to 59 becomes 2 to 29, while its left and right stay as they are. Without a box in the
// skin a fixed one is used, and without a row height `kRowHeight`, which also avoids a division by
// zero. Both corners are inclusive, as `QRect` takes them.
QRect mdrToolRightbarViewListSlideshowCtrl::ThumbnailRect(int row) const
{
    const QListWidgetItem* it = item(row);
    if (!it)
        return {};
    // The skin's thumbnail box, its vertical measures scaled to the row's height.
    const QRect rect = visualItemRect(it);
    const SkinListLook& look = Skin().ThumbListLook();
    const QRect box = look.iconBox.isNull() ? QRect(6, 4, 72, 56) : look.iconBox;
    const int height = look.itemRect.height() > 0 ? look.itemRect.height() : kRowHeight;
    return QRect(QPoint(rect.left() + box.left(), rect.top() + box.top() * rect.height() / height),
                 QPoint(rect.left() + box.right(), rect.top() + box.bottom() * rect.height() / height));
}

bool mdrToolRightbarViewListSlideshowCtrl::IsInProgress(int row) const
{
    const PackageRecord* record = RecordAt(row);
    return record && !IsPresent(PicturePath(row)) &&
           (record->State() == PackageState::kStarted || record->State() < PackageState::kDone);
}

void mdrToolRightbarViewListSlideshowCtrl::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so the row is already current when it is activated.
    QListWidget::mousePressEvent(event);
    // A click on a row's thumbnail acts as a double click.
    const QModelIndex index = indexAt(event->pos());
    if (event->button() == Qt::LeftButton && index.isValid() && ThumbnailRect(index.row()).contains(event->pos()))
        ActivateItem(index.row());
}

void mdrToolRightbarViewListSlideshowCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    SetHotRow(index.isValid() ? index.row() : -1);
    viewport()->setCursor(index.isValid() && ThumbnailRect(index.row()).contains(event->pos()) ? Qt::PointingHandCursor
                                                                                               : Qt::ArrowCursor);
    QListWidget::mouseMoveEvent(event);
}

void mdrToolRightbarViewListSlideshowCtrl::leaveEvent(QEvent* event)
{
    // The hot row is kept while the pointer is still within the list's bounds, as it is over a
    // remove button; clearing it there would hide the button about to be clicked.
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        SetHotRow(-1);
    QListWidget::leaveEvent(event);
}

void mdrToolRightbarViewListSlideshowCtrl::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    PlaceRemoveButtons();
    FetchVisibleThumbnails();
}

void mdrToolRightbarViewListSlideshowCtrl::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    // The remove buttons are children of the viewport and are placed by hand, so they have to be
    // put back at their row after each scroll. Scrolling also brings rows into view that may lack
    // a thumbnail.
    PlaceRemoveButtons();
    FetchVisibleThumbnails();
}

void mdrToolRightbarViewListSlideshowCtrl::showEvent(QShowEvent* event)
{
    QListWidget::showEvent(event);
    FetchVisibleThumbnails();
}

// Asks only for rows in view, so a long catalogue does not fetch all its thumbnails at once. It
// therefore runs again whenever the view changes: on showing, resizing and scrolling. Rows with a
// thumbnail already fetched, or with the package on disk, are passed over.
void mdrToolRightbarViewListSlideshowCtrl::FetchVisibleThumbnails()
{
    if (m_local || !isVisible())
        return;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* entry = item(row);
        PackageRecord* record = RecordAt(row);
        const QString package = PicturePath(row);
        if (!record || entry->data(kServiceThumbnailRole).toBool() || IsPresent(package) ||
            !viewport()->rect().intersects(visualItemRect(entry)))
            continue;
        // The callback keeps a copy of the record and searches the rows for it on arrival, since
        // the row number of the request may by then belong to another picture.
        StartThumbnailDownload(kKind, *record, package, this, [this, record = *record](const QImage& picture) {
            if (picture.isNull())
                return;
            for (int at = 0; at < count(); ++at) {
                const PackageRecord* shown = RecordAt(at);
                // A picture that arrived meanwhile shows itself.
                if (shown && *shown == record && !IsPresent(PicturePath(at))) {
                    item(at)->setIcon(QIcon(QPixmap::fromImage(picture)));
                    item(at)->setData(kServiceThumbnailRole, true);
                }
            }
        });
    }
}

// The row left and the row entered are both repainted, because the delegate draws by `HotRow`.
// Either may be -1, for which `item` gives null.
void mdrToolRightbarViewListSlideshowCtrl::SetHotRow(int row)
{
    const int old = std::exchange(m_hotRow, row);
    if (old == row)
        return;
    for (const int changed : {old, row})
        if (QListWidgetItem* it = item(changed))
            viewport()->update(visualItemRect(it));
    PlaceRemoveButtons();
}

AlphaButton* mdrToolRightbarViewListSlideshowCtrl::ShownRemoveButton() const
{
    for (AlphaButton* button : {m_hotRemove, m_selectedRemove})
        if (button && !button->isHidden())
            return button;
    return nullptr;
}

// Hides both buttons first, so at most one is seen. With no hot row, or in a list without the
// buttons, it ends there. The button sits 4 pixels in from the viewport's right edge: 16 wide in a
// viewport of 300, it is at x = 280.
void mdrToolRightbarViewListSlideshowCtrl::PlaceRemoveButtons()
{
    for (AlphaButton* button : {m_hotRemove, m_selectedRemove})
        if (button)
            button->hide();
    const QListWidgetItem* hot = item(m_hotRow);
    if (!hot || !m_hotRemove)
        return;
    AlphaButton* shown = m_hotRow == currentRow() && m_selectedRemove ? m_selectedRemove : m_hotRemove;
    // At the right end of the row, whose item is only as wide as its text.
    const QRect rect = visualItemRect(hot);
    shown->move(viewport()->width() - shown->width() - 4, rect.top() + 4);
    shown->show();
    shown->raise();
}

// The panel

mdrToolRightbarViewListSlideshow::mdrToolRightbarViewListSlideshow(QWidget* parent, std::function<void()> clearPreview)
    : QWidget(parent),
      m_toolBar(new QToolBar(this)),
      m_grid(new CPropertyGrid(this)),
      m_transitionCaption(new QLabel(this)),
      m_transitions(new QListWidget(this)),
      m_slidesCaption(new QLabel(this)),
      m_lists(new QStackedWidget(this)),
      m_local(new mdrToolRightbarViewListSlideshowCtrl(m_lists, true)),
      m_current(m_local)
{
    setObjectName(QStringLiteral("slideShowPanel"));
    m_lists->addWidget(m_local);
    m_transitions->setObjectName(QStringLiteral("transitionList"));
    // Room for five lines of text, the frame above and below, and 11 pixels to spare: with a font
    // 15 high and a frame of 1 that is 88.
    m_transitions->setFixedHeight(m_transitions->fontMetrics().height() * kTransitionRows +
                                  2 * m_transitions->frameWidth() + 1 + 10);
    m_transitions->setSortingEnabled(true);
    for (QLabel* caption : {m_transitionCaption, m_slidesCaption}) {
        caption->setWordWrap(true);
        caption->setObjectName(QStringLiteral("slideCategory"));
    }

    m_texts.Set(*m_transitionCaption, &QLabel::setText, kTransitionListText);
    // This caption is put together at run time, so a function that builds it again from the last
    // state is registered instead of a fixed text.
    m_texts.Set([this] { ShowDownloadActivity(m_activityDone); });
    CPropertyGridCategory* settings = m_grid->AddCategory({});
    m_texts.Set(*settings, &CPropertyGridCategory::SetCaption, kSlideShowSettingsText);
    // The option is on when the settings hold no value. It is copied to the preview at once, as
    // `ValueChanged` only reports later changes.
    const bool moving = Product().Settings.ReadInt(kSlideSettingsSection, ImageMovingValueName(), 1) != 0;
    Product().Preview.imageMoving = moving;
    m_imageMoving = settings->AddChildItem(std::make_unique<CPropertyGridItemBool>(QString(), moving));
    m_texts.Set(*m_imageMoving, &CPropertyGridItem::SetCaption, kImageMovingText);
    m_imageMoving->SetID(24536);
    settings->Expand();
    // The height is taken after the category has its option and is expanded, then fixed, so that
    // spare room goes to the slide lists, the only part with a stretch.
    m_grid->setFixedHeight(m_grid->sizeHint().height());
    connect(m_grid, &CPropertyGrid::ValueChanged, this, [this](CPropertyGridItem& item) {
        if (&item != m_imageMoving)
            return;
        Product().Preview.imageMoving = m_imageMoving->GetBool();
        Product().Settings.WriteInt(kSlideSettingsSection, ImageMovingValueName(), m_imageMoving->GetBool() ? 1 : 0);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_grid);
    layout->addWidget(m_transitionCaption);
    layout->addWidget(m_transitions);
    layout->addWidget(m_slidesCaption);
    layout->addWidget(m_lists, 1);
    layout->addWidget(m_toolBar);

    // The callbacks capture the panel and read `m_current` when called, so they need no renewing
    // when `SelectList` changes it.
    SlideShowPlayer::Pictures pictures{
        .hasPicture = [this] { return m_current->PlayableCount() > 0; },
        .next = [this] { return m_current->NextPicturePath(); },
        .mask = [this] { return PickTransitionMask(); },
        .clearPreview = std::move(clearPreview),
    };
    m_player = std::make_unique<SlideShowPlayer>(std::move(pictures), CreateSlideShowSourceGraph);
    connect(m_player.get(), &SlideShowPlayer::StateChanged, this, [this] { m_commands.UpdateControls(); });
    ConnectList(*m_local);
    // A selected transition is used for every change of picture; a double click drops the
    // selection, and `PickTransitionMask` goes back to choosing at random.
    connect(m_transitions, &QListWidget::itemDoubleClicked, this, [this] { m_transitions->clearSelection(); });
    connect(m_local, &QListWidget::itemSelectionChanged, this, [this] { m_commands.UpdateControls(); });
    AddCommands();
}

mdrToolRightbarViewListSlideshow::~mdrToolRightbarViewListSlideshow() = default;

void mdrToolRightbarViewListSlideshow::AddCommands()
{
    m_toolBar->setObjectName(QStringLiteral("slideShowToolBar"));
    m_toolBar->setIconSize({16, 16});
    // Eight buttons and their four separators fit the narrow panel at the window's default size.
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; padding: 0px; } "
                                            "QToolBar::separator { width: 3px; margin: 0px 1px; } "
                                            "QToolButton { padding: 1px; margin: 0px; }"));
    const auto isLocal = [this] { return m_current == m_local; };
    m_commands.Add(Command::SlideAddFiles, [this] {
        // Qt's file dialogs separate the patterns of a filter by spaces, so "*.jpg, *.png" has to
        // become "*.jpg *.png".
        AddFiles(QFileDialog::getOpenFileNames(this, Tr(kAddImagesText), {},
                                               Tr(kImageFilesText).replace(QStringLiteral(", "), QStringLiteral(" "))));
    });
    m_commands.Add(Command::SlideAddFolder, [this] { AddFolder(); });
    m_commands.Add(
        Command::SlidePlay,
        [this] {
            // The stored pictures and the transitions are read on the first play, so they are
            // there when the player asks for them.
            LoadRecentSlides();
            m_player->Play();
        },
        [this] { return CommandState(m_current->PlayableCount() > 0).Checked(m_player->IsPlaying()); });
    // Works as a toggle: it pauses a running show and resumes a halted one. It is enabled only
    // while the player holds a layer, and is shown pressed when that show is not playing.
    m_commands.Add(
        Command::SlidePause,
        [this] {
            if (m_player->IsPlaying())
                m_player->Pause();
            else
                m_player->Play();
        },
        [this] { return CommandState(m_player->HasEitherLayer()).Checked(!m_player->IsPlaying()); });
    m_commands.Add(
        Command::SlideClose, [this] { StopSlideShow(); }, [this] { return m_player->HasEitherLayer(); });
    m_commands.Add(
        Command::SlideCut, [this] { RemoveSelected(); },
        [this, isLocal] { return isLocal() && !m_local->selectedItems().isEmpty(); });
    m_commands.Add(
        Command::SlideEmpty, [this] { EmptyImages(); }, [this, isLocal] { return isLocal() && m_local->count() > 0; });
    m_commands.Add(
        Command::SlideDownloadAll,
        [this] {
            // The same button ends the round again. That only keeps the next picture from being
            // started; nothing here stops the download under way.
            const bool start = !m_current->IsDownloadingAll();
            m_current->SetDownloadAll(start);
            // A new round tries the pictures that failed before once more; within it a failure is passed over.
            if (start)
                m_current->ForgetFailures();
            m_current->ContinueDownloadAll();
            m_commands.UpdateControls();
        },
        [this] { return CommandState(!m_current->AllOnDisk()).Checked(m_current->IsDownloadingAll()); });

    const auto addButton = [this](Command command, const UiString& text, const QIcon& icon) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QStringLiteral("slideShowButton"));
        m_texts.Set(*button, &QToolButton::setText, text);
        m_texts.Set(*button, &QToolButton::setToolTip, text);
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setFixedSize(20, 22);
        button->setProperty("controlId", int(command));
        button->setAutoRaise(true);
        m_toolBar->addWidget(button);
        m_commands.Bind(*button, command);
    };
    addButton(Command::SlideAddFiles, kSlideImagesText, PanelIcon(PanelGlyph::AddFiles));
    addButton(Command::SlideAddFolder, kSlideAddFolderText, FolderIcon());
    m_toolBar->addSeparator();
    addButton(Command::SlidePlay, kSlidePlayText, PanelIcon(PanelGlyph::Play));
    addButton(Command::SlidePause, kSlidePauseText, PanelIcon(PanelGlyph::Pause));
    addButton(Command::SlideClose, kSlideStopText, PanelIcon(PanelGlyph::Stop));
    m_toolBar->addSeparator();
    addButton(Command::SlideCut, kSlideRemoveImageText, PanelIcon(PanelGlyph::Remove));
    m_toolBar->addSeparator();
    addButton(Command::SlideEmpty, kSlideEmptyImagesText, PanelIcon(PanelGlyph::Empty));
    m_toolBar->addSeparator();
    addButton(Command::SlideDownloadAll, kSlideDownloadAllText, PanelIcon(PanelGlyph::Download));
    // Run after all the buttons are bound, so that each gets its first state.
    m_commands.UpdateControls();
}

void mdrToolRightbarViewListSlideshow::StopSlideShow()
{
    m_player->Stop();
}

QString mdrToolRightbarViewListSlideshow::LocalCaption() const
{
    return QStringLiteral("%1(%2)").arg(Tr(kLocalImageText)).arg(m_local->count());
}

void mdrToolRightbarViewListSlideshow::PostTaskEntry(CTaskPanelGroup* group, QObject& taskView)
{
    if (std::exchange(m_entryPosted, true))
        return;
    // The caption is given as a function because the number in it changes as pictures are added
    // and removed; a catalogue's entry passes a finished string.
    PostTaskItem(
        m_local, [this] { return LocalCaption(); }, kTaskIcon, group, taskView, true);
}

// The flag is set before the work, so a call made during it returns at once. Entries whose file is
// gone or is no picture are left out of the list, but the stored list is not rewritten until the
// next `SaveRecent`.
void mdrToolRightbarViewListSlideshow::LoadRecentSlides()
{
    if (std::exchange(m_recentLoaded, true))
        return;
    FillTransitionList();
    // The leading `::` picks the function that reads the profile; without it the name would mean
    // this method.
    for (const QString& path : ::LoadRecentSlides(Product().Settings))
        if (FileExists(path) && IsSlideImageFile(path))
            m_local->AddPicture(path);
    if (m_local->count() > 0) {
        m_local->RefreshThumbnails();
        m_local->scrollToItem(m_local->item(0));
    }
    m_commands.UpdateControls();
    Q_EMIT LocalCountChanged();
}

void mdrToolRightbarViewListSlideshow::LoadSlideCatalogue(CTaskPanelGroup* group, QObject& taskView)
{
    if (std::exchange(m_catalogueLoaded, true))
        return;
    const QString catalogue = FindDataFile(kSlideShowCatalogue);
    ReadCatalogueFile(catalogue, [&](const CatalogueItem& item) {
        AddCatalogueList(QString::fromStdString(item.list), group, taskView);
    });
}

void mdrToolRightbarViewListSlideshow::AddCatalogueList(const QString& list, CTaskPanelGroup* group, QObject& taskView)
{
    // The list file's name comes from the catalogue: only a plain name is looked up beside it.
    const QString name = QString(list).replace(u'\\', u'/').section(u'/', -1);
    if (name.isEmpty() || name.contains(QStringLiteral("..")))
        return;
    auto* slides = new mdrToolRightbarViewListSlideshowCtrl(m_lists, false);
    const QString folder = QFileInfo(FindDataFile(kSlideShowCatalogue)).absolutePath();
    slides->SetRecords(LoadPackageListFile(folder + u'/' + name));
    // Needs the records just set, and makes pictures already on disk playable before the list is
    // connected.
    slides->CountDownloaded();
    slides->RefreshThumbnails();
    m_lists->addWidget(slides);
    m_catalogue.push_back(slides);
    ConnectList(*slides);
    const QString caption = GbkToDisplayText(QFileInfo(name).completeBaseName().toStdString());
    PostTaskItem(slides, QStringLiteral("%1(%2)").arg(caption).arg(slides->count()), kTaskIcon, group, taskView, false);
}

// Connects every list alike, the local and the catalogue's. `RemoveRow` works on the local list
// whatever the sender, which holds because only that one has remove buttons.
void mdrToolRightbarViewListSlideshow::ConnectList(mdrToolRightbarViewListSlideshowCtrl& list)
{
    connect(&list, &mdrToolRightbarViewListSlideshowCtrl::RemoveRequested, this, [this](int row) { RemoveRow(row); });
    connect(&list, &mdrToolRightbarViewListSlideshowCtrl::PictureActivated, this,
            [this](const QString& path) { m_player->Play(path); });
    connect(&list, &mdrToolRightbarViewListSlideshowCtrl::DownloadActivity, this,
            [this](bool done) { ShowDownloadActivity(done); });
    // An arrived picture starts the show, unless it runs.
    connect(&list, &mdrToolRightbarViewListSlideshowCtrl::PictureDownloaded, this, [this] {
        LoadRecentSlides();
        m_player->Play();
    });
}

// Each call with `done` false adds one more dot, from none to five and then from none again; the
// count goes on across downloads. The state is kept so that the caption can be built again in
// another language.
void mdrToolRightbarViewListSlideshow::ShowDownloadActivity(bool done)
{
    m_activityDone = done;
    QString caption = Tr(kDownloadDemoFirstText);
    if (!done)
        caption += QString(m_activityDots++ % kActivityDots, u'.');
    m_slidesCaption->setText(caption);
    m_commands.UpdateControls();
}

QString mdrToolRightbarViewListSlideshow::SlidesCaption() const
{
    return m_slidesCaption->text();
}

// Takes the window of the chosen task entry. One that is neither the local list nor a catalogue's,
// or null, leaves the current list as it was. The commands are refreshed because their states
// depend on `m_current`.
void mdrToolRightbarViewListSlideshow::SelectList(QWidget* window)
{
    if (!window)
        return;
    if (window == m_local) {
        m_current = m_local;
    } else {
        const auto found = std::ranges::find(m_catalogue, window);
        if (found == m_catalogue.end())
            return;
        m_current = *found;
    }
    m_lists->setCurrentWidget(m_current);
    m_commands.UpdateControls();
}

void mdrToolRightbarViewListSlideshow::AddFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        if (IsSlideImageFile(path))
            m_local->AddPicture(path);
    if (m_local->count() == 0)
        return;
    m_local->RefreshThumbnails();
    SaveRecent();
    // The show starts at the list's first row, which is not one of the new pictures if the list
    // held some before.
    m_local->setCurrentRow(0);
    const QString first = m_local->PicturePath(0);
    if (FileExists(first))
        m_player->Play(first);
    Q_EMIT LocalCountChanged();
}

void mdrToolRightbarViewListSlideshow::AddFolder()
{
    const QString folder = BrowseForFolder(this);
    if (folder.isEmpty() || !FileExists(folder))
        return;
    QStringList paths;
    const QDir dir(folder);
    // Takes the files of the folder itself, in order of name, without its subfolders; `AddFiles`
    // sifts out what is no picture.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        paths.push_back(dir.filePath(name));
    AddFiles(paths);
}

void mdrToolRightbarViewListSlideshow::RemoveSelected()
{
    const QList<QListWidgetItem*> selected = m_local->selectedItems();
    if (!selected.isEmpty())
        RemoveRow(m_local->row(selected.front()));
}

void mdrToolRightbarViewListSlideshow::RemoveRow(int row)
{
    QListWidgetItem* removed = m_local->item(row);
    if (!removed)
        return;
    // Deleting the item also takes it out of the list widget, so no `takeItem` is needed.
    delete removed;
    // The rows after it move up, and their numbers with them.
    m_local->UpdateTexts();
    SaveRecent();
    m_commands.UpdateControls();
    Q_EMIT LocalCountChanged();
}

void mdrToolRightbarViewListSlideshow::EmptyImages()
{
    if (!AskYesNo(this, Tr(kSlideWarningText), Tr(kReallyClearImagesText)))
        return;
    m_local->clear();
    SaveRecent();
    StopSlideShow();
    Q_EMIT LocalCountChanged();
}

// Writes the whole list, so it has to run after the rows have changed, not before.
void mdrToolRightbarViewListSlideshow::SaveRecent()
{
    ::SaveRecentSlides(Product().Settings, m_local->LocalPaths());
}

// The folders are worked out only if none are set yet: the data folder's own "Transition" comes
// first, then the folder holding the shipped pictures, unless they are the same.
void mdrToolRightbarViewListSlideshow::FillTransitionList()
{
    if (std::exchange(m_transitionsFilled, true))
        return;
    if (!m_transitionFolders) {
        m_transitionFolders = QStringList{CreateDataSubfolder(QStringLiteral("Transition"))};
        const QString shipped = QFileInfo(FindDataFile(QStringLiteral("Transition/LeftToRight.jpg"))).absolutePath();
        if (!shipped.isEmpty() && !m_transitionFolders->contains(shipped))
            m_transitionFolders->push_back(shipped);
    }
    const QStringList& folders = *m_transitionFolders;
    QStringList names;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
            // A name counts once, and the first folder wins, so a picture in the data folder
            // stands in for a shipped one of the same name. Empty files are passed over.
            if (names.contains(name) || GetFileSize64(dir.filePath(name)) == 0)
                continue;
            names.push_back(name);
            // The list sorts by text, and the number padded to three digits keeps the order of
            // insertion: "Wipe009" comes before "Wipe010". The full path is kept apart in
            // `Qt::UserRole`, because the text shows only the name.
            auto* item = new QListWidgetItem(
                QStringLiteral("Wipe%1\\%2").arg(m_transitions->count(), 3, 10, QChar(u'0')).arg(name), m_transitions);
            item->setData(Qt::UserRole, dir.filePath(name));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
    }
}

// Gives the selected transition, or a random one when none is selected. The list is filled first,
// as the player may ask before anything else has done so, and without any transitions the path is
// empty.
QString mdrToolRightbarViewListSlideshow::PickTransitionMask()
{
    FillTransitionList();
    if (m_transitions->count() == 0)
        return {};
    const QList<QListWidgetItem*> selected = m_transitions->selectedItems();
    const QListWidgetItem* item =
        selected.isEmpty() ? m_transitions->item(RandomInt30() % m_transitions->count()) : selected.front();
    return item->data(Qt::UserRole).toString();
}
