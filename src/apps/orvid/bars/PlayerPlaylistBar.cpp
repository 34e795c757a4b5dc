/*
 * Shows the playlist as a list of drawn rows and turns clicks, keys, drops and menu choices into
 * changes of the playlist service and requests to the host. Opening goes in a fixed order: the
 * service is told which row is current, then the host opens the current item. The row delegate
 * paints from the service, the skin's look and a cache of thumbnails, holding the look and the
 * picture switch by reference, so a change to them shows at the next paint. The host may be
 * missing; the list then still works, but nothing is opened or closed.
 */
#include "apps/orvid/bars/PlayerPlaylistBar.h"

#include "apps/orvid/bars/PlaylistFiles.h"
#include "apps/orvid/dialogs/SaveFileDialogs.h"
#include "apps/orvid/frame/Snapshots.h"
#include "content/Desktop.h"
#include "content/ProductContext.h"
#include "effects/TaskTexts.h"
#include "platform/base/Paths.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/UiString.h"
#include "skin/SkinFile.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <unordered_map>

namespace {

inline constexpr UiString kOpenText{"&Open", "打开(&O)", "開啟(&O)"};
inline constexpr UiString kAddText{"A&dd", "添加(&D)", "新增(&D)"};
inline constexpr UiString kRemoveMenuText{"&Remove", "移除(&R)", "移除(&R)"};
inline constexpr UiString kCopyText{"&Copy to clipboard", "复制到剪贴板(&C)", "複製到剪貼簿(&C)"};
inline constexpr UiString kSaveAsText{"&Playlist Save As...", "播放列表另存为(&P)...", "播放清單另存為(&P)..."};
inline constexpr UiString kRememberText{"Remember items", "记住列表项", "記住清單項目"};
inline constexpr UiString kShowThumbnailsText{"Show Video File Thumbnail", "显示视频文件缩略图", "顯示影片檔案縮圖"};
// The order of the filters matters: `ExportAs` turns the position of the chosen one into a
// `PlaylistFormat`, so all three languages must list the formats alike.
inline constexpr UiString kExportFiltersText{
    "Melodra playlist (*.orvpl);;Playlist (*.pls);;WinAmp playlist (*.m3u);;Windows Media Playlist (*.asx)",
    "Melodra 播放列表 (*.orvpl);;播放列表 (*.pls);;WinAmp 播放列表 (*.m3u);;Windows Media 播放列表 (*.asx)",
    "Melodra 播放清單 (*.orvpl);;播放清單 (*.pls);;WinAmp 播放清單 (*.m3u);;Windows Media 播放清單 (*.asx)"};
inline constexpr UiString kExportFailedText{"The playlist could not be written to %1.", "无法将播放列表写入 %1。",
                                            "無法將播放清單寫入 %1。"};

const QString kShowThumbnailsSetting = QStringLiteral("ShowPlaylistThumbnails");
const QString kRememberItemsSetting = QStringLiteral("RememberPlaylistItems");

constexpr QSize kThumbnailSize = kListThumbnailSize;
// Stands before the seconds where a row shows its start time in place of its length.
constexpr char16_t kStartSign = u'\u2227';
/// How far a row's text keeps from its right end, and from a chosen row's frame there.
constexpr int kTextRightMargin = 8;

/// Draws a row: its background, the picture, then the name and time with a shadow.
class PlaylistRowDelegate : public QStyledItemDelegate {
public:
    // The references are kept, not copied, so the service, the switch and the look have to outlive
    // the delegate.
    PlaylistRowDelegate(CPlayerListCtrl& list, PlaylistService& service, const bool& showPictures,
                        const SkinListLook& look)
        : QStyledItemDelegate(&list), m_list(list), m_service(service), m_showPictures(showPictures), m_look(look)
    {}

