#pragma once

// Threads that run on their own and are joined as soon as they have ended. A `std::jthread` stays joinable, and keeps
// its stack, until it is joined, however long ago it ended: kept in a list until the program's end, each one held its
// memory for the rest of the run.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class CJoinedThreads {
public:
    /// Joins the threads that have ended, and starts one more. Any thread.
    void Start(std::function<void(std::stop_token)> body)
    {
        const std::scoped_lock hold(m_lock);
        std::erase_if(m_threads, [](const Entry& entry) { return entry.ended->load(); });
        auto ended = std::make_shared<std::atomic<bool>>(false);
        m_threads.push_back({ended, std::jthread([body = std::move(body), ended](std::stop_token stop) mutable {
                                 body(stop);
                                 // What it holds goes before the thread counts as ended, so that no join waits for it.
                                 body = nullptr;
                                 ended->store(true);
                             })});
    }

    /// Asks every thread to stop.
    void RequestStop()
    {
        const std::scoped_lock hold(m_lock);
        for (Entry& entry : m_threads)
            entry.thread.request_stop();
    }

    /// Waits for every thread, outside the lock, so that a thread may still start another meanwhile; that one is
    /// waited for too.
    void JoinAll()
    {
        for (;;) {
            std::vector<Entry> threads;
            {
                const std::scoped_lock hold(m_lock);
                threads.swap(m_threads);
            }
            if (threads.empty())
                return;
            threads.clear();
        }
    }

private:
    struct Entry {
        std::shared_ptr<const std::atomic<bool>> ended;
        std::jthread thread;
    };

    std::mutex m_lock;
    std::vector<Entry> m_threads;
};
