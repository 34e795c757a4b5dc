#pragma once

// A fetch over HTTP that blocks its caller, for threads of their own that wait for nothing else meanwhile.

#include <QByteArray>
#include <QNetworkRequest>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>

/// How often a running fetch asks its caller whether to give up.
inline constexpr std::chrono::milliseconds kFetchStopLatency{100};

struct FetchLimits {
    /// The fetch fails after this long without data.
    std::chrono::milliseconds silence{QNetworkRequest::DefaultTransferTimeoutConstant};
    /// The fetch gives up once more bytes than this have arrived.
    qint64 largest = std::numeric_limits<qint64>::max();
    /// When given, receives the HTTP status, also that of a reply that failed; 0 when none came.
    int* status = nullptr;
};

struct FetchedReply {
    int status = 0;               ///< The HTTP status.
    std::optional<qint64> length; ///< The Content-Length header, when there is one.
    QByteArray body;
};

/// Sends `request`, a POST of `body` when there is one and a GET otherwise, and runs an event loop of its own on the
/// calling thread until the reply ends. Empty when it fails, passes a limit, or `stop` returns true: that is asked
/// every `kFetchStopLatency` and whenever data arrives, and may be empty.
std::optional<FetchedReply> BlockingFetch(QNetworkRequest request, const std::optional<QByteArray>& body,
                                          const FetchLimits& limits, const std::function<bool()>& stop = {});

class QIODevice;

struct StreamHandlers {
    /// Called once, when the status and headers are there. False ends the fetch before any of the body is read.
    std::function<bool(int status, const class QNetworkReply& reply)> head;
    /// Called whenever more of the body may be read from `body`; it reads what it wants. False ends the fetch.
    std::function<bool(QIODevice& body)> data;
};

/// A GET of `request` that hands the body over as it arrives, on the calling thread's own event loop. True when the
/// reply ended whole and no handler ended it; what the handlers took before a failure stays theirs.
bool BlockingStream(QNetworkRequest request, const StreamHandlers& handlers, const FetchLimits& limits,
                    const std::function<bool()>& stop = {});