    // The name column's call paints the whole row across the viewport, and calls for other columns
    // draw nothing.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != PlaylistService::NameColumn)
            return;
        const int row = index.row();
        const QRect rect(0, option.rect.top(), m_list.viewport()->width(), option.rect.height());
        const bool current = m_service.FindPos(row) == m_service.Playlist().GetPos();
        const bool selected = option.state & QStyle::State_Selected;
        const bool hot = m_list.HotRow() == row;

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Selected goes before hot, and hot before normal. A state without a picture gets a flat
        // colour, even if the normal state has a picture.
        const QImage& frame = selected ? m_look.selected : hot ? m_look.hot : m_look.normal;
        if (!frame.isNull()) {
            DrawRowImage(*painter, frame, rect);
        } else {
            QColor background = row % 2 ? QColor(0x22, 0x26, 0x2e) : QColor(0x1c, 0x20, 0x27);
            if (selected)
                background = m_look.selectedColour;
            else if (hot)
                background = m_look.hotColour;
            painter->fillRect(rect, background);
        }
        // The mark of the current item is a bar 3 pixels wide that keeps 4 pixels from top and
        // bottom: 32 high in a row of 40.
        if (current)
            painter->fillRect(QRect(rect.left(), rect.top() + 4, 3, rect.height() - 8), m_look.current);

        // Without pictures the name starts where the picture would.
        const QRect picture =
            m_showPictures ? PictureRect(rect, m_look, selected || hot) : QRect(rect.left() + 2, rect.top(), 0, 0);
        if (m_showPictures) {
            // The dark rounded box is filled first and then serves as the clip, so the thumbnail
            // gets the same round corners.
            QPainterPath frame;
            frame.addRoundedRect(picture, 3, 3);
            painter->fillPath(frame, QColor(0x11, 0x13, 0x18));
            if (const QImage& thumbnail = ThumbnailOf(row); !thumbnail.isNull()) {
                painter->setClipPath(frame);
                painter->drawImage(picture, thumbnail);
                painter->setClipping(false);
            } else {
                DrawGlyph(*painter, picture, row);
            }
        }

        const CPlaylistItem& item = *m_service.FindPos(row);
        QString time = item.GetLabel(1);
        // A copy, because reading the start time may change the string and the item must stay as
        // it is.
        QString first = item.fileNames.value(0);
        // A start that comes to 12.34 seconds is shown as the sign followed by "12.3s" and
        // replaces the time label.
        if (const REFERENCE_TIME start = ParseStartTimeSuffix(first); start > 0)
            time = QString(kStartSign) + QString::number(double(float(double(start) / kUnitsPerSecond)), 'f', 1) + u's';
        const QString name = item.GetLabel(0);
        // The text keeps 4 pixels from the hot row's remove button.
        const int right = hot ? std::max(kTextRightMargin, rect.right() + 1 - m_list.RemoveButtonRect(row).left() + 4)
                              : kTextRightMargin;
        // In a row 300 wide with the hot row's button at 278, the right margin is 300 - 278 + 4 =
        // 26, so the text ends at 273 and four pixels stay free. Without pictures the empty box
        // ends at 1, and the text starts at 9.
        const QRect text = rect.adjusted(picture.right() + 8, 2, -right, -2);
        const QFontMetrics metrics(m_list.font());
        // A row with room for two lines puts the time under the name, which then has the whole width.
        const bool twoLines = text.height() >= 2 * metrics.height() + 4;
        // A row of 40 leaves 36 pixels for text: a font 16 high needs 2 * 16 + 4 = 36 and gets two
        // lines, one 17 high needs 38 and gets one. On a single line the name gives up the width
        // of the time and 6 pixels more.
        const QRect nameRect = twoLines ? text.adjusted(0, 0, 0, -text.height() / 2)
                                        : text.adjusted(0, 0, -(metrics.horizontalAdvance(time) + 6), 0);
        const QRect timeRect = twoLines ? text.adjusted(0, text.height() / 2, 0, 0) : text;
        // In two lines the name sits at the bottom of its half and the time at the top of its own,
        // so they meet in the middle of the row.
        const Qt::Alignment nameAlignment = Qt::AlignLeft | (twoLines ? Qt::AlignBottom : Qt::AlignVCenter);
        const Qt::Alignment timeAlignment = twoLines ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignRight | Qt::AlignVCenter;
        // A row without a name shows no time either.
        if (!name.isEmpty()) {
            // Cutting in the middle keeps both the beginning and the end of a long name readable.
            const QString shown = metrics.elidedText(name, Qt::ElideMiddle, nameRect.width());
            QColor shadowColour = m_look.shadow;
            shadowColour.setAlpha(160);
            // The current item's colour wins over the selection's for the name; the time has no
            // colour of its own for the current item.
            const QColor nameColour = current ? m_look.current : selected ? m_look.highlightText : m_look.text;
            QColor timeColour = selected ? m_look.highlightText : m_look.text;
            timeColour.setAlpha(170);
            // The shadow pass comes first, one pixel right and down, so that the text lies over
            // it.
            for (const bool shadow : {true, false}) {
                painter->setPen(shadow ? shadowColour : nameColour);
                const QPoint offset = shadow ? QPoint(1, 1) : QPoint();
                painter->drawText(nameRect.translated(offset), nameAlignment, shown);
                painter->setPen(shadow ? shadowColour : timeColour);
                painter->drawText(timeRect.translated(offset), timeAlignment, time);
            }
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), RowHeight(m_look)};
    }

    /// Forgets the picture of a file, or of all files, so that the next paint reads it again.
    void ForgetThumbnail(const QString& file)
    {
        // Entries are kept under the name without its start time suffix, so `file` has to come in
        // that form to be found.
        if (file.isEmpty())
            m_thumbnails.clear();
        else
            m_thumbnails.erase(file);
    }

    /// The skin's row, or 40 pixels without one.
    static int RowHeight(const SkinListLook& look) { return look.itemRect.height() > 0 ? look.itemRect.height() : 40; }

    /// The skin's picture box in the row, its vertical measures scaled to the row's height; without one a box of the
    /// thumbnail's shape at the row's height.
    static QRect PictureRect(const QRect& row, const SkinListLook& look, bool active)
    {
        // A selected or hot row uses the active box if the skin has one, and the ordinary box
        // otherwise.
        const QRect box = active && look.iconBoxActive.isValid() ? look.iconBoxActive : look.iconBox;
        if (box.isValid() && look.itemRect.height() > 0) {
            // Only the vertical measures are scaled. With a skin row of 60 drawn 30 high, a box at
            // top 6 and 48 high lands at 3 and is 24 high, while its left edge and width stay.
            const double scale = double(row.height()) / look.itemRect.height();
            return {row.left() + box.left(), row.top() + int(box.top() * scale), box.width(),
                    int(box.height() * scale)};
        }
        // A row of 40 gives a box 34 high, with 3 pixels free above and below.
        const int height = row.height() - 6;
        const int width = height * kThumbnailSize.width() / kThumbnailSize.height();
        return {row.left() + 8, row.top() + 3, width, height};
    }

