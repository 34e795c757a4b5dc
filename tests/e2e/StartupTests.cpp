// The real program: a second start hands its files to the first, and what it remembers survives a kill.

#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "platform/base/Profile.h"
#include "platform/desktop/Handover.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/Process.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <future>
#include <optional>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void WriteIni(const QByteArray& text)
{
    QFile ini(UserDataFolder() + "/Melodra.ini");
    if (!ini.open(QIODevice::WriteOnly) || ini.write(text) != text.size())
        throw std::runtime_error("cannot write the settings");
}

QString StoredFile(int n)
{
    return Profile::InIniFile(UserDataFolder() + "/Melodra.ini").ReadString("Settings", QString("File Name %1").arg(n));
}

int64_t StoredPosition(int n)
{
    return Profile::InIniFile(UserDataFolder() + "/Melodra.ini")
        .ReadString("Settings", QString("File Position %1").arg(n))
        .toLongLong();
}

/// A copy of a clip under an awkward name.
QString Clip(const QString& name)
{
    static const QString clip = FfmpegFixture(
        "clip.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=f=440 -t 30 -c:v libx264 -pix_fmt yuv420p "
        "-c:a aac");
    const QString path = ScratchPath("Media: 媒体/" + name);
    QDir().mkpath(QFileInfo(path).path());
    QFile::copy(clip, path);
    return path;
}

QByteArray AnswerToForgery(const QString& socketPath)
{
    QByteArray message(8, '\0');
    qToLittleEndian<uint32_t>(0x0BADF00D, message.data());
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(message + PackCommandLine({"/shutdown"}));
    socket.waitForBytesWritten(5000);
    socket.waitForReadyRead(5000);
    return socket.readAll();
}

/// What a hand-over from the user "nobody" comes to.
int AnotherUsersHandover(const QString& socketPath)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
        _exit(int(SendCommandLine({"/shutdown", "/tmp/other.mp4"}, socketPath, std::chrono::seconds(2))));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Melodra started with these words where there is no display, as from a console or a remote shell.
QStringList OnAConsole(const QStringList& words)
{
    return QStringList{"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                       // Without a session bus, the toolkit's accessibility would wait for one.
                       "DBUS_SESSION_BUS_ADDRESS=disabled:", BinaryFolder() + "/Melodra"} +
           words;
}

/// Whether the program has not ended yet: one that has ended stays a zombie until the test collects it.
bool Runs(const ChildProcess& program)
{
    QFile status(QString("/proc/%1/stat").arg(program.Id()));
    return status.open(QIODevice::ReadOnly) && !status.readAll().contains(") Z ");
}

