/*
 * Starts programs with fork and exec and sends their output to files in memory instead of pipes,
 * so a child never stalls on a full pipe and its text can be read while it runs or afterwards. A
 * child object owns both descriptors and the process id; collecting the process sets the id to 0,
 * after which signals are dropped and destruction only closes the descriptors. The waiting helpers
 * poll a condition against a steady clock, and the freeze relies on one of them to see its process
 * stopped.
 */
#include "support/Process.h"

#include "platform/base/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QByteArray ContentsOf(int descriptor)
{
    struct stat status {};
    fstat(descriptor, &status);
    QByteArray contents(status.st_size, Qt::Uninitialized);
    // The child writes through the same file offset, so this reads with pread, which leaves that
    // offset alone. The resize trims to what was read; a failed read (-1) gives an empty array.
    contents.resize(std::max<ssize_t>(pread(descriptor, contents.data(), size_t(contents.size()), 0), 0));
    return contents;
}

double Seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

pid_t Spawn(QStringList command, int output, int errors)
{
    if (const QString ours = BinaryFolder() + u'/' + command.first(); QFileInfo(ours).isFile())
        command.first() = ours;
    // These arrays own the characters that the argument pointers refer to, so they must live until
    // exec. Both lists are built before the fork, as the child of a threaded process should not
    // allocate.
    std::vector<QByteArray> words;
    for (const QString& word : command)
        words.push_back(word.toUtf8());
    std::vector<char*> arguments;
    for (QByteArray& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);

    const pid_t id = fork();
    if (id < 0)
        throw std::runtime_error("Cannot start a process");
    if (id == 0) {
        constexpr int kCommandNotFound = 127;
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(open("/dev/null", O_RDONLY | O_CLOEXEC), STDIN_FILENO);
        // The copies that dup2 makes do not inherit close-on-exec, so they survive the exec while
        // the originals close.
        dup2(output, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        execvp(arguments[0], arguments.data());
        // Reached only when exec fails. _exit skips the exit handlers and the buffered output that
        // the fork copied from the parent.
        _exit(kCommandNotFound);
    }
    return id;
}

} // namespace

ChildProcess::ChildProcess(const QStringList& command)
    : m_output(memfd_create("output", MFD_CLOEXEC)),
      m_errors(memfd_create("errors", MFD_CLOEXEC)),
      m_id(Spawn(command, m_output, m_errors))
{}

ChildProcess::~ChildProcess()
{
    if (m_id > 0) {
        Signal(SIGTERM);
        Finish(5s);
    }
    close(m_output);
    close(m_errors);
}

void ChildProcess::Signal(int signal) const
{
    if (m_id > 0)
        kill(m_id, signal);
}

QByteArray ChildProcess::Output() const
{
    return ContentsOf(m_output);
}

QByteArray ChildProcess::Errors() const
{
    return ContentsOf(m_errors);
}

ProcessResult ChildProcess::Finish(std::chrono::milliseconds timeout)
{
    if (m_id <= 0)
        throw std::logic_error("The process has been waited for already");
    // A pidfd becomes readable when the process ends, which allows a wait with a time limit that
    // does not yet collect the process.
    pollfd ended{int(syscall(SYS_pidfd_open, m_id, 0)), POLLIN, 0};
    if (poll(&ended, 1, int(timeout.count())) == 0)
        Signal(SIGKILL);
    close(ended.fd);

    int status = 0;
    rusage usage{};
    // The id is cleared as the process is collected, because the kernel may then give the number
    // to another process, which a later Signal would hit.
    wait4(std::exchange(m_id, 0), &status, 0, &usage);
    return {
        .exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
        .output = Output(),
        .errors = ContentsOf(m_errors),
        .cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
        .peakMemoryBytes = usage.ru_maxrss * 1024,
    };
}

ProcessResult RunProcess(const QStringList& command)
{
    return ChildProcess(command).Finish();
}

QByteArray OutputOf(const QStringList& command)
{
    const ProcessResult result = RunProcess(command);
    if (result.exitCode != 0) {
        const QString report = "'%1' ended with %2:\n%3";
        throw std::runtime_error(
            report.arg(command.join(u' '), QString::number(result.exitCode), result.errors).toStdString());
    }
    return result.output;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is asked before the clock, so it is asked at least once even with a timeout of
    // 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

bool Pump(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

char ProcessState(pid_t process)
{
    QFile stat(QString("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The state follows the name, which is in parentheses and may hold any character.
    const QByteArray line = stat.readAll();
    // Skips the parenthesis and the space: in "7 (a) b) S 1" the last ')' is at 7, so the state is
    // at 9. Without a parenthesis this is -1 + 2 = 1, which the check below rejects.
    const qsizetype at = line.lastIndexOf(')') + 2;
    return at > 1 && at < line.size() ? line[at] : char(0);
}

ProcessFreeze::ProcessFreeze(pid_t process, std::chrono::seconds longest) : m_process(process)
{
    kill(m_process, SIGSTOP);
    // The signal is only queued: each of the process's threads stops as it next comes to run.
    WaitUntil([this] { return ProcessState(m_process) == 'T'; }, std::chrono::seconds(10));
    m_watchdog = std::thread([this, longest, done = m_done.get_future()] {
        done.wait_for(longest);
        kill(m_process, SIGCONT);
    });
}

ProcessFreeze::~ProcessFreeze()
{
    // Wakes the watchdog early, and it sends SIGCONT itself. The join makes sure that this has
    // happened before the members it uses are gone.
    m_done.set_value();
    m_watchdog.join();
}