private:
    /// The row picture in three parts across: the picture box and the right end as drawn, the middle stretched.
    void DrawRowImage(QPainter& painter, const QImage& image, const QRect& row) const
    {
        // The left part reaches to where the skin's text begins, but at most to half the picture.
        // A picture 200 wide with text at 60, drawn 300 wide, splits into 60, 132 and 8, and the
        // 132 are stretched to 232.
        const int left = std::min(m_look.textRect.isValid() ? m_look.textRect.left() : 0, image.width() / 2);
        const int right = std::min(8, image.width() - left);
        const int middle = image.width() - left - right;
        // A row narrower than both ends would give a negative width; the middle then vanishes.
        const int wide = std::max(0, row.width() - left - right);
        painter.drawImage(QRect(row.left(), row.top(), left, row.height()), image, QRect(0, 0, left, image.height()));
        painter.drawImage(QRect(row.left() + left, row.top(), wide, row.height()), image,
                          QRect(left, 0, middle, image.height()));
        painter.drawImage(QRect(row.left() + left + wide, row.top(), right, row.height()), image,
                          QRect(image.width() - right, 0, right, image.height()));
    }

    void DrawGlyph(QPainter& painter, const QRect& box, int row) const
    {
        const CPlaylistItem& item = *m_service.FindPos(row);
        // Devices get a disc and everything else a triangle pointing right; an invalid item
        // changes the colour, not the shape.
        const bool device = item.type == PlaylistItemKind::Device;
        painter.setPen(Qt::NoPen);
        painter.setBrush(item.invalid ? QColor(0x8a, 0x3b, 0x3b) : QColor(0x5b, 0x8d, 0xd6));
        const QPointF c = QRectF(box).center();
        const qreal r = box.height() * 0.28;
        if (device) {
            painter.drawEllipse(c, r, r);
        } else {
            QPainterPath triangle;
            triangle.moveTo(c.x() - r * 0.7, c.y() - r);
            triangle.lineTo(c.x() + r, c.y());
            triangle.lineTo(c.x() - r * 0.7, c.y() + r);
            triangle.closeSubpath();
            painter.drawPath(triangle);
        }
    }

    /// The cached thumbnail of the row's film, read once; null for a device, a missing file or one not yet seen.
    const QImage& ThumbnailOf(int row) const
    {
        const CPlaylistItem& item = *m_service.FindPos(row);
        QString file = item.fileNames.value(0);
        // Called for its effect on `file`: without the suffix, entries that start at different
        // times in one film share a picture.
        ParseStartTimeSuffix(file);
        if (item.type != PlaylistItemKind::File || file.isEmpty()) {
            // Static, because the function returns a reference.
            static const QImage none;
            return none;
        }
        // The empty image is stored before the disk is looked at, so a film without a thumbnail is
        // not searched for again at each paint. It stays empty until `ForgetThumbnail` drops it.
        auto [place, added] = m_thumbnails.try_emplace(file);
        if (added) {
            if (const QString cached = FindThumbnailCachePath(file); !cached.isEmpty() && QFileInfo::exists(cached))
                place->second = QImage(cached);
        }
        return place->second;
    }

    CPlayerListCtrl& m_list;
    PlaylistService& m_service;
    const bool& m_showPictures;
    const SkinListLook& m_look;
    mutable std::unordered_map<QString, QImage> m_thumbnails;
};

} // namespace

