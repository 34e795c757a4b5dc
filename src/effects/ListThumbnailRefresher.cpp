#include "effects/ListThumbnailRefresher.h"

#include "content/Packages.h"
#include "content/Pictures.h"
#include "content/swf/OffscreenFlash.h"
#include "platform/base/Thread.h"
#include "util/images/PictureLimits.h"

#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace {

/// The thumbnails still missing are asked for a few at a time, at this pace, so that the list stays responsive.
constexpr int kItemsPerTick = 4;
constexpr int kRefreshIntervalMs = 30;
/// How long the refresher's end waits for its workers to leave what they read: long enough for a film read to give up
/// at its stop, short enough that one that hangs does not hold up the window or the program's end.
constexpr std::chrono::milliseconds kWorkersEndWait{1500};

/// The film strip's drawing, in pixels: its square holes, a row along each edge, and the picture between the rows.
constexpr int kHoleSide = 5;
constexpr int kHoleStep = 10;
constexpr int kHoleMargin = 4;
constexpr int kPictureMarginX = 6;
constexpr int kPictureMarginY = 14;
constexpr QColor kStripColour(0x30, 0x34, 0x3c);
constexpr QColor kHoleColour(0xd0, 0xd4, 0xdc);
constexpr QColor kPictureColour(0x3d, 0x7b, 0xd9);
/// Around a picture of another shape than the thumbnail's.
constexpr QColor kThumbnailBackground(0x20, 0x20, 0x20);

/// A film strip, for a file without a picture of its own.
QImage FilmPicture()
{
    QImage image(CListThumbnailRefresher::kThumbnailSize, QImage::Format_RGB888);
    image.fill(kStripColour);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kHoleColour);
    for (int x = kHoleMargin; x < image.width(); x += kHoleStep) {
        painter.drawRect(x, kHoleMargin, kHoleSide, kHoleSide);
        painter.drawRect(x, image.height() - kHoleMargin - kHoleSide, kHoleSide, kHoleSide);
    }
    painter.setBrush(kPictureColour);
    painter.drawRect(kPictureMarginX, kPictureMarginY, image.width() - 2 * kPictureMarginX,
                     image.height() - 2 * kPictureMarginY);
    return image;
}

QImage ReadScaled(QImageReader& reader)
{
    if (!reader.canRead())
        return {};
    QIODevice* file = reader.device();
    if (!file || HasChunkLongerThanItsFile(AsBytes(file->peek(file->size()))))
        return {};
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(size.scaled(CListThumbnailRefresher::kThumbnailSize, Qt::KeepAspectRatio));
    return reader.read();
}

QImage ReadScaled(const QString& path)
{
    QImageReader reader(path);
    return ReadScaled(reader);
}

/// A package of a picture ("name.jpg.duv") shows the picture inside, one of a movie ("name.swf.duv") the movie's
/// middle frame.
QImage ReadPackagedPicture(const QString& path)
{
    const QString inner = QFileInfo(path).completeBaseName();
    const bool movie = QFileInfo(inner).suffix().compare(QStringLiteral("swf"), Qt::CaseInsensitive) == 0;
    if (!HasPackageExtension(path) || (!movie && GetImageFormatFromExt(inner) == ImageFormat::Unknown))
        return {};
    const Result<Bytes> contents = ReadPackage(path);
    if (!contents)
        return {};
    QByteArray bytes(reinterpret_cast<const char*>(contents->data()), qsizetype(contents->size()));
    if (movie)
        return COffscreenFlash::MiddleFrameOf(std::move(bytes), CListThumbnailRefresher::kThumbnailSize);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    return ReadScaled(reader);
}

/// Centres the picture on a dark thumbnail of the list's size. Any thread.
QImage Framed(const QImage& picture)
{
    QImage thumbnail(CListThumbnailRefresher::kThumbnailSize, QImage::Format_RGB888);
    thumbnail.fill(kThumbnailBackground);
    QPainter painter(&thumbnail);
    const QImage scaled =
        picture.size().boundedTo(CListThumbnailRefresher::kThumbnailSize) == picture.size()
            ? picture
            : picture.scaled(CListThumbnailRefresher::kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage((thumbnail.width() - scaled.width()) / 2, (thumbnail.height() - scaled.height()) / 2, scaled);
    return thumbnail;
}

} // namespace

