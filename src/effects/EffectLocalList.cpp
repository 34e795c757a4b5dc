/*
 * Drives a list widget of effect files in two modes: rows for files on disk, and rows for
 * catalogue records whose package may still have to be downloaded. A row keeps its path, its
 * applied mark and an index into the record vector as item data; the text is built afresh from the
 * file and the record whenever it is asked for. Clicks lead to one toggle, which hands a present
 * file to the apply queue or else starts a download, and the download's end comes back to that
 * toggle or opens the file. Progress is played out by a short timer that raises a record's state
 * one by one until its target is reached.
 */
#include "effects/EffectLocalList.h"

#include "content/DataFiles.h"
#include "content/Desktop.h"
#include "content/ProductContext.h"
#include "effects/EffectLocalTexts.h"
#include "effects/ListThumbnailRefresher.h"
#include "effects/PackageThumbnails.h"
#include "effects/ThumbRowPaint.h"
#include "musicbox/Catalogue.h"
#include "platform/base/Paths.h"
#include "platform/base/Thread.h"
#include "skin/AlphaButton.h"
#include "skin/Skin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <thread>

namespace {

// One binary megabyte, the size from which a row's text changes from KB to MB.
constexpr int64_t kMegabyte = 1'048'576;
// At most this many timer ticks are spent on one progress report, so a large jump in the
// percentage does not leave the display far behind the download.
constexpr int kStepsShown = 8;
constexpr qreal kRowTextScale = 0.9;
constexpr auto kStepInterval = std::chrono::milliseconds(10);

// Compared with the lower-case extension of a scanned file, so an entry in capitals would never
// match.
const char* const kSkippedExtensions[] = {".db", ".ini", ".exe", ".rar"};

/// The file name shown for an effect: a package's without its ".duv".
QString DisplayName(const QString& path)
{
    // completeBaseName cuts the last suffix alone, so "glow.v2.duv" is shown as "glow.v2", while
    // "glow.png" keeps its full name. The suffix is matched in any letter case.
    const QFileInfo file(path);
    return file.suffix().compare("duv", Qt::CaseInsensitive) == 0 ? file.completeBaseName() : file.fileName();
}

// Both units are cut down, not rounded: 1,048,575 bytes give 1023KB, 1,048,576 give 1MB and so do
// 2,000,000, while a file under 1024 bytes shows 0KB. The status is put in last, so the percent
// sign of a text such as "45%" cannot be taken for a place marker.
QString SizeText(int row, int64_t size, const QString& status)
{
    return size > kMegabyte - 1 ? QString("%1#%2MB(%3)").arg(row).arg(size / kMegabyte).arg(status)
                                : QString("%1#%2KB(%3)").arg(row).arg(size / 1024).arg(status);
}

/// Draws a row as the skin's thumbnail lists do: the look's row picture, the thumbnail in the icon box, and the two
/// lines of text over their shadow.
class EffectRowDelegate : public QStyledItemDelegate {
public:
    explicit EffectRowDelegate(mdrToolRightbarViewEffectLocalCtrl& list) : QStyledItemDelegate(&list), m_list(list) {}

    // The height must stay the same for every row, because the list is set to uniform item sizes
    // and measures them only once.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), mdrToolRightbarViewEffectLocalCtrl::kRowHeight};
    }

    // Reads the row's state from the list at each call and keeps none of its own. Pen and font are
    // changed on a painter shared with the other rows, hence the save and restore around the whole
    // body.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const SkinListLook& look = Skin().ThumbListLook();
        const int row = index.row();
        const bool selected = option.state & QStyle::State_Selected;
        const bool hot = row == m_list.HotRow();
        const QRect rect = option.rect;
        painter->save();
        const QRect box = m_list.IconBox(row);
        PaintThumbRowPicture(*painter, look, rect, selected, hot, box,
                             qvariant_cast<QIcon>(index.data(Qt::DecorationRole)));
        const bool applied = index.data(mdrToolRightbarViewEffectLocalCtrl::kAppliedRole).toBool();
        if (applied) {
            // A pen 2 wide lies half on either side of its line, so the frame is drawn one pixel
            // inside the box to stay within it.
            painter->setPen(QPen(look.current, 2));
            painter->drawRect(box.adjusted(1, 1, -1, -1));
        }
        // The narrow panel's rows take a slightly smaller text, which fits the size and state beside the box.
        QFont font = painter->font();
        font.setPointSizeF(font.pointSizeF() * kRowTextScale);
        painter->setFont(font);
        PaintThumbRowText(*painter, look, rect, box, m_list.GetDisplayText(row),
                          m_list.IsBusyText() ? look.busyText
                          : applied           ? look.highlightText
                                              : look.text);
        painter->restore();
    }