CPlayerPlaylistBar::CPlayerPlaylistBar(QString path, Profile settings, QWidget* parent)
    : QWidget(parent), m_service(std::move(path), std::move(settings)), m_list(0, this)
{
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_list);

    m_list.setObjectName(QStringLiteral("playlist"));
    m_list.setProperty("controlId", kListId);
    // Set before the columns are hidden below, since the header has no columns until there is a
    // model.
    m_list.setModel(&m_service);
    m_list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_showPictures = m_service.Settings().ReadInt(kSettingsSection, kShowThumbnailsSetting, 1) != 0;
    // The list is the delegate's parent and deletes it; the view itself does not take ownership.
    // The raw pointer captured below is therefore good only as long as the list lives.
    auto* rows = new PlaylistRowDelegate(m_list, m_service, m_showPictures, m_look);
    m_forgetThumbnail = [rows](const QString& file) { rows->ForgetThumbnail(file); };
    m_list.setItemDelegate(rows);
    m_list.verticalHeader()->setDefaultSectionSize(PlaylistRowDelegate::RowHeight(m_look));
    // Fixed rows take their height from the default section size, so that has to be set again
    // whenever the skin changes it.
    m_list.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows draw their own selection, from the skin; the view's would show through the skin's pictures.
    m_list.setStyleSheet(QStringLiteral(
        "QTableView { background: #1c2027; border: none; outline: 0; selection-background-color: transparent; }"));
    m_list.setColumnHidden(PlaylistService::TimeColumn, true);
    m_list.setColumnHidden(PlaylistService::SizeColumn, true);
    // Lets `OnListKey` see the keys before the table view does.
    m_list.installEventFilter(this);
    // With pictures switched off the empty rectangle contains no point, so a click there selects
    // the row instead of opening it.
    m_list.pictureRect = [this](const QRect& row) {
        return m_showPictures ? PlaylistRowDelegate::PictureRect(row, m_look, false) : QRect();
    };
    m_list.openRow = [this](int row) { OpenRow(row); };
    connect(&m_list, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenRow(index.row()); });
    connect(&m_list, &CPlayerListCtrl::RemoveHotRow, this, [this](int row) { RemoveRow(row); });
    connect(&m_service, &PlaylistService::CurrentChanged, this, [this](int) { EnsureCurVisible(); });
    // Films that never played get their thumbnails once they come into view.
    connect(&m_list, &CPlayerListCtrl::ThumbnailsWanted, &m_thumbnails, &CPlaylistThumbnailRefresher::Refresh);
    // New rows can come into view without a scroll or a hover, so insertions and resets ask for
    // thumbnails too.
    connect(&m_service, &QAbstractItemModel::rowsInserted, &m_thumbnails, &CPlaylistThumbnailRefresher::RefreshSoon);
    connect(&m_service, &QAbstractItemModel::modelReset, &m_thumbnails, &CPlaylistThumbnailRefresher::RefreshSoon);
    connect(&m_thumbnails, &CPlaylistThumbnailRefresher::ThumbnailMade, this, &CPlayerPlaylistBar::ThumbnailChanged);
}

CPlayerPlaylistBar::~CPlayerPlaylistBar() = default;

