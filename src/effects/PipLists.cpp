#include "effects/PipLists.h"

#include "content/DataFiles.h"

#include <QDir>
#include <QResizeEvent>

namespace {

constexpr int kCellRoomX = 16;
constexpr int kCellRoomY = 10;

} // namespace

PipFileList::PipFileList(QWidget* parent) : QListWidget(parent), m_refresher(*this, kPathRole)
{
    setViewMode(QListView::IconMode);
    setIconSize(CListThumbnailRefresher::kThumbnailSize);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setTextElideMode(Qt::ElideMiddle);
    setGridSize(QSize(CListThumbnailRefresher::kThumbnailSize.width() + kCellRoomX,
                      CListThumbnailRefresher::kThumbnailSize.height() + fontMetrics().lineSpacing() + kCellRoomY));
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
        item->setToolTip(file.fileName());
    }
    m_refresher.Refresh();
}

void PipFileList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    if (count() > 0)
        scrollToItem(item(0));
    m_refresher.Refresh();
}

void PipFileList::showEvent(QShowEvent* event)
{
    QListWidget::showEvent(event);
    m_refresher.Refresh();
}

void PipFileList::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    m_refresher.Refresh();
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

mdrToolRightbarViewEffectPIPCtrlMovie::mdrToolRightbarViewEffectPIPCtrlMovie(QWidget* parent,
                                                                             std::function<void(const QString&)> play)
    : PipFileList(parent)
{
    setObjectName(QStringLiteral("pipMovieList"));
    connect(this, &QListWidget::itemDoubleClicked, this, [play = std::move(play)](QListWidgetItem* item) {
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
    m_channels->setGeometry(rect());
    m_movies->setGeometry(rect());
}
