#pragma once

#include <chrono>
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

    /// From any thread. False, and the job dropped, once the thread quits.
    bool Post(std::function<void()> job);
    enum class RunResult { Done, NotPosted, TimedOut };
    /// Runs the job there and waits for it. `NotPosted`, at once, when the job could not be posted; `TimedOut` when it
    /// has not ended within `limit`, and the job then runs on, or still starts, by itself.
    RunResult Run(std::function<void()> job, std::chrono::milliseconds limit = std::chrono::milliseconds::max());
    /// Quits after the jobs posted so far. False when that takes longer than `milliseconds`: the thread is then left to
    /// end on its own.
    bool Quit(int milliseconds);
    /// Leaves the thread to finish its job and end on its own; nothing posted later runs.
    void Abandon();

private:
    struct Queue;

    std::shared_ptr<Queue> m_queue;
};

/// Counts the jobs that use one object, on whatever thread they run, so that the object can wait for them before it
/// goes: a job left on an abandoned thread still uses it when its stuck call comes back.
class CJobCount {
public:
    /// Held by the job from when it is posted; it counts until the job has run or was dropped unrun.
    std::shared_ptr<void> Enter();
    /// Waits until no job holds a token, for `limit` at most; false when some still do.
    bool WaitForNone(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
