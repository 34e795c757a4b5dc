/*
 * Measures the peak memory and time of a piece of work by running the current test again in a new
 * process. The parent starts its own executable with a filter for the test and an argument naming
 * the work. The child reaches the same call, finds that argument, runs the work, prints one report
 * line and exits. The parent then parses that line from the child's output, or explains its
 * absence.
 */
#include "support/FreshProcess.h"

#include "support/Process.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr char kWorkArgument[] = "--melodra-fresh-work=";
constexpr char kReport[] = "fresh-process-cost ";

/// The work that this run of the program was started for, or empty.
const std::optional<std::string>& WorkAsked()
{
    static const std::optional<std::string> asked = []() -> std::optional<std::string> {
        QFile file("/proc/self/cmdline");
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const QByteArray& word : file.readAll().split('\0')) {
            // The array's size counts its closing zero, hence the 1 taken off here and in
            // ReadReport.
            if (word.startsWith(kWorkArgument))
                return word.mid(std::ssize(kWorkArgument) - 1).toStdString();
        }
        return std::nullopt;
    }();
    return asked;
}

int64_t PeakBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB.
    return int64_t(usage.ru_maxrss) * 1024;
}

[[noreturn]] void ReportCostOf(const std::function<void()>& work)
{
    // The peak never falls, so only growth beyond it is seen: after an earlier peak of 80 MB, work
    // that reaches 60 MB would report 0. This is why the work needs a process that has done little
    // before.
    const int64_t before = PeakBytes();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The leading newline keeps the report apart from a line that the work left unfinished.
    std::printf("\n%s%lld %.6f\n", kReport, static_cast<long long>(PeakBytes() - before), seconds);
    // _exit does not flush stdio, so the report would be lost without this.
    std::fflush(stdout);
    // What the test would still do, and the tearing down of the program, is no part of the work.
    _exit(0);
}

FreshProcessCost ReadReport(const ProcessResult& result, std::chrono::seconds longest)
{
    FreshProcessCost cost;
    const qsizetype at = result.output.lastIndexOf(kReport);
    if (at >= 0) {
        // From "fresh-process-cost 4096 0.5" and its newline, this leaves the words "4096" and
        // "0.5".
        const QList<QByteArray> words = result.output.mid(at + std::ssize(kReport) - 1).split('\n').front().split(' ');
        if (words.size() == 2) {
            cost.peakBytes = words[0].toLongLong();
            cost.seconds = words[1].toDouble();
            return cost;
        }
    }
    // An exit code of 137, which is 128 + 9, is taken to mean that the time limit killed the
    // child.
    cost.failure = result.exitCode == 128 + SIGKILL
                       ? "it took longer than " + std::to_string(longest.count()) + " s"
                       : "it ended with " + std::to_string(result.exitCode) + " and reported nothing:\n" +
                             result.output.right(4000).toStdString() + result.errors.right(4000).toStdString();
    return cost;
}

} // namespace

FreshProcessCost CostInFreshProcess(std::string_view name, const std::function<void()>& work,
                                    std::chrono::seconds longest)
{
    if (const auto& asked = WorkAsked()) {
        if (*asked == name)
            ReportCostOf(work);
        // Another call in the same test was asked for; 0 is given because the default of -1 means
        // that nothing was reported.
        return {.peakBytes = 0};
    }
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    char program[4096] = {};
    // readlink writes no closing zero; the zeroed buffer and the byte held back supply it.
    if (readlink("/proc/self/exe", program, sizeof program - 1) <= 0)
        return {.failure = "this program cannot be found"};
    ChildProcess child({QString::fromLocal8Bit(program),
                        QString("--gtest_filter=%1.%2").arg(test.test_suite_name(), test.name()),
                        kWorkArgument + QString::fromStdString(std::string(name))});
    return ReadReport(child.Finish(longest), longest);
}