/// The playlist that the running player keeps.
QByteArray Playlist()
{
    QFile file(UserDataFolder() + "/Playlist/default.orvpl");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The data folder's lock, which the first instance holds while it runs.
QString LockPath()
{
    return InstanceLockPath(UserDataFolder());
}

/// The data folder's lock held with a descriptor of this process's own, as by a player that ends before it serves.
class HeldLock {
public:
    HeldLock() : m_file(open(QFile::encodeName(LockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { LetGo(); }

    bool Take() const { return m_file >= 0 && flock(m_file, LOCK_EX | LOCK_NB) == 0; }

    /// Lets go once the player has found the lock held, whatever its start-up takes; false when it never got there.
    bool LetGoOnceFound(const ChildProcess& player)
    {
        const bool found = WaitUntil([&] { return player.Errors().contains("Melodra: Ready"); });
        LetGo();
        return found;
    }

private:
    void LetGo()
    {
        if (m_file >= 0)
            close(m_file);
        m_file = -1;
    }

    int m_file;
};

/// A start with this file hands it over to the player, which lists it and runs on; then the player is ended.
void ExpectTheNextStartHandsOverTo(ChildProcess& player, const QString& file)
{
    ChildProcess next({"Melodra", file});
    EXPECT_EQ(next.Finish(std::chrono::seconds(20)).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return Playlist().contains(file.toUtf8()); }));
    EXPECT_TRUE(Runs(player));
    player.Signal(SIGTERM);
    player.Finish();
}

/// What the program stores is read back, so each test starts with nothing stored.
class Startup : public testing::Test {
protected:
    Startup()
    {
        ForgetStoredState();
        // /init writes the desktop's entry and defaults: into folders of the test's own.
        qputenv("XDG_DATA_HOME", ScratchPath("xdg data").toUtf8());
        qputenv("XDG_CONFIG_HOME", ScratchPath("xdg config").toUtf8());
    }
    ~Startup() override
    {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
};

/// Whether a connection to the socket of this folder is open. An accepted connection bears the path that its listener
/// was bound at, which may be a temporary one in the same folder.
bool IsConnected(const QString& socketPath)
{
    QFile table("/proc/net/unix");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray folder = QFile::encodeName(QFileInfo(socketPath).path()) + '/';
    for (const QByteArray& line : table.readAll().split('\n')) {
        // Num RefCount Protocol Flags Type St Inode Path
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields[5] == "03" && fields[7].startsWith(folder))
            return true;
    }
    return false;
}

} // namespace

TEST_F(Startup, ASecondStartHandsOverAndPositionsSurviveAKill)
{
    WriteIni("[Settings]\nRemember File Pos=1\n");
    const QString first = Clip("First Song.MP4");
    const QString second = Clip("第二 Song: Live.mp4");
    const QString socket = HandoverSocketPath(UserDataFolder());

    // The first start's own command line is taken as a hand-over is: a product link is no playlist row.
    ChildProcess player({"Melodra", "mdrlink://not-a-link", first});
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(socket); }));
    ASSERT_TRUE(WaitUntil([&] { return StoredFile(0) == first; }));
    ASSERT_TRUE(WaitUntil([&] { return Playlist().contains(first.toUtf8()); }));
    EXPECT_FALSE(Playlist().contains("mdrlink"));

    // The second start ends at once, and the first plays what it was given.
    const ProcessResult handover = RunProcess({"Melodra", "/play", second});
    EXPECT_EQ(handover.exitCode, 0) << handover.errors.constData();
    ASSERT_TRUE(WaitUntil([&] { return StoredFile(0) == second && StoredPosition(0) > 40'000'000; }));
    EXPECT_EQ(StoredFile(1), first);

    EXPECT_EQ(AnswerToForgery(socket), "R");
    if (getuid() == 0) { // only then can the test become another user
        EXPECT_EQ(AnotherUsersHandover(socket), int(HandoverOutcome::NoInstance));
    }
    EXPECT_EQ(StoredFile(0), second);
    player.Signal(SIGKILL);
    player.Finish();
    const int64_t left = StoredPosition(0);
    EXPECT_EQ(StoredFile(0), second);

    // The next start goes on from where the killed one was.
    ChildProcess again({"Melodra", second});
    // Its first note of the position comes five seconds in: from the start, that would be before where it was left.
    ASSERT_TRUE(WaitUntil([&] { return StoredPosition(0) != left; }));
    EXPECT_GT(StoredPosition(0), left);
    EXPECT_EQ(StoredFile(0), second);
    again.Signal(SIGTERM);
    again.Finish();
}

TEST_F(Startup, APlayerThatFindsTheLockHeldByOneThatServesNothingServesOnceItEnds)
{
    using namespace std::chrono_literals;
    const QString one = Clip("One.mp4");
    const QString two = Clip("Two.mp4");
    const QString socket = HandoverSocketPath(UserDataFolder());
    const QString lock = LockPath();
    // A process that holds the lock and serves nothing, as a player that hangs before it serves: for a moment, for
    // longer than a start waits to hand over, after which the player runs on its own, and for as long as another
    // player would.
    for (const int held : {0, 7, 17}) {
        SCOPED_TRACE(held);
        QFile::remove(socket);
        // For a moment: held here, and let go once the player has found it held, whatever its start-up takes.
        std::optional<HeldLock> own;
        std::optional<ChildProcess> holder;
        if (held == 0) {
            ASSERT_TRUE(own.emplace().Take());
        } else {
            holder.emplace(QStringList{"flock", lock, "sleep", QString::number(held)});
            ASSERT_TRUE(WaitUntil([&] { return RunProcess({"flock", "-n", lock, "true"}).exitCode != 0; }));
        }
        ChildProcess player({"Melodra", one});
        if (holder)
            holder->Finish();
        else
            ASSERT_TRUE(own->LetGoOnceFound(player)) << player.Errors().constData();
        const auto freed = std::chrono::steady_clock::now();
        // The player takes the lock once it is free, and serves at once: a start with files made right after the lock
        // came free goes to it, rather than taking the lock and becoming a second player.
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(socket); })) << player.Errors().constData();
        EXPECT_LT(std::chrono::steady_clock::now() - freed, 700ms);
        ExpectTheNextStartHandsOverTo(player, two);
        QFile::remove(UserDataFolder() + "/Playlist/default.orvpl");
    }
}

