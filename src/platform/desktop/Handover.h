#pragma once

// The hand-over of a command line to the instance that runs already, over a Unix socket that only the user can reach,
// one for each data folder. The sender's user id is checked as well, and a message that is not well formed is refused.
//
// On the socket a message is the identifier 0x004D4452 and the payload's size, each 32-bit little-endian, then the
// payload: the count of words, 32-bit little-endian, and each word as UTF-16LE with a 16-bit zero after it. The
// receiver answers with one byte once it has taken the message.
//
// A program that controls the player (see `HandoverServer::SetControllerHandler`) sends its commands on the same
// socket, framed alike: the command's identifier, the parameter's size and the parameter.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

inline constexpr uint32_t kCommandLineCopyDataId = 0x004D4452;
/// The largest payload that a receiver takes: room for a shell's expansion of a folder of several thousand songs.
inline constexpr uint32_t kMaxHandoverPayload = 4 << 20;
/// The longest word, in UTF-16 units, of a command line that a receiver takes: far beyond any path or address.
inline constexpr qsizetype kMaxHandoverWord = 32 * 1024;
/// How long a receiver waits for a sender to finish its message, by default.
inline constexpr std::chrono::milliseconds kHandoverMessageTimeout = std::chrono::seconds(5);
/// How many connections whose message has not arrived whole a receiver holds; a further one drops the oldest.
inline constexpr size_t kMaxUnfinishedHandovers = 16;
/// The identifiers of a controller's commands.
inline constexpr uint32_t kFirstControllerCommand = 0xA0000000;
inline constexpr uint32_t kLastControllerCommand = 0xA000FFFF;
/// The largest parameter of a controller's command.
inline constexpr uint32_t kMaxControllerParameter = 32 * 1024;

/// The identifier and the payload's size, then the payload: one message on the socket.
QByteArray FrameMessage(uint32_t id, QByteArrayView payload);
/// The text as UTF-16LE with a 16-bit zero after it.
QByteArray PackUtf16(QStringView text);
/// UTF-16LE up to the first 16-bit zero or the end of the data, whichever comes first; an odd last byte is left out.
QString UnpackUtf16(QByteArrayView data);

QByteArray PackCommandLine(const QStringList& words);
/// Empty when the payload is not exactly a count and that many terminated words, or a word is longer than
/// `kMaxHandoverWord`.
std::optional<QStringList> UnpackCommandLine(QByteArrayView payload);

/// The private folder of the user's sockets: in `$XDG_RUNTIME_DIR`, else in the temporary folder. Made with mode 0700,
/// and refused (empty) when it belongs to someone else or others may write into it.
QString PrivateSocketFolder();
/// The hand-over socket of a data folder; empty when there is no private folder.
QString HandoverSocketPath(const QString& dataFolder);
/// The lock of a data folder, beside its socket; empty when there is no private folder.
QString InstanceLockPath(const QString& dataFolder);

/// The largest payload that a receiver takes in a message of that kind.
uint32_t LargestPayload(uint32_t id);

/// The process that listens on a socket of this user's; 0 when nobody does, or someone else does. Never waits: a
/// listener whose queue of connections is full counts as none.
int64_t ListenerProcess(const QString& socketPath);
/// Sends bytes to a socket of this user's, on a connection of their own, without waiting: false when nobody listens
/// there, someone else does, or the listener's queue of connections is full. For short messages, which the socket's
/// buffer holds whole.
bool SendWithoutWaiting(const QString& socketPath, QByteArrayView bytes);

enum class HandoverOutcome {
    Delivered,  ///< The running instance has taken the words and acts on them.
    NoInstance, ///< Nothing listens, or the receiver closed without an answer.
    Refused,    ///< The receiver would not take the message.
    NoAnswer,   ///< The receiver has not answered in time: it may still act on the message.
    TooLarge,   ///< Larger than a receiver takes, or with a word longer than it takes; nothing was sent.
};

/// How long a sender waits for each step of a hand-over: the connection, the writing and the answer.
inline constexpr std::chrono::milliseconds kHandoverStepTimeout = std::chrono::seconds(10);

/// Sends one message of that kind and waits until it is taken. Blocks.
HandoverOutcome SendHandoverMessage(uint32_t id, QByteArrayView payload, const QString& socketPath,
                                    std::chrono::milliseconds timeout = kHandoverStepTimeout);
/// Sends the words and waits until they are taken. Blocks; for a second start, before any window exists.
HandoverOutcome SendCommandLine(const QStringList& words, const QString& socketPath,
                                std::chrono::milliseconds timeout = kHandoverStepTimeout);

/// Whether this process is the first of its data folder. The first holds a lock until it exits.
class SingleInstance {
public:
    /// Takes the lock when it is free and `take` is true.
    explicit SingleInstance(const QString& dataFolder, bool take = true);
    SingleInstance(const SingleInstance&) = delete;
    ~SingleInstance();

