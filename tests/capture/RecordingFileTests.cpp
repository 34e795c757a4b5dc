#include "capture/RecordingFile.h"

#include "platform/base/File.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::literals;

namespace {

int64_t Allocated(const QString& path)
{
    struct stat status {};
    stat(QFile::encodeName(path).constData(), &status);
    return int64_t(status.st_blocks) * kStatBlockBytes;
}

/// Stops a thread that takes a file's lock right after it took it, until it is let go: a scan of a folder, held at a
/// file, as it can be while a recording beside it starts.
struct HeldLocks {
    std::mutex lock;
    std::condition_variable changed;
    std::thread::id holder;
    /// Also holds the threads of this name: a scan that nobody waits for has no id that a test knows.
    std::string holderName;
    /// The thread holds a lock now.
    bool held = false;
};

HeldLocks& Held()
{
    // Never destroyed: a scan that nobody waits for may still lock a file after the tests.
    static auto* held = new HeldLocks;
    return *held;
}

} // namespace

// Every lock that this program takes on a file comes here first.
extern "C" int flock(int fd, int operation)
{
    static const auto next = reinterpret_cast<int (*)(int, int)>(::dlsym(RTLD_NEXT, "flock"));
    const int result = next(fd, operation);
    HeldLocks& held = Held();
    if (result == 0 && (operation & LOCK_EX)) {
        std::unique_lock lock(held.lock);
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        if (held.holder == std::this_thread::get_id() || (!held.holderName.empty() && held.holderName == name)) {
            held.held = true;
            held.changed.notify_all();
            held.changed.wait(lock, [&] { return !held.held; });
        }
    }
    return result;
}

TEST(RecordingFile, SetsAsideLittleMoreThanAskedAndGivesItBackAtTheClose)
{
    const QString path = ScratchPath("reserved.bin");
    RecordingFile file(path);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write(AsBytes("head"sv)));
    ASSERT_TRUE(file.Commit());
    // As the closing of an hour of film asks: a step as large again would keep megabytes past a killed recording.
    constexpr int64_t kAsked = 40 << 20;
    ASSERT_TRUE(file.Reserve(kAsked));
    EXPECT_GE(Allocated(path), kAsked);
    EXPECT_LE(Allocated(path), kAsked + (5 << 20));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(QFile(path).size(), 4);
    EXPECT_LE(Allocated(path), 64 << 10);
}

TEST(RecordingFile, GivesBackTheRoomThatAKilledRecordingKeptAndNoOtherFilesRoom)
{
    const QString folder = ScratchPath("killed");
    QDir().mkpath(folder);
    constexpr int64_t kKept = 4 << 20;
    // As a recording killed mid-way leaves its file: room set aside past its end, and no lock.
    const auto leave = [&](const QString& name, int64_t age) {
        const QString path = folder + '/' + name;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(::write(fd, "recorded", 8), 8);
        EXPECT_EQ(::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, kKept), 0);
        const timespec times[2]{{time(nullptr) - age, 0}, {time(nullptr) - age, 0}};
        ::futimens(fd, times);
        ::close(fd);
        return path;
    };
    const QString killed = leave("killed.FLV", 60);
    const QString notARecording = leave("other.bin", 60);
    // Something may still write to one written to a moment ago.
    const QString recent = leave("recent.avi", 0);
    // Where a spare file must have a name, a kill can leave it before the name goes.
    const QString killedSpare = leave(".killed.FLV.spare", 60);
    const QString recentSpare = leave(".recent.avi.spare", 0);
    const QString notASpare = leave(".notes.spare", 60);
    // And one killed between naming a recording beside the file there and putting it in that file's place.
    const QString killedNew = leave(".killed.wmv.new", 60);
    const QString recentNew = leave(".recent.wmv.new", 0);
    const QString notANew = leave(".notes.new", 60);
    // One that a recording still writes is locked.
    RecordingFile live(folder + "/live.wmv");
    ASSERT_TRUE(live.Write(AsBytes("recording"sv)));
    ASSERT_TRUE(live.Reserve(kKept));

    const auto changed = [](const QString& path) { return QFileInfo(path).lastModified(); };
    const QDateTime killedChanged = changed(killed);
    RecordingFile::GiveBackRoom(QFile::encodeName(folder));
    EXPECT_LE(Allocated(killed), 64 << 10);
    // The recording is as its last write left it, to whoever looks at its time.
    EXPECT_EQ(changed(killed), killedChanged);
    EXPECT_EQ(FileContents(killed), Bytes(AsBytes("recorded"sv).begin(), AsBytes("recorded"sv).end()));
    EXPECT_GE(Allocated(notARecording), kKept);
    EXPECT_GE(Allocated(recent), kKept);
    EXPECT_GE(Allocated(folder + "/live.wmv"), kKept);
    EXPECT_FALSE(QFile::exists(killedSpare));
    EXPECT_TRUE(QFile::exists(recentSpare));
    EXPECT_TRUE(QFile::exists(notASpare));
    EXPECT_FALSE(QFile::exists(killedNew));
    EXPECT_TRUE(QFile::exists(recentNew));
    EXPECT_TRUE(QFile::exists(notANew));
}

