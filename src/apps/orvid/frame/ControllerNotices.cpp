#include "apps/orvid/frame/ControllerNotices.h"

#include <QLocalSocket>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {

void AppendU32(QByteArray& bytes, uint32_t value)
{
    const uint32_t little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), 4);
}

bool PeerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == getuid();
}

} // namespace

QString EscapeNoticeText(QString text)
{
    return text.replace('|', "\\|");
}

QString NoticeList(const QStringList& items, int current)
{
    if (items.isEmpty())
        return "-1";
    const QString index = "|" + QString::number(current);
    QString list;
    int taken = 0;
    for (const QString& item : items) {
        const QString piece = (taken == 0 ? QString() : QString("|")) + EscapeNoticeText(item);
        if (list.size() + piece.size() + index.size() > kMaxNoticeLength)
            break;
        list += piece;
        ++taken;
    }
    // Not even the first item fits: no list rather than one empty item.
    return taken == 0 ? QStringLiteral("-1") : list + index;
}

QByteArray PackNotice(ControllerNotice code, const QString& text)
{
    QString bounded = text.left(kMaxNoticeLength);
    // Never half a character.
    if (bounded.size() < text.size() && !bounded.isEmpty() && bounded.back().isHighSurrogate())
        bounded.chop(1);
    QByteArray message;
    AppendU32(message, uint32_t(code));
    AppendU32(message, uint32_t((bounded.size() + 1) * 2));
    for (const QChar c : bounded) {
        const char16_t unit = qToLittleEndian(char16_t(c.unicode()));
        message.append(reinterpret_cast<const char*>(&unit), 2);
    }
    message.append(2, '\0');
    return message;
}

void SendControllerNotice(const QString& controllerSocket, ControllerNotice code, const QString& text)
{
    if (controllerSocket.isEmpty())
        return;
    QLocalSocket socket;
    socket.connectToServer(controllerSocket);
    if (!socket.waitForConnected(200) || !PeerIsThisUser(socket))
        return;
    socket.write(PackNotice(code, text));
    socket.waitForBytesWritten(200);
    socket.disconnectFromServer();
}

int64_t ControllerProcess(const QString& controllerSocket)
{
    if (controllerSocket.isEmpty())
        return 0;
    QLocalSocket socket;
    socket.connectToServer(controllerSocket);
    if (!socket.waitForConnected(200))
        return 0;
    // The credentials of a listening socket's peer are those of the process that listens.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const bool known = getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
                       credentials.uid == getuid();
    socket.abort();
    return known ? credentials.pid : 0;
}
