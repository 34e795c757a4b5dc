#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QListWidget;
class QListWidgetItem;

/// Fills in the thumbnails of a list's items that have none yet, a few at each tick of its timer, visible items first.
/// A picture shows itself; any other file shows the photo beside it (its name with the extension .jpg), else a picture
/// from the film, else a plain picture of a film. The files are opened and read on the refresher's worker thread only:
/// the list's thread hands their paths over and sets the pictures that come back.
class CListThumbnailRefresher : public QObject {
    Q_OBJECT

public:
    static constexpr QSize kThumbnailSize{72, 59};
    /// Reads a picture from a film, on the refresher's worker thread.
    using FilmReader = std::function<QImage(const QString& path, const std::atomic<bool>& stop)>;

    /// Takes the paths of the items from `pathRole`.
    CListThumbnailRefresher(QListWidget& list, int pathRole);
    /// Gives its workers a while to leave; one still reading a file that hangs then is let go with what it owns, and
    /// shows nothing.
    ~CListThumbnailRefresher() override;
    /// Films without a photo beside them show the film strip until the reader has given a picture from them.
    void SetFilmReader(FilmReader reader);
    /// Looks again at the items without a thumbnail.
    void Refresh();
    /// From now on looks again by itself whenever the list is shown, resized or scrolled, as other rows come into view.
    void FollowView();
    /// Gives the item the film strip at once, and its own thumbnail before those of the items that waited already.
    void RefreshItem(QListWidgetItem& item);
    /// Drops the files still waiting for their pictures: the list is filled afresh.
    void Forget();

    /// The thumbnail of a file; null when it has none of its own. Any thread.
    static QImage ThumbnailOf(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    /// Every item has its thumbnail, or the film strip until it comes, the last ones given in this look.
    void Filled();

private:
    struct Work;

    void Tick();
    void Ask(QListWidgetItem& item, bool first);
    void ShowPicture(const QString& path, const QImage& thumbnail);

    QListWidget& m_list;
    const int m_pathRole;
    QTimer m_timer;
    const QIcon m_filmStrip;
    /// Shared with the worker, which may outlive the refresher.
    std::shared_ptr<Work> m_work;
};
