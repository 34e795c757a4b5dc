#include "util/BlockingFetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

std::optional<FetchedReply> BlockingFetch(QNetworkRequest request, const std::optional<QByteArray>& body,
                                          const FetchLimits& limits, const std::function<bool()>& stop)
{
    request.setTransferTimeout(int(limits.silence.count()));
    QEventLoop loop;
    QNetworkAccessManager network;
    QNetworkReply* reply = body ? network.post(request, *body) : network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    bool tooLarge = false;
    const auto giveUpIfPointless = [&] {
        tooLarge = reply->bytesAvailable() > limits.largest;
        if (tooLarge || (stop && stop()))
            loop.quit();
    };
    QTimer watch;
    watch.callOnTimeout(giveUpIfPointless);
    watch.start(kFetchStopLatency);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, giveUpIfPointless);
    loop.exec();

    if (limits.status)
        *limits.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!reply->isFinished() || reply->error() || tooLarge || reply->bytesAvailable() > limits.largest)
        return std::nullopt;
    FetchedReply fetched{.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()};
    if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader); length.isValid())
        fetched.length = length.toLongLong();
    fetched.body = reply->readAll();
    return fetched;
}
