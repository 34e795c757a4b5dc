/*
 * Passes messages between processes of one user over a local socket, and settles by a file lock
 * which process is the first for a data folder. A sender frames an id, a size and a payload, then
 * waits for a one-byte answer; the server checks the peer's user and the header before it reads
 * the payload. Controller commands reach their handler at once, while command lines queue and are
 * handed over one at a time, in order. Socket and lock share a base name derived from the data
 * folder, so all processes find the same pair. A second thread is used just for waiting on the
 * lock.
 */
#include "platform/desktop/Handover.h"

#include "platform/base/Thread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Four bytes of id, then four of payload size.
constexpr int kHeaderBytes = 8;
constexpr char kTaken = 'A';
constexpr char kRefused = 'R';

// The byte order is fixed, whatever the machine's: 258 becomes 02 01 00 00.
void AppendU32(QByteArray& bytes, uint32_t value)
{
    const uint32_t little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), 4);
}

// The caller must have made sure that four bytes exist from this position on.
uint32_t U32At(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<uint32_t>(bytes.data() + at);
}

// Looks at the path itself, so a symbolic link to a folder fails. Any permission for group or
// others fails too: 0700 passes, 0750 does not.
bool IsPrivateFolder(const QString& path)
{
    struct stat status {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == getuid() && (status.st_mode & 077) == 0;
}

/// The process at the other end of a connection, when it is this user's. For the connecting end, the process that
/// listens.
std::optional<pid_t> PeerOfThisUser(int descriptor)
{
    // The kernel supplies these, not the peer. A failed call counts as another user.
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != getuid())
        return std::nullopt;
    return credentials.pid;
}

/// A connection to a socket of this user's, made without waiting, and the process that listens there; none when nobody
/// of this user listens there, or the listener's queue is full.
struct Connection {
    // Open, and the receiver of this struct must close it.
    int descriptor;
    pid_t listener;
};
std::optional<Connection> ConnectWithoutWaiting(const QString& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath);
    // Strictly shorter, so that the zeroed address keeps an ending zero after the name.
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // For a Unix socket, a connect that does not block succeeds or fails at once, so there is no
    // pending state to wait out.
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return std::nullopt;
    const std::optional<pid_t> listener =
        connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0
            ? PeerOfThisUser(descriptor)
            : std::nullopt;
    if (!listener) {
        close(descriptor);
        return std::nullopt;
    }
    return Connection{descriptor, *listener};
}

bool IsControllerCommand(uint32_t id)
{
    return id >= kFirstControllerCommand && id <= kLastControllerCommand;
}

/// The socket and the lock of a data folder are this with their suffixes.
QString InstanceBasePath(const QString& dataFolder)
{
    const QString folder = PrivateSocketFolder();
    if (folder.isEmpty())
        return {};
    // Two spellings of one folder, through links or "..", must lead to the same name. A folder
    // that does not exist has no canonical path and is hashed as given.
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    const QByteArray key =
        QCryptographicHash::hash((canonical.isEmpty() ? dataFolder : canonical).toUtf8(), QCryptographicHash::Sha256);
    // Eight bytes make 16 hexadecimal digits, the length that PrivateSocketFolder reserves for the
    // name.
    return folder + "/handover-" + QString::fromLatin1(key.left(8).toHex());
}

// An empty base stays empty, so that a bare suffix is not taken for a path.
QString WithSuffix(const QString& base, const char* suffix)
{
    return base.isEmpty() ? base : base + suffix;
}

} // namespace

// The size counts the payload alone: id 5 with the bytes "ab" gives 05 00 00 00 02 00 00 00 61 62.
QByteArray FrameMessage(uint32_t id, QByteArrayView payload)
{
    QByteArray message;
    AppendU32(message, id);
    AppendU32(message, uint32_t(payload.size()));
    return message.append(payload);
}

QByteArray PackUtf16(QStringView text)
{
    QByteArray bytes;
    // One more unit than the text has, for the ending zero: "ab" takes 6 bytes.
    bytes.reserve((text.size() + 1) * 2);
    for (const QChar c : text) {
        const char16_t unit = qToLittleEndian(char16_t(c.unicode()));
        bytes.append(reinterpret_cast<const char*>(&unit), 2);
    }
    return bytes.append(2, '\0');
}

namespace {

/// Every whole UTF-16LE unit, zeros included.
QString Utf16Units(QByteArrayView data)
{
    // An odd byte at the end is dropped.
    QString text(data.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromLittleEndian<char16_t>(data.data() + 2 * i));
    return text;
}

} // namespace

