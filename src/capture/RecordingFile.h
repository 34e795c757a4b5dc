#pragma once

#include "platform/base/Bytes.h"

#include <QString>

#include <optional>

/// A file that a recording writes, straight to the system at each write, so that what was written survives the
/// program. After its first failure it writes nothing more and keeps the failure's text.
class RecordingFile {
public:
    /// Creates or empties the file.
    explicit RecordingFile(QString path);
    RecordingFile(const RecordingFile&) = delete;
    ~RecordingFile();

    bool IsOpen() const { return m_fd >= 0; }
    bool Failed() const { return m_failure.has_value(); }
    /// For the user, naming the file and what went wrong.
    const std::optional<QString>& Failure() const { return m_failure; }

    /// All of it, or a failure.
    bool Write(ByteSpan bytes);
    bool Seek(int64_t position);
    int64_t Position() const { return m_position; }
    /// Closes it; false when that failed, or it had failed before.
    bool Close();

private:
    void Fail(int error);

    QString m_path;
    int m_fd = -1;
    int64_t m_position = 0;
    std::optional<QString> m_failure;
};
