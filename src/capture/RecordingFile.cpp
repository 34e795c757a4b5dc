#include "capture/RecordingFile.h"

#include "capture/RecordTexts.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Room is set aside in steps of at least this much, so that most writes find it ready.
constexpr int64_t kReserveStep = 256 * 1024;

bool IsOutOfRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

} // namespace

RecordingFile::RecordingFile(QString path) : m_path(std::move(path))
{
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0)
        m_failure = Tr(kCannotWriteRecordingText).arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
}

RecordingFile::~RecordingFile()
{
    Close();
}

void RecordingFile::Fail(int error)
{
    if (!m_failure)
        m_failure = Tr(kWriteFailedText).arg(m_path, QString::fromLocal8Bit(std::strerror(error)));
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
    if (end <= m_reservedTo || !m_canReserve)
        return true;
    for (const int64_t length : {std::max(2 * bytes, kReserveStep), bytes}) {
        int result;
        do
            result = ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, m_position, length);
        while (result != 0 && errno == EINTR);
        if (result == 0) {
            m_reservedTo = std::max(m_reservedTo, m_position + length);
            return true;
        }
        if (!IsOutOfRoom(errno)) {
            // Writes are then checked as they go.
            m_canReserve = false;
            return true;
        }
    }
    Fail(errno);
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
            Fail(written < 0 ? errno : ENOSPC);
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
    if (m_reservedTo > 0 && ::fstat(m_fd, &status) == 0 && status.st_size < m_reservedTo) {
        // Failing that, the room is freed with the file.
        [[maybe_unused]] const int freed = ::ftruncate(m_fd, status.st_size);
    }
    const int result = ::close(std::exchange(m_fd, -1));
    if (result != 0)
        Fail(errno);
    return !m_failure;
}