QString UnpackUtf16(QByteArrayView data)
{
    const QString units = Utf16Units(data);
    // Without a zero the index is -1, and left then returns the whole text.
    return units.left(units.indexOf(QChar(0)));
}

// The words "a" and "" become the count 2 and the units a, 0, 0, which is 10 bytes. The count and
// the closing zeros let the reader tell an empty word from a missing one.
QByteArray PackCommandLine(const QStringList& words)
{
    QByteArray payload;
    AppendU32(payload, uint32_t(words.size()));
    for (const QString& word : words)
        payload += PackUtf16(word);
    return payload;
}

std::optional<QStringList> UnpackCommandLine(QByteArrayView payload)
{
    if (payload.size() < 4 || payload.size() % 2 != 0)
        return std::nullopt;
    const uint32_t count = U32At(payload, 0);
    const QString units = Utf16Units(payload.sliced(4));
    // Handled apart because splitting an empty text would give one empty word instead of none.
    if (units.isEmpty())
        return count == 0 ? std::optional(QStringList()) : std::nullopt;
    // Each word ends with its zero.
    if (!units.endsWith(QChar(0)) || uint32_t(units.count(QChar(0))) != count)
        return std::nullopt;
    // The last zero ends a word and does not separate two, so it goes before the split: a, 0, 0
    // becomes a, 0 and yields "a" and "".
    QStringList words = units.chopped(1).split(QChar(0));
    if (std::ranges::any_of(words, [](const QString& word) { return word.size() > kMaxHandoverWord; }))
        return std::nullopt;
    return words;
}

QString PrivateSocketFolder()
{
    // A socket's path, the folder and a name such as "handover-0123456789abcdef.sock", must fit its address.
    constexpr qsizetype kLongestSocketPath = sizeof(sockaddr_un::sun_path) - 1;
    // The array size counts the ending zero, hence the minus one. The name takes 31 bytes, so with
    // Linux's 108-byte address field the folder may take up to 76.
    constexpr qsizetype kLongestSocketName = sizeof("/handover-0123456789abcdef.sock") - 1;
    const auto fits = [](const QString& folder) {
        return QFile::encodeName(folder).size() + kLongestSocketName <= kLongestSocketPath;
    };
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = !runtime.isEmpty() && IsPrivateFolder(runtime) && fits(runtime + "/melodra")
                             ? runtime + "/melodra"
                             : QDir::tempPath() + QString("/melodra-%1").arg(getuid());
    if (!fits(base))
        return {};
    // The result is not looked at, since the folder usually exists already. The check that follows
    // decides, and a folder that is another user's or open to others gives an empty path.
    mkdir(QFile::encodeName(base).constData(), 0700);
    return IsPrivateFolder(base) ? base : QString();
}

QString HandoverSocketPath(const QString& dataFolder)
{
    return WithSuffix(InstanceBasePath(dataFolder), ".sock");
}

QString InstanceLockPath(const QString& dataFolder)
{
    return WithSuffix(InstanceBasePath(dataFolder), ".lock");
}

// Sender and receiver both ask here, so they agree on the limit for each kind of message.
uint32_t LargestPayload(uint32_t id)
{
    return IsControllerCommand(id) ? kMaxControllerParameter : kMaxHandoverPayload;
}

HandoverOutcome SendHandoverMessage(uint32_t id, QByteArrayView payload, const QString& socketPath,
                                    std::chrono::milliseconds timeout)
{
    // What the receiver refuses on its header alone is not sent at all.
    if (payload.size() > qsizetype(LargestPayload(id)))
        return HandoverOutcome::TooLarge;
    const QByteArray message = FrameMessage(id, payload);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // The timeout applies to each wait in turn (connecting, each write, the answer), so the whole
    // call may take longer than it.
    if (!socket.waitForConnected(int(timeout.count())))
        return HandoverOutcome::NoInstance;
    // A receiver that closes without an answer is ending: nobody takes the message, and the sender may go on as the
    // first instance once the lock is free. One that is still connected has not answered in time, and may yet act on
    // the message.
    const auto failed = [&] {
        return socket.state() == QLocalSocket::UnconnectedState ? HandoverOutcome::NoInstance
                                                                : HandoverOutcome::NoAnswer;
    };
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(timeout.count())))
            return failed();
    }
    if (!socket.waitForReadyRead(int(timeout.count())))
        return failed();
    // Any byte but the one for taken, or a byte that cannot be read, counts as a refusal.
    char answer = 0;
    return socket.getChar(&answer) && answer == kTaken ? HandoverOutcome::Delivered : HandoverOutcome::Refused;
}

