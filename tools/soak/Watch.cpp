#include "Watch.h"

#include "support/Process.h"

#include <QFile>
#include <QRegularExpression>

#include <csignal>

std::optional<int64_t> StatusBytes(pid_t process, const QByteArray& field)
{
    QFile status(QString("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr int64_t kBytesPerKilobyte = 1024;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * kBytesPerKilobyte;
    }
    return std::nullopt;
}

std::optional<int64_t> ResidentBytesOf(pid_t process, const QByteArray& mapping)
{
    QFile maps(QString("/proc/%1/smaps").arg(process));
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr int64_t kBytesPerKilobyte = 1024;
    int64_t bytes = 0;
    bool inMapping = false;
    // A mapping's first line ends with its name, if it has one; its sizes follow, one a line, each with a colon.
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (!fields.front().endsWith(':'))
            inMapping = fields.size() > 5 && fields[5] == mapping;
        else if (inMapping && fields.front() == "Rss:")
            bytes += fields.value(1).toLongLong() * kBytesPerKilobyte;
    }
    return bytes;
}

bool HasEnded(pid_t process)
{
    QFile stat(QString("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // The state follows the command's name, which is in parentheses and may hold spaces.
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end < 0 || line.mid(end + 2, 1) == "Z";
}

namespace {

bool IsFrame(const QString& line)
{
    static const QRegularExpression frame("^\\s+#\\d+ ");
    return frame.match(line).hasMatch();
}

/// A frame of the sanitizer's own runtime or of the C and C++ libraries, which every stack passes through.
bool IsRuntimeFrame(const QString& line)
{
    return line.contains("libsanitizer") || line.contains("(libtsan.so") || line.contains("(libasan.so") ||
           line.contains("(libubsan.so") || line.contains("(libc.so") || line.contains("(libstdc++.so");
}

/// Whether a stack tells where the fault is: a racing access, the bad access or a leak's allocation. The stacks of
/// where a thread or a lock was made, or where memory was freed, only tell more of it.
bool IsFaultStack(bool threadReport, const QString& header, int stackIndex)
{
    if (threadReport)
        return header.contains(" of size ");
    return stackIndex == 0 || header.contains("leak of");
}

} // namespace

std::vector<SanitizerReport> SanitizerReports(const QString& errors, const QString& sourceRoot)
{
    static const QRegularExpression start(
        "^(==\\d+==ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|.*: runtime error: )");
    static const QRegularExpression end("^(SUMMARY: |==================$)");
    std::vector<SanitizerReport> reports;
    SanitizerReport* open = nullptr;
    QString header;
    int stacks = 0;
    bool inStack = false;
    bool judged = false;
    for (const QString& line : errors.split('\n')) {
        if (start.match(line).hasMatch()) {
            // A fault that the undefined-behaviour check finds names its place on its first line.
            reports.push_back({line, line.contains(sourceRoot + "/src/") || line.contains(sourceRoot + "/plugins/")});
            open = &reports.back();
            header = line;
            stacks = 0;
            inStack = false;
            continue;
        }
        if (!open)
            continue;
        open->text += '\n' + line;
        if (!IsFrame(line)) {
            if (inStack)
                ++stacks;
            inStack = false;
            header = line;
        } else {
            if (!inStack)
                judged = !IsFaultStack(open->text.startsWith("WARNING: ThreadSanitizer"), header, stacks);
            inStack = true;
            // The first frame of a fault's stack outside the runtimes is where the fault lies.
            if (!judged && !IsRuntimeFrame(line)) {
                judged = true;
                open->ours =
                    open->ours || line.contains(sourceRoot + "/src/") || line.contains(sourceRoot + "/plugins/");
            }
        }
        if (end.match(line).hasMatch())
            open = nullptr;
    }
    return reports;
}

QString StacksOf(pid_t process)
{
    return QString::fromUtf8(
        RunProcess({"gdb", "-p", QString::number(process), "-batch", "-nx", "-ex", "thread apply all bt 30"}).output);
}
