#pragma once

#include "platform/base/Bytes.h"
#include "platform/base/Result.h"

#include <functional>
#include <memory>

/// Bytes that can be read at any position, from any thread.
class ReadableFile {
public:
    virtual ~ReadableFile() = default;

    /// The size now; a file on disk may still grow.
    virtual int64_t Size() const = 0;
    /// Fills `buffer` and gives the number of bytes read, which is smaller only at the end of the file.
    virtual Result<size_t> ReadAt(int64_t position, MutableByteSpan buffer) const = 0;
};

/// The one way to open media and content for reading: it knows the in-memory files as well as those on disk.
Result<std::shared_ptr<ReadableFile>> OpenFileForReading(const QString& path);

/// The whole of a file; E_OUTOFMEMORY when it is longer than `limit`.
Result<Bytes> ReadWholeFile(const QString& path, int64_t limit = int64_t(1) << 30);

/// Writes beside `path` and renames, so that a reader finds the old contents or the new ones and never a part.
HRESULT ReplaceFile(const QString& path, ByteSpan contents);

std::shared_ptr<ReadableFile> MakeFileFromBytes(Bytes contents);

/// An exclusive lock that processes take on a file of their choice, which is made, private to the user, when missing.
/// Taking it waits for the process that holds it; it is held until this ends.
class FileLock {
public:
    explicit FileLock(const QString& path);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    /// False when the file could not be made or locked.
    bool IsHeld() const { return m_descriptor >= 0; }
    /// Why it is not held, as an `errno` value.
    int Error() const { return m_error; }

private:
    int m_descriptor = -1;
    int m_error = 0;
};

/// Gives the in-memory file of a name, or null to let the disk answer. Called on whichever thread opens a file.
using MemoryFileFinder = std::function<std::shared_ptr<ReadableFile>(const QString& path)>;
void SetMemoryFileFinder(MemoryFileFinder finder);

/// The unit of `st_blocks`, whatever the file system's own block is.
inline constexpr int64_t kStatBlockBytes = 512;

/// The code for an `errno` value, or `otherwise` when it has none of its own.
HRESULT ResultOfErrno(int error, HRESULT otherwise);
