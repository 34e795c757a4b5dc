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
    for (const QString& item : items) {
        const QString piece = (list.isEmpty() ? QString() : QString("|")) + EscapeNoticeText(item);
        if (list.size() + piece.size() + index.size() > kMaxNoticeLength)
            break;
        list += piece;
    }
    return list + index;
}

QByteArray PackNotice(ControllerNotice code, const QString& text)
{
    const QString bounded = text.left(kMaxNoticeLength);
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
