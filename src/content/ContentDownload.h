#pragma once

#include "platform/base/Result.h"

#include <QUrl>

#include <functional>
#include <thread>

struct ContentDownload {
    QUrl source; ///< An http or https address.
    QString target;
    uint32_t expectedSize = 0;
    /// Runs on the download's thread once the target is written: it may only post.
    std::function<void(const QString& target)> onStored;
};

/// Downloads into memory, and writes the target when the size is the expected one. The product is busy meanwhile. The
/// thread gives up when the product closes, or when it is asked to stop.
[[nodiscard]] std::jthread ContentDownloadThread(ContentDownload request);
