#include "Watch.h"

#include "support/Process.h"

#include <QFile>
#include <QRegularExpression>

#include <csignal>

std::optional<int64_t> ResidentBytes(pid_t process)
{
    QFile status(QString("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr int64_t kBytesPerKilobyte = 1024;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * kBytesPerKilobyte;
    }
    return std::nullopt;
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

std::vector<SanitizerReport> SanitizerReports(const QString& errors, const QString& sourceRoot)
{
    static const QRegularExpression start(
        "^(==\\d+==ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|.*: runtime error: )");
    static const QRegularExpression end("^(SUMMARY: |==================$)");
    std::vector<SanitizerReport> reports;
    SanitizerReport* open = nullptr;
    for (const QString& line : errors.split('\n')) {
        if (start.match(line).hasMatch()) {
            reports.push_back({line, line.contains(sourceRoot)});
            open = &reports.back();
            continue;
        }
        if (!open)
            continue;
        open->text += '\n' + line;
        // Frames name their files; the tools, tests and benchmarks are not the product.
        if (line.contains(sourceRoot + "/src/") || line.contains(sourceRoot + "/plugins/"))
            open->ours = true;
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
