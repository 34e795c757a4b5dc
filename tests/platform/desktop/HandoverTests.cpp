#include "platform/desktop/Handover.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const QStringList kAwkwardWords = {"/play", "/home/a b/Song: Live.MP3", "/媒体/卡拉OK 歌曲.mkv", "", "-add"};

/// Runs the event loop until the work that runs beside it is done.
template <class T>
T Serve(std::future<T> work)
{
    while (work.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return work.get();
}

QByteArray Framed(uint32_t id, const QByteArray& payload)
{
    QByteArray message(8, '\0');
    qToLittleEndian<uint32_t>(id, message.data());
    qToLittleEndian<uint32_t>(uint32_t(payload.size()), message.data() + 4);
    return message + payload;
}

/// What the receiver answers to raw bytes: its one byte, or nothing when it hung up.
QByteArray AnswerTo(const QString& path, const QByteArray& bytes)
{
    return Serve(std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(5000))
            return QByteArray("no connection");
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
        socket.waitForReadyRead(8000);
        return socket.readAll();
    }));
}

struct Receiver {
    Receiver()
    {
        server.SetHandler([this](const QStringList& words) {
            if (std::exchange(waitNext, false))
                return HandoverAnswer::Later;
            if (words.contains("refuse"))
                return HandoverAnswer::Refused;
            received.append(words);
            senders.append(server.CommandSender());
            return HandoverAnswer::Taken;
        });
        EXPECT_TRUE(server.Listen(ScratchPath("handover.sock")));
    }

    int argumentCount = 0;
    QCoreApplication application{argumentCount, nullptr};
    HandoverServer server;
    QList<QStringList> received;
    QList<int64_t> senders;
    bool waitNext = false;
};

} // namespace

TEST(Handover, PacksWordsAsTheStoredLayout)
{
    EXPECT_EQ(PackCommandLine({"a", "/play", "b"}).size(), 24);
    const QByteArray packed = PackCommandLine({"é"});
    EXPECT_EQ(packed, QByteArray::fromHex("01000000e9000000"));
    EXPECT_EQ(UnpackCommandLine(PackCommandLine(kAwkwardWords)), kAwkwardWords);
    EXPECT_EQ(UnpackCommandLine(PackCommandLine({})), QStringList());

    const QByteArray words = PackCommandLine({"ab", "c"});
    const QByteArray damaged[] = {
        words.left(words.size() - 2),        // the last word has no terminator
        words.left(3),                       // no whole count
        words + QByteArray(2, '\0'),         // a word more than counted
        words.left(words.size() - 1),        // half a character
        QByteArray::fromHex("05000000"),     // a count and no words
        QByteArray::fromHex("ffffffff6100"), // a huge count
    };
    for (const QByteArray& payload : damaged)
        EXPECT_FALSE(UnpackCommandLine(payload)) << payload.toHex().constData();
}