private:
    mdrToolRightbarViewEffectLocalCtrl& m_list;
};

/// A row, drawn by the list itself, gives assistive tools the text that it shows and whether its effect is applied.
class EffectRow : public QListWidgetItem {
public:
    // Handing the list to the base constructor also appends the item as the last row, which
    // AppendRow's callers count on.
    explicit EffectRow(mdrToolRightbarViewEffectLocalCtrl& list) : QListWidgetItem(&list)
    {
        // The applied mark is the list's to set, by a click on the row's icon box or a double click.
        setFlags(flags() & ~Qt::ItemIsUserCheckable);
    }

    // Computes the accessible text and the check state on request instead of storing them, so they
    // cannot drift from the record or from the applied mark. The other roles come from the base
    // class.
    QVariant data(int role) const override
    {
        const auto* list = static_cast<const mdrToolRightbarViewEffectLocalCtrl*>(listWidget());
        // An item that has been taken out of its list has no list widget, and then the stored data
        // answers. The busy flag goes into a local, so a question from an assistive tool leaves
        // the list's own flag for drawing alone.
        if (role == Qt::AccessibleTextRole && list) {
            bool busy = false;
            return list->RowText(list->row(this), busy).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        }
        if (role == Qt::CheckStateRole)
            return QListWidgetItem::data(mdrToolRightbarViewEffectLocalCtrl::kAppliedRole).toBool() ? Qt::Checked
                                                                                                    : Qt::Unchecked;
        return QListWidgetItem::data(role);
    }
};

} // namespace

