// File > Save As's copy of 1 GB, against `cp --reflink=never` on the same file system with a warm cache.

#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFile>

#include <chrono>

namespace {

/// Written here, not kept: a gigabyte of bytes that no file system can share or compress.
QString Gigabyte()
{
    const QString path = ScratchPath("gigabyte.bin");
    if (!QFile::exists(path))
        RunProcess({"sh", "-c", "head -c 1073741824 /dev/urandom > \"$0\"", path});
    // Read once, so that both copies start from the cache.
    RunProcess({"sh", "-c", "cat \"$0\" > /dev/null", path});
    return path;
}

Measure WallTimeOfCommand(const QStringList& command, const QString& target)
{
    return [=] {
        QFile::remove(target);
        const auto start = std::chrono::steady_clock::now();
        if (RunProcess(command).exitCode != 0)
            throw std::runtime_error("the copy failed");
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
        QFile::remove(target);
        return taken.count();
    };
}

void CopyGigabyte(benchmark::State& state)
{
    const QString source = Gigabyte();
    const QString target = ScratchPath("copy.bin");
    CompareWithPeer(state, 1.2, WallTimeOfCommand({"graph-probe", source, "copy", target}, target),
                    WallTimeOfCommand({"cp", "--reflink=never", source, target}, target));
}

} // namespace

BENCHMARK(CopyGigabyte)->Iterations(3);