// Lists the files of the rows in view whose thumbnails are wanted: none while the bar is hidden,
// pictures are off or the list is empty. Devices and items without a file name are passed over.
QStringList CPlayerPlaylistBar::FilesInView()
{
    QStringList files;
    const int top = m_list.rowAt(0);
    if (top < 0 || !m_showPictures || !isVisible())
        return files;
    // The current item's picture comes from the player, which keeps one of the film it plays: reading it beside the
    // player as the film opens would decode the film twice at once.
    const bool playing = m_host && (m_host->IsMediaLoaded() || m_host->IsMediaLoading());
    // -1 matches no row, so with nothing playing the current item is listed as well.
    const int current = playing ? m_service.FindCurItem() : -1;
    for (int row = top; row <= m_list.GetBottomIndex(); ++row) {
        const CPlaylist::Pos pos = m_service.FindPos(row);
        // The null test has to stay ahead of the others, which read the item.
        if (row == current || m_service.Playlist().IsNull(pos) || pos->type != PlaylistItemKind::File ||
            pos->fileNames.isEmpty())
            continue;
        QString file = pos->fileNames.first();
        // Gives the name the form under which the delegate keeps its pictures.
        ParseStartTimeSuffix(file);
        files.append(file);
    }
    return files;
}

void CPlayerPlaylistBar::SetHost(IPlaylistBarHost* host)
{
    // May be null: the uses of `m_host` here test for it first.
    m_host = host;
    m_service.SetPlayer(host);
}

void CPlayerPlaylistBar::Refresh()
{
    m_service.UpdateLabels();
    m_list.viewport()->update();
}

void CPlayerPlaylistBar::ResizeColumns()
{
    // The name column is the one visible column and fills the viewport. The remove buttons take
    // their place from its right edge, so this runs before `PlaceRemoveButtons`.
    m_list.setColumnWidth(PlaylistService::NameColumn, m_list.viewport()->width());
}

void CPlayerPlaylistBar::EnsureCurVisible()
{
    // Without a current item nothing scrolls, but the repaint still takes the mark off the old
    // row.
    if (const int row = m_service.FindCurItem(); row >= 0)
        m_list.scrollTo(m_service.index(row, 0), QAbstractItemView::EnsureVisible);
    m_list.viewport()->update();
}

void CPlayerPlaylistBar::RemoveRow(int row)
{
    m_service.RemoveRow(row);
    ResizeColumns();
    m_list.PlaceRemoveButtons();
}

void CPlayerPlaylistBar::OpenRow(int row)
{
    // Has to come before `SetSelIdx`: the resume position to clear is that of the item current
    // until now, not of the one about to open.
    if (m_host)
        m_host->ClearResumePosition(m_service.GetCurFileName());
    m_service.SetSelIdx(row);
    m_list.viewport()->update();
    if (m_host)
        m_host->OpenCurrentPlaylistItem(0);
}

void CPlayerPlaylistBar::DropFiles(const QStringList& names)
{
    if (names.isEmpty())
        return;
    // Compared afterwards to see whether anything was added. With 3 rows before and 5 after, row 4
    // becomes current and opens; with no new row the player is left alone.
    const int before = m_service.rowCount();
    m_service.Append(names, true);
    m_list.scrollToBottom();
    if (m_service.rowCount() > before && m_host) {
        m_service.SetSelIdx(m_service.rowCount() - 1);
        m_host->OpenCurrentPlaylistItem(0);
    }
}

// Asks nothing and leaves the player as it is; `AskToEmpty` puts the question and closes the film
// first.
void CPlayerPlaylistBar::EmptyNow()
{
    m_service.Empty();
    ResizeColumns();
    m_list.PlaceRemoveButtons();
}

void CPlayerPlaylistBar::AskToEmpty()
{
    if (!AskYesNo(this, Tr(kWarningText), Tr(kReallyClearText)))
        return;
    if (m_host)
        m_host->CloseMedia();
    EmptyNow();
}

