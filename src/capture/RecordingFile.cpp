#include "capture/RecordingFile.h"

#include "capture/RecordTexts.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

bool RecordingFile::Write(ByteSpan bytes)
{
    if (m_fd < 0 || m_failure)
        return false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            Fail(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes = bytes.subspan(size_t(written));
        m_position += written;
    }
    return true;
}

bool RecordingFile::Seek(int64_t position)
{
    if (m_fd < 0 || m_failure)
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
    const int result = ::close(std::exchange(m_fd, -1));
    if (result != 0)
        Fail(errno);
    return !m_failure;
}
