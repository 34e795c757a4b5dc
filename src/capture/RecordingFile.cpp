#include "capture/RecordingFile.h"

#include "capture/RecordTexts.h"
#include "platform/base/File.h"
#include "platform/base/Thread.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

/// The folders that scans aside are reading.
struct RoomScans {
    std::mutex mutex;
    std::set<QByteArray> folders; ///< Guarded by `mutex`.
};

/// Never destroyed: a scan that hangs outlives the program's end, and still leaves its folder when it comes back.
RoomScans& RunningRoomScans()
{
    static RoomScans& scans = *new RoomScans;
    return scans;
}

/// Room is set aside a step past what is asked, of at least this much, so that most writes find it ready...
constexpr int64_t kReserveStep = 256 * 1024;
/// ... and of at most this much, so that a long recording, whose closing needs more and more room, keeps little
/// more than that set aside.
constexpr int64_t kLargestReserveStep = 4 << 20;
/// Where room cannot be set aside, the free room must hold what is asked and the file system's own blocks for it:
/// this share of it, and this much more.
constexpr int64_t kFileSystemShare = 64;
constexpr int64_t kFileSystemSlack = 64 * 1024;

/// A file that was written to more recently than this may still be written to by whatever wrote it.
constexpr int64_t kQuietSeconds = 10;

/// What a recording's file may be called, in any case, and a spare file that has to have a name: hidden, called
/// after its recording, with this at the end. Plain strings: the scan that reads them may still run while the
/// program ends.
constexpr std::array kRecordingNames{"*.flv", "*.avi", "*.wmv", "*.wma"};
constexpr char kSpareSuffix[] = ".spare";
/// A recording's file, for the moment before it takes the place of the one there: hidden, with this at the end.
constexpr char kNewSuffix[] = ".new";

bool IsOutOfRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

bool IsDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

/// A file beside `path`, on its file system, that goes with the last descriptor of it: a kill leaves nothing of it.
/// Where the file system makes no file without a name, it has one for a moment, under its lock. -1 when the folder
/// takes no file.
int OpenSpareFile(const QString& path)
{
    const QFileInfo file(path);
    const int fd = ::open(QFile::encodeName(file.absolutePath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return fd;
    const QByteArray name = QFile::encodeName(file.absolutePath() + "/." + file.fileName() + kSpareSuffix);
    const int named = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (named >= 0) {
        ::flock(named, LOCK_EX | LOCK_NB);
        ::unlink(name.constData());
    }
    return named;
}

bool IsRecordingName(const char* name)
{
    return std::ranges::any_of(
        kRecordingNames, [&](const char* pattern) { return ::fnmatch(pattern, name, FNM_PERIOD | FNM_CASEFOLD) == 0; });
}

/// Whether `name` is that of a file that only goes with a recording for a while, as ".<recording><suffix>".
bool IsCompanionName(std::string_view name, std::string_view suffix)
{
    if (name.size() <= suffix.size() + 1 || !name.starts_with('.') || !name.ends_with(suffix))
        return false;
    const std::string recording(name.substr(1, name.size() - 1 - suffix.size()));
    return IsRecordingName(recording.c_str());
}

/// Whether `name` is that of a spare file, or of a recording for the moment before it takes the place of the one
/// there: what a program killed at the wrong moment leaves.
bool IsCompanionName(std::string_view name)
{
    return IsCompanionName(name, kSpareSuffix) || IsCompanionName(name, kNewSuffix);
}

/// `path` opened to be written, as it is, under its lock; -1 and the reason in `error` when it cannot be, which is
/// EWOULDBLOCK when another recording holds it.
int OpenLocked(const QByteArray& path, int flags, int& error)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | flags, 0644);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // A file system without locks has nothing that holds the file either.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        error = EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

QString OpenFailure(const QString& path, int error)
{
    return Tr(kCannotWriteRecordingText)
        .arg(path, error == EWOULDBLOCK ? Tr(kRecordingInUseText) : QString::fromLocal8Bit(std::strerror(error)));
}

/// Whether `status` is that of a regular file that nothing wrote to for `kQuietSeconds`.
bool IsQuietFile(const struct stat& status)
{
    return S_ISREG(status.st_mode) && std::time(nullptr) - status.st_mtim.tv_sec > kQuietSeconds;
}

/// Frees what a file holds past its end, keeping its contents and its time of change.
void TrimToSize(int folder, const char* name, const struct stat& status)
{
    const int fd = ::openat(folder, name, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_dev == status.st_dev && now.st_ino == status.st_ino &&
        now.st_size == status.st_size && ::ftruncate(fd, status.st_size) == 0) {
        const timespec times[2]{{0, UTIME_OMIT}, status.st_mtim};
        ::futimens(fd, times);
    }
    ::close(fd);
}

} // namespace