TEST(Handover, ASecondStartHandsItsWordsToTheFirst)
{
    Receiver receiver;
    const QString path = receiver.server.SocketPath();
    const auto send = [&](const QStringList& words) {
        return Serve(std::async(std::launch::async, [&] { return SendCommandLine(words, path); }));
    };
    EXPECT_EQ(send(kAwkwardWords), HandoverOutcome::Delivered);
    EXPECT_EQ(send({"/add", "b.mp3"}), HandoverOutcome::Delivered);
    EXPECT_EQ(receiver.received, (QList<QStringList>{kAwkwardWords, {"/add", "b.mp3"}}));

    // While the receiver loads media, a hand-over waits and is acted on afterwards; its sender is answered only then.
    const auto sendWhileBusy = [&](const QStringList& words) {
        return std::async(std::launch::async, [&, words] { return SendCommandLine(words, path); });
    };
    const auto waitingReaches = [&](size_t count) {
        return WaitUntil([&] {
            QCoreApplication::processEvents();
            return receiver.server.WaitingCount() == count;
        });
    };
    receiver.server.SetBusy(true);
    auto later = sendWhileBusy({"later.mkv"});
    ASSERT_TRUE(waitingReaches(1));
    EXPECT_EQ(later.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(receiver.received.size(), 2);
    receiver.server.SetBusy(false);
    EXPECT_EQ(Serve(std::move(later)), HandoverOutcome::Delivered);
    EXPECT_EQ(receiver.received.back(), QStringList{"later.mkv"});

    // One that the receiver cannot act on yet is kept, and the receiver waits until it is free.
    receiver.waitNext = true;
    auto refused = sendWhileBusy({"refused.mkv"});
    ASSERT_TRUE(waitingReaches(1));
    auto after = sendWhileBusy({"after.mkv"});
    ASSERT_TRUE(waitingReaches(2));
    EXPECT_TRUE(receiver.server.IsBusy());
    receiver.server.SetBusy(false);
    EXPECT_EQ(Serve(std::move(refused)), HandoverOutcome::Delivered);
    EXPECT_EQ(Serve(std::move(after)), HandoverOutcome::Delivered);
    EXPECT_EQ(receiver.received.mid(3), (QList<QStringList>{{"refused.mkv"}, {"after.mkv"}}));

    // A sender that gave up waiting was told that the receiver may still act on its words, and it does.
    receiver.server.SetBusy(true);
    EXPECT_EQ(Serve(std::async(std::launch::async,
                               [&] { return SendCommandLine({"slow.mkv"}, path, std::chrono::milliseconds(300)); })),
              HandoverOutcome::NoAnswer);
    receiver.server.SetBusy(false);
    EXPECT_EQ(receiver.received.back(), QStringList{"slow.mkv"});

    EXPECT_EQ(SendCommandLine({"x"}, ScratchPath("nobody.sock"), std::chrono::milliseconds(200)),
              HandoverOutcome::NoInstance);

    // The program's own words wait in the same line, in order, and come from no other process; a refusal is said.
    receiver.received.clear();
    receiver.senders.clear();
    receiver.server.SetBusy(true);
    receiver.server.Submit({"own.mkv"});
    auto queued = sendWhileBusy({"queued.mkv"});
    ASSERT_TRUE(waitingReaches(2));
    receiver.server.Submit({"opened.mkv"});
    receiver.server.SetBusy(false);
    EXPECT_EQ(Serve(std::move(queued)), HandoverOutcome::Delivered);
    EXPECT_EQ(receiver.received, (QList<QStringList>{{"own.mkv"}, {"queued.mkv"}, {"opened.mkv"}}));
    EXPECT_EQ(receiver.senders, (QList<int64_t>{0, getpid(), 0}));
    EXPECT_EQ(send({"refuse"}), HandoverOutcome::Refused);
}

TEST(Handover, RefusesForgedAndUnfinishedMessages)
{
    Receiver receiver;
    QList<HandoverRefusal> reasons;
    QObject::connect(&receiver.server, &HandoverServer::Refused, [&](HandoverRefusal why) { reasons.append(why); });
    const QString path = receiver.server.SocketPath();
    const QByteArray words = PackCommandLine({"/shutdown"});

    EXPECT_EQ(AnswerTo(path, Framed(0x12345678, words)), "R");
    EXPECT_EQ(AnswerTo(path, Framed(kCommandLineCopyDataId, words.left(words.size() - 2) + "x")), "R");
    EXPECT_EQ(AnswerTo(path, Framed(kCommandLineCopyDataId, words) + "more"), "R");
    EXPECT_EQ(AnswerTo(path, Framed(kCommandLineCopyDataId, QByteArray(16, '\0')).left(8 + 4)), "R");
    QByteArray huge(8, '\0');
    qToLittleEndian<uint32_t>(kCommandLineCopyDataId, huge.data());
    qToLittleEndian<uint32_t>(kMaxHandoverPayload + 1, huge.data() + 4);
    EXPECT_EQ(AnswerTo(path, huge), "R");

    EXPECT_TRUE(receiver.received.isEmpty());
    EXPECT_EQ(reasons,
              (QList<HandoverRefusal>{HandoverRefusal::OtherKind, HandoverRefusal::Damaged, HandoverRefusal::Damaged,
                                      HandoverRefusal::Unfinished, HandoverRefusal::OtherKind}));
    EXPECT_EQ(AnswerTo(path, Framed(kCommandLineCopyDataId, words)), "A");
    EXPECT_EQ(receiver.received, QList<QStringList>{{"/shutdown"}});
}

TEST(Handover, AWordLongerThanAnyPathIsRefusedAndHalfSentMessagesAreHeldOnlyUpToABound)
{
    Receiver receiver;
    QList<HandoverRefusal> reasons;
    QObject::connect(&receiver.server, &HandoverServer::Refused, [&](HandoverRefusal why) { reasons.append(why); });
    const QString path = receiver.server.SocketPath();

    EXPECT_EQ(UnpackCommandLine(PackCommandLine({QString(kMaxHandoverWord, 'x')})),
              QStringList{QString(kMaxHandoverWord, 'x')});
    const QByteArray tooLong = PackCommandLine({"/play", QString(kMaxHandoverWord + 1, 'x')});
    EXPECT_FALSE(UnpackCommandLine(tooLong));
    EXPECT_EQ(AnswerTo(path, Framed(kCommandLineCopyDataId, tooLong)), "R");
    EXPECT_EQ(reasons, QList<HandoverRefusal>{HandoverRefusal::Damaged});
    reasons.clear();

    // Each of these starts a message and sends no more of it, and none runs out of time while the test lasts.
    receiver.server.SetMessageTimeout(std::chrono::minutes(10));
    constexpr size_t kExtra = 4;
    std::vector<int> halfSent;
    const QByteArray encoded = QFile::encodeName(path);
    for (size_t i = 0; i < kMaxUnfinishedHandovers + kExtra; ++i) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, encoded.constData(), sizeof(address.sun_path) - 1);
        const int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(send(peer, "RDM", 3, MSG_NOSIGNAL), 3);
        halfSent.push_back(peer);
    }
    // Connections are taken in order, so once this one is served, all the others have been seen. It is held too until
    // its message is whole, and so drops one more.
    EXPECT_EQ(Serve(std::async(std::launch::async, [&] { return SendCommandLine({"whole"}, path); })),
              HandoverOutcome::Delivered);
    EXPECT_EQ(receiver.received, QList<QStringList>{{"whole"}});
    EXPECT_EQ(reasons, QList<HandoverRefusal>(kExtra + 1, HandoverRefusal::Unfinished));
    for (size_t i = 0; i < halfSent.size(); ++i) {
        pollfd readable = {halfSent[i], POLLIN, 0};
        char answer = 0;
        if (i <= kExtra) {
            EXPECT_EQ(poll(&readable, 1, 5000), 1) << i;
            EXPECT_EQ(recv(halfSent[i], &answer, 1, 0), 1);
            EXPECT_EQ(answer, 'R');
        } else {
            EXPECT_EQ(poll(&readable, 1, 0), 0) << i << " is held still";
        }
        close(halfSent[i]);
    }
}

