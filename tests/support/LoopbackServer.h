#pragma once

// A server on the loopback interface that answers each connection with a function of the test's.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class LoopbackServer {
public:
    /// Runs on a thread of the connection's own with its socket and request (up to the empty line), which it may
    /// answer, cut short, or reset.
    using Answer = std::function<void(int client, const QByteArray& request)>;

    explicit LoopbackServer(Answer answer);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;

    /// http://127.0.0.1:PORT followed by the path.
    QString Url(const QString& path) const;
    int Requests() const { return m_requests; }

    /// Sends it all, or as much as the peer takes before it goes.
    static bool Send(int client, const QByteArray& bytes);
    /// Closes the connection with a reset instead of an orderly end.
    static void Reset(int client);

private:
    const Answer m_answer;
    const int m_listener;
    int m_port = 0;
    std::atomic<int> m_requests = 0;
    std::vector<std::pair<int, std::jthread>> m_clients;
    std::thread m_acceptor;
};

/// Serves bytes as an ordinary web server does, whatever the path.
LoopbackServer::Answer FileAnswer(QByteArray contents);

/// An internet radio station: "ICY 200 OK" with the bit rate and metadata interval, then the audio with a metadata
/// block after each interval's bytes. The block names the title that `titleAt` gives for the audio byte that
/// follows it; after the audio the station hangs up.
struct IcyStationScript {
    QByteArray audio;
    int kbps = 128;
    int metaInterval = 8192;
    std::function<QByteArray(size_t position)> titleAt;
    bool resetFirstRequest = false; ///< Resets a connection whose request names a User-Agent.
};
LoopbackServer::Answer IcyStationAnswer(IcyStationScript script);