/// What the refresher and its workers share. One worker looks at each file for a picture of its own or a photo beside
/// it, and hands the rest to the other, which reads films: a film can take seconds, or hang, and the pictures and
/// photos still come meanwhile.
struct CListThumbnailRefresher::Work {
    /// Waits for the next path of `queue`; empty once the refresher has gone.
    std::optional<QString> Take(std::deque<QString>& queue)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopped || !queue.empty(); });
        if (stopped)
            return std::nullopt;
        QString path = std::move(queue.front());
        queue.pop_front();
        return path;
    }

    /// Starts a worker of `queue` unless it has one: nobody joins them, so that a file on a mount that hangs keeps its
    /// worker and what the workers share, but neither the list nor the program's end.
    static void Push(const std::shared_ptr<Work>& work, std::deque<QString> Work::*queue, QString path, bool first)
    {
        bool start = false;
        {
            const std::lock_guard lock(work->mutex);
            if (work->stopped)
                return;
            std::deque<QString>& to = (*work).*queue;
            if (first)
                to.push_front(std::move(path));
            else
                to.push_back(std::move(path));
            start = !std::exchange(queue == &Work::pictures ? work->readsPictures : work->readsFilms, true);
        }
        work->changed.notify_all();
        if (start && queue == &Work::pictures)
            RunUnjoined("list pictures", [work] { work->ReadPictures(work); });
        else if (start)
            RunUnjoined("list films", [work] { work->ReadFilms(); });
    }

    void ReadPictures(const std::shared_ptr<Work>& self)
    {
        while (std::optional<QString> path = Take(pictures)) {
            // Only a file's contents can be a picture or a film: a pipe or a device would hold up whoever opens it,
            // and every thumbnail after it.
            if (!QFileInfo(*path).isFile())
                continue;
            if (const QImage picture = ThumbnailOf(*path); !picture.isNull())
                Show(*path, picture);
            else if (HasFilmReader())
                Push(self, &Work::films, *path, false);
        }
        Leave(readsPictures);
    }

    void ReadFilms()
    {
        while (std::optional<QString> path = Take(films)) {
            FilmReader reader;
            {
                const std::lock_guard lock(mutex);
                reader = filmReader;
            }
            if (!reader)
                continue;
            if (const QImage picture = reader(*path, stopped); !picture.isNull())
                Show(*path, picture);
        }
        Leave(readsFilms);
    }

    /// A worker is done with the files once the refresher has gone; the refresher's end waits a while for it.
    void Leave(bool& reads)
    {
        {
            const std::lock_guard lock(mutex);
            reads = false;
        }
        changed.notify_all();
    }

    /// Stops the workers and gives them `wait` to leave: a film or a file on a mount that hangs keeps its worker and
    /// what the workers share, but one that ends in time is not left running into the program's end.
    void Stop(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex);
        refresher = nullptr;
        stopped = true;
        pictures.clear();
        films.clear();
        changed.notify_all();
        changed.wait_for(lock, wait, [this] { return !readsPictures && !readsFilms; });
    }

    bool HasFilmReader()
    {
        const std::lock_guard lock(mutex);
        return bool(filmReader);
    }

    void Show(const QString& path, const QImage& picture)
    {
        const QImage thumbnail = Framed(picture);
        const std::lock_guard lock(mutex);
        // Under the lock that the refresher's destructor takes: it is there when the call is posted, and a call posted
        // goes with it.
        if (CListThumbnailRefresher* to = refresher; to && !stopped)
            QMetaObject::invokeMethod(
                to, [to, path, thumbnail] { to->ShowPicture(path, thumbnail); }, Qt::QueuedConnection);
    }

    std::mutex mutex;
    std::condition_variable changed;
    /// The files to look at for a picture, and those without one, for the film reader.
    std::deque<QString> pictures;
    std::deque<QString> films;
    FilmReader filmReader;
    /// Set when the refresher goes; a film being read gives up at it.
    std::atomic<bool> stopped = false;
    /// Null once the refresher has gone.
    CListThumbnailRefresher* refresher = nullptr;
    bool readsPictures = false;
    bool readsFilms = false;
};

