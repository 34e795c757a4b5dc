/*
 * Serves HTTP to the tests over loopback sockets, with helpers that make tracker replies, packed
 * answers and seeder commands and that look up listening ports. One thread accepts connections and
 * gives each its own thread, which reads a request, calls the handler and sends the response until
 * the peer leaves or the server stops. Waits for incoming data are cut into short polls so that a
 * stop request is noticed. The list of connection threads is shared under a lock, and the
 * destructor ends the acceptor before it touches them.
 */
#include "LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

bool WaitReadable(int socket, const std::stop_token& stop)
{
    // Each poll lasts at most 50 ms, which bounds how long a stop request goes unseen. A hang-up
    // also counts as ready; the read that follows then reports it.
    while (!stop.stop_requested()) {
        pollfd entry{socket, POLLIN, 0};
        const int ready = ::poll(&entry, 1, 50);
        if (ready > 0)
            return true;
        if (ready < 0)
            return false;
    }
    return false;
}

bool SendAll(int socket, const char* data, size_t size)
{
    while (size > 0) {
        // A send may take only part of the data, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would end the test
        // process.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

/// Appends what arrives next; false when the peer has gone or the server stops.
bool ReceiveMore(int socket, QByteArray& pending, const std::stop_token& stop)
{
    char chunk[16384];
    if (!WaitReadable(socket, stop))
        return false;
    const ssize_t count = ::recv(socket, chunk, sizeof chunk, 0);
    if (count <= 0)
        return false;
    pending.append(chunk, count);
    return true;
}

std::optional<HttpRequest> ReadRequest(int socket, QByteArray& pending, const std::stop_token& stop)
{
    // Bytes may arrive in any portions. What lies beyond this request stays in the buffer for the
    // next call, so requests sent back to back on one connection are not lost.
    while (!pending.contains("\r\n\r\n")) {
        if (!ReceiveMore(socket, pending, stop))
            return std::nullopt;
    }
    const qsizetype headerEnd = pending.indexOf("\r\n\r\n");
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // takes off.
    const QByteArrayList lines = pending.left(headerEnd).split('\n');
    pending.remove(0, headerEnd + 4);
    HttpRequest request;
    const QByteArrayList start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.path = start.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    // A missing header reads as an empty value and so as 0: the request then has no body and
    // nothing more is awaited.
    const qsizetype length = request.headers["content-length"].toLongLong();
    while (pending.size() < length) {
        if (!ReceiveMore(socket, pending, stop))
            return std::nullopt;
    }
    request.body = pending.left(length);
    pending.remove(0, length);
    return request;
}

QByteArray StatusText(int status)
{
    switch (status) {
    case 200:
        return "200 OK";
    case 206:
        return "206 Partial Content";
    case 416:
        return "416 Range Not Satisfiable";
    case 500:
        return "500 Internal Server Error";
    default:
        return "404 Not Found";
    }
}

} // namespace

int ListenOnLoopback(int& port)
{
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, which asks the system for a free one; getsockname
    // then tells which it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listening, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listening, 64) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listening);
        throw std::runtime_error("Nothing can listen on the loopback address");
    }
    port = ntohs(address.sin_port);
    return listening;
}

LoopbackServer::LoopbackServer(Handler handler) : m_handler(std::move(handler)), m_socket(ListenOnLoopback(m_port))
{
    // Started last, when the handler, the port and the socket that the thread uses are all set.
    m_acceptor = std::jthread([this](std::stop_token stop) { Accept(stop); });
}

LoopbackServer::~LoopbackServer()
{
    // The acceptor is joined first, so no connection can be added afterwards. Every connection is
    // asked to stop before the first is joined, so they wind down side by side; clearing the list
    // joins them. The listening socket closes when nobody polls it any more.
    m_acceptor.request_stop();
    m_acceptor.join();
    {
        std::lock_guard lock(m_lock);
        for (std::jthread& connection : m_connections)
            connection.request_stop();
    }
    m_connections.clear();
    ::close(m_socket);
}

void LoopbackServer::Accept(std::stop_token stop)
{
    while (WaitReadable(m_socket, stop)) {
        const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::lock_guard lock(m_lock);
        // The thread owns the connection and closes it when serving ends. Its entry stays in the
        // list until the server is destroyed.
        m_connections.emplace_back([this, connection](std::stop_token connectionStop) {
            Serve(connection, connectionStop);
            ::close(connection);
        });
    }
}

void LoopbackServer::Serve(int connection, std::stop_token stop)
{
    QByteArray pending;
    while (const std::optional<HttpRequest> request = ReadRequest(connection, pending, stop)) {
        // Runs on the connection's own thread, so a handler can be called for several connections
        // at once and must guard what it shares.
        const HttpResponse response = m_handler(*request);
        QByteArray head = "HTTP/1.1 " + StatusText(response.status) + "\r\n";
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        // A body of 50 bytes from 100 out of 1000 gives "bytes 100-149/1000"; the end is
        // inclusive.
        if (response.rangeStart >= 0)
            head += "Content-Range: bytes " + QByteArray::number(response.rangeStart) + "-" +
                    QByteArray::number(response.rangeStart + response.body.size() - 1) + "/" +
                    QByteArray::number(response.totalSize) + "\r\n";
        head += "Content-Type: application/octet-stream\r\n\r\n";
        if (!SendAll(connection, head.constData(), size_t(head.size())))
            return;
        // A throttled body keeps to its rate on a busy machine too: each chunk waits for its own time since the first,
        // so that a late wake-up is made up by the next.
        const qsizetype chunk = response.rate > 0 ? std::max(1, response.rate / 20) : response.body.size();
        const auto start = std::chrono::steady_clock::now();
        // An empty body never enters the loop, so its chunk size of 0 does no harm.
        for (qsizetype at = 0; at < response.body.size(); at += chunk) {
            if (stop.stop_requested())
                return;
            if (!SendAll(connection, response.body.constData() + at,
                         size_t(std::min(chunk, response.body.size() - at))))
                return;
            // At 100000 bytes a second a chunk is 5000 bytes, and the sleeps end 0.05 s, 0.1 s and
            // so on after the start.
            if (response.rate > 0)
                std::this_thread::sleep_until(start +
                                              std::chrono::duration<double>(double(at + chunk) / response.rate));
        }
    }
}

