#pragma once

// A small HTTP/1.1 server on 127.0.0.1 that plays the tracker, the web seed and the content service.

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

struct HttpRequest {
    QByteArray method;
    QByteArray path; ///< With its query.
    QByteArray body;
    std::map<QByteArray, QByteArray> headers; ///< Names in lower case.
};

struct HttpResponse {
    int status = 404;
    QByteArray body;
    /// Bytes a second that the body is sent at; 0 for as fast as it goes.
    int rate = 0;
    /// The first byte of the body within the whole, for a range.
    int64_t rangeStart = -1;
    int64_t totalSize = 0;
};

class LoopbackServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit LoopbackServer(Handler handler);
    LoopbackServer(const LoopbackServer&) = delete;
    ~LoopbackServer();

    int Port() const { return m_port; }
    QByteArray Url() const { return "http://127.0.0.1:" + QByteArray::number(m_port); }

private:
    void Accept(std::stop_token stop);
    void Serve(int connection, std::stop_token stop);

    Handler m_handler;
    /// Before the socket, which sets it.
    int m_port = 0;
    int m_socket = -1;
    std::mutex m_lock;
    std::vector<std::jthread> m_connections;
    std::jthread m_acceptor;
};

/// A socket that listens on 127.0.0.1, at the free port that it sets; throws when none can.
int ListenOnLoopback(int& port);

/// A file served whole or by "Range: bytes=a-b", at `rate` bytes a second.
HttpResponse ServeBytes(const HttpRequest& request, const QByteArray& contents, int rate = 0);

/// A tracker's answer that names one peer on this machine, or none for port 0.
QByteArray TrackerReply(int peerPort);

/// A 4-byte little-endian length and a zlib stream of the bytes: how the content service and the category lists pack
/// their answers.
QByteArray Packed(const QByteArray& plain);

/// aria2 seeding the files of `torrent` from `folder` at `rate` bytes a second on `port` of the loopback address, with
/// DHT, local discovery and peer exchange off: the one peer that a tracker of this server names.
QStringList OutsideSeederCommand(const QString& torrent, const QString& folder, int port, int rate);

/// Whether something on this machine takes connections on the loopback address's port.
bool Accepts(int port);

/// A TCP socket that a process listens on.
struct ListeningSocket {
    QByteArray address; ///< "127.0.0.1", "0.0.0.0", or an IPv6 address as /proc gives it, in hexadecimal.
    int port = 0;
    bool operator<(const ListeningSocket& other) const
    {
        return address != other.address ? address < other.address : port < other.port;
    }
};

/// The TCP sockets that the process listens on, as /proc tells; this process's for 0.
std::set<ListeningSocket> ListeningSockets(pid_t process = 0);
