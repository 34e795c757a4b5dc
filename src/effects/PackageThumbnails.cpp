#include "effects/PackageThumbnails.h"

#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "effects/ListThumbnailRefresher.h"
#include "musicbox/Catalogue.h"
#include "platform/base/Thread.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>

namespace {

/// No new thumbnail download starts while more run.
constexpr int kThumbnailThreads = 8;
std::atomic<int> g_thumbnailThreads = 0;

} // namespace

bool StartThumbnailDownload(const QString& kind, PackageRecord record, const QString& packagePath, QObject* receiver,
                            std::function<void(const QImage&)> shown)
{
    if (record.IsNull() || packagePath.isEmpty() || record.ThumbnailCounter() > 0 ||
        g_thumbnailThreads > kThumbnailThreads)
        return false;
    record.SetThumbnailCounter(int8_t(record.ThumbnailCounter() + 1));
    ++g_thumbnailThreads;
    const QString thumbnail = PackageThumbnailPath(packagePath);
    const QString url = MakeContentUrl(kind, record, ".jpg");
    RunUnjoined("thumb fetch", [receiver = QPointer(receiver), record, thumbnail, url, shown = std::move(shown),
                                busy = std::make_unique<BusyScope>()]() mutable {
        CreateDirectoryTree(thumbnail);
        const QImage picture =
            DownloadFileWithRetry(thumbnail, url, 1) ? CListThumbnailRefresher::ThumbnailOf(thumbnail) : QImage();
        --g_thumbnailThreads;
        // Posted through the application, which outlives the list.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, record, picture, shown = std::move(shown)]() mutable {
                // The record's bytes are the list's own: its counter goes down whether or not the list is there.
                record.SetThumbnailCounter(int8_t(record.ThumbnailCounter() - 1));
                if (receiver)
                    shown(picture);
            },
            Qt::QueuedConnection);
    });
    return true;
}