HttpResponse ServeBytes(const HttpRequest& request, const QByteArray& contents, int rate)
{
    const auto range = request.headers.find("range");
    if (range == request.headers.end())
        return {200, contents, rate};
    const QByteArrayList bounds = range->second.mid(qsizetype(strlen("bytes="))).split('-');
    const int64_t first = bounds.value(0).toLongLong();
    // Both bounds are inclusive. Of 1000 bytes, "bytes=900-" gives the last 100, and
    // "bytes=990-2000" is cut at 999 and gives 10. A start at 1000 gets status 416.
    const int64_t last = bounds.value(1).isEmpty() ? contents.size() - 1 : bounds.value(1).toLongLong();
    if (first >= contents.size() || last < first)
        return {416, {}, 0};
    return {206, contents.mid(first, std::min<int64_t>(last, contents.size() - 1) - first + 1), rate, first,
            contents.size()};
}

QByteArray TrackerReply(int peerPort)
{
    QByteArray peers;
    if (peerPort != 0) {
        // The length is given because the address holds zero bytes, which would end a plain
        // string. The port follows with its high byte first: 6881 is 0x1AE1 and becomes 1A E1, six
        // bytes for the peer in all.
        peers = QByteArray("\x7f\x00\x00\x01", 4);
        peers.append(char(peerPort >> 8)).append(char(peerPort & 0xFF));
    }
    return "d8:intervali5e5:peers" + QByteArray::number(peers.size()) + ":" + peers + "e";
}

QStringList OutsideSeederCommand(const QString& torrent, const QString& folder, int port, int rate)
{
    // Seeding starts without hashing the files first, and a ratio of 0.0 means that it does not
    // end at some share of uploads.
    return {"aria2c",
            "--enable-dht=false",
            "--enable-dht6=false",
            "--bt-enable-lpd=false",
            "--enable-peer-exchange=false",
            "--disable-ipv6",
            "--interface=127.0.0.1",
            "--listen-port=" + QString::number(port),
            "--seed-ratio=0.0",
            "--bt-seed-unverified=true",
            "--check-integrity=false",
            "--max-overall-upload-limit=" + QString::number(rate),
            "--summary-interval=0",
            "--console-log-level=warn",
            "--dir=" + folder,
            torrent};
}

bool Accepts(int port)
{
    QTcpSocket socket;
    // Makes a real connection that is dropped on return, so the server there sees a visitor come
    // and go. The wait is at most 200 ms.
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

QByteArray Packed(const QByteArray& plain)
{
    QByteArray packed(qsizetype(compressBound(uLong(plain.size())) + 4), '\0');
    // Goes in as the room after the length prefix and comes back as the bytes used, to which the
    // buffer is then cut.
    uLongf size = uLongf(packed.size() - 4);
    compress(reinterpret_cast<Bytef*>(packed.data() + 4), &size, reinterpret_cast<const Bytef*>(plain.constData()),
             uLong(plain.size()));
    const auto length = uint32_t(plain.size());
    std::memcpy(packed.data(), &length, 4);
    packed.resize(qsizetype(size + 4));
    return packed;
}

std::set<ListeningSocket> ListeningSockets(pid_t process)
{
    const QString proc = process == 0 ? QStringLiteral("/proc/self") : QString("/proc/%1").arg(process);
    std::set<QByteArray> sockets;
    // An open socket shows up as a link such as "socket:[12345]"; the number is the inode that the
    // tables below list, which ties a row to this process.
    for (const QFileInfo& fd : QDir(proc + "/fd").entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (const QByteArray link = fd.symLinkTarget().toUtf8(); link.contains("socket:["))
            sockets.insert(link.mid(link.indexOf('[') + 1).chopped(1));
    std::set<ListeningSocket> listening;
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
        QFile file(proc + table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The columns are padded with runs of spaces; they are merged first so that the field
            // numbers hold.
            const QList<QByteArray> fields = line.simplified().split(' ');
            // local address, remote address, state (0A: listening), ..., inode.
            if (fields.size() <= 9 || fields[3] != "0A" || !sockets.contains(fields[9]))
                continue;
            const QList<QByteArray> local = fields[1].split(':');
            QByteArray address = local.value(0);
            if (address.size() == 8) {
                // An IPv4 address, as the number that holds its bytes in their order.
                in_addr in{};
                in.s_addr = address.toUInt(nullptr, 16);
                char text[INET_ADDRSTRLEN] = {};
                address = inet_ntop(AF_INET, &in, text, sizeof text);
            }
            listening.insert({address, local.value(1).toInt(nullptr, 16)});
        }
    }
    return listening;
}