HandoverOutcome SendCommandLine(const QStringList& words, const QString& socketPath, std::chrono::milliseconds timeout)
{
    // The receiver would turn such a word away as damaged; checked here, the caller learns the
    // real reason.
    if (std::ranges::any_of(words, [](const QString& word) { return word.size() > kMaxHandoverWord; }))
        return HandoverOutcome::TooLarge;
    return SendHandoverMessage(kCommandLineCopyDataId, PackCommandLine(words), socketPath, timeout);
}

// Connects just to learn who listens, and hangs up without sending a byte. Zero means nobody was
// found.
int64_t ListenerProcess(const QString& socketPath)
{
    const std::optional<Connection> connection = ConnectWithoutWaiting(socketPath);
    if (!connection)
        return 0;
    close(connection->descriptor);
    return connection->listener;
}

bool SendWithoutWaiting(const QString& socketPath, QByteArrayView bytes)
{
    const std::optional<Connection> connection = ConnectWithoutWaiting(socketPath);
    if (!connection)
        return false;
    // The bytes go out as they are, so the caller must have framed them. A peer that has hung up
    // gives an error here and no SIGPIPE, and a partly sent message counts as not sent.
    const ssize_t sent = send(connection->descriptor, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(connection->descriptor);
    return sent == bytes.size();
}

namespace {

/// Opens the lock file; -1 with the reason when it cannot be opened.
int OpenLock(const QString& lockPath, QString* error = nullptr)
{
    // The lock lasts as long as some descriptor of this open file does, so O_CLOEXEC matters: a
    // started program that inherited it would keep the lock after we end.
    const int lock = open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0 && error)
        *error = QString::fromLocal8Bit(strerror(errno));
    return lock;
}

/// The data folder's lock, held from now on; -1 when another process holds it or it cannot be opened.
int TakeLock(const QString& lockPath, QString& error)
{
    const int lock = OpenLock(lockPath, &error);
    if (lock < 0)
        return -1;
    if (flock(lock, LOCK_EX | LOCK_NB) == 0)
        return lock;
    // The reason is set only for a real failure; a lock held elsewhere leaves it as it was. It is
    // read before the close, which may change errno.
    if (errno != EWOULDBLOCK)
        error = QString::fromLocal8Bit(strerror(errno));
    close(lock);
    return -1;
}

} // namespace

/// What the waiting thread and the instance share: the thread hands the lock over while `deliver` is set.
struct SingleInstance::LockWait {
    // Guards the function below, which the instance's destructor clears while the waiting thread
    // may be about to call it.
    std::mutex mutex;
    std::function<void(int lock)> deliver;
};

SingleInstance::SingleInstance(const QString& dataFolder, bool take)
{
    const QString base = InstanceBasePath(dataFolder);
    m_socketPath = WithSuffix(base, ".sock");
    m_lockPath = WithSuffix(base, ".lock");
    if (take)
        TryToBecomeFirst();
}

// Tries the lock and lets it go again at once. A lock that this very object holds also counts as
// held, because the new attempt opens the file anew and conflicts with it.
bool SingleInstance::IsHeld()
{
    if (IsUnavailable())
        return false;
    const int lock = TakeLock(m_lockPath, m_lockError);
    if (lock < 0)
        return !IsUnavailable();
    close(lock);
    return false;
}

bool SingleInstance::TryToBecomeFirst()
{
    // A lock already held is kept as it is; a second attempt would fail against our own.
    if (m_lock < 0 && !IsUnavailable())
        m_lock = TakeLock(m_lockPath, m_lockError);
    return IsFirst();
}