RecordingFile::RecordingFile(QString path) : m_path(std::move(path))
{
    const QByteArray name = QFile::encodeName(m_path);
    int error = 0;
    // Made here, or taken as it is; a file that goes away between the two is made after all.
    for (int attempt = 0; attempt < 3 && m_fd < 0; ++attempt) {
        m_fd = OpenLocked(name, O_CREAT | O_EXCL, error);
        m_made = m_fd >= 0;
        if (m_fd < 0 && error == EEXIST)
            m_fd = OpenLocked(name, 0, error);
        if (m_fd >= 0 || error != ENOENT)
            break;
    }
    // Replaced only under the lock: a file that another recording writes stays whole. What is no regular file, as a
    // pipe, has nothing to replace.
    struct stat status {};
    if (m_fd >= 0 && ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        // Until the start is accepted the recording goes to a file without a name; only where the folder makes none
        // is the file there emptied at once. Any other failure, as a full disk, leaves it as it was.
        const int unnamed = ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(),
                                   O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        if (unnamed >= 0) {
            ::flock(unnamed, LOCK_EX | LOCK_NB);
            m_replaced = std::exchange(m_fd, unnamed);
        } else if ((errno != EOPNOTSUPP && errno != EISDIR) || ::ftruncate(m_fd, 0) != 0) {
            error = errno;
            ::close(std::exchange(m_fd, -1));
        } else {
            m_emptied = true;
        }
    }
    if (m_fd < 0)
        m_failure = OpenFailure(m_path, error);
}

bool RecordingFile::Commit()
{
    if (m_failure)
        return false;
    m_committed = true;
    if (m_replaced < 0)
        return true;
    // Named beside it first, then put in its place at once: the file there is never missing, nor half written.
    const QFileInfo file(m_path);
    const QByteArray named = QFile::encodeName(file.absolutePath() + "/." + file.fileName() + kNewSuffix);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    ::unlink(named.constData());
    int error = 0;
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, named.constData(), AT_SYMLINK_FOLLOW) != 0)
        error = errno;
    else if (::rename(named.constData(), QFile::encodeName(m_path).constData()) != 0) {
        error = errno;
        ::unlink(named.constData());
    }
    ::close(std::exchange(m_replaced, -1));
    if (error != 0) {
        m_committed = false;
        m_failure = OpenFailure(m_path, error);
    }
    return error == 0;
}

std::optional<QString> RecordingFile::CheckWritable(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    int error = 0;
    int fd = OpenLocked(name, O_CREAT | O_EXCL, error);
    const bool made = fd >= 0;
    if (!made && error == EEXIST)
        fd = OpenLocked(name, 0, error);
    if (fd < 0)
        return OpenFailure(path, error);
    // Only a file that the check made goes again; one that was there stays as it was.
    if (made)
        ::unlink(name.constData());
    ::close(fd);
    return std::nullopt;
}

void RecordingFile::GiveBackRoom(const QByteArray& folder)
{
    DIR* entries = ::opendir(folder.constData());
    if (!entries)
        return;
    const int at = ::dirfd(entries);
    while (const dirent* entry = ::readdir(entries)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        const bool recording = IsRecordingName(entry->d_name);
        if (!recording && !IsCompanionName(entry->d_name))
            continue;
        // Looked at before it is opened: a recording makes its file and only then locks it, so a lock taken here on a
        // new file could refuse that recording. One that is no regular file, or was written to of late, stays shut.
        struct stat status {};
        if (::fstatat(at, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !IsQuietFile(status))
            continue;
        // Read only: a file that is only looked at is not told it was written. Under its lock no recording writes it,
        // and it is looked at again there, since a recording may have taken it up since.
        const int fd = ::openat(at, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &status) == 0 && IsQuietFile(status)) {
            // The room past the end is what cutting the file at its own size frees. A spare file still called by its
            // name was made by a program killed before it could take the name away; a recording's new file by one
            // killed before it could put it in place, which leaves the one there as it was.
            if (!recording)
                ::unlinkat(at, entry->d_name, 0);
            else if (status.st_blocks * kStatBlockBytes > status.st_size + kFileSystemSlack)
                TrimToSize(at, entry->d_name, status);
        }
        ::close(fd);
    }
    ::closedir(entries);
}

bool RecordingFile::GiveBackRoomAside(const QString& folder)
{
    QByteArray name = QFile::encodeName(folder);
    RoomScans& scans = RunningRoomScans();
    {
        const std::lock_guard lock(scans.mutex);
        if (!scans.folders.insert(name).second)
            return false;
    }
    // The scan owns all it reads, and nobody waits for it: a folder on a mount that hangs holds up neither a stop
    // nor the program's end.
    RunUnjoined("record room", [folder = std::move(name), &scans] {
        GiveBackRoom(folder);
        const std::lock_guard lock(scans.mutex);
        scans.folders.erase(folder);
    });
    return true;
}

RecordingFile::~RecordingFile()
{
    Close();
}

void RecordingFile::Fail(int error)
{
    // Until a first whole unit is written the recording has not begun: nothing of it stops, and nothing is kept.
    if (!m_failure)
        m_failure = Tr(m_whole > 0 ? kWriteFailedText : kCannotWriteRecordingText)
                        .arg(m_path, QString::fromLocal8Bit(std::strerror(error)));
}

