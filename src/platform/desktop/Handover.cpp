#include "platform/desktop/Handover.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kHeaderBytes = 8;
constexpr char kTaken = 'A';
constexpr char kRefused = 'R';
/// A sender must finish its message within this time.
constexpr int kMessageTimeoutMs = 5000;

void AppendU32(QByteArray& bytes, uint32_t value)
{
    const uint32_t little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), 4);
}

uint32_t U32At(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<uint32_t>(bytes.data() + at);
}

bool IsPrivateFolder(const QString& path)
{
    struct stat status {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == getuid() && (status.st_mode & 077) == 0;
}

bool PeerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == getuid();
}

int64_t PeerProcess(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
               ? credentials.pid
               : 0;
}

} // namespace

QByteArray PackCommandLine(const QStringList& words)
{
    QByteArray payload;
    AppendU32(payload, uint32_t(words.size()));
    for (const QString& word : words) {
        for (const QChar c : word) {
            const char16_t unit = qToLittleEndian(char16_t(c.unicode()));
            payload.append(reinterpret_cast<const char*>(&unit), 2);
        }
        payload.append(2, '\0');
    }
    return payload;
}

std::optional<QStringList> UnpackCommandLine(QByteArrayView payload)
{
    if (payload.size() < 4 || payload.size() % 2 != 0)
        return std::nullopt;
    const uint32_t count = U32At(payload, 0);
    QStringList words;
    QString word;
    for (qsizetype at = 4; at < payload.size(); at += 2) {
        const char16_t unit = qFromLittleEndian<char16_t>(payload.data() + at);
        if (unit != 0) {
            word.append(QChar(unit));
            continue;
        }
        if (uint32_t(words.size()) == count)
            return std::nullopt;
        words.append(std::exchange(word, {}));
    }
    if (!word.isEmpty() || uint32_t(words.size()) != count)
        return std::nullopt;
    return words;
}

QString PrivateSocketFolder()
{
    // A socket's path must fit its address, which holds 107 bytes.
    constexpr qsizetype kLongestFolder = 70;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = !runtime.isEmpty() && IsPrivateFolder(runtime) && runtime.toUtf8().size() < kLongestFolder
                             ? runtime + "/melodra"
                             : QDir::tempPath() + QString("/melodra-%1").arg(getuid());
    mkdir(QFile::encodeName(base).constData(), 0700);
    return IsPrivateFolder(base) ? base : QString();
}

QString HandoverSocketPath(const QString& dataFolder)
{
    const QString folder = PrivateSocketFolder();
    if (folder.isEmpty())
        return {};
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    const QByteArray key =
        QCryptographicHash::hash((canonical.isEmpty() ? dataFolder : canonical).toUtf8(), QCryptographicHash::Sha256);
    return folder + "/handover-" + QString::fromLatin1(key.left(8).toHex()) + ".sock";
}

HandoverOutcome SendHandoverMessage(uint32_t id, QByteArrayView payload, const QString& socketPath,
                                    std::chrono::milliseconds timeout)
{
    QByteArray message;
    AppendU32(message, id);
    AppendU32(message, uint32_t(payload.size()));
    message += payload;

    // What the receiver refuses on its header alone, it refuses while the rest is still being written, and closes.
    const bool fromController = id >= kFirstControllerCommand && id <= kLastControllerCommand;
    if (payload.size() > qsizetype(fromController ? kMaxControllerParameter : kMaxHandoverPayload))
        return HandoverOutcome::Refused;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(timeout.count())))
        return HandoverOutcome::NoInstance;
    // A receiver that closes without an answer is ending: nobody takes the message, and the sender may go on as the
    // first instance once the lock is free. One that answered before it closed refused the message.
    const auto failed = [&] {
        return socket.state() == QLocalSocket::UnconnectedState && socket.bytesAvailable() == 0
                   ? HandoverOutcome::NoInstance
                   : HandoverOutcome::Refused;
    };
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(timeout.count())))
            return failed();
    }
    if (!socket.waitForReadyRead(int(timeout.count())))
        return failed();
    char answer = 0;
    return socket.getChar(&answer) && answer == kTaken ? HandoverOutcome::Delivered : HandoverOutcome::Refused;
}