void SingleInstance::WaitToBecomeFirst(std::function<void()> onFirst)
{
    if (IsFirst() || IsUnavailable())
        return;
    // A further call while the thread waits only replaces the function to call, and no second
    // thread is started.
    m_onFirst = std::move(onFirst);
    if (m_wait)
        return;
    // The posted call is bound to this object, so deleting it drops a call that has not run yet.
    m_waitContext = std::make_unique<QObject>();
    m_wait = std::make_shared<LockWait>();
    m_wait->deliver = [this, context = m_waitContext.get()](int taken) {
        // Owned by the posted call: closed with it when this object is gone before the call has run.
        const std::shared_ptr<int> owned(new int(taken), [](const int* lock) {
            if (*lock >= 0)
                close(*lock);
            delete lock;
        });
        QMetaObject::invokeMethod(
            context,
            [this, owned] {
                // Taking the descriptor out leaves -1 behind, which tells the deleter that there
                // is nothing to close.
                const int lock = std::exchange(*owned, -1);
                if (m_lock >= 0)
                    close(lock);
                else
                    m_lock = lock;
                // Emptied before the call, so the function runs once and may itself ask to wait
                // again.
                if (const std::function<void()> call = std::exchange(m_onFirst, {}))
                    call();
            },
            Qt::QueuedConnection);
    };
    // The thread blocks until the lock is free, for as long as that takes. It is not joined: a program that ends first
    // ends it, and once the instance is gone it lets go of what it got.
    RunUnjoined("instance lock", [wait = m_wait, path = m_lockPath] {
        // The thread holds the shared wait and a copy of the path, not the instance, so it can
        // outlive it.
        const int lock = OpenLock(path);
        if (lock < 0)
            return;
        int taken = -1;
        // A signal may interrupt the blocking call without the lock being taken, and the wait then
        // starts over.
        while ((taken = flock(lock, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // While this is held, the destructor cannot get past clearing the function, so the
        // instance is still there if the function is set.
        const std::lock_guard guard(wait->mutex);
        if (taken == 0 && wait->deliver)
            wait->deliver(lock);
        else
            close(lock);
    });
}

// Silences the callback only. The thread goes on waiting, and a lock it gets is still kept by this
// instance.
void SingleInstance::StopWaiting()
{
    m_onFirst = nullptr;
}

SingleInstance::~SingleInstance()
{
    // The order counts: first no new call can be posted, then the context goes and with it a call
    // already posted, whose descriptor is closed. Our own lock is released last.
    if (m_wait) {
        const std::lock_guard guard(m_wait->mutex);
        m_wait->deliver = nullptr;
    }
    m_waitContext.reset();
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
    if (socketPath.isEmpty() || m_closed)
        return false;
    // A process that ended abruptly leaves its socket file behind, and listening would fail on it.
    // A live server's file would be removed too, so the caller should hold the instance lock
    // first.
    QLocalServer::removeServer(socketPath);
    return m_server->listen(socketPath);
}

QString HandoverServer::ListenError() const
{
    return m_server->errorString();
}

// Ends for good, as Listen refuses from here on. Connections already answered are left to finish
// sending; the others are cut without an answer, which their senders read as no instance being
// there.
void HandoverServer::Close()
{
    m_closed = true;
    m_server->close();
    for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly)) {
        if (!socket->property("done").toBool()) {
            socket->setProperty("done", true);
            socket->abort();
        }
    }
    m_waiting.clear();
}

QString HandoverServer::SocketPath() const
{
    return m_server->fullServerName();
}

// Becoming free hands over what has queued up meanwhile, including a command line that the handler
// had put off.
void HandoverServer::SetBusy(bool busy)
{
    m_busy = busy;
    if (!busy)
        Deliver();
}

void HandoverServer::OnConnection()
{
    // One signal may stand for several connections, so all pending ones are taken.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const std::optional<pid_t> peer = PeerOfThisUser(int(socket->socketDescriptor()));
        if (!peer) {
            Refuse(*socket, HandoverRefusal::AnotherUser);
            continue;
        }
        HoldUnfinished(*socket);
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        // One deadline for the whole message, not renewed by each piece that arrives. The timer is
        // the socket's child and goes with it.
        connect(timer, &QTimer::timeout, socket, [this, socket] { Refuse(*socket, HandoverRefusal::Unfinished); });
        timer->start(m_messageTimeout);
        socket->setProperty("sender", qint64(*peer));
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnData(*socket); });
        // Bytes may have come before the signal was connected, and no further signal would
        // announce them.
        OnData(*socket);
    }
}

void HandoverServer::HoldUnfinished(QLocalSocket& socket)
{
    // Connections that are gone, answered or queued no longer count, and with them out the front
    // one is a live socket. If the limit is still reached, the oldest makes room for the new one.
    std::erase_if(m_unfinished, [](const QPointer<QLocalSocket>& held) {
        return !held || held->property("done").toBool() || held->property("queued").toBool();
    });
    if (m_unfinished.size() >= kMaxUnfinishedHandovers) {
        Refuse(*m_unfinished.front(), HandoverRefusal::Unfinished);
        m_unfinished.pop_front();
    }
    m_unfinished.emplace_back(&socket);
}

