#include "webserver/UiBridge.h"

#include <QMetaObject>

UiBridge::UiBridge(QObject& uiContext)
{
    moveToThread(uiContext.thread());
}

void UiBridge::Stop()
{
    std::deque<Queued> dropped;
    {
        std::lock_guard lock(m_lock);
        m_stopped = true;
        dropped.swap(m_queue);
    }
    m_done.notify_all();
}

void UiBridge::Enqueue(Queued queued)
{
    {
        std::lock_guard lock(m_lock);
        if (m_stopped)
            return;
        m_queue.push_back(std::move(queued));
    }
    QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void UiBridge::Post(std::function<void()> call)
{
    Enqueue({std::move(call), nullptr});
}

bool UiBridge::Run(std::function<void()> call)
{
    auto pending = std::make_shared<Pending>();
    Enqueue({std::move(call), pending});
    std::unique_lock lock(m_lock);
    m_done.wait_for(lock, kLongestWait, [&] { return pending->finished || m_stopped; });
    if (!pending->finished)
        std::erase_if(m_queue, [&](const Queued& queued) { return queued.pending == pending; });
    return pending->finished;
}

void UiBridge::Drain()
{
    while (true) {
        Queued next;
        {
            std::lock_guard lock(m_lock);
            if (m_queue.empty() || m_stopped)
                return;
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        next.call();
        if (next.pending) {
            {
                std::lock_guard lock(m_lock);
                next.pending->finished = true;
            }
            m_done.notify_all();
        }
    }
}