void CPlayerPlaylistBar::ExportAs()
{
    const QStringList filters = Tr(kExportFiltersText).split(QStringLiteral(";;"));
    // Over the main window: the right bar's style sheet would otherwise override the dialog's colours.
    CSaveTextFileDialog dialog(1, PlaylistFormatExtension(PlaylistFormat(0)), QString(), filters, window());
    // The menu text doubles as the title, without the mnemonic sign and the dots: "Playlist Save
    // As".
    dialog.setWindowTitle(Tr(kSaveAsText).remove(u'&').remove(QStringLiteral("...")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // The third filter has index 2 and gives `PlaylistFormat(2)`. A filter that is not found gives
    // -1, which is raised to the first format.
    const auto format = PlaylistFormat(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())));
    // The dialog's codes: 0 the single-byte code page, 1 UTF-8, 2 and 3 UTF-16 little- and big-endian.
    constexpr TextEncoding kEncodings[] = {TextEncoding::Ansi, TextEncoding::Utf8, TextEncoding::Utf16LE,
                                           TextEncoding::Utf16BE};
    // Clamped so that an unexpected code cannot index outside the table.
    const TextEncoding encoding = kEncodings[std::clamp(dialog.Encoding(), 0, 3)];
    if (!ExportPlaylist(m_service.Playlist(), path, format, encoding))
        QMessageBox::warning(this, Tr(kWarningText), Tr(kExportFailedText).arg(path));
}

QString CPlayerPlaylistBar::SkinFileOf(const QString& skinFile, const QString& key)
{
    // Cut to 260 characters. A missing or empty key gives an empty name, which `LoadSkin` turns
    // into silence or no background.
    const QString value = ReadSkinString(skinFile, "Ctrl.Playlist", key).left(260);
    if (value.isEmpty())
        return {};
    // An absolute path is taken as it is only if it names a file with content; other values are
    // looked up from the skin's folder.
    if (const QFileInfo file(value); file.isAbsolute() && file.isFile() && file.size() > 0)
        return value;
    return ResolveLooseName(QFileInfo(skinFile).path(), value);
}

void CPlayerPlaylistBar::LoadSkin(const CSkin& skin)
{
    const QString& skinFile = skin.SkinPath();
    // An empty path or a file that cannot be opened yields no bytes, which `SetSounds` takes as
    // silence.
    const auto whole = [](const QString& path) {
        QFile file(path);
        return !path.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    m_list.SetSounds(whole(SkinFileOf(skinFile, "SoundItemSelected")),
                     whole(SkinFileOf(skinFile, "SoundItemMouseOver")));
    const QString background = SkinFileOf(skinFile, "Background");
    // A missing or empty file has size 0 and gives the null image, which also removes the
    // background of the skin before.
    m_list.SetBackgroundImage(QFileInfo(background).size() > 0 ? QImage(background) : QImage());
    m_list.LoadRemoveButtons(skinFile);
    // Assigned in place because the delegate refers to this very object; the row height below is
    // worked out from the new values.
    m_look = skin.PlaylistLook();
    const int rowHeight = PlaylistRowDelegate::RowHeight(m_look);
    m_list.verticalHeader()->setDefaultSectionSize(rowHeight);
    // Where a row's text begins, beside its picture, and ends, inside a chosen row's frame, for the widget trace.
    m_list.setProperty("textRight", kTextRightMargin);
    // Follows the same sum as the painting: the right edge of the picture box plus 8.
    m_list.setProperty("textLeft",
                       PlaylistRowDelegate::PictureRect(QRect(0, 0, rowHeight, rowHeight), m_look, false).right() + 8);
    m_list.viewport()->update();
}

void CPlayerPlaylistBar::ThumbnailChanged(const QString& file)
{
    // The cached picture has to go before the repaint, which would otherwise draw the old one
    // again.
    m_forgetThumbnail(file);
    m_list.viewport()->update();
}

void CPlayerPlaylistBar::CopyToClipboard(int row)
{
    // A row outside the list, such as -1, is expected to give a null position and leaves the
    // clipboard untouched. An item of "a.avi" and "b.mka" is copied as "a.avi b.mka".
    const CPlaylist::Pos pos = m_service.FindPos(row);
    if (!m_service.Playlist().IsNull(pos))
        QApplication::clipboard()->setText(pos->fileNames.join(u' ').trimmed());
}

int CPlayerPlaylistBar::GetSelIdx() const
{
    // The rows run from last to first, so the back is the topmost selected one: 2 for a selection
    // of 2, 5 and 7.
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.back();
}

void CPlayerPlaylistBar::RemoveSelectedAndClose()
{
    const int row = GetSelIdx();
    const CPlaylist::Pos pos = m_service.FindPos(row);
    if (m_service.Playlist().IsNull(pos))
        return;
    // The row is made current before it is removed, while its position still refers to an item.
    m_service.Playlist().SetPos(pos);
    m_service.RemoveRow(row);
    // Removing a row here stops the player whatever it plays.
    if (m_host)
        m_host->CloseMedia();
}

void CPlayerPlaylistBar::PlaySelected()
{
    const int row = GetSelIdx();
    if (row < 0)
        return;
    m_service.SetSelIdx(row);
    if (m_host)
        m_host->OpenCurrentPlaylistItem(0);
}

std::vector<int> CPlayerPlaylistBar::SelectedRows() const
{
    // The descending order is relied on elsewhere: `GetSelIdx` takes the back as the topmost row,
    // and `RemoveRows` the front as the lowest on screen.
    std::vector<int> rows;
    if (!m_list.selectionModel())
        return rows;
    for (const QModelIndex& index : m_list.selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Collected from the last to the first.
    std::sort(rows.rbegin(), rows.rend());
    return rows;
}

void CPlayerPlaylistBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Thumbnails may have been made while the list was hidden.
    m_forgetThumbnail({});
    // The playlist is read at the first show, not in the constructor, and later shows do not read
    // it again.
    if (std::exchange(m_shown, true))
        return;
    // Sends mouse input to the bar, away from the half-filled list, until loading is over; the
    // release has to follow on every way out.
    grabMouse();
    m_service.LoadPlaylist();
    releaseMouse();
    ResizeColumns();
}

void CPlayerPlaylistBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ResizeColumns();
}

