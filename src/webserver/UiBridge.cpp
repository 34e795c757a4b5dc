#include "webserver/UiBridge.h"

#include <QMetaObject>

void UiBridge::Stop()
{
    *m_alive = false;
    m_stopped = true;
    std::lock_guard lock(m_lock);
    for (const auto& weak : m_waiting)
        if (const auto pending = weak.lock()) {
            std::lock_guard pendingLock(pending->lock);
            pending->done.notify_all();
        }
}

void UiBridge::Post(std::function<void()> call)
{
    if (m_stopped || !m_context)
        return;
    QMetaObject::invokeMethod(
        m_context.data(),
        [alive = m_alive, call = std::move(call)] {
            if (*alive)
                call();
        },
        Qt::QueuedConnection);
}

bool UiBridge::Run(std::function<void()> call)
{
    if (m_stopped || !m_context)
        return false;
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(m_lock);
        std::erase_if(m_waiting, [](const auto& weak) { return weak.expired(); });
        m_waiting.push_back(pending);
    }
    QMetaObject::invokeMethod(
        m_context.data(),
        [alive = m_alive, pending, call = std::move(call)] {
            if (!*alive)
                return;
            call();
            std::lock_guard lock(pending->lock);
            pending->finished = true;
            pending->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->lock);
    pending->done.wait_for(lock, kLongestWait, [&] { return pending->finished || m_stopped; });
    return pending->finished;
}