// The mode is fixed here for the life of the list. The owner may be null, and each use of it is
// guarded by a check.
mdrToolRightbarViewEffectLocalCtrl::mdrToolRightbarViewEffectLocalCtrl(QWidget* parent, bool local,
                                                                       IEffectListOwner* owner)
    : QListWidget(parent), m_local(local), m_owner(owner)
{
    setObjectName(local ? QStringLiteral("localEffectList") : QStringLiteral("catalogueEffectList"));
    setItemDelegate(new EffectRowDelegate(*this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Without tracking, move events would arrive only while a mouse button is held, and the hot
    // row could not follow the pointer.
    setMouseTracking(true);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setIconSize(CListThumbnailRefresher::kThumbnailSize);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_thumbnails = std::make_unique<CListThumbnailRefresher>(*this, kPathRole);

    const QString skinFile = Skin().SkinPath();
    // Both buttons are children of the viewport, so they are placed in the same coordinates as the
    // row rectangles. Either may be null, which the later code checks.
    const SkinButton hot = LoadSkinButton(*viewport(), Tr(kPlayAsMovieText), false, skinFile,
                                          "Ctrl.EffectlistRemoveButtonMouseover", false);
    const SkinButton chosen = LoadSkinButton(*viewport(), Tr(kPlayAsMovieText), false, skinFile,
                                             "Ctrl.EffectlistRemoveButtonSelected", false);
    m_hotButton = hot.button;
    m_selectedButton = chosen.button;
    m_hotButtonPos = hot.imagePos;
    for (AlphaButton* button : {m_hotButton, m_selectedButton}) {
        // The selected row's button takes the hot one's size too, so that the two can stand in for
        // each other at the same spot.
        if (button && !hot.imagePos.isEmpty())
            button->setFixedSize(hot.imagePos.size());
        if (button)
            connect(button, &QAbstractButton::clicked, this,
                    [this, selected = button == m_selectedButton] { OnRowButton(selected); });
    }

    m_stepTimer.setInterval(kStepInterval);
    connect(&m_stepTimer, &QTimer::timeout, this, &mdrToolRightbarViewEffectLocalCtrl::StepStates);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { ActivateItem(row(item)); });
    connect(this, &QListWidget::currentRowChanged, this, &mdrToolRightbarViewEffectLocalCtrl::OnCurrentRowChanged);
}

mdrToolRightbarViewEffectLocalCtrl::~mdrToolRightbarViewEffectLocalCtrl() = default;

// The new row is the last one, so callers reach it as count() - 1. The record is an index into
// m_records, or -1 for a plain file; code that reads it checks both bounds before use.
QListWidgetItem* mdrToolRightbarViewEffectLocalCtrl::AppendRow(const QString& path, int record)
{
    auto* item = new EffectRow(*this);
    item->setData(kPathRole, path);
    item->setData(kAppliedRole, false);
    item->setData(kRecordRole, record);
    item->setSizeHint({0, kRowHeight});
    return item;
}

// Meant for an empty list: rows are appended, not replaced, and a row's index refers to the vector
// set here. Thumbnails already on disk are loaded at once; the others stay without an icon, which
// is how FetchVisibleThumbnails recognises them.
void mdrToolRightbarViewEffectLocalCtrl::SetRecords(std::vector<PackageRecord> records)
{
    m_records = std::move(records);
    for (size_t i = 0; i < m_records.size(); ++i) {
        QListWidgetItem* item = AppendRow(MakeLocalEffectPath(kKind, m_records[i]), int(i));
        const QString thumbnail = PackageThumbnailPath(item->data(kPathRole).toString());
        if (QFileInfo(thumbnail).isFile())
            item->setIcon(QIcon(QPixmap::fromImage(CListThumbnailRefresher::ThumbnailOf(thumbnail))));
    }
    if (count() > 0)
        scrollToItem(item(0));
}

// item() gives null for a row out of range, so any number may be passed; the answer is then an
// empty path.
QString mdrToolRightbarViewEffectLocalCtrl::EffectPath(int row) const
{
    const QListWidgetItem* entry = item(row);
    return entry ? entry->data(kPathRole).toString() : QString();
}

bool mdrToolRightbarViewEffectLocalCtrl::GetItemApplied(int row) const
{
    const QListWidgetItem* entry = item(row);
    return entry && entry->data(kAppliedRole).toBool();
}

// Changes the mark alone and leaves the queue untouched. An unchanged mark returns early, so the
// owner is told just about real changes.
void mdrToolRightbarViewEffectLocalCtrl::SetItemApplied(int row, bool applied)
{
    QListWidgetItem* entry = item(row);
    if (!entry || entry->data(kAppliedRole).toBool() == applied)
        return;
    entry->setData(kAppliedRole, applied);
    UpdatePlacementRows(row);
}

// A linear search that returns the first match. The paths are compared as text, so two spellings
// of one file other than in letter case count as different.
int mdrToolRightbarViewEffectLocalCtrl::FindItemByPath(const QString& path) const
{
    if (!m_local)
        return -1;
    for (int row = 0; row < count(); ++row)
        if (EffectPath(row).compare(path, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

// Works as a toggle: the row's present mark decides whether the effect is added or removed, so a
// second call undoes the first. The mark is not set here. A local row is passed on even when its
// file is gone, which DeleteSelectedFile needs.
void mdrToolRightbarViewEffectLocalCtrl::ActivateItem(int row, const std::optional<EffectPlacement>& placement)
{
    if (row < 0 || row >= count())
        return;
    const QString path = EffectPath(row);
    if (path.isEmpty())
        return;
    if (!m_local && GetFileSize64(path) <= 0) {
        // A package that is not there yet is fetched; one on its way, or that cannot be fetched, applies nothing.
        StartDownload(row, DownloadMode::Activate);
        return;
    }
    const BusyScope busy;
    // The limit is held to at least 1, so the queue is never asked to work with no room at all.
    ApplyLocalEffect(path, !GetItemApplied(row), std::max(m_appliedLimit, 1), placement);
}

// Rows without a record have index -1 and end here. A failed package may be tried again, whereas
// one that is already listed in m_downloads is not requested twice.
void mdrToolRightbarViewEffectLocalCtrl::StartDownload(int row, DownloadMode mode)
{
    const int index = item(row) ? item(row)->data(kRecordRole).toInt() : -1;
    if (index < 0 || size_t(index) >= m_records.size())
        return;
    PackageRecord& record = m_records[size_t(index)];
    const bool fetchable = record.State() == PackageState::kOnline || record.State() == PackageState::kFailed;
    const bool underWay = std::any_of(m_downloads.begin(), m_downloads.end(),
                                      [&](const auto& download) { return download->record == record; });
    if (!fetchable || underWay)
        return;
    auto download = std::make_shared<PackageDownload>();
    download->path = MakeContentFilePath(kKind, record, download->url);
    // Checked before the download is listed: entries leave m_downloads only in OnDownloadEnded, so
    // one that was never started would block its record for good.
    if (download->path.isEmpty() || download->url.isEmpty())
        return;
    download->record = record;
    download->row = row;
    download->mode = mode;
    // Listed before the start, so that an end reported during the call would already find the
    // entry to remove.
    m_downloads.push_back(download);
    StartEffectDownload(download, this);
}

// Searches by record and does not rely on the row number noted at the start. The result is -1 when
// no row carries the record, and callers must allow for that.
int mdrToolRightbarViewEffectLocalCtrl::RowOf(const PackageDownload& download) const
{
    for (int row = 0; row < count(); ++row) {
        const int index = item(row)->data(kRecordRole).toInt();
        if (index >= 0 && size_t(index) < m_records.size() && m_records[size_t(index)] == download.record)
            return row;
    }
    return -1;
}

// A record's state is not item data, so changing it repaints nothing by itself; this asks for the
// one row. A row of -1 is ignored.
void mdrToolRightbarViewEffectLocalCtrl::RefreshRow(int row)
{
    if (QListWidgetItem* entry = item(row))
        update(indexFromItem(entry));
}

void mdrToolRightbarViewEffectLocalCtrl::OnDownloadStarted(const std::shared_ptr<PackageDownload>& download)
{
    download->record.SetState(PackageState::kStarted);
    RefreshRow(RowOf(*download));
}

// Either sets the state at once or starts a run of steps towards the percentage. A report for a
// record without a row, or one equal to the present state, is dropped.
void mdrToolRightbarViewEffectLocalCtrl::OnDownloadProgress(const std::shared_ptr<PackageDownload>& download,
                                                            uint8_t percent)
{
    PackageRecord& record = download->record;
    const int row = RowOf(*download);
    if (row < 0 || percent == record.State())
        return;
    if (m_owner)
        m_owner->ShowDownloadActivity(false);
    // The percentage moves up by steps, at most the last few of them shown.
    const int from = std::max(int(percent) - kStepsShown, int(int8_t(record.State())) + 1);
    if (from < percent) {
        record.SetState(uint8_t(from));
        // A newer report replaces the row's target, so there is one run of steps per row.
        m_stepTargets[row] = percent;
        m_stepTimer.start();
    } else {
        record.SetState(percent);
        // Drops a run still pending for the row, which would otherwise go on raising the state
        // past the value just set.
        m_stepTargets.erase(row);
        if (percent == PackageState::kDone && m_owner)
            m_owner->ShowDownloadActivity(true);
    }
    RefreshRow(row);
}

// Runs at each tick and moves every pending row up by one. Finished and vanished rows are erased
// during the walk, so the iterator must be taken from erase and advanced only when the entry
// stays.
void mdrToolRightbarViewEffectLocalCtrl::StepStates()
{
    for (auto target = m_stepTargets.begin(); target != m_stepTargets.end();) {
        const int index = item(target->first) ? item(target->first)->data(kRecordRole).toInt() : -1;
        if (index < 0 || size_t(index) >= m_records.size()) {
            target = m_stepTargets.erase(target);
            continue;
        }
        PackageRecord& record = m_records[size_t(index)];
        record.SetState(uint8_t(record.State() + 1));
        RefreshRow(target->first);
        if (record.State() >= target->second) {
            // The owner hears of completion when the shown state gets there, not when the report
            // came in, so its display ends together with the row's.
            if (record.State() == PackageState::kDone && m_owner)
                m_owner->ShowDownloadActivity(true);
            target = m_stepTargets.erase(target);
        } else {
            ++target;
        }
    }
    // The timer repeats, so it has to be stopped once no row is left to move; the next progress
    // report starts it again.
    if (m_stepTargets.empty())
        m_stepTimer.stop();
}

// Clears the bookkeeping first, then carries out what the user had asked for when the download
// began. A failed download, or one whose row is gone, ends after the state is set.
void mdrToolRightbarViewEffectLocalCtrl::OnDownloadEnded(const std::shared_ptr<PackageDownload>& download, bool stored)
{
    std::erase(m_downloads, download);
    const int row = RowOf(*download);
    // Steps still pending must not run on over the final state set next. Erasing -1 does no harm,
    // since no target is kept under it.
    m_stepTargets.erase(row);
    download->record.SetState(stored ? PackageState::kDone : PackageState::kFailed);
    RefreshRow(row);
    if (!stored || row < 0)
        return;
    if (download->mode == DownloadMode::OpenInPlayer) {
        if (m_owner)
            m_owner->OpenInPlayer(download->path);
    } else if (download->mode == DownloadMode::Activate) {
        // Goes through the same check for the file as a click. Should the file still be empty, the
        // state is now kDone, which StartDownload does not accept, so this cannot turn into a loop
        // of downloads.
        ActivateItem(row);
    }
}

void mdrToolRightbarViewEffectLocalCtrl::AddEffectFile(const QString& path)
{
    if (const int found = FindItemByPath(path); found >= 0) {
        scrollToItem(item(found));
        m_thumbnails->Refresh();
        ActivateItem(found);
        return;
    }
    AppendRow(path);
    ActivateItem(count() - 1);
    if (count() > 0) {
        scrollToItem(item(count() - 1));
        m_thumbnails->Refresh();
    }
}

// The order matters: the scan compares its finds with the rows already present, so the restored
// rows have to be there first.
void mdrToolRightbarViewEffectLocalCtrl::LoadLocalList()
{
    RestoreEffectApplyList();
    ScanMaskFolder();
}

// The records are read in full before the first row is activated, so changes to the stored queue
// during the loop do not affect it. Files that are missing or empty get no row.
void mdrToolRightbarViewEffectLocalCtrl::RestoreEffectApplyList()
{
    const std::optional<Bytes> stored = ReadEffectApplyList();
    if (!stored)
        return;
    for (const StoredEffect& effect : ReadStoredEffects(*stored)) {
        if (GetFileSize64(effect.path) <= 0)
            continue;
        AppendRow(effect.path);
        ActivateItem(count() - 1, effect.placement);
    }
}

// Adds the files of the module's folder and of the shipped one, sorted by name within each, then
// removes those that already had a row. Empty files are left out.
void mdrToolRightbarViewEffectLocalCtrl::ScanMaskFolder()
{
    const int former = count();
    QStringList folders{GetModuleFolderPath(kKind)};
    // When both names lead to the same folder it is scanned once, or each of its files would
    // appear twice.
    if (const QString shipped = ResolveLooseName(ShippedDataFolder(), kKind); !IsSameFile(shipped, folders[0]))
        folders.append(shipped);
    for (const QString& folder : folders) {
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
            const QString extension = LowerCaseExtension(file.fileName());
            if (file.size() == 0 || std::find(std::begin(kSkippedExtensions), std::end(kSkippedExtensions),
                                              extension) != std::end(kSkippedExtensions))
                continue;
            AppendRow(file.absoluteFilePath());
        }
    }
    // The earlier row wins, because it may already be applied and the new one is not. With 2
    // former rows and 5 found files, a twin of row 1 at row 4 is deleted and the rows after it
    // move up; the break then ends the search for that row.
    for (int row = 0; row < former; ++row) {
        for (int later = former; later < count(); ++later) {
            if (EffectPath(later).compare(EffectPath(row), Qt::CaseInsensitive) == 0) {
                delete takeItem(later);
                break;
            }
        }
    }
    if (count() > 0)
        scrollToItem(item(0));
    m_thumbnails->Refresh();
}

void mdrToolRightbarViewEffectLocalCtrl::DeleteSelectedFile()
{
    if (!m_local)
        return;
    const int row = currentRow();
    if (row < 0)
        return;
    const QString path = EffectPath(row);
    DeleteFileToRecycleBin(path);
    // A file that is still there could not be removed, and its row stays, applied or not.
    if (FileExists(path))
        return;
    // The effect is taken off while the row still exists, since the toggle reads the path and the
    // mark from it.
    if (GetItemApplied(row))
        ActivateItem(row);
    // takeItem hands over ownership, so the item must be deleted here.
    delete takeItem(row);
}

void mdrToolRightbarViewEffectLocalCtrl::CancelApplied()
{
    // Held across both steps, so that no effect is applied between clearing the marks and freeing
    // the queue. The mutex is recursive, so the same thread may lock it again further down.
    const auto lock = LockEffectApplyQueue();
    for (int row = 0; row < count(); ++row)
        SetItemApplied(row, false);
    FreeEffectApplyQueue(true);
}

QString mdrToolRightbarViewEffectLocalCtrl::GetDisplayText(int row)
{
    return RowText(row, m_busy);
}

// Two lines joined by CR LF, for example "3#12KB(status)" above the name; the number is the row's
// own, counted from 0. A catalogue row without a valid record gives an empty text.
QString mdrToolRightbarViewEffectLocalCtrl::RowText(int row, bool& busy) const
{
    busy = false;
    const QString path = EffectPath(row);
    const QString name = DisplayName(path);
    if (m_local)
        return SizeText(row, GetFileSize64(path), Tr(kLocalStateText)) + "\r\n" + name;
    const int index = item(row) ? item(row)->data(kRecordRole).toInt() : -1;
    if (index < 0 || size_t(index) >= m_records.size())
        return {};
    const PackageRecord& record = m_records[size_t(index)];
    const QString recordName = DisplayName(record.Name() + ".duv");
    const int64_t size = record.Size();
    // A package present on disk counts as local whatever its record's state says, so the state
    // matters only while the file is missing or empty.
    if (!path.isEmpty() && GetFileSize64(path) > 0)
        return SizeText(row, size, Tr(kLocalStateText)) + "\r\n" + recordName;
    const uint8_t state = record.State();
    QString line;
    switch (state) {
    case PackageState::kOnline:
        line = SizeText(row, size, Tr(kOnlineStateText));
        break;
    case PackageState::kFailed:
        line = SizeText(row, size, Tr(kFailStateText));
        break;
    case PackageState::kStarted:
        line = SizeText(row, size, Tr(kDownloadingStateText));
        busy = true;
        break;
    default:
        // States not named above are percentages up to 127. Anything higher leaves the first line
        // empty and shows just the name.
        if (state <= 127) {
            line = SizeText(row, size, QString::number(state) + "%");
            busy = true;
        }
        break;
    }
    return line + "\r\n" + recordName;
}

// The owner's rows follow the current row alone, so a change to another row's mark must not reach
// them.
void mdrToolRightbarViewEffectLocalCtrl::UpdatePlacementRows(int row)
{
    if (m_owner && row >= 0 && row == currentRow())
        m_owner->SetPlacementEditable(GetItemApplied(row));
}

// A row of -1, when nothing is current any more, tells the owner nothing. The buttons are placed
// again because the choice between them depends on which row is current.
void mdrToolRightbarViewEffectLocalCtrl::OnCurrentRowChanged(int row)
{
    if (row < 0)
        return;
    UpdatePlacementRows(row);
    if (m_owner) {
        const QString path = EffectPath(row);
        m_owner->OnEffectSelected(path, DisplayName(path));
    }
    if (QListWidgetItem* entry = item(row); entry && entry->icon().isNull() && m_local)
        m_thumbnails->RefreshItem(*entry);
    PlaceRowButtons();
}

// Expects an existing row. The skin's box is scaled in height only: with a skin row 80 high and a
// box top of 8, a row of 64 puts it at 8 * 64 / 80 = 6. Without a skin box the fallback spans 4 to
// 59 in a row of 64.
QRect mdrToolRightbarViewEffectLocalCtrl::IconBox(int row) const
{
    const QRect rect = visualItemRect(item(row));
    const SkinListLook& look = Skin().ThumbListLook();
    const QRect box = look.iconBox.isNull() ? QRect(6, 4, 72, 56) : look.iconBox;
    const int height = look.itemRect.height() > 0 ? look.itemRect.height() : kRowHeight;
    return QRect(QPoint(rect.left() + box.left(), rect.top() + box.top() * rect.height() / height),
                 QPoint(rect.left() + box.right(), rect.top() + box.bottom() * rect.height() / height));
}

// Both the row left and the row entered are repainted, as the highlight moves from one to the
// other. Moves within one row return at once.
void mdrToolRightbarViewEffectLocalCtrl::SetHotRow(int row)
{
    if (row == m_hotRow)
        return;
    const int old = std::exchange(m_hotRow, row);
    RefreshRow(old);
    RefreshRow(row);
    PlaceRowButtons();
    if (m_local)
        m_thumbnails->Refresh();
}

// Hides both buttons first, so at most one shows. Call it after anything that moves rows or
// changes the hot or current row, because the buttons do not travel with the rows.
void mdrToolRightbarViewEffectLocalCtrl::PlaceRowButtons()
{
    for (AlphaButton* button : {m_hotButton, m_selectedButton})
        if (button)
            button->hide();
    if (m_hotRow < 0 || !m_hotButton || count() == 0 || !item(m_hotRow))
        return;
    const QRect rect = visualItemRect(item(m_hotRow));
    AlphaButton* shown = m_hotRow == currentRow() && m_selectedButton ? m_selectedButton : m_hotButton;
    shown->move(rect.right() - shown->width() - 4, rect.top() + 4);
    shown->show();
    shown->raise();
}

// For a package not yet on disk the wish to open it is kept in the download's mode and carried out
// by OnDownloadEnded.
void mdrToolRightbarViewEffectLocalCtrl::OnRowButton(bool selected)
{
    const int row = selected ? currentRow() : m_hotRow;
    if (row < 0 || row >= count())
        return;
    const QString path = EffectPath(row);
    if (!m_local && GetFileSize64(path) <= 0) {
        StartDownload(row, DownloadMode::OpenInPlayer);
        return;
    }
    if (m_owner && !path.isEmpty())
        m_owner->OpenInPlayer(path);
}

void mdrToolRightbarViewEffectLocalCtrl::mousePressEvent(QMouseEvent* event)
{
    QListWidgetItem* entry = itemAt(event->position().toPoint());
    const int clicked = entry ? row(entry) : -1;
    // Worked out before the base class handles the press, so that it holds for the rows as they
    // lay under the pointer.
    const bool inBox = clicked >= 0 && IconBox(clicked).contains(event->position().toPoint());
    QListWidget::mousePressEvent(event);
    if (inBox && event->button() == Qt::LeftButton)
        ActivateItem(clicked);
    // Needed after the base class has made the row current: a press on the row that was current
    // already gives no change signal.
    UpdatePlacementRows(clicked);
}

void mdrToolRightbarViewEffectLocalCtrl::mouseMoveEvent(QMouseEvent* event)
{
    QListWidgetItem* entry = itemAt(event->position().toPoint());
    const int hovered = entry ? row(entry) : -1;
    SetHotRow(hovered);
    viewport()->setCursor(hovered >= 0 && IconBox(hovered).contains(event->position().toPoint())
                              ? Qt::PointingHandCursor
                              : Qt::ArrowCursor);
    QListWidget::mouseMoveEvent(event);
}

void mdrToolRightbarViewEffectLocalCtrl::leaveEvent(QEvent* event)
{
    // The buttons lie inside the list, so a pointer that moves onto one is still within it.
    // Clearing the hot row then would hide the button about to be clicked.
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        SetHotRow(-1);
    QListWidget::leaveEvent(event);
}

void mdrToolRightbarViewEffectLocalCtrl::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    if (m_local)
        m_thumbnails->Refresh();
    PlaceRowButtons();
}

void mdrToolRightbarViewEffectLocalCtrl::showEvent(QShowEvent* event)
{
    QListWidget::showEvent(event);
    if (m_local)
        m_thumbnails->Refresh();
    else
        FetchVisibleThumbnails();
}

// The base class scrolls first, since thumbnails and buttons are worked out from the new row
// positions.
void mdrToolRightbarViewEffectLocalCtrl::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    if (m_local)
        m_thumbnails->Refresh();
    else
        FetchVisibleThumbnails();
    PlaceRowButtons();
}

// A hidden list fetches nothing; showEvent calls this again. Rows scrolled out of view are skipped
// until they come into sight, which keeps a long catalogue from loading all its pictures at once.
void mdrToolRightbarViewEffectLocalCtrl::FetchVisibleThumbnails()
{
    if (!isVisible())
        return;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* entry = item(row);
        const int index = entry->data(kRecordRole).toInt();
        if (!entry->icon().isNull() || index < 0 || size_t(index) >= m_records.size() ||
            !viewport()->rect().intersects(visualItemRect(entry)))
            continue;
        PackageRecord& record = m_records[size_t(index)];
        const QString package = entry->data(kPathRole).toString();
        // The record is captured by value and the row looked up again on arrival, because the list
        // may have changed meanwhile. A null picture leaves the row without an icon, so the next
        // scroll or show tries again.
        StartThumbnailDownload(kKind, record, package, this, [this, record](const QImage& picture) {
            if (picture.isNull())
                return;
            for (int row = 0; row < count(); ++row) {
                const int index = item(row)->data(kRecordRole).toInt();
                if (index >= 0 && size_t(index) < m_records.size() && m_records[size_t(index)] == record)
                    item(row)->setIcon(QIcon(QPixmap::fromImage(picture)));
            }
        });
    }
}
