#include "effects/MixedThumbnails.h"

#include "platform/base/Thread.h"

#include <atomic>
#include <thread>

namespace {

/// Owned by the list, whose rows it fills; it ends with it.
class ThumbnailDrawer : public QObject {
public:
    ThumbnailDrawer(QListWidget& list, std::function<void(const ThumbnailDrawn&)> draw) : QObject(&list)
    {
        m_thread = std::thread([this, &list, draw = std::move(draw)] {
            SetThreadName("thumbnails");
            draw([&](int row, QImage picture) {
                if (m_stop.load())
                    return false;
                // Set by the window's thread, while this object, and so the list, lives.
                QMetaObject::invokeMethod(
                    this,
                    [&list, row, picture = std::move(picture)] {
                        if (QListWidgetItem* item = list.item(row))
                            item->setIcon(QIcon(QPixmap::fromImage(picture)));
                    },
                    Qt::QueuedConnection);
                return true;
            });
        });
    }
    ThumbnailDrawer(const ThumbnailDrawer&) = delete;
    ~ThumbnailDrawer() override
    {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

} // namespace

void DrawListThumbnails(QListWidget& list, std::function<void(const ThumbnailDrawn&)> draw)
{
    // The rows keep their size meanwhile.
    QPixmap blank(list.iconSize());
    blank.fill(list.palette().color(QPalette::Base));
    for (int row = 0; row < list.count(); ++row)
        list.item(row)->setIcon(QIcon(blank));
    new ThumbnailDrawer(list, std::move(draw));
}
