#include "apps/orvid/frame/GraphThread.h"

#include "platform/base/Thread.h"

#include <thread>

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
        SetThreadName("graph");
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quitting || !jobs.empty(); });
            if (jobs.empty())
                break;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
        ended = true;
        endedWake.notify_all();
    }
};

CGraphThread::CGraphThread() : m_queue(std::make_shared<Queue>())
{
    std::thread([queue = m_queue] { queue->Loop(); }).detach();
}

CGraphThread::~CGraphThread()
{
    bool abandoned = false;
    {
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

bool CGraphThread::Run(std::function<void()> job)
{
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    const bool posted = Post([&] {
        job();
        const std::lock_guard lock(doneMutex);
        done = true;
        doneWake.notify_one();
    });
    if (!posted)
        return false;
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
    return true;
}

bool CGraphThread::Quit(int milliseconds)
{
    std::unique_lock lock(m_queue->mutex);
    m_queue->quitting = true;
    m_queue->wake.notify_one();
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
    return std::shared_ptr<void>(nullptr, [state = m_state](void*) {
        const std::lock_guard lock(state->mutex);
        --state->running;
        state->changed.notify_all();
    });
}

void CJobCount::WaitForNone()
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return m_state->running == 0; });
}