TEST(Handover, AShellsExpansionOfThousandsOfLongPathsIsHandedOverWhole)
{
    Receiver receiver;
    QStringList words = {"/add"};
    for (int i = 0; i < 3000; ++i)
        words.append(QString("/music/%1/").arg(i, 4, 10, QChar('0')).leftJustified(196, 'x') + ".mp3");
    ASSERT_EQ(words.back().size(), 200);

    EXPECT_EQ(
        Serve(std::async(std::launch::async, [&] { return SendCommandLine(words, receiver.server.SocketPath()); })),
        HandoverOutcome::Delivered);
    EXPECT_EQ(receiver.received, QList<QStringList>{words});
}

/// A receiver on a thread of its own, of another build: it reads a message's header, then does what `answer` says.
class RawReceiver {
public:
    /// `answer`: the byte written before the receiver hangs up, or 0 to hang up without one, or -1 to stay silent
    /// until the receiver is gone.
    explicit RawReceiver(int answer) : m_path(ScratchPath("raw.sock"))
    {
        unlink(QFile::encodeName(m_path).constData());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(m_path).constData(), sizeof(address.sun_path) - 1);
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(m_listener, 1), 0);
        m_thread = std::thread([this, answer] {
            const int peer = accept(m_listener, nullptr, nullptr);
            char header[8];
            if (peer >= 0 && recv(peer, header, sizeof(header), MSG_WAITALL) == sizeof(header)) {
                const char byte = char(answer);
                if (answer > 0) {
                    EXPECT_EQ(send(peer, &byte, 1, MSG_NOSIGNAL), 1);
                }
                if (answer < 0)
                    m_silent.get_future().wait();
            }
            close(peer);
        });
    }
    ~RawReceiver()
    {
        m_silent.set_value();
        m_thread.join();
        close(m_listener);
    }
    const QString& Path() const { return m_path; }