bool CPlayerPlaylistBar::ThumbnailRequestAllowed() const
{
    // Needs a loaded film with video and thumbnails switched on. It decides both whether the menu
    // entry is enabled and whether a request goes through, as Ctrl+T does not pass through the
    // menu.
    return m_host && m_host->IsMediaLoaded() && m_host->IsLoadedWithVideo() &&
           m_service.Settings().ReadInt(kSettingsSection, kShowThumbnailsSetting, 1) != 0;
}

void CPlayerPlaylistBar::RequestThumbnail()
{
    if (ThumbnailRequestAllowed())
        Product().Effects.captureRequest = CaptureReason::UpdateThumbnail;
}

void CPlayerPlaylistBar::contextMenuEvent(QContextMenuEvent* event)
{
    // The event's position is in the bar's coordinates while `rowAt` expects the viewport's. Below
    // the last row it gives -1, which disables the entries that need a row.
    const int row = m_list.rowAt(m_list.viewport()->mapFrom(this, event->pos()).y());
    const bool onRow = row >= 0;
    const bool hasItems = m_service.GetCount() > 0;
    Profile& settings = m_service.Settings();

    QMenu menu(this);
    QAction* open = menu.addAction(Tr(kOpenText));
    open->setEnabled(onRow);
    QAction* add = nullptr;
    // The entry for adding exists only while the host reports playing devices; without it `add`
    // stays null, which a chosen action never equals.
    const std::unique_ptr<OpenDeviceData> devices = m_host ? m_host->PlayingDevices() : nullptr;
    if (devices)
        add = menu.addAction(Tr(kAddText));
    QAction* remove = menu.addAction(Tr(kRemoveMenuText));
    remove->setEnabled(onRow);
    QAction* empty = menu.addAction(Tr(kEmptyPlaylistText));
    empty->setEnabled(hasItems);
    menu.addSeparator();
    QAction* copy = menu.addAction(Tr(kCopyText));
    copy->setEnabled(onRow);
    QAction* saveAs = menu.addAction(Tr(kSaveAsText));
    saveAs->setEnabled(hasItems);
    menu.addSeparator();
    QAction* remember = menu.addAction(Tr(kRememberText));
    remember->setCheckable(true);
    remember->setChecked(settings.ReadInt(kSettingsSection, kRememberItemsSetting, 1) != 0);
    menu.addSeparator();
    QAction* thumbnails = menu.addAction(Tr(kShowThumbnailsText));
    thumbnails->setCheckable(true);
    thumbnails->setChecked(settings.ReadInt(kSettingsSection, kShowThumbnailsSetting, 1) != 0);
    QAction* update = menu.addAction(Tr(kUpdateThumbnailText));
    update->setEnabled(ThumbnailRequestAllowed());

    // Blocks until the menu closes; null means it was dismissed.
    QAction* chosen = menu.exec(event->globalPos());
    if (!chosen)
        return;
    if (chosen == open) {
        OpenRow(row);
        ResizeColumns();
    } else if (chosen == add && devices) {
        m_service.AppendDevice(devices->displayNames[0], devices->displayNames[1], devices->videoInput,
                               devices->videoChannel, devices->audioInput);
        // The new device becomes the current item but is not opened, since it is the one playing
        // already.
        m_service.SetSelIdx(m_service.rowCount() - 1);
        ResizeColumns();
    } else if (chosen == remove) {
        RemoveRow(row);
    } else if (chosen == empty) {
        AskToEmpty();
    } else if (chosen == copy) {
        CopyToClipboard(row);
    } else if (chosen == saveAs) {
        ExportAs();
    } else if (chosen == remember) {
        // Flips the stored value; a setting never written counts as on, so the first choice writes
        // 0.
        settings.WriteInt(kSettingsSection, kRememberItemsSetting,
                          settings.ReadInt(kSettingsSection, kRememberItemsSetting, 1) != 0 ? 0 : 1);
    } else if (chosen == thumbnails) {
        // A stored 0 turns pictures on and anything else turns them off. The member is set first
        // because the refresh below and the delegate read it, not the setting.
        m_showPictures = settings.ReadInt(kSettingsSection, kShowThumbnailsSetting, 1) == 0;
        settings.WriteInt(kSettingsSection, kShowThumbnailsSetting, m_showPictures ? 1 : 0);
        if (m_showPictures)
            m_thumbnails.Refresh();
        m_list.viewport()->update();
    } else if (chosen == update) {
        RequestThumbnail();
    }
    m_list.PlaceRemoveButtons();
}

