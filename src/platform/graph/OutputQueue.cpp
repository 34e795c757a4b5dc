/*
 * Hands entries from the filter's calls to one worker thread, which takes them from the front and
 * passes them to the input pin in order. m_mutex guards the entries, the last refusal and the
 * flags, and is released around calls into the pin. A refusal stays in m_result and clears the
 * queue of all but end marks, until EndFlush resets it. BeginFlush has to come before EndFlush,
 * which waits for a delivery under way.
 */
#include "platform/graph/OutputQueue.h"

#include "platform/base/Thread.h"

COutputQueue::COutputQueue(IPin& input, std::function<void()> onDelivered)
    : m_pin(&input),
      m_receiver(ComQuery<IMemInputPin>(&input)),
      m_onDelivered(std::move(onDelivered)),
      m_thread([this] { ThreadProc(); })
{}

COutputQueue::~COutputQueue()
{
    {
        std::lock_guard lock(m_mutex);
        // Entries still queued are dropped, since the thread tests this flag before it takes the
        // next one; the join waits for a delivery under way.
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

HRESULT COutputQueue::Receive(IMediaSample& sample)
{
    return Push(ComPtr(&sample));
}

void COutputQueue::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    Push(Segment{start, stop, rate});
}

void COutputQueue::EndOfStream()
{
    Push(EndMark());
}

void COutputQueue::BeginFlush()
{
    {
        std::lock_guard lock(m_mutex);
        m_flushing = true;
        m_entries.clear();
    }
    m_pin->BeginFlush();
}

void COutputQueue::EndFlush()
{
    std::unique_lock lock(m_mutex);
    // A delivery that began before the flush may still store its refusal, so the reset of m_result
    // below must come after it.
    m_changed.wait(lock, [this] { return !m_delivering; });
    lock.unlock();
    m_pin->EndFlush();
    lock.lock();
    m_flushing = false;
    m_result = S_OK;
}

size_t COutputQueue::Size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

HRESULT COutputQueue::Push(Entry entry)
{
    std::lock_guard lock(m_mutex);
    if (m_flushing)
        return S_FALSE;
    // The end is announced even after a refusal, or the graph would wait for it for ever.
    if (m_result == S_OK || std::holds_alternative<EndMark>(entry)) {
        m_entries.push_back(std::move(entry));
        // Wakes all, because both the worker and EndFlush wait on this condition.
        m_changed.notify_all();
    }
    return m_result;
}

HRESULT COutputQueue::Deliver(Entry entry)
{
    if (const auto* sample = std::get_if<ComPtr<IMediaSample>>(&entry))
        return m_receiver->Receive(**sample);
    if (const auto* segment = std::get_if<Segment>(&entry))
        m_pin->NewSegment(segment->start, segment->stop, segment->rate);
    else
        m_pin->EndOfStream();
    return S_OK;
}

std::optional<int> COutputQueue::ThreadId() const
{
    const int id = m_threadId;
    return id != 0 ? std::optional(id) : std::nullopt;
}

void COutputQueue::ThreadProc()
{
    SetThreadName("output queue");
    m_threadId = CurrentThreadId();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_ending || !m_entries.empty(); });
        if (m_ending)
            return;
        Entry entry = std::move(m_entries.front());
        m_entries.pop_front();
        m_delivering = true;
        lock.unlock();
        const HRESULT result = Deliver(std::move(entry));
        lock.lock();
        m_delivering = false;
        if (result != S_OK) {
            m_result = result;
            std::erase_if(m_entries, [](const Entry& waiting) { return !std::holds_alternative<EndMark>(waiting); });
        }
        m_changed.notify_all();
        // The lock is let go so that the callback may call Size or Receive without a deadlock.
        if (m_onDelivered) {
            lock.unlock();
            m_onDelivered();
            lock.lock();
        }
    }
}