private:
    QString m_path;
    int m_listener = -1;
    std::promise<void> m_silent;
    std::thread m_thread;
};

TEST(Handover, ASenderTellsARefusalFromAnEndingOrSilentReceiver)
{
    // Larger than a receiver takes, in all or in one word: not sent at all.
    const QStringList tooMany(kMaxHandoverPayload / (2 * kMaxHandoverWord) + 1, QString(kMaxHandoverWord, 'x'));
    EXPECT_EQ(SendCommandLine(tooMany, ScratchPath("nobody.sock")), HandoverOutcome::TooLarge);
    EXPECT_EQ(SendCommandLine({"/play", QString(kMaxHandoverWord + 1, 'x')}, ScratchPath("nobody.sock")),
              HandoverOutcome::TooLarge);
    // A receiver that hangs up without an answer, also while a message far larger than the socket's buffer is still
    // being written, is ending: the sender may become the first instance. One that has not answered in time may still
    // act on the message.
    const QStringList large(16, QString(kMaxHandoverWord / 2, 'x'));
    const struct {
        int answer;
        QStringList words;
        HandoverOutcome outcome;
    } cases[] = {
        {'R', {"x"}, HandoverOutcome::Refused},
        {0, {"x"}, HandoverOutcome::NoInstance},
        {0, large, HandoverOutcome::NoInstance},
        {-1, {"x"}, HandoverOutcome::NoAnswer},
    };
    for (const auto& c : cases) {
        const RawReceiver receiver(c.answer);
        EXPECT_EQ(SendCommandLine(c.words, receiver.Path(), std::chrono::seconds(1)), c.outcome)
            << c.answer << ' ' << c.words.front().size();
    }
}

TEST(Handover, AClosedReceiverDropsWhatItHasNotTakenAndServesNoMore)
{
    Receiver receiver;
    const QString path = receiver.server.SocketPath();
    // Waiting while the receiver was busy: the close aborts it unanswered, and its sender goes on to the next instance.
    receiver.server.SetBusy(true);
    auto waiting = std::async(std::launch::async, [&] { return SendCommandLine({"waiting.mkv"}, path); });
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return receiver.server.WaitingCount() == 1;
    }));
    // A sender in the middle of its message when the close comes gets no answer, and reads that as no instance.
    auto halfSent = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        socket.write(Framed(kCommandLineCopyDataId, PackCommandLine({"late.mkv"})).left(6));
        socket.waitForBytesWritten(5000);
        socket.waitForDisconnected(5000);
        return socket.state() == QLocalSocket::UnconnectedState ? socket.readAll() : QByteArray("connected");
    });
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        const QList<QLocalSocket*> sockets = receiver.server.findChildren<QLocalSocket*>();
        return std::count_if(sockets.begin(), sockets.end(),
                             [](const QLocalSocket* socket) { return !socket->property("done").toBool(); }) == 2;
    }));
    receiver.server.Close();
    EXPECT_EQ(Serve(std::move(waiting)), HandoverOutcome::NoInstance);
    EXPECT_EQ(Serve(std::move(halfSent)), "");
    EXPECT_EQ(SendCommandLine({"x"}, path, std::chrono::milliseconds(500)), HandoverOutcome::NoInstance);
    receiver.server.SetBusy(false);
    EXPECT_TRUE(receiver.received.isEmpty());
}

