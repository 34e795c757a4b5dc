/*
 * Fetches a file into memory on a thread of its own and stores it only when it arrived complete;
 * each step runs only if the one before succeeded, and a failure ends the thread without a report.
 */
#include "content/ContentDownload.h"

#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "platform/base/File.h"
#include "platform/base/Thread.h"

#include "util/BlockingFetch.h"

namespace {

std::optional<QByteArray> Fetch(const ContentDownload& download, const std::stop_token& stop)
{
    if (download.source.scheme() != "http" && download.source.scheme() != "https")
        return std::nullopt;
    std::optional<FetchedReply> reply =
        BlockingFetch(QNetworkRequest(download.source), std::nullopt, {.largest = download.expectedSize},
                      [&] { return stop.stop_requested() || Product().Closing; });
    if (!reply || reply->body.size() != download.expectedSize)
        return std::nullopt;
    return std::move(reply->body);
}

} // namespace

std::jthread ContentDownloadThread(ContentDownload request)
{
    // The busy scope is made on the caller's thread, so there is no gap before the new thread
    // runs. Destroying the returned thread asks it to stop and waits for it.
    return std::jthread([request = std::move(request), busy = std::make_unique<BusyScope>()](std::stop_token stop) {
        SetThreadName("content fetch");
        const std::optional<QByteArray> contents = Fetch(request, stop);
        if (contents && Succeeded(CreateDirectoryTree(request.target)) &&
            Succeeded(ReplaceFile(request.target, AsBytes(*contents))) && request.onStored)
            request.onStored(request.target);
    });
}