// Runs again with each arrival and returns until the message is whole.
void HandoverServer::OnData(QLocalSocket& socket)
{
    if (socket.property("done").toBool() || socket.property("queued").toBool() ||
        socket.bytesAvailable() < kHeaderBytes)
        return;
    // Peeked and not read, so that the next call finds the header again if the payload is still on
    // its way.
    const QByteArray header = socket.peek(kHeaderBytes);
    const uint32_t id = U32At(header, 0);
    const uint32_t size = U32At(header, 4);
    const bool fromController = IsControllerCommand(id);
    // Decided on the header alone, before waiting for a payload. A controller command with no
    // handler set is refused like an unknown id.
    if ((fromController ? !m_controllerHandler : id != kCommandLineCopyDataId) || size > LargestPayload(id)) {
        Refuse(socket, HandoverRefusal::OtherKind);
        return;
    }
    // Summed in 64 bits, so that a large size cannot wrap around.
    if (socket.bytesAvailable() < kHeaderBytes + qint64(size))
        return;
    socket.skip(kHeaderBytes);
    if (fromController) {
        const QByteArray parameter = socket.read(size);
        // More bytes than the header announced mean that the two sides disagree on the message.
        if (socket.bytesAvailable() > 0) {
            Refuse(socket, HandoverRefusal::Damaged);
            return;
        }
        // Set only while the handler runs, so that it can ask who sent the command. Busy plays no
        // part here: controller commands are not queued.
        m_commandSender = socket.property("sender").toLongLong();
        const bool taken = m_controllerHandler(id, parameter);
        m_commandSender = 0;
        if (taken)
            Answer(socket, kTaken);
        else
            Refuse(socket, HandoverRefusal::NotNow);
        return;
    }
    const std::optional<QStringList> words = UnpackCommandLine(socket.read(size));
    if (!words || socket.bytesAvailable() > 0) {
        Refuse(socket, HandoverRefusal::Damaged);
        return;
    }
    // The sender is answered once the handler takes the words; until then the connection waits with them, so that a
    // close aborts it and its sender goes on to the next instance.
    if (auto* timer = socket.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        timer->stop();
    // From here on OnData ignores this socket, and it no longer counts as unfinished.
    socket.setProperty("queued", true);
    m_waiting.push_back({*words, &socket, socket.property("sender").toLongLong()});
    Deliver();
}

// Words from this process take their place in the same queue, with no sender to answer and 0 as
// the process.
void HandoverServer::Submit(const QStringList& words)
{
    m_waiting.push_back({words, nullptr, 0});
    Deliver();
}

// Marked first, because hanging up can set off further signals for this socket. The disconnect
// still lets a pending answer go out.
void HandoverServer::Answer(QLocalSocket& socket, char answer)
{
    socket.setProperty("done", true);
    socket.write(&answer, 1);
    socket.flush();
    socket.disconnectFromServer();
}

void HandoverServer::Refuse(QLocalSocket& socket, HandoverRefusal reason)
{
    // A late timer or a second refusal ends here, so a sender gets one answer and the signal comes
    // once.
    if (socket.property("done").toBool())
        return;
    Answer(socket, kRefused);
    Q_EMIT Refused(reason);
}

void HandoverServer::Deliver()
{
    // A handler that makes the receiver busy, or runs the event loop, leaves the rest waiting in order.
    if (m_delivering || m_closed)
        return;
    m_delivering = true;
    while (!m_busy && !m_waiting.empty() && m_handler) {
        // Moved out before the handler runs, since the handler may submit or close and so change
        // the queue.
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_commandSender = next.process;
        const HandoverAnswer answer = m_handler(next.words);
        m_commandSender = 0;
        // Back to the front, so the order holds. Marking the receiver busy ends the loop until
        // SetBusy(false) starts it again.
        if (answer == HandoverAnswer::Later) {
            m_waiting.push_front(std::move(next));
            m_busy = true;
            continue;
        }
        // A sender that gave up meanwhile has hung up, and is told nothing.
        if (!next.sender || next.sender->property("done").toBool() ||
            next.sender->state() != QLocalSocket::ConnectedState)
            continue;
        if (answer == HandoverAnswer::Taken)
            Answer(*next.sender, kTaken);
        else
            Refuse(*next.sender, HandoverRefusal::NotNow);
    }
    m_delivering = false;
}