CListThumbnailRefresher::CListThumbnailRefresher(QListWidget& list, int pathRole)
    : QObject(&list),
      m_list(list),
      m_pathRole(pathRole),
      m_filmStrip(QPixmap::fromImage(Framed(FilmPicture()))),
      m_work(std::make_shared<Work>())
{
    m_work->refresher = this;
    m_timer.setInterval(kRefreshIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CListThumbnailRefresher::Tick);
}

void CListThumbnailRefresher::FollowView()
{
    m_list.installEventFilter(this);
    connect(m_list.verticalScrollBar(), &QScrollBar::valueChanged, this, &CListThumbnailRefresher::Refresh);
    connect(m_list.horizontalScrollBar(), &QScrollBar::valueChanged, this, &CListThumbnailRefresher::Refresh);
}

bool CListThumbnailRefresher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_list && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        Refresh();
    return QObject::eventFilter(watched, event);
}

CListThumbnailRefresher::~CListThumbnailRefresher()
{
    m_work->Stop(kWorkersEndWait);
}

void CListThumbnailRefresher::SetFilmReader(FilmReader reader)
{
    const std::lock_guard lock(m_work->mutex);
    m_work->filmReader = std::move(reader);
}

void CListThumbnailRefresher::Refresh()
{
    if (!m_timer.isActive())
        m_timer.start();
}

QImage CListThumbnailRefresher::ThumbnailOf(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return {};
    if (QFileInfo(path).suffix().compare(QStringLiteral("swf"), Qt::CaseInsensitive) == 0)
        return COffscreenFlash::MiddleFrame(path, kThumbnailSize);
    if (QImage own = ReadScaled(path); !own.isNull())
        return own;
    if (QImage packed = ReadPackagedPicture(path); !packed.isNull())
        return packed;
    const QFileInfo file(path);
    const QString photo = file.dir().filePath(file.completeBaseName() + QStringLiteral(".jpg"));
    return photo != path && QFileInfo(photo).isFile() ? ReadScaled(photo) : QImage();
}

void CListThumbnailRefresher::RefreshItem(QListWidgetItem& item)
{
    Ask(item, true);
}

void CListThumbnailRefresher::Ask(QListWidgetItem& item, bool first)
{
    // The strip gives the item its height at once, and stays when the file has no picture.
    item.setIcon(m_filmStrip);
    Work::Push(m_work, &Work::pictures, item.data(m_pathRole).toString(), first);
}

void CListThumbnailRefresher::Forget()
{
    const std::lock_guard lock(m_work->mutex);
    m_work->pictures.clear();
    m_work->films.clear();
}

void CListThumbnailRefresher::ShowPicture(const QString& path, const QImage& thumbnail)
{
    // The item may have gone meanwhile.
    const QIcon icon(QPixmap::fromImage(thumbnail));
    for (int row = 0; row < m_list.count(); ++row) {
        QListWidgetItem* item = m_list.item(row);
        if (item->data(m_pathRole).toString() == path)
            item->setIcon(icon);
    }
}

void CListThumbnailRefresher::Tick()
{
    // The items in view come first, then the rest; the timer ends once every item has been asked for.
    std::vector<QListWidgetItem*> waiting;
    const QRect view = m_list.viewport()->rect();
    for (int row = 0; row < m_list.count(); ++row) {
        QListWidgetItem* item = m_list.item(row);
        if (item->icon().isNull())
            waiting.push_back(item);
    }
    std::stable_partition(waiting.begin(), waiting.end(),
                          [&](QListWidgetItem* item) { return m_list.visualItemRect(item).intersects(view); });
    const size_t count = std::min<size_t>(waiting.size(), kItemsPerTick);
    for (size_t index = 0; index < count; ++index)
        Ask(*waiting[index], false);
    if (waiting.size() <= count) {
        m_timer.stop();
        // A look that found every item filled already, as after a scroll, changed no item's size.
        if (count > 0)
            Q_EMIT Filled();
    }
}