TEST_F(Startup, APlayerThatFoundTheLockHeldForAMomentServesTheNextStartOnceItIsFree)
{
    using namespace std::chrono_literals;
    const QString socket = HandoverSocketPath(UserDataFolder());
    // Held here, as by a player that ends before it serves, and let go the moment the new player has found it held.
    HeldLock lock;
    ASSERT_TRUE(lock.Take());
    ChildProcess player({"Melodra"});
    // Its window is made once it has looked at the lock, and before it serves.
    ASSERT_TRUE(lock.LetGoOnceFound(player)) << player.Errors().constData();
    const auto freed = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(socket); })) << player.Errors().constData();
    // Soon enough that a start with files made right after the lock came free goes to it, rather than taking the lock
    // and becoming a second player.
    EXPECT_LT(std::chrono::steady_clock::now() - freed, 700ms);
    ExpectTheNextStartHandsOverTo(player, Clip("Two.mp4"));
}

TEST_F(Startup, AStartWhileThePlayerClosesBecomesTheNextPlayer)
{
    using namespace std::chrono_literals;
    const QString one = Clip("One.mp4");
    const QString two = Clip("Two.mp4");
    const QString socket = HandoverSocketPath(UserDataFolder());
    ChildProcess player({"Melodra", one});
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(socket) && Playlist().contains(one.toUtf8()); }))
        << player.Errors().constData();
    // A start that is still sending its words when the close begins.
    QLocalSocket sending;
    sending.connectToServer(socket);
    ASSERT_TRUE(sending.waitForConnected(5000));
    sending.write(PackCommandLine({two}).left(6));
    ASSERT_TRUE(sending.waitForBytesWritten(5000));
    player.Signal(SIGTERM);
    // Its words would be lost with the closing player, which drops it without an answer as the close begins; and a
    // start made while the player is still closing finds no instance.
    EXPECT_FALSE(sending.waitForReadyRead(10000));
    {
        const ProcessFreeze closing(player.Id());
        EXPECT_EQ(sending.state(), QLocalSocket::UnconnectedState);
        EXPECT_EQ(SendCommandLine({two}, socket, 5s), HandoverOutcome::NoInstance);
    }
    // A start then waits for the closing player's lock and becomes the player, which shows the file.
    ChildProcess next({"Melodra", two});
    player.Finish();
    EXPECT_TRUE(WaitUntil([&] { return Playlist().contains(two.toUtf8()); })) << next.Errors().constData();
    ASSERT_TRUE(Runs(next)) << next.Errors().constData();
    ExpectTheNextStartHandsOverTo(next, Clip("Three.mp4"));
}

TEST_F(Startup, AStartWhileThePlayerOpensAFileItThenClosesBecomesTheNextPlayer)
{
    const QString two = Clip("Two.mp4");
    const QString socket = HandoverSocketPath(UserDataFolder());
    // A server that takes the connection and never answers: the player stays opening.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ChildProcess player({"Melodra", QString("http://127.0.0.1:%1/song.mp4").arg(silent.serverPort())});
    ASSERT_TRUE(silent.waitForNewConnection(30000)) << player.Errors().constData();
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(socket); })) << player.Errors().constData();
    // A start whose words wait until the file is open; the player is closed first.
    ChildProcess start({"Melodra", two});
    ASSERT_TRUE(WaitUntil([&] { return IsConnected(socket) || !Runs(start); })) << start.Errors().constData();
    player.Signal(SIGTERM);
    player.Finish();
    // The words were not taken, so the start goes on and becomes the player, which shows the file.
    EXPECT_TRUE(WaitUntil([&] { return Playlist().contains(two.toUtf8()); })) << start.Errors().constData();
    ASSERT_TRUE(Runs(start)) << start.Errors().constData();
    ExpectTheNextStartHandsOverTo(start, Clip("Three.mp4"));
}

