#pragma once

#include "platform/graph/Seeking.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>

/// Delivers to an input pin on a thread of its own, so that one waiting stream does not hold up the others of a
/// filter. Made when the output pin becomes active and destroyed when it becomes inactive. What bounds it is the
/// allocator that its samples come from.
class COutputQueue {
public:
    /// `onDelivered` runs on the queue's thread after each entry, under no lock.
    explicit COutputQueue(IPin& input, std::function<void()> onDelivered = {});
    ~COutputQueue();

    /// S_OK, or the answer with which the pin refused an earlier sample. That holds until the next flush.
    HRESULT Receive(IMediaSample& sample);
    void NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    void EndOfStream();
    void BeginFlush();
    void EndFlush();

    /// The number of entries that wait.
    size_t Size() const;
    /// The kernel's id of the queue's thread, once it has started.
    std::optional<int> ThreadId() const;

private:
    struct EndMark {};
    using Entry = std::variant<ComPtr<IMediaSample>, Segment, EndMark>;

    HRESULT Push(Entry entry);
    HRESULT Deliver(Entry entry);
    void ThreadProc();

    const ComPtr<IPin> m_pin;
    const ComPtr<IMemInputPin> m_receiver;
    const std::function<void()> m_onDelivered;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Entry> m_entries;
    HRESULT m_result = S_OK;
    bool m_flushing = false;
    bool m_delivering = false;
    bool m_ending = false;
    std::atomic<int> m_threadId = 0;
    std::thread m_thread;
};