void CPlayerPlaylistBar::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CPlayerPlaylistBar::dropEvent(QDropEvent* event)
{
    QStringList names;
    // Local files are added by path, other addresses as their full text.
    for (const QUrl& url : event->mimeData()->urls())
        names.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    event->acceptProposedAction();
    DropFiles(names);
}

bool CPlayerPlaylistBar::eventFilter(QObject* watched, QEvent* event)
{
    // A key handled here is swallowed; others, such as the arrows, go on to the table view.
    if (watched == &m_list && event->type() == QEvent::KeyPress && OnListKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool CPlayerPlaylistBar::OnListKey(QKeyEvent& key)
{
    const std::vector<int> rows = SelectedRows();
    // With nothing selected all keys are left to the list, which also keeps `RemoveRows` from
    // getting an empty set.
    if (rows.empty())
        return false;
    const bool control = key.modifiers() & Qt::ControlModifier;
    if (key.key() == Qt::Key_Delete) {
        RemoveRows(rows, false);
        return true;
    }
    if (control && key.key() == Qt::Key_T) {
        RequestThumbnail();
        return true;
    }
    // This does more than cut rows from the list: the files themselves go to the recycle bin.
    if (control && key.key() == Qt::Key_X) {
        RemoveRows(rows, true);
        return true;
    }
    // With several rows selected it would be unclear which to open, so the key is left to the
    // list.
    if (key.key() == Qt::Key_Space && rows.size() == 1) {
        m_service.SetSelIdx(rows.front());
        if (m_host)
            m_host->OpenCurrentPlaylistItem(0);
        return true;
    }
    return false;
}

// Needs at least one row, sorted from last to first, because the front is read before anything
// else.
void CPlayerPlaylistBar::RemoveRows(std::vector<int> rows, bool toTrash)
{
    const int highest = rows.front();
    if (toTrash) {
        // A row whose file stays where it was stays too.
        std::erase_if(rows, [this](int row) {
            const QStringList names = m_service.FindPos(row)->fileNames;
            for (const QString& name : names)
                DeleteFileToRecycleBin(name);
            // The first file decides: if it still exists the row is taken out of the set to
            // remove. A row without file names has nothing that could stay and is removed.
            return !names.isEmpty() && QFileInfo::exists(names.first());
        });
    }
    m_service.RemoveRows(std::move(rows));
    m_list.clearSelection();
    const int count = m_service.rowCount();
    // Selects the row that moved up to the place of the lowest removed one, or the last row if
    // there is none. Removing row 9 of 10 leaves 9 rows, and min(9, 8) selects row 8.
    if (count > 0)
        m_list.selectRow(std::max(0, std::min(highest, count - 1)));
    ResizeColumns();
}