TEST(RecordingFile, ARecordingThatStartsWhileTheRoomIsGivenBackIsNotRefused)
{
    const QString folder = ScratchPath("starting");
    QDir().mkpath(folder);
    // A killed recording, whose lock the scan takes, and the file that a recording has just made and not yet locked.
    const QString killed = folder + "/killed.flv";
    const int old = ::open(QFile::encodeName(killed).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::fallocate(old, FALLOC_FL_KEEP_SIZE, 0, 4 << 20), 0);
    const timespec times[2]{{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ::futimens(old, times);
    ::close(old);
    const QString starting = folder + "/starting.avi";
    ::close(::open(QFile::encodeName(starting).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644));

    HeldLocks& held = Held();
    bool scanned = false;
    std::thread scan([&] {
        {
            std::lock_guard lock(held.lock);
            held.holder = std::this_thread::get_id();
        }
        RecordingFile::GiveBackRoom(QFile::encodeName(folder));
        std::lock_guard lock(held.lock);
        held.holder = {};
        scanned = true;
        held.changed.notify_all();
    });
    // At every lock that the scan holds, the recording starts.
    int locks = 0;
    for (;;) {
        {
            std::unique_lock lock(held.lock);
            held.changed.wait(lock, [&] { return held.held || scanned; });
            if (!held.held)
                break;
        }
        ++locks;
        {
            RecordingFile recording(starting);
            EXPECT_TRUE(recording.IsOpen()) << recording.Failure().value_or("").toStdString();
        }
        std::lock_guard lock(held.lock);
        held.held = false;
        held.changed.notify_all();
    }
    scan.join();
    EXPECT_EQ(locks, 1);
    EXPECT_LE(Allocated(killed), 64 << 10);
}

TEST(RecordingFile, OneScanForRoomRunsForAFolderAtATime)
{
    const QString folder = ScratchPath("one scan");
    QDir().mkpath(folder);
    // A killed recording, so that the scan takes a lock there and is held at it.
    const int old = ::open(QFile::encodeName(folder + "/killed.flv").constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::write(old, "recorded", 8), 8);
    const timespec times[2]{{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ::futimens(old, times);
    ::close(old);

    HeldLocks& held = Held();
    const auto letGo = [&] {
        std::lock_guard lock(held.lock);
        held.holderName.clear();
        held.held = false;
        held.changed.notify_all();
    };
    // However the test ends, no scan of the test program is held after it.
    const std::unique_ptr<HeldLocks, std::function<void(HeldLocks*)>> holding(&held, [&](HeldLocks*) { letGo(); });
    {
        std::lock_guard lock(held.lock);
        held.holderName = "record room";
    }
    ASSERT_TRUE(RecordingFile::GiveBackRoomAside(folder));
    {
        std::unique_lock lock(held.lock);
        ASSERT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(5), [&] { return held.held; }));
    }
    // While it runs, a recording's start in that folder starts no other; one in another folder does.
    EXPECT_FALSE(RecordingFile::GiveBackRoomAside(folder));
    const QString other = ScratchPath("another scan");
    QDir().mkpath(other);
    EXPECT_TRUE(RecordingFile::GiveBackRoomAside(other));
    letGo();
    // Once it has ended, the next start scans again.
    EXPECT_TRUE(WaitUntil([&] { return RecordingFile::GiveBackRoomAside(folder); }));
}

TEST(RecordingFile, CutsAWriteThatFailedPartWayBackToTheLastWholeUnit)
{
    const QString path = ScratchPath("cut.bin");
    RecordingFile file(path);
    ASSERT_TRUE(file.Write(AsBytes(std::string(1000, 'a'))));
    file.MarkWhole();
    ASSERT_TRUE(file.Commit());

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{4096, limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = file.Write(AsBytes(std::string(8000, 'b')));
    setrlimit(RLIMIT_FSIZE, &limit);

    EXPECT_FALSE(written);
    ASSERT_TRUE(file.Failed());
    EXPECT_TRUE(file.Failure()->contains("File too large")) << file.Failure()->toStdString();
    EXPECT_EQ(file.Position(), 1000);
    EXPECT_EQ(QFile(path).size(), 1000);
    // The closing goes on from the whole unit; marking after the failure moves nothing.
    file.MarkWhole();
    file.BeginClosing();
    EXPECT_TRUE(file.Write(AsBytes("end"sv)));
    EXPECT_FALSE(file.Close());
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(1000, 'a') + "end");
}

TEST(RecordingFile, WhereRoomCannotBeSetAsideASpareFileHoldsItForTheCloseWhateverFillsTheDisk)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "this process may not mount a disk image";
    const QString image = ScratchPath("small.ext2");
    const QString mounted = ScratchPath("small");
    QDir().mkpath(mounted);
    ASSERT_EQ(RunProcess({"truncate", "-s", "8M", image}).exitCode, 0);
    ASSERT_EQ(RunProcess({"mkfs.ext2", "-q", "-F", "-m", "0", image}).exitCode, 0);
    if (RunProcess({"mount", "-o", "loop", image, mounted}).exitCode != 0)
        GTEST_SKIP() << "no loop device";
    const std::unique_ptr<const QString, void (*)(const QString*)> unmount(&mounted, [](const QString* path) {
        RunProcess({"umount", "-d", *path});
    });
    const auto freeRoom = [&] { return QStorageInfo(mounted).bytesAvailable(); };
    const auto names = [&] { return QDir(mounted).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    const qint64 empty = freeRoom();
    {
        RecordingFile file(mounted + "/too-much.avi");
        ASSERT_TRUE(file.Write(AsBytes("head"sv)));
        EXPECT_FALSE(file.Reserve(16 << 20));
        ASSERT_TRUE(file.Failed());
        EXPECT_TRUE(file.Failure()->contains("No space left on device")) << file.Failure()->toStdString();
        EXPECT_FALSE(file.Write(AsBytes("more"sv)));
        EXPECT_FALSE(file.Close());
        // Its start was never accepted: nothing of it stays.
        EXPECT_FALSE(QFile::exists(mounted + "/too-much.avi"));
    }
    // The close gave the spare room back.
    EXPECT_GE(freeRoom(), empty - (64 << 10));

    const QString path = mounted + "/film.avi";
    RecordingFile file(path);
    ASSERT_TRUE(file.Write(AsBytes("head"sv)));
    file.MarkWhole();
    ASSERT_TRUE(file.Commit());
    constexpr int64_t kClosing = 1 << 20;
    ASSERT_TRUE(file.Reserve(kClosing));
    EXPECT_LE(freeRoom(), empty - kClosing);
    // Held by no name that anything could take for a file of its own, or leave behind.
    EXPECT_EQ(names(), QStringList({"film.avi", "lost+found"}));
    // Filled to its last block, as a program writing until the disk is full leaves it.
    for (const QString block : {"64k", "1k"})
        RunProcess({"dd", "if=/dev/zero", "of=" + mounted + "/filler " + block, "bs=" + block, "status=none"});
    ASSERT_LT(freeRoom(), 8 << 10);
    EXPECT_FALSE(file.Write(AsBytes(std::string(256 << 10, 'u'))));
    ASSERT_TRUE(file.Failed());
    EXPECT_EQ(QFile(path).size(), 4);
    file.BeginClosing();
    EXPECT_TRUE(file.Write(AsBytes(std::string(kClosing, 'c'))));
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(QFile(path).size(), 4 + kClosing);
}

TEST(RecordingFile, AFileThatWasThereIsEmptiedOnlyWhereTheFolderMakesNoFileWithoutAName)
{
    const QString path = ScratchFile("kept.avi", AsBytes("recorded"sv));
    // In a process of one thread, nothing else takes a descriptor: the file there opens, and the one without a name
    // that the recording would go to runs out of them, as it does when the disk has no room for it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int next = ::dup(0);
        ::close(next);
        const rlimit one{rlim_t(next + 1), rlim_t(next + 1)};
        ::setrlimit(RLIMIT_NOFILE, &one);
        RecordingFile file(path);
        _exit(!file.IsOpen() && file.Failed() && file.Failure()->contains(path) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(FileContents(path), Bytes(AsBytes("recorded"sv).begin(), AsBytes("recorded"sv).end()));
}