HandoverOutcome SendCommandLine(const QStringList& words, const QString& socketPath, std::chrono::milliseconds timeout)
{
    return SendHandoverMessage(kCommandLineCopyDataId, PackCommandLine(words), socketPath, timeout);
}

namespace {

/// The data folder's lock, held from now on; -1 when another process holds it or it cannot be had.
int TakeLock(const QString& socketPath)
{
    if (socketPath.isEmpty())
        return -1;
    QString lockPath = socketPath;
    lockPath.replace(".sock", ".lock");
    const int lock = open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0)
        return lock;
    if (lock >= 0)
        close(lock);
    return -1;
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder) : m_socketPath(HandoverSocketPath(dataFolder))
{
    TryToBecomeFirst();
}

bool SingleInstance::IsHeld(const QString& dataFolder)
{
    const int lock = TakeLock(HandoverSocketPath(dataFolder));
    if (lock < 0)
        return true;
    close(lock);
    return false;
}

bool SingleInstance::TryToBecomeFirst()
{
    if (m_lock < 0)
        m_lock = TakeLock(m_socketPath);
    return IsFirst();
}

SingleInstance::~SingleInstance()
{
    if (m_lock >= 0)
        close(m_lock);
}

HandoverServer::HandoverServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &HandoverServer::OnConnection);
}

HandoverServer::~HandoverServer() = default;

bool HandoverServer::Listen(const QString& socketPath)
{
    if (socketPath.isEmpty())
        return false;
    QLocalServer::removeServer(socketPath);
    return m_server->listen(socketPath);
}

QString HandoverServer::SocketPath() const
{
    return m_server->fullServerName();
}

void HandoverServer::SetBusy(bool busy)
{
    m_busy = busy;
    if (!busy)
        Deliver();
}

void HandoverServer::OnConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsThisUser(*socket)) {
            Refuse(*socket, "another user");
            continue;
        }
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [this, socket] { Refuse(*socket, "an unfinished message"); });
        timer->start(kMessageTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnData(*socket); });
        OnData(*socket);
    }
}

void HandoverServer::OnData(QLocalSocket& socket)
{
    if (socket.property("done").toBool() || socket.bytesAvailable() < kHeaderBytes)
        return;
    const QByteArray header = socket.peek(kHeaderBytes);
    const uint32_t id = U32At(header, 0);
    const uint32_t size = U32At(header, 4);
    const bool fromController = id >= kFirstControllerCommand && id <= kLastControllerCommand;
    if (fromController ? !m_controllerHandler || size > kMaxControllerParameter
                       : id != kCommandLineCopyDataId || size > kMaxHandoverPayload) {
        Refuse(socket, "a message of another kind");
        return;
    }
    if (socket.bytesAvailable() < kHeaderBytes + qint64(size))
        return;
    socket.skip(kHeaderBytes);
    if (fromController) {
        const QByteArray parameter = socket.read(size);
        if (socket.bytesAvailable() > 0) {
            Refuse(socket, "a damaged message");
            return;
        }
        m_commandSender = PeerProcess(socket);
        const bool taken = m_controllerHandler(id, parameter);
        m_commandSender = 0;
        if (taken)
            Answer(socket, kTaken);
        else
            Refuse(socket, "a controller's command outside slave mode");
        return;
    }
    const std::optional<QStringList> words = UnpackCommandLine(socket.read(size));
    if (!words || socket.bytesAvailable() > 0) {
        Refuse(socket, "a damaged message");
        return;
    }
    Answer(socket, kTaken);
    m_waiting.push_back(*words);
    Deliver();
}

void HandoverServer::Answer(QLocalSocket& socket, char answer)
{
    socket.setProperty("done", true);
    socket.write(&answer, 1);
    socket.flush();
    socket.disconnectFromServer();
}

void HandoverServer::Refuse(QLocalSocket& socket, const QString& reason)
{
    if (socket.property("done").toBool())
        return;
    Answer(socket, kRefused);
    Q_EMIT Refused(reason);
}

void HandoverServer::Deliver()
{
    // A handler that makes the receiver busy, or runs the event loop, leaves the rest waiting in order.
    if (m_delivering)
        return;
    m_delivering = true;
    while (!m_busy && !m_waiting.empty() && m_handler) {
        const QStringList words = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (!m_handler(words)) {
            m_waiting.push_front(words);
            m_busy = true;
        }
    }
    m_delivering = false;
}
