/*
 * Queues events and keeps the outcome of a run apart from the queue, so that waiting for
 * completion works whether or not events are read. ExpectCompletionOf lists the renderers, Post
 * crosses them off, and ForgetOutcome resets both.
 */
#include "platform/graph/GraphEvents.h"

namespace {

/// Bounds the queue of a graph whose events nobody reads.
constexpr size_t kMostUnreadEvents = 1024;

} // namespace

std::optional<GraphEvent> GraphEvents::GetEvent(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_queue.empty(); }))
        return std::nullopt;
    GraphEvent event = std::move(m_queue.front());
    m_queue.pop_front();
    return event;
}

HRESULT GraphEvents::WaitForCompletion(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [this] { return m_outcome.has_value(); });
    return m_outcome.value_or(VFW_E_TIMEOUT);
}

void GraphEvents::SetNotifyCallback(std::function<void()> wake)
{
    std::lock_guard lock(m_mutex);
    m_wake = std::move(wake);
}

void GraphEvents::Post(GraphEvent event)
{
    // Declared before the lock, so destroyed after it: releasing a sender can destroy a filter,
    // which must not happen under the mutex.
    std::optional<GraphEvent> dropped;
    std::lock_guard lock(m_mutex);
    if (event.code == EC_COMPLETE) {
        // With renderers A and B, A's completion ends here and B's is queued. A second one from A
        // finds nothing to erase and is dropped.
        if (!std::erase(m_unfinished, event.sender.Get()) || !m_unfinished.empty())
            return;
        // An abort that came first stays the outcome.
        m_outcome = m_outcome.value_or(S_OK);
    } else if (event.code == EC_ERRORABORT) {
        m_outcome = Failed(HRESULT(event.param1)) ? HRESULT(event.param1) : E_FAIL;
    } else if (event.code == EC_USERABORT) {
        m_outcome = E_ABORT;
    }

    if (m_queue.size() == kMostUnreadEvents) {
        dropped = std::move(m_queue.front());
        m_queue.pop_front();
    }
    m_queue.push_back(std::move(event));
    m_changed.notify_all();
    // Runs under the mutex, so a function that calls back into this object would deadlock.
    if (m_wake)
        m_wake();
}

void GraphEvents::ExpectCompletionOf(std::vector<const IBaseFilter*> renderers)
{
    std::lock_guard lock(m_mutex);
    m_unfinished = std::move(renderers);
}

void GraphEvents::ForgetOutcome()
{
    std::lock_guard lock(m_mutex);
    m_unfinished.clear();
    m_outcome.reset();
    std::erase_if(m_queue, [](const GraphEvent& event) { return event.code == EC_COMPLETE; });
}

void GraphEvents::Clear()
{
    // Takes the events out, so that their senders are released after the mutex.
    std::deque<GraphEvent> unread;
    std::lock_guard lock(m_mutex);
    m_queue.swap(unread);
}