TEST(Handover, TakesAControllersCommandsOnlyWhenToldTo)
{
    Receiver receiver;
    const QString path = receiver.server.SocketPath();
    const auto send = [&](uint32_t id, const QByteArray& parameter) {
        return Serve(std::async(std::launch::async, [&] { return SendHandoverMessage(id, parameter, path); }));
    };
    EXPECT_EQ(send(0xA0000003, {}), HandoverOutcome::Refused) << "no controller handler";

    QList<std::pair<uint32_t, QByteArray>> commands;
    bool slave = true;
    receiver.server.SetControllerHandler([&](uint32_t command, const QByteArray& parameter) {
        commands.append({command, parameter});
        return slave;
    });
    // Even while media loads: a controller's stop or close must not wait for the open.
    receiver.server.SetBusy(true);
    EXPECT_EQ(send(0xA0000000, QByteArray("a\0b\0", 4)), HandoverOutcome::Delivered);
    EXPECT_EQ(commands, (QList<std::pair<uint32_t, QByteArray>>{{0xA0000000, QByteArray("a\0b\0", 4)}}));
    EXPECT_EQ(AnswerTo(path, Framed(0xA0002000, QByteArray(kMaxControllerParameter + 1, 'x'))), "R");
    EXPECT_EQ(AnswerTo(path, Framed(0xA0002000, "1") + "more"), "R");
    EXPECT_EQ(AnswerTo(path, Framed(0xA0010000, {})), "R") << "outside the controller's range";
    EXPECT_EQ(commands.size(), 1);
    slave = false;
    EXPECT_EQ(send(0xA0000003, {}), HandoverOutcome::Refused);
}

TEST(Handover, ReachesAListenerWithoutWaitingForIt)
{
    int argumentCount = 0;
    QCoreApplication application{argumentCount, nullptr};
    const QString path = ScratchPath("listener.sock");
    QLocalServer::removeServer(path);
    QLocalServer listener;
    ASSERT_TRUE(listener.listen(path));
    EXPECT_TRUE(SendWithoutWaiting(path, "notice"));
    ASSERT_TRUE(listener.waitForNewConnection(5000));
    QLocalSocket* received = listener.nextPendingConnection();
    QByteArray bytes;
    do {
        bytes += received->readAll();
    } while (bytes.size() < 6 && received->waitForReadyRead(5000));
    EXPECT_EQ(bytes + received->readAll(), "notice");
    EXPECT_EQ(ListenerProcess(path), int64_t(getpid()));
    EXPECT_EQ(ListenerProcess(ScratchPath("nobody.sock")), 0);
    EXPECT_FALSE(SendWithoutWaiting(ScratchPath("nobody.sock"), "notice"));

    // A listener that takes no connections: once its queue is full, each try gives up at once, where a wait for it
    // would hold the caller, often the window, each time.
    const QString stuck = ScratchPath("stuck.sock");
    unlink(QFile::encodeName(stuck).constData());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(stuck).constData(), sizeof(address.sun_path) - 1);
    const int stuckListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(stuckListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(stuckListener, 0), 0);
    std::vector<int> queued;
    for (;;) {
        const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            close(connection);
            break;
        }
        queued.push_back(connection);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(SendWithoutWaiting(stuck, "notice"));
        EXPECT_EQ(ListenerProcess(stuck), 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    for (const int connection : queued)
        close(connection);
    close(stuckListener);
}

TEST(Handover, RefusesAnotherUser)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs to become another user";
    Receiver receiver;
    const QString path = receiver.server.SocketPath();
    // Let the other user reach the socket at all, so that the receiver's own check is what refuses it.
    chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0777);
    chmod(QFile::encodeName(path).constData(), 0777);
    const QByteArray message = Framed(kCommandLineCopyDataId, PackCommandLine({"/filter", "evil.so"}));

    const int answer = Serve(std::async(std::launch::async, [&] {
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(5000))
                _exit(4);
            socket.write(message);
            socket.waitForBytesWritten(5000);
            socket.waitForReadyRead(5000);
            _exit(socket.readAll() == "R" ? 0 : 5);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }));
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(receiver.received.isEmpty());
}

