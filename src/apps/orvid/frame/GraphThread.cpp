/*
 * Runs posted jobs on one thread, and lets callers wait for a job, for the thread's end, or for
 * the jobs that use an object. Callers and the loop meet only in the shared queue, under its
 * mutex. The thread holds its own reference to that queue, so a stuck job can outlast the
 * CGraphThread that started it.
 */
#include "apps/orvid/frame/GraphThread.h"

#include "platform/base/Thread.h"

struct CGraphThread::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool quitting = false;
    bool abandoned = false;
    bool ended = false;
    std::condition_variable endedWake;

    void Loop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quitting || !jobs.empty(); });
            // Quitting alone does not end the loop: jobs posted before Quit still run, while
            // Abandon empties the queue so that only the running one finishes.
            if (jobs.empty())
                break;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            // The job runs unlocked, so that it and other threads can post meanwhile.
            lock.unlock();
            job();
            // Frees what the job captured before the lock is taken again; a destructor that calls
            // Post would otherwise deadlock.
            job = nullptr;
            lock.lock();
        }
        ended = true;
        endedWake.notify_all();
    }
};

CGraphThread::CGraphThread() : m_queue(std::make_shared<Queue>())
{
    RunUnjoined("graph", [queue = m_queue] { queue->Loop(); });
}

CGraphThread::~CGraphThread()
{
    bool abandoned = false;
    {
        // The lock ends with this block, because Quit takes the same mutex.
        const std::lock_guard lock(m_queue->mutex);
        abandoned = m_queue->abandoned;
    }
    if (!abandoned && !Quit(5000))
        Abandon();
}

bool CGraphThread::Post(std::function<void()> job)
{
    const std::lock_guard lock(m_queue->mutex);
    if (m_queue->quitting)
        return false;
    m_queue->jobs.push_back(std::move(job));
    m_queue->wake.notify_one();
    return true;
}

// Must not be called without a limit from a job on this thread: the new job could start only after
// the caller's had ended, so the wait would never return.
CGraphThread::RunResult CGraphThread::Run(std::function<void()> job, std::chrono::milliseconds limit)
{
    // Shared with the job, which may outlive this wait.
    struct Done {
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
    };
    const auto state = std::make_shared<Done>();
    const bool posted = Post([state, job = std::move(job)] {
        job();
        const std::lock_guard lock(state->mutex);
        state->done = true;
        state->wake.notify_one();
    });
    if (!posted)
        return RunResult::NotPosted;
    std::unique_lock lock(state->mutex);
    const auto done = [&] { return state->done; };
    // The largest duration added to the current time could overflow inside wait_for, so waiting
    // without limit takes the plain wait.
    if (limit == std::chrono::milliseconds::max())
        state->wake.wait(lock, done);
    else if (!state->wake.wait_for(lock, limit, done))
        return RunResult::TimedOut;
    return RunResult::Done;
}

bool CGraphThread::Quit(int milliseconds)
{
    std::unique_lock lock(m_queue->mutex);
    m_queue->quitting = true;
    m_queue->wake.notify_one();
    // The ended flag stays set, so a Quit after the loop's end returns true at once.
    return m_queue->endedWake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                       [this] { return m_queue->ended; });
}

void CGraphThread::Abandon()
{
    const std::lock_guard lock(m_queue->mutex);
    m_queue->quitting = true;
    m_queue->abandoned = true;
    m_queue->jobs.clear();
    m_queue->wake.notify_one();
}

std::shared_ptr<void> CJobCount::Enter()
{
    {
        const std::lock_guard lock(m_state->mutex);
        ++m_state->running;
    }
    // A shared_ptr to null still runs its deleter when the last copy goes, so the count falls
    // whether the job ran or was dropped. The deleter holds the state, which lets a token outlive
    // its CJobCount. The token itself tests as false.
    return std::shared_ptr<void>(nullptr, [state = m_state](void*) {
        const std::lock_guard lock(state->mutex);
        --state->running;
        state->changed.notify_all();
    });
}

bool CJobCount::WaitForNone(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_state->mutex);
    const auto none = [this] { return m_state->running == 0; };
    if (limit == std::chrono::milliseconds::max()) {
        m_state->changed.wait(lock, none);
        return true;
    }
    return m_state->changed.wait_for(lock, limit, none);
}