TEST_F(Startup, AStartThatTakesTheLockFromAClosingPlayerTakesTheSettingsItLeft)
{
    WriteIni("[Settings]\nVolume=20\n");
    const QString socket = HandoverSocketPath(UserDataFolder());
    // A player that is closing: it holds the lock, and hangs up on the start that tries to hand over.
    std::optional<HeldLock> lock(std::in_place);
    ASSERT_TRUE(lock->Take());
    QLocalServer::removeServer(socket);
    std::optional<QLocalServer> closing(std::in_place);
    ASSERT_TRUE(closing->listen(socket));
    const QString one = Clip("One.mp4");
    ChildProcess player({"Melodra", one});
    ASSERT_TRUE(closing->waitForNewConnection(30000)) << player.Errors().constData();
    // By now the start has loaded the settings. The closing player saves its own as it ends, and lets go.
    WriteIni("[Settings]\nVolume=61\n");
    closing.reset();
    lock.reset();
    ASSERT_TRUE(WaitUntil([&] { return Playlist().contains(one.toUtf8()); })) << player.Errors().constData();
    player.Signal(SIGTERM);
    EXPECT_EQ(player.Finish().exitCode, 0);
    EXPECT_EQ(Profile::InIniFile(UserDataFolder() + "/Melodra.ini").ReadInt("Settings", "Volume", 0), 61);
}

TEST_F(Startup, APlayerBesideAnotherLeavesWhatThatOneSavedAsItWas)
{
    WriteIni("[Settings]\nVolume=20\n");
    // The first player holds the data folder; a start without files is a player of its own beside it.
    HeldLock first;
    ASSERT_TRUE(first.Take());
    PlayerProcess beside;
    beside.WaitForWindow();
    // The first player saves its own settings as it ends.
    WriteIni("[Settings]\nVolume=61\n");
    EXPECT_EQ(beside.Close().exitCode, 0);
    EXPECT_EQ(Profile::InIniFile(UserDataFolder() + "/Melodra.ini").ReadInt("Settings", "Volume", 0), 61);
}

TEST_F(Startup, AStartOnAConsoleWaitsWhileTheLockIsHeldAndEndsOnceItIsFree)
{
    using namespace std::chrono_literals;
    const QString lock = LockPath();
    // The holder could be a player that has not begun to serve yet: the start waits to hand its file over.
    ChildProcess holder({"flock", lock, "sleep", "2"});
    ASSERT_TRUE(WaitUntil([&] { return RunProcess({"flock", "-n", lock, "true"}).exitCode != 0; }));
    ChildProcess console(OnAConsole({Clip("clip.mp4")}));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(Runs(console));
    holder.Finish();
    // Once the holder has ended without serving, nobody will: the start says so without waiting out its hand-over.
    const auto freed = std::chrono::steady_clock::now();
    const ProcessResult ended = console.Finish(std::chrono::seconds(20));
    EXPECT_LT(std::chrono::steady_clock::now() - freed, 1500ms);
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_TRUE(ended.errors.contains("needs a display")) << ended.errors.constData();
    EXPECT_EQ(RunProcess({"flock", "-n", lock, "true"}).exitCode, 0);
}