TEST(Handover, OneFirstInstanceForEachDataFolder)
{
    const QString one = ScratchPath("one");
    const QString two = ScratchPath("two");
    QDir().mkpath(one);
    QDir().mkpath(two);
    {
        const SingleInstance first(one);
        EXPECT_TRUE(first.IsFirst());
        EXPECT_FALSE(SingleInstance(one).IsFirst());
        EXPECT_TRUE(SingleInstance(two).IsFirst());
        EXPECT_NE(first.SocketPath(), SingleInstance(two).SocketPath());

        struct stat status {};
        ASSERT_EQ(stat(QFile::encodeName(QFileInfo(first.SocketPath()).path()).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
    EXPECT_TRUE(SingleInstance(one).IsFirst());

    // A process that found the lock held takes it once its holder has ended, and then holds it against others.
    auto holder = std::make_unique<SingleInstance>(one);
    SingleInstance later(one);
    EXPECT_FALSE(later.TryToBecomeFirst());
    holder.reset();
    EXPECT_TRUE(later.TryToBecomeFirst());
    EXPECT_TRUE(later.IsFirst());
    EXPECT_FALSE(SingleInstance(one).IsFirst());
}

TEST(Handover, AProcessThatFoundTheLockHeldWaitsForItAndTakesItTheMomentItIsFree)
{
    int argumentCount = 0;
    const QCoreApplication application(argumentCount, nullptr);
    const QString folder = ScratchPath("waiting");
    QDir().mkpath(folder);
    auto holder = std::make_unique<SingleInstance>(folder);
    SingleInstance waiting(folder);
    bool first = false;
    waiting.WaitToBecomeFirst([&] { first = true; });
    // One that has stopped waiting takes the lock all the same, and lets go of it as it goes.
    auto gone = std::make_unique<SingleInstance>(folder);
    gone->WaitToBecomeFirst([] { ADD_FAILURE() << "called after it was gone"; });
    gone.reset();
    const auto becameFirst = [&](std::chrono::milliseconds timeout) {
        return WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                return first;
            },
            timeout);
    };
    EXPECT_FALSE(becameFirst(std::chrono::milliseconds(300)));
    holder.reset();
    ASSERT_TRUE(becameFirst(std::chrono::seconds(10)));
    EXPECT_TRUE(waiting.IsFirst());
    EXPECT_FALSE(SingleInstance(folder).IsFirst());
    // One whose thread took the lock, but that is gone before the lock reached it, lets go of it.
    const QString other = ScratchPath("posted");
    QDir().mkpath(other);
    auto owner = std::make_unique<SingleInstance>(other);
    auto posted = std::make_unique<SingleInstance>(other);
    posted->WaitToBecomeFirst([] { ADD_FAILURE() << "called after it was gone"; });
    owner.reset();
    ASSERT_TRUE(WaitUntil([&] { return SingleInstance(other, false).IsHeld(); }));
    posted.reset();
    EXPECT_TRUE(SingleInstance(other).IsFirst());
    // One that still waits as the program ends holds nothing up.
    SingleInstance last(folder);
    last.WaitToBecomeFirst([] {});
}

TEST(Handover, TheLockLiesBesideTheSocketAndOneThatCannotBeOpenedIsNoneToBeHad)
{
    const QString folder = ScratchPath("data");
    QDir().mkpath(folder);
    // A runtime folder whose name holds the socket's suffix.
    const QString runtime = ScratchPath("run.sock.d");
    QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The runtime folder and the directory put where the lock goes are undone however the test ends.
    struct Restore {
        QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        QString lock;
        ~Restore()
        {
            if (!lock.isEmpty())
                QDir(lock).removeRecursively();
            qputenv("XDG_RUNTIME_DIR", runtime);
        }
    } restore;
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    {
        const SingleInstance first(folder);
        EXPECT_TRUE(first.IsFirst());
        EXPECT_EQ(QFileInfo(InstanceLockPath(folder)).path(), QFileInfo(first.SocketPath()).path());
        SingleInstance second(folder);
        EXPECT_FALSE(second.IsFirst());
        EXPECT_FALSE(second.IsUnavailable());
        EXPECT_TRUE(second.IsHeld());
    }
    // A lock file that cannot be opened: nobody is the first, and nobody holds it.
    QFile::remove(InstanceLockPath(folder));
    restore.lock = InstanceLockPath(folder);
    ASSERT_TRUE(QDir().mkpath(restore.lock));
    SingleInstance alone(folder);
    EXPECT_FALSE(alone.IsFirst());
    EXPECT_TRUE(alone.IsUnavailable());
    EXPECT_FALSE(alone.LockError().isEmpty());
    EXPECT_FALSE(alone.IsHeld());
}
