/*
 * Runs a small TCP server for tests, with one thread that accepts and one more for each
 * connection. A connection's thread reads the request's header, counts it, calls the test's answer
 * and then ends its sending side. Sockets stay open until the destructor, which stops the acceptor
 * first and then the connections. FileAnswer and IcyStationAnswer build ready-made answers on top
 * of Send and Reset.
 */
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackServer::LoopbackServer(Answer answer)
    : m_answer(std::move(answer)), m_listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    // The port is left at 0, so the system picks a free one, which getsockname reads back below.
    sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    listen(m_listener, SOMAXCONN);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    // Started last, when the port is known. Only this thread touches m_clients until the
    // destructor has joined it.
    m_acceptor = std::thread([this] {
        for (int client; (client = accept(m_listener, nullptr, nullptr)) >= 0;) {
            m_clients.emplace_back(client, std::jthread([this, client] {
                                       QByteArray request;
                                       // Reads byte by byte, so nothing after the empty line is
                                       // consumed; a peer that leaves early ends the loop too.
                                       for (char c; !request.endsWith("\r\n\r\n") && recv(client, &c, 1, 0) == 1;)
                                           request += c;
                                       ++m_requests;
                                       m_answer(client, request);
                                       // The peer sees the end of the answer, while the descriptor
                                       // stays taken so that its number cannot pass to another
                                       // connection.
                                       shutdown(client, SHUT_WR);
                                   }));
        }
    });
}

LoopbackServer::~LoopbackServer()
{
    // Makes the blocked accept fail, which ends the acceptor's loop; after the join no client can
    // be added.
    shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    for (auto& [client, thread] : m_clients) {
        // Wakes an answer that is blocked on its socket, so that the join can finish. Closing
        // comes after it, when no thread uses the number.
        shutdown(client, SHUT_RDWR);
        thread.join();
        close(client);
    }
    close(m_listener);
}

QString LoopbackServer::Url(const QString& path) const
{
    return QString("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

bool LoopbackServer::Send(int client, const QByteArray& bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        // A send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, a peer
        // that has gone would end the test program with SIGPIPE.
        const ssize_t count = send(client, bytes.data() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += count;
    }
    return true;
}

void LoopbackServer::Reset(int client)
{
    // Lingering for 0 s makes the close drop unsent data and send a reset.
    const linger abort{1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    // Closing the socket sends the reset; the number stays taken, by nothing, until the server closes it.
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Puts /dev/null under the client's number, which closes the socket in the same step.
    dup2(nothing, client);
    close(nothing);
}

LoopbackServer::Answer FileAnswer(QByteArray contents)
{
    return [contents](int client, const QByteArray&) {
        LoopbackServer::Send(client, "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                         QByteArray::number(contents.size()) + "\r\n\r\n" + contents);
    };
}

namespace {

QByteArray MetadataBlock(const QByteArray& title)
{
    QByteArray text = "StreamTitle='" + title + "';StreamUrl='';";
    // The length byte counts units of 16, rounded up: a title of 5 bytes makes a text of 33, so 3
    // units with 15 zeros of padding.
    const auto units = (text.size() + 15) / 16;
    text.append(units * 16 - text.size(), '\0');
    return char(units) + text;
}

} // namespace

LoopbackServer::Answer IcyStationAnswer(IcyStationScript script)
{
    return [script](int client, const QByteArray& request) {
        if (script.resetFirstRequest && request.contains("User-Agent")) {
            LoopbackServer::Reset(client);
            return;
        }
        QByteArray answer = "ICY 200 OK\r\nicy-name:Test Station\r\nicy-br:" + QByteArray::number(script.kbps) +
                            "\r\nicy-metaint:" + QByteArray::number(script.metaInterval) + "\r\n\r\n";
        QByteArray last;
        // With 20000 bytes and an interval of 8192, the pieces are 8192, 8192 and 3616 bytes, with
        // blocks for positions 8192 and 16384 and none after the last piece. The interval must be
        // positive for the loop to advance.
        for (qsizetype at = 0; at < script.audio.size(); at += script.metaInterval) {
            answer += script.audio.mid(at, script.metaInterval);
            if (at + script.metaInterval >= script.audio.size())
                break;
            const QByteArray title = script.titleAt(size_t(at + script.metaInterval));
            // A single zero is a block of length 0, which says that the title stays as it was.
            answer += title == last ? QByteArray(1, '\0') : MetadataBlock(title);
            last = title;
        }
        LoopbackServer::Send(client, answer);
    };
}
