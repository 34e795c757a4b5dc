/*
 * Runs one HTTP request on the calling thread, inside a local event loop that the reply's end, a
 * limit or the caller's stop function quits. BlockingFetch leaves the body unread in the reply and
 * takes it in one piece at the end; BlockingStream offers it to handlers as it comes. In both, a
 * timer asks the stop function even while the server sends nothing.
 */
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
        // Nothing is read before the end, so the bytes available are all that have arrived.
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
    // An unfinished reply means that the loop was quit early. The size is checked again because
    // the last data may come with the end.
    if (!reply->isFinished() || reply->error() || tooLarge || reply->bytesAvailable() > limits.largest)
        return std::nullopt;
    FetchedReply fetched{.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()};
    if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader); length.isValid())
        fetched.length = length.toLongLong();
    fetched.body = reply->readAll();
    return fetched;
}

bool BlockingStream(QNetworkRequest request, const StreamHandlers& handlers, const FetchLimits& limits,
                    const std::function<bool()>& stop)
{
    request.setTransferTimeout(int(limits.silence.count()));
    QEventLoop loop;
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(request);
    bool ended = false;
    bool headDone = false;
    // The flag goes up before the abort, which itself emits signals; take then calls no handler
    // again.
    const auto end = [&] {
        ended = true;
        reply->abort();
        loop.quit();
    };
    const auto takeHead = [&] {
        // Without a status yet, the fetch goes on and the next signal tries again.
        if (headDone || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return true;
        headDone = true;
        if (limits.status)
            *limits.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return !handlers.head ||
               handlers.head(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), *reply);
    };
    const auto take = [&] {
        if (ended)
            return;
        if (!takeHead() || (stop && stop()) || (handlers.data && !handlers.data(*reply)))
            end();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, take);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    watch.callOnTimeout([&] {
        if (!ended && stop && stop())
            end();
    });
    watch.start(kFetchStopLatency);
    // A reply that has already finished won't emit its signal again, and the loop could wait
    // forever.
    if (!reply->isFinished())
        loop.exec();
    // Hands over the status and data that no signal has brought yet; after an early end it does
    // nothing.
    take();
    return !ended && reply->isFinished() && reply->error() == QNetworkReply::NoError;
}
