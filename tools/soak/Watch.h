#pragma once

// What the soak watches in the program under test: its memory and the reports its sanitizers write.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <sys/types.h>

/// A size in bytes from a running process's status ("VmRSS" the resident set, "RssAnon" its part not backed by files,
/// "RssFile" and "RssShmem" the rest); empty when it has ended.
std::optional<int64_t> StatusBytes(pid_t process, const QByteArray& field);

/// The resident bytes of a running process's mappings of one name ("[heap]", the C library's main heap, which the
/// main thread allocates from); empty when it has ended.
std::optional<int64_t> ResidentBytesOf(pid_t process, const QByteArray& mapping);

/// Whether the process has ended (or become a zombie) without being waited for.
bool HasEnded(pid_t process);

struct SanitizerReport {
    QString text;
    /// The innermost frame of a faulty access, of a racing one or of a leak's allocation lies in `src` or `plugins`
    /// of this source tree.
    bool ours = false;
};

/// Every AddressSanitizer, LeakSanitizer, ThreadSanitizer and UndefinedBehaviorSanitizer report in a program's error
/// output, each with the lines that belong to it.
std::vector<SanitizerReport> SanitizerReports(const QString& errors, const QString& sourceRoot);

/// Every thread's stack of a running process, as gdb prints it.
QString StacksOf(pid_t process);