bool RecordingFile::Reserve(int64_t bytes)
{
    if (!Usable())
        return false;
    const int64_t end = m_position + bytes;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && uint64_t(end) > limit.rlim_cur) {
        Fail(EFBIG);
        return false;
    }
    if (end <= m_reservedTo)
        return true;
    if (!m_canReserve)
        return HoldSpareRoom(bytes);
    m_reserving = true;
    for (const int64_t length : {bytes + std::clamp(bytes, kReserveStep, kLargestReserveStep), bytes}) {
        int result;
        do
            result = ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, m_position, length);
        while (result != 0 && errno == EINTR);
        if (result == 0) {
            m_reservedTo = std::max(m_reservedTo, m_position + length);
            return true;
        }
        if (!IsOutOfRoom(errno)) {
            // This file system cannot set room aside: a spare file holds it instead.
            m_canReserve = false;
            return HoldSpareRoom(bytes);
        }
    }
    Fail(errno);
    return false;
}

bool RecordingFile::HoldSpareRoom(int64_t bytes)
{
    // Freeing the spare file's blocks gives the close as many as it needs, with the file system's own.
    const int64_t needed = bytes + bytes / kFileSystemShare + kFileSystemSlack;
    if (needed <= m_spareBytes)
        return true;
    if (!std::exchange(m_spareTried, true))
        m_spare = OpenSpareFile(m_path);
    if (m_spare < 0)
        return HasFreeRoom(bytes);
    // Written, not merely sized: only blocks that hold data are the file's own.
    static constexpr std::array<uint8_t, 64 * 1024> kZeros{};
    const int64_t target = needed + kReserveStep;
    while (m_spareBytes < target) {
        const ssize_t written = ::pwrite(m_spare, kZeros.data(),
                                         size_t(std::min<int64_t>(kZeros.size(), target - m_spareBytes)), m_spareBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (m_spareBytes >= needed)
                return true;
            Fail(written < 0 ? errno : ENOSPC);
            return false;
        }
        m_spareBytes += written;
    }
    return true;
}

bool RecordingFile::GiveUpSpareRoom()
{
    if (m_spare < 0 || m_spareBytes == 0 || ::ftruncate(m_spare, 0) != 0)
        return false;
    m_spareBytes = 0;
    return true;
}

bool RecordingFile::HasFreeRoom(int64_t bytes)
{
    struct statvfs room {};
    // Where the free room cannot be told either, writes are checked as they go.
    if (::fstatvfs(m_fd, &room) != 0 || room.f_frsize == 0)
        return true;
    const auto free = uint64_t(room.f_bavail) * room.f_frsize;
    if (free >= uint64_t(bytes + bytes / kFileSystemShare + kFileSystemSlack))
        return true;
    Fail(ENOSPC);
    return false;
}

bool RecordingFile::Write(ByteSpan bytes)
{
    if (!Usable())
        return false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            // The close takes the room that was held for it, then goes on where the disk filled up.
            if (m_closing && IsDiskFull(error) && GiveUpSpareRoom())
                continue;
            Fail(error);
            // A unit cut short would end the file in the middle of a unit; the closing needs a whole one there.
            if (m_position > m_whole && ::ftruncate(m_fd, m_whole) == 0 && ::lseek(m_fd, m_whole, SEEK_SET) >= 0)
                m_position = m_whole;
            return false;
        }
        bytes = bytes.subspan(size_t(written));
        m_position += written;
    }
    return true;
}

bool RecordingFile::Seek(int64_t position)
{
    if (!Usable())
        return false;
    if (::lseek(m_fd, position, SEEK_SET) < 0) {
        Fail(errno);
        return false;
    }
    m_position = position;
    return true;
}

bool RecordingFile::Close()
{
    if (m_fd < 0)
        return false;
    // The room set aside past the end goes back to the disk: cutting the file at its own size frees it.
    struct stat status {};
    if (m_reserving && ::fstat(m_fd, &status) == 0 && status.st_blocks * kStatBlockBytes > status.st_size) {
        // Failing that, the room is freed with the file.
        [[maybe_unused]] const int freed = ::ftruncate(m_fd, status.st_size);
    }
    if (m_spare >= 0)
        ::close(std::exchange(m_spare, -1));
    // A start that was not accepted leaves the file that was there as it was, and nothing of its own: one made here
    // goes, while its lock still keeps others away, and only while the name is still its own.
    if (m_replaced >= 0)
        ::close(std::exchange(m_replaced, -1));
    // One emptied already keeps nothing of a start that was refused: a header alone would show as a recording.
    if (m_emptied && !m_committed) [[maybe_unused]]
        const int emptied = ::ftruncate(m_fd, 0);
    if (m_made && !m_committed) {
        struct stat named {};
        const QByteArray name = QFile::encodeName(m_path);
        if (::fstat(m_fd, &status) == 0 && ::lstat(name.constData(), &named) == 0 && named.st_dev == status.st_dev &&
            named.st_ino == status.st_ino)
            ::unlink(name.constData());
    }
    const int result = ::close(std::exchange(m_fd, -1));
    if (result != 0)
        Fail(errno);
    return !m_failure;
}
