#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

/// The thread on which the main window builds and tears down its graphs, so that a slow source never blocks the
/// window. Its jobs run one at a time, in the order in which they were posted.
class CGraphThread {
public:
    CGraphThread();
    /// Tells the thread to quit, and waits for it that long at most; one that does not quit is abandoned with what its
    /// jobs hold.
    ~CGraphThread();

    /// From any thread.
    void Post(std::function<void()> job);
    /// Runs the job there and waits for it, without a limit.
    void Run(std::function<void()> job);
    /// Quits after the jobs posted so far. False when that takes longer than `milliseconds`: the thread is then left to
    /// end on its own.
    bool Quit(int milliseconds);
    /// Leaves the thread to finish its job and end on its own; nothing posted later runs.
    void Abandon();

private:
    struct Queue;

    std::shared_ptr<Queue> m_queue;
};
