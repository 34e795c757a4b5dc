#include "content/ContentDownload.h"

#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "platform/base/File.h"
#include "platform/base/Thread.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

constexpr auto kStopLatency = 100ms;

std::optional<QByteArray> Fetch(const ContentDownload& download, const std::stop_token& stop)
{
    if (download.source.scheme() != "http" && download.source.scheme() != "https")
        return std::nullopt;

    QEventLoop loop;
    QNetworkAccessManager network;
    network.setTransferTimeout();
    QNetworkReply* reply = network.get(QNetworkRequest(download.source));
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    const auto giveUpIfPointless = [&] {
        if (stop.stop_requested() || Product().Closing || reply->bytesAvailable() > download.expectedSize)
            loop.quit();
    };
    QTimer watch;
    watch.callOnTimeout(giveUpIfPointless);
    watch.start(kStopLatency);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, giveUpIfPointless);
    loop.exec();

    if (!reply->isFinished() || reply->error() || reply->bytesAvailable() != download.expectedSize)
        return std::nullopt;
    return reply->readAll();
}

} // namespace

std::jthread ContentDownloadThread(ContentDownload request)
{
    return std::jthread([request = std::move(request), busy = std::make_unique<BusyScope>()](std::stop_token stop) {
        SetThreadName("content fetch");
        const std::optional<QByteArray> contents = Fetch(request, stop);
        if (contents && Succeeded(CreateDirectoryTree(request.target)) &&
            Succeeded(ReplaceFile(request.target, AsBytes(*contents))) && request.onStored)
            request.onStored(request.target);
    });
}