    bool IsFirst() const { return m_lock >= 0; }
    /// No lock can be had here: there is no private folder, or its lock file cannot be opened. Then nobody is the
    /// first, and each process runs on its own.
    bool IsUnavailable() const { return m_lockPath.isEmpty() || !m_lockError.isEmpty(); }
    /// Why the lock file cannot be opened; empty when it can.
    const QString& LockError() const { return m_lockError; }
    const QString& SocketPath() const { return m_socketPath; }
    /// Whether another process holds the lock, for one that only hands over and must not become the first: the lock is
    /// tried and, when it is free, let go again at once.
    bool IsHeld();
    /// Tries the lock again, for a process that found it held and then nobody serving the socket: the holder may have
    /// ended meanwhile. True once this process is the first.
    bool TryToBecomeFirst();
    /// For a process that found the lock held: a thread of its own waits for the lock and, once this process holds it,
    /// `onFirst` runs on this object's thread. A later call, while the thread waits, only replaces `onFirst`. Nothing
    /// runs after `StopWaiting`; the lock is kept all the same.
    void WaitToBecomeFirst(std::function<void()> onFirst);
    void StopWaiting();

private:
    struct LockWait;

    QString m_socketPath;
    QString m_lockPath;
    QString m_lockError;
    int m_lock = -1;
    std::shared_ptr<LockWait> m_wait;
    std::function<void()> m_onFirst;
    /// Where the waiting thread posts the lock; gone with this object, and what was posted to it with it.
    std::unique_ptr<QObject> m_waitContext;
};

/// What a handler does with the words handed to it.
enum class HandoverAnswer {
    Taken,   ///< Acted on.
    Later,   ///< Cannot be acted on now: they wait, first in line, and the receiver is busy until told otherwise.
    Refused, ///< Will not be acted on.
};

/// Why the receiver dropped a connection.
enum class HandoverRefusal {
    AnotherUser,
    OtherKind,  ///< Neither a command line nor, where one is taken, a controller's command.
    Damaged,    ///< Not well formed.
    Unfinished, ///< Not whole within the time a sender has.
    NotNow,     ///< Refused by the handler.
};

/// Receives hand-overs on the UI thread. The handler runs for each message, in order, whether it came on the socket or
/// from the program itself; while the receiver is busy, the messages wait and are handled when it is free again. A
/// sender is answered once the handler has taken its words; while they wait, it has no answer yet.
class HandoverServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<HandoverAnswer(const QStringList& words)>;
    /// False when the receiver takes no commands from a controller now.
    using ControllerHandler = std::function<bool(uint32_t command, const QByteArray& parameter)>;

    explicit HandoverServer(QObject* parent = nullptr);
    ~HandoverServer() override;

    /// Replaces a socket that no one serves. False when the path cannot be bound, as `ListenError` says.
    bool Listen(const QString& socketPath);
    QString ListenError() const;
    /// Stops serving for good, as the program begins to end: connections whose message was not taken yet, whether still
    /// arriving or waiting for the handler, are dropped without an answer, so that their senders wait for the next
    /// instance, and nothing more is handed to the handler.
    void Close();
    QString SocketPath() const;
    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    /// Takes a controller's commands, at once and busy or not; without a handler they are refused.
    void SetControllerHandler(ControllerHandler handler) { m_controllerHandler = std::move(handler); }
    /// How long a sender has to finish its message, from its connection on; for connections that come later.
    void SetMessageTimeout(std::chrono::milliseconds timeout) { m_messageTimeout = timeout; }
    /// Words of the program's own, such as its command line or a file that it opens as a later start's: they wait in
    /// line with those from the socket, and nobody is answered.
    void Submit(const QStringList& words);
    /// While a handler runs: the id of the process that sent the message; 0 for the program's own words and at other
    /// times.
    int64_t CommandSender() const { return m_commandSender; }
    /// While media loads, for example.
    void SetBusy(bool busy);
    bool IsBusy() const { return m_busy; }
    size_t WaitingCount() const { return m_waiting.size(); }

Q_SIGNALS:
    /// A connection was dropped with a refusal.
    void Refused(HandoverRefusal reason);

private:
    void OnConnection();
    /// Holds a new connection until its message is whole, dropping the oldest such beyond the bound.
    void HoldUnfinished(QLocalSocket& socket);
    void OnData(QLocalSocket& socket);
    void Answer(QLocalSocket& socket, char answer);
    void Refuse(QLocalSocket& socket, HandoverRefusal reason);
    void Deliver();

    QLocalServer* m_server;
    Handler m_handler;
    ControllerHandler m_controllerHandler;
    int64_t m_commandSender = 0;
    std::chrono::milliseconds m_messageTimeout = kHandoverMessageTimeout;
    bool m_busy = false;
    bool m_delivering = false;
    bool m_closed = false;
    /// Words not yet taken by the handler, with the connection that waits for its answer; gone when its sender has
    /// given up, and the words are still acted on.
    struct Waiting {
        QStringList words;
        QPointer<QLocalSocket> sender;
        int64_t process = 0; ///< 0 for the program's own words.
    };
    std::deque<Waiting> m_waiting;
    /// Connections whose message has not arrived whole, oldest first.
    std::deque<QPointer<QLocalSocket>> m_unfinished;
};
