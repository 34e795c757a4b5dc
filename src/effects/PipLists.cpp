/*
 * Shows files as thumbnails in two lists, one of mask pictures and one of films, that share a
 * single rectangle. Rows are appended folder by folder: each gets its path and, where the list can
 * draw one itself, an icon; rows left without an icon are the refresher's to fill. The mask list
 * draws its icons on the calling thread, so its filling can be put off until it first shows.
 * Choices leave through the callbacks given at construction.
 */
#include "effects/PipLists.h"

#include "content/DataFiles.h"

#include <QDir>
#include <QPixmap>
#include <QResizeEvent>

namespace {

// A cell is the thumbnail plus this room: 72 + 16 = 88 wide, and 59 + 10 plus one line of text
// high.
constexpr int kCellRoomX = 16;
constexpr int kCellRoomY = 10;
/// A channel bitmap's thumbnail: the bar's ground, the shape faintly in the selection's violet, and its outline light.
constexpr QColor kGround(0x17, 0x1b, 0x22);
constexpr QColor kFill(0x5d, 0x3d, 0xa4);
constexpr QColor kOutline(0xc8, 0xb6, 0xff);
/// The fill reaches a fifth of the way to the violet where the shape is whole.
constexpr int kFillShare = 255 * 5;
// A grey of 128 or more counts as inside the shape when the outline is sought.
constexpr int kHalf = 128;

} // namespace

PipFileList::PipFileList(QWidget* parent) : QListWidget(parent), m_refresher(*this, kPathRole)
{
    setViewMode(QListView::IconMode);
    m_refresher.FollowView();
    setIconSize(CListThumbnailRefresher::kThumbnailSize);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setTextElideMode(Qt::ElideMiddle);
    setGridSize(QSize(CListThumbnailRefresher::kThumbnailSize.width() + kCellRoomX,
                      CListThumbnailRefresher::kThumbnailSize.height() + fontMetrics().lineSpacing() + kCellRoomY));
    // A selected row that still has no icon goes ahead of the others that wait.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = selectedItems();
        if (!selected.isEmpty() && selected.front()->icon().isNull())
            m_refresher.RefreshItem(*selected.front());
    });
    connect(&m_refresher, &CListThumbnailRefresher::Filled, this, [this] { scheduleDelayedItemsLayout(); });
}

QString PipFileList::PathOf(const QListWidgetItem& item)
{
    return item.data(kPathRole).toString();
}

// Appends only, so a second call for the same folder adds its rows again. It calls the virtual
// IconFor, which during the base class's constructor would not reach a derived list's version.
void PipFileList::AddFolder(const QString& folder, const QStringList& patterns, const QStringList& skipped)
{
    const QFileInfoList files = QDir(folder).entryInfoList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        if (file.size() == 0 || GetFileSize64(file.filePath()) == 0)
            continue;
        if (skipped.contains(file.fileName(), Qt::CaseInsensitive))
            continue;
        auto* item = new QListWidgetItem(file.fileName(), this);
        item->setData(kPathRole, file.filePath());
        if (const QIcon icon = IconFor(file.filePath()); !icon.isNull())
            item->setIcon(icon);
        item->setToolTip(file.fileName());
    }
    m_refresher.Refresh();
}

// The member is emptied before the call, so a fill that leads to another show event does not run
// twice. `fill` must hold a function when the list is visible already.
void PipFileList::FillWhenFirstShown(std::function<void()> fill)
{
    m_fill = std::move(fill);
    if (isVisible())
        std::exchange(m_fill, {})();
}

void PipFileList::showEvent(QShowEvent* event)
{
    if (m_fill)
        std::exchange(m_fill, {})();
    QListWidget::showEvent(event);
}

QIcon PipFileList::IconFor(const QString&) const
{
    return {};
}

void PipFileList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // An empty list has no first item to scroll to.
    if (count() > 0)
        scrollToItem(item(0));
}

mdrToolRightbarViewEffectPIPCtrlChannel::mdrToolRightbarViewEffectPIPCtrlChannel(
    QWidget* parent, std::function<void(const QString&)> apply)
    : PipFileList(parent)
{
    setObjectName(QStringLiteral("pipChannelList"));
    // Only a row that has just become selected applies: choosing the selected row again does nothing.
    connect(this, &QListWidget::currentItemChanged, this, [this, apply = std::move(apply)](QListWidgetItem* item) {
        if (item && apply)
            apply(PathOf(*item));
    });
}

QIcon mdrToolRightbarViewEffectPIPCtrlChannel::IconFor(const QString& path) const
{
    QImage mask(path);
    if (mask.isNull())
        return {};
    mask = mask.scaled(CListThumbnailRefresher::kThumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .convertToFormat(QImage::Format_Grayscale8);
    // Pixels beyond the picture count as outside, so a shape that touches the border gets its
    // outline there too.
    const auto shows = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < mask.width() && y < mask.height() && mask.constScanLine(y)[x] >= kHalf;
    };
    QImage shown(mask.size(), QImage::Format_RGB32);
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* grey = mask.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            // A shape pixel is an edge when at least one of its four direct neighbours lies
            // outside the shape.
            const bool edge =
                shows(x, y) && !(shows(x - 1, y) && shows(x + 1, y) && shows(x, y - 1) && shows(x, y + 1));
            // White, 255, moves red from 23 to 23 + 70 * 255 / 1275 = 37; black leaves the ground
            // as it is.
            const auto mix = [&](int ground, int shape) { return ground + (shape - ground) * grey[x] / kFillShare; };
            out[x] = edge ? kOutline.rgb()
                          : qRgb(mix(kGround.red(), kFill.red()), mix(kGround.green(), kFill.green()),
                                 mix(kGround.blue(), kFill.blue()));
        }
    }
    return QIcon(QPixmap::fromImage(shown));
}

mdrToolRightbarViewEffectPIPCtrlMovie::mdrToolRightbarViewEffectPIPCtrlMovie(QWidget* parent,
                                                                             std::function<void(const QString&)> play)
    : PipFileList(parent)
{
    setObjectName(QStringLiteral("pipMovieList"));
    connect(this, &QListWidget::itemDoubleClicked, this, [play = std::move(play)](QListWidgetItem* item) {
        // The size is asked for again at the click, since the file may have changed after its row
        // was made.
        if (item && item->isSelected() && GetFileSize64(PathOf(*item)) != 0 && play)
            play(PathOf(*item));
    });
}

mdrToolRightbarViewEffectPIPTab::mdrToolRightbarViewEffectPIPTab(QWidget* parent,
                                                                 std::function<void(const QString&)> apply,
                                                                 std::function<void(const QString&)> play)
    : QWidget(parent),
      m_channels(new mdrToolRightbarViewEffectPIPCtrlChannel(this, std::move(apply))),
      m_movies(new mdrToolRightbarViewEffectPIPCtrlMovie(this, std::move(play)))
{
    setObjectName(QStringLiteral("pipLists"));
    m_movies->hide();
}

void mdrToolRightbarViewEffectPIPTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both get the whole area, also the hidden one, so switching lists needs no layout.
    m_channels->setGeometry(rect());
    m_movies->setGeometry(rect());
}