TEST_F(Startup, TwoStartsAtOnceLeaveOnePlayer)
{
    WriteIni("[Settings]\nRemember File Pos=1\n");
    const QString one = Clip("One.mp4");
    const QString two = Clip("Two.mp4");

    ChildProcess a({"Melodra", one});
    ChildProcess b({"Melodra", two});
    ASSERT_TRUE(WaitUntil([&] {
        return QStringList{StoredFile(0), StoredFile(1)}.contains(one) &&
               QStringList{StoredFile(0), StoredFile(1)}.contains(two);
    }));
    ASSERT_TRUE(WaitUntil([&] { return Runs(a) != Runs(b); }));
    const bool aRuns = Runs(a);
    ChildProcess& handedOver = aRuns ? b : a;
    ChildProcess& player = aRuns ? a : b;
    EXPECT_EQ(handedOver.Finish(std::chrono::seconds(5)).exitCode, 0);
    player.Signal(SIGTERM);
    player.Finish();
}

TEST_F(Startup, ARemoteButtonPausesAndTheSettingsOutliveTheProgram)
{
    QTcpServer daemon;
    ASSERT_TRUE(daemon.listen(QHostAddress::LocalHost));
    WriteIni(
        QString("[Settings]\nVolume=37\nKeepHistory=1\nRemember File Pos=1\nUseWinLirc=1\nWinLircAddr=127.0.0.1:%1\n"
                "LastOpenDir=/media/歌曲 Dir\n")
            .arg(daemon.serverPort())
            .toUtf8());
    const QString clip = Clip("Remote.mp4");

    PlayerProcess player({clip});
    player.WaitForWindow();
    ASSERT_TRUE(daemon.waitForNewConnection(20000));
    // Playing: the clip's picture moves.
    const QImage early = player.WindowPicture();
    ASSERT_TRUE(player.WaitForPicture([&](const QImage& picture) { return picture != early; }));
    QTcpSocket* remote = daemon.nextPendingConnection();
    // The daemon's line for the button "Pause", written in two pieces.
    remote->write("000000037ff07bee 00 Pa");
    remote->waitForBytesWritten(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    remote->write("use myremote\n");
    remote->waitForBytesWritten(1000);
    // Past the 1.5 s in which the video area says "Pause", and away from where it says so.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const QRect film(20, 150, 480, 300);
    const QImage paused = player.WindowPicture().copy(film);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(player.WindowPicture().copy(film), paused);

    const ProcessResult ended = player.Close();
    EXPECT_EQ(ended.exitCode, 0) << ended.errors.constData();
    const Profile stored = Profile::InIniFile(UserDataFolder() + "/Melodra.ini");
    EXPECT_EQ(stored.ReadInt("Settings", "Volume", 0), 37);
    EXPECT_EQ(stored.ReadString("Settings", "LastOpenDir"), "/media/歌曲 Dir");
    EXPECT_EQ(stored.ReadString("Recent File List", "File1"), clip);
    EXPECT_EQ(stored.ReadString("Settings", "SnapShotExt"), ".jpg");
    // Closing the window stops the graph first; the file is remembered where it was paused, not at the start.
    EXPECT_EQ(StoredFile(0), clip);
    EXPECT_GT(StoredPosition(0), 0);
}

TEST_F(Startup, InitGivesTheProductsLinksToThePlayer)
{
    const ProcessResult result = RunProcess({"Melodra", "/init"});
    EXPECT_EQ(result.exitCode, 0) << result.errors.constData();
    EXPECT_TRUE(result.errors.contains("Melodra opens mdrlink links now.")) << result.errors.constData();
    const QString entry = qEnvironmentVariable("XDG_DATA_HOME") + "/applications/melodra.desktop";
    const ProcessResult valid = RunProcess({"desktop-file-validate", entry});
    EXPECT_EQ(valid.exitCode, 0) << valid.output.constData();
    EXPECT_EQ(valid.output.trimmed(), "");
    EXPECT_EQ(RunProcess({"xdg-mime", "query", "default", "x-scheme-handler/mdrlink"}).output.trimmed(),
              "melodra.desktop");
}

TEST_F(Startup, RegvidRegaudAndUnregallGiveTheTypesToThePlayerAndBack)
{
    // Another player had video/mp4 and audio/mpeg before; text/plain belongs to an editor throughout.
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    QDir().mkpath(applications);
    for (const char* other : {"other.desktop", "editor.desktop"}) {
        QFile entry(applications + "/" + other);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/true %F\n");
    }
    QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
    QFile list(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(
        "[Default Applications]\nvideo/mp4=other.desktop\naudio/mpeg=other.desktop\ntext/plain=editor.desktop\n");
    list.close();
    const auto defaultOf = [](const char* type) {
        return QString::fromUtf8(RunProcess({"xdg-mime", "query", "default", type}).output.trimmed());
    };
    const auto valid = [&] {
        const ProcessResult checked = RunProcess({"desktop-file-validate", applications + "/melodra.desktop"});
        return checked.exitCode == 0 && checked.output.trimmed().isEmpty();
    };

    ProcessResult result = RunProcess({"Melodra", "/regvid"});
    EXPECT_EQ(result.exitCode, 0) << result.errors.constData();
    EXPECT_TRUE(valid());
    EXPECT_EQ(defaultOf("video/mp4"), "melodra.desktop");
    EXPECT_EQ(defaultOf("video/x-matroska"), "melodra.desktop");
    EXPECT_EQ(defaultOf("audio/mpeg"), "other.desktop");

    result = RunProcess({"Melodra", "/regaud"});
    EXPECT_EQ(result.exitCode, 0) << result.errors.constData();
    EXPECT_TRUE(valid());
    EXPECT_EQ(defaultOf("audio/mpeg"), "melodra.desktop");
    EXPECT_EQ(defaultOf("video/mp4"), "melodra.desktop");

    result = RunProcess({"Melodra", "/unregall"});
    EXPECT_EQ(result.exitCode, 0) << result.errors.constData();
    EXPECT_TRUE(valid());
    EXPECT_EQ(defaultOf("video/mp4"), "other.desktop");
    EXPECT_EQ(defaultOf("audio/mpeg"), "other.desktop");
    EXPECT_NE(defaultOf("video/x-matroska"), "melodra.desktop");
    EXPECT_EQ(defaultOf("text/plain"), "editor.desktop");
}

TEST_F(Startup, OneShotSwitchesWithoutATaskEndStartUpAndSaySo)
{
    const std::pair<QString, QString> cases[] = {
        {"/installrx17", "Cannot install RX17 driver"},
        {"/uninstallrx17", "Cannot uninstall RX17 driver"},
        {"/setup", "v4l2loopback-dkms"},
    };
    for (const auto& [word, said] : cases) {
        const ProcessResult result = RunProcess({"Melodra", word});
        EXPECT_EQ(result.exitCode, 1) << qPrintable(word);
        EXPECT_TRUE(QString::fromUtf8(result.errors).contains(said)) << result.errors.constData();
    }
}

TEST_F(Startup, OnAConsoleWithoutADisplayStartsEndAsTheyShouldAndNoneRunsWithoutAWindow)
{
    const struct {
        QStringList words;
        int exitCode;
        QByteArray said; ///< Empty where nothing may be said.
        /// Variables set to nothing, which name no display.
        QStringList emptied = {};
    } cases[] = {
        {{"/help"}, 0, "Usage: Melodra"},
        {{"/init"}, 0, "The virtual camera is registered."},
        {{"/remove"}, 0, "The virtual camera is unregistered."},
        {{"/close"}, 0, {}},
        {{"/regvid"}, 0, "Melodra opens these files now."},
        {{"/setup"}, 1, "v4l2loopback-dkms"},
        {{"/installrx17"}, 1, "Cannot install RX17 driver"},
        // A display that is not there shows that the option went to the window system, which aborts.
        {{"-display", ":4242", "/regvid"}, 134, "display"},
        {{"--display", ":4242", "/regvid"}, 134, "display"},
        {{"/help"}, 0, "Usage: Melodra", {"DISPLAY"}},
        {{"/help"}, 0, "Usage: Melodra", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
        {{Clip("clip.mp4")}, 1, "needs a display", {"DISPLAY"}},
        {{"/runnow"}, 1, "needs a display"},
        // The options sheet that /adminoption opens is a window of its own instance.
        {{"/adminoption", "10027"}, 1, "needs a display"},
        // The prompt comes before the usage text.
        {{"/runnow", "/help"}, 1, "needs a display"},
        // A start that would show its window says that it needs a display, also with an option of the window system.
        {{Clip("clip.mp4")}, 1, "needs a display"},
        {{"-reverse", Clip("clip.mp4")}, 1, "needs a display"},
    };
    for (const auto& c : cases) {
        QStringList command = OnAConsole(c.words);
        for (const QString& name : c.emptied)
            command.insert(command.size() - c.words.size() - 1, name + '=');
        // An abort leaves no core behind.
        if (c.exitCode == 134)
            command = QStringList{"prlimit", "--core=0"} + command;
        const ProcessResult result = RunProcess(command);
        const QByteArray said = result.output + result.errors;
        EXPECT_EQ(result.exitCode, c.exitCode) << qPrintable(c.words.join(' ')) << said.constData();
        if (c.said.isEmpty())
            EXPECT_EQ(said, "") << qPrintable(c.words.join(' '));
        else
            EXPECT_TRUE(said.contains(c.said)) << qPrintable(c.words.join(' ')) << said.constData();
    }
}

TEST_F(Startup, OnAConsoleTheDisplayOptionsTakeTheDisplayAndStartsHandTheirFilesToThePlayer)
{
    // A display of this test's own, given only to the programs that are told of it.
    ChildProcess server({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"});
    ASSERT_TRUE(WaitUntil([&] { return server.Output().endsWith('\n'); }));
    const QString display = ':' + QString::fromUtf8(server.Output().trimmed());
    const auto windowOf = [&](const ChildProcess& program) {
        const ProcessResult found = SearchWindows(
            {"--all", "--onlyvisible", "--pid", QString::number(program.Id()), "--name", "Melodra"}, display);
        return QString::fromUtf8(found.output).split('\n', Qt::SkipEmptyParts).value(0);
    };

    // On a display, the usage text is also shown in a box, which ends the start once it is closed.
    for (const QString option : {"-display", "--display"}) {
        ChildProcess usage(OnAConsole({option, display, "/help"}));
        QString box;
        ASSERT_TRUE(WaitUntil([&] { return !(box = windowOf(usage)).isEmpty(); }))
            << qPrintable(option) << usage.Errors().constData();
        EXPECT_TRUE(usage.Output().contains("Usage: Melodra"));
        // Its OK button has the focus; a key pressed before the box heeds keys is lost, so it is pressed until it ends.
        EXPECT_TRUE(WaitUntil([&] {
            RunProcess({"env", "DISPLAY=" + display, "xdotool", "windowfocus", "--sync", box, "key", "Return"});
            return !Runs(usage);
        }));
        EXPECT_EQ(usage.Finish(std::chrono::seconds(5)).exitCode, 0) << qPrintable(option);
    }

    const QString first = Clip("Shown.mp4");
    const QString added = Clip("Added.mp4");
    const QString opened = Clip("Opened.mp4");
    ChildProcess player(OnAConsole({"-display", display, first}));
    ASSERT_TRUE(WaitUntil([&] { return !windowOf(player).isEmpty(); })) << player.Errors().constData();
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(HandoverSocketPath(UserDataFolder())); }));
    ASSERT_TRUE(WaitUntil([&] { return Playlist().contains(first.toUtf8()); }));

    // Starts that hand over need no display; the player appends the one and opens the other.
    const ProcessResult add = RunProcess(OnAConsole({"/add", added}));
    EXPECT_EQ(add.exitCode, 0) << add.errors.constData();
    EXPECT_TRUE(WaitUntil([&] { return Playlist().contains(added.toUtf8()); }));
    const ProcessResult open = RunProcess(OnAConsole({opened}));
    EXPECT_EQ(open.exitCode, 0) << open.errors.constData();
    EXPECT_TRUE(WaitUntil([&] { return Playlist().contains(opened.toUtf8()); }));
    EXPECT_TRUE(WaitUntil([&] {
        const QString title = QString::fromUtf8(
            RunProcess({"env", "DISPLAY=" + display, "xdotool", "getwindowname", windowOf(player)}).output);
        return title.startsWith("Opened.mp4");
    }));
    EXPECT_TRUE(Playlist().contains(first.toUtf8()));
    player.Signal(SIGTERM);
    player.Finish();
}
