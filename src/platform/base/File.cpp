/*
 * Opens files for reading from disk or memory behind one interface, replaces files whole, and
 * locks them between processes. `OpenFileForReading` asks the installed finder first and turns to
 * the disk only when that gives null; `ReadWholeFile` builds on it and so sees in-memory files
 * too. The finder is shared by all threads under one mutex. Errors of disk reads and writes become
 * HRESULTs through `ResultOfErrno`.
 */
#include "platform/base/File.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns the descriptor and closes it at its end. Each read carries its own position, so threads can
// share one object.
class DiskFile final : public ReadableFile {
public:
    explicit DiskFile(int descriptor) : m_descriptor(descriptor) {}
    DiskFile(const DiskFile&) = delete;
    ~DiskFile() override { close(m_descriptor); }

    // Regular files and block devices alone pass. Pipes and directories can be opened too, but not
    // read by position.
    bool IsSeekable() const
    {
        struct stat status {};
        return fstat(m_descriptor, &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
    }

    // Asks for the file's end, as `st_size` does not give the size of a block device. Moving the
    // offset disturbs no read, since `pread` ignores it.
    int64_t Size() const override { return std::max<int64_t>(lseek(m_descriptor, 0, SEEK_END), 0); }

    Result<size_t> ReadAt(int64_t position, MutableByteSpan buffer) const override
    {
        size_t done = 0;
        while (done < buffer.size()) {
            // One `pread` may give less than was asked for, so the loop goes on until the buffer
            // is full or the end gives 0; a signal only repeats the call.
            const ssize_t count = pread(m_descriptor, &buffer[done], buffer.size() - done, position + int64_t(done));
            if (count == 0)
                break;
            if (count > 0)
                done += size_t(count);
            else if (errno != EINTR)
                return Failure{ResultOfErrno(errno, STG_E_READFAULT)};
        }
        return done;
    }

private:
    const int m_descriptor;
};

class BytesFile final : public ReadableFile {
public:
    explicit BytesFile(Bytes contents) : m_contents(std::move(contents)) {}

    int64_t Size() const override { return int64_t(m_contents.size()); }

    Result<size_t> ReadAt(int64_t position, MutableByteSpan buffer) const override
    {
        if (position < 0)
            return Failure{STG_E_READFAULT};
        // A position past the end gives 0 bytes. With 10 bytes held, position 8 and a buffer of 4,
        // 2 are copied.
        const ByteSpan rest = ByteSpan(m_contents).subspan(size_t(std::min(position, Size())));
        const size_t count = std::min(rest.size(), buffer.size());
        std::copy_n(rest.begin(), count, buffer.begin());
        return count;
    }

private:
    const Bytes m_contents;
};

std::mutex g_finderMutex;
MemoryFileFinder g_finder;

std::shared_ptr<ReadableFile> FindInMemory(const QString& path)
{
    std::lock_guard lock(g_finderMutex);
    // Runs under the lock, which is not recursive, so the finder must not call
    // `OpenFileForReading` or `SetMemoryFileFinder`.
    return g_finder ? g_finder(path) : nullptr;
}

} // namespace

Result<std::shared_ptr<ReadableFile>> OpenFileForReading(const QString& path)
{
    if (auto inMemory = FindInMemory(path))
        return inMemory;

    // Without O_NONBLOCK, opening a pipe would wait for its writer.
    const int descriptor = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return Failure{ResultOfErrno(errno, STG_E_READFAULT)};
    auto file = std::make_shared<DiskFile>(descriptor);
    if (!file->IsSeekable())
        return Failure{STG_E_READFAULT};
    return file;
}

Result<Bytes> ReadWholeFile(const QString& path, int64_t limit)
{
    const auto file = OpenFileForReading(path);
    if (!file)
        return file.Error();
    const int64_t size = (*file)->Size();
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > limit)
        return Failure{E_OUTOFMEMORY};

    Bytes contents(static_cast<size_t>(size));
    const Result<size_t> count = (*file)->ReadAt(0, contents);
    if (!count)
        return count.Error();
    // Fewer bytes than the file had when opened: it was cut meanwhile, and what was read is not the file.
    if (*count != contents.size())
        return Failure{STG_E_READFAULT};
    return contents;
}

HRESULT ReplaceFile(const QString& path, ByteSpan contents)
{
    QSaveFile file(path);
    const auto size = qint64(contents.size());
    // Cleared so that a failure that sets no `errno` gives STG_E_WRITEFAULT and not the code of an
    // earlier error.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly) || file.write(AsText(contents).data(), size) != size || !file.commit())
        return ResultOfErrno(errno, STG_E_WRITEFAULT);
    return S_OK;
}

std::shared_ptr<ReadableFile> MakeFileFromBytes(Bytes contents)
{
    return std::make_shared<BytesFile>(std::move(contents));
}

void SetMemoryFileFinder(MemoryFileFinder finder)
{
    std::lock_guard lock(g_finderMutex);
    g_finder = std::move(finder);
}

HRESULT ResultOfErrno(int error, HRESULT otherwise)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return STG_E_FILENOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
        return STG_E_MEDIUMFULL;
    default:
        return otherwise;
    }
}

FileLock::FileLock(const QString& path)
{
    const int descriptor = open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        m_error = errno;
        return;
    }
    while (flock(descriptor, LOCK_EX) != 0) {
        if (errno != EINTR) {
            m_error = errno;
            close(descriptor);
            return;
        }
    }
    m_descriptor = descriptor;
}

FileLock::~FileLock()
{
    // Closing lets go of the lock.
    if (m_descriptor >= 0)
        close(m_descriptor);
}
