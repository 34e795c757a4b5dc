#pragma once

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <functional>
#include <future>
#include <sys/types.h>
#include <thread>

struct ProcessResult {
    int exitCode = -1; ///< 128 plus the signal's number when it was killed.
    QByteArray output;
    QByteArray errors;
    double cpuSeconds = 0;
    int64_t peakMemoryBytes = 0;
};

/// A program running beside the test. It ends with this object, or with the thread that started it.
class ChildProcess {
public:
    /// The first word is the program: one of the build's, or else one on the PATH.
    explicit ChildProcess(const QStringList& command);
    ChildProcess(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t Id() const { return m_id; }
    void Signal(int signal) const;
    /// What it has written to standard output so far.
    QByteArray Output() const;
    /// And to standard error.
    QByteArray Errors() const;
    /// Waits for its end, killing it when the time has run out.
    ProcessResult Finish(std::chrono::milliseconds timeout = std::chrono::minutes(4));

private:
    int m_output;
    int m_errors;
    pid_t m_id;
};

ProcessResult RunProcess(const QStringList& command);

/// The standard output of a program that must succeed; throws with its error text when it does not.
QByteArray OutputOf(const QStringList& command);

/// Asks until the answer is true; false when the time has run out.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30));

/// As `WaitUntil`, running this thread's event loop between the questions: for windows and objects that answer
/// through it.
bool Pump(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30));

/// The process's state as the kernel shows it: 'R' running, 'S' asleep, 'T' stopped, 'Z' ended and not yet collected;
/// 0 for none.
char ProcessState(pid_t process);

/// Holds a process still, as a hung one is: a sound server keeps its connections and answers nothing. Made once the
/// process has stopped; it goes on again when this ends, or after `longest`, should what the test waits for hang
/// meanwhile.
class ProcessFreeze {
public:
    explicit ProcessFreeze(pid_t process, std::chrono::seconds longest = std::chrono::seconds(20));
    ProcessFreeze(const ProcessFreeze&) = delete;
    ~ProcessFreeze();

private:
    pid_t m_process;
    std::promise<void> m_done;
    std::thread m_watchdog;
};
