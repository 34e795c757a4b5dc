#pragma once

// Thumbnails for the playlist's files that have never played: a worker reads a picture of each film in view and
// keeps it where the lists look for thumbnails, as a file that plays would.

#include <QImage>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>

/// A picture of the film a tenth of the way in (at most 30 seconds), or its own picture for a still image. Null for
/// a file without pictures, or once `stop` is set. Any thread; it waits at most `limit` for the picture.
QImage ReadFilmPicture(const QString& path, const std::atomic<bool>& stop,
                       std::chrono::milliseconds limit = std::chrono::seconds(5));

/// Makes the missing thumbnails of the files that `wanted` names, one run at a time on its own thread. A request
/// while a run goes on is retried a second later. Each file is tried once at each size in the refresher's life, so that
/// a file still being copied is tried again once it has grown.
class CPlaylistThumbnailRefresher : public QObject {
    Q_OBJECT

public:
    static constexpr auto kRetryPeriod = std::chrono::milliseconds(1000);

    /// `wanted` gives, on the UI thread, the local files of the rows in view.
    explicit CPlaylistThumbnailRefresher(std::function<QStringList()> wanted, QObject* parent = nullptr);
    /// Stops the run and waits for it.
    ~CPlaylistThumbnailRefresher() override;

    /// Starts a run for the files in view that have no thumbnail, unless one is running.
    void Refresh();
    /// Refreshes a moment later, when a change to the list has settled (a file added is usually opened at once).
    void RefreshSoon();
    bool IsRunning() const { return m_running; }

Q_SIGNALS:
    /// The thumbnail of `file` is in its place.
    void ThumbnailMade(const QString& file);

private:
    void Run(QStringList files);
    void Join();

    std::function<QStringList()> m_wanted;
    std::set<QString> m_tried; ///< The cache paths tried, which name the file and its size.
    QTimer m_retry;
    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> m_running = false;
};
