/*
 * Performs reads on a byte stream, either at once on the caller's thread or through a worker that
 * takes requests in order. A queued request goes from `m_work` to the worker, then to `m_done`,
 * where `WaitForNext` collects it. Both routes end in `Complete`, which does the seek and the read
 * under the stream's own lock. One condition variable announces new work, finished work and
 * flushes, so every wait tests a predicate of its own.
 */
#include "filters/splitters/reader/AsyncIoQueue.h"

#include "platform/base/Thread.h"

HRESULT CAsyncIoRequest::Complete(CAsyncStream& stream)
{
    std::lock_guard lock(stream.Lock());
    const size_t wanted = buffer.size();
    size_t count = 0;
    // If 4096 bytes are wanted and 1000 arrive, the result is S_FALSE and the buffer shrinks to
    // 1000. A refused position or a failed read leaves `count` at 0 and so an empty buffer.
    if (result = stream.SetPosition(position); result == S_OK) {
        const Result<CAsyncStream::ReadOutcome> outcome = stream.Read(buffer, aligned);
        // The cap keeps `first(count)` below within the buffer, whatever count the stream reports.
        count = outcome ? std::min(outcome->count, wanted) : 0;
        result = !outcome ? outcome.Code() : count == wanted ? S_OK : S_FALSE;
        if (outcome && outcome->discontinuity && context)
            context->Properties().discontinuity = true;
    }
    buffer = buffer.first(count);
    return result;
}

bool CAsyncIoQueue::IsAligned(int64_t position, MutableByteSpan buffer) const
{
    // A low bit set in any of the three survives the OR, so one mask test covers them all. With an
    // alignment of 512, position 1024 and size 100 give 1124, whose low bits are 100, and the test
    // fails.
    return IsAligned(uint64_t(position) | buffer.size() | reinterpret_cast<uintptr_t>(buffer.data()));
}

HRESULT CAsyncIoQueue::SyncReadAligned(CAsyncIoRequest& request)
{
    request.aligned = true;
    return IsAligned(request.position, request.buffer) ? request.Complete(m_stream) : VFW_E_BADALIGN;
}

HRESULT CAsyncIoQueue::SyncRead(int64_t position, MutableByteSpan buffer)
{
    return CAsyncIoRequest{position, buffer, IsAligned(position, buffer)}.Complete(m_stream);
}

HRESULT CAsyncIoQueue::Request(CAsyncIoRequest request)
{
    if (request.aligned && !IsAligned(request.position, request.buffer))
        return VFW_E_BADALIGN;
    std::lock_guard lock(m_mutex);
    if (m_flushing)
        return VFW_E_WRONG_STATE;
    m_work.push_back(std::move(request));
    m_changed.notify_all();
    // Checked under the mutex, so two first requests cannot start two threads. `m_worker` is the
    // last member, hence destroyed first: the thread is joined while the queues still exist.
    if (!m_worker.joinable())
        m_worker = std::jthread([this](std::stop_token stop) { ProcessRequests(stop); });
    return S_OK;
}

void CAsyncIoQueue::ProcessRequests(std::stop_token stop)
{
    SetThreadName("async reads");
    std::unique_lock lock(m_mutex);
    // On a stop request the wait still returns true if work is left, so the second test is what
    // ends the loop then.
    while (m_changed.wait(lock, stop, [this] { return !m_work.empty(); }) && !stop.stop_requested()) {
        CAsyncIoRequest request = std::move(m_work.front());
        m_work.pop_front();
        // Set before unlocking; otherwise `BeginFlush` could return while this request's buffer is
        // still being written.
        m_reading = true;
        lock.unlock();
        request.Complete(m_stream);
        lock.lock();
        m_reading = false;
        m_done.push_back(std::move(request));
        m_changed.notify_all();
    }
}

Result<CAsyncIoRequest> CAsyncIoQueue::WaitForNext(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_done.empty() || (m_flushing && !m_reading); }))
        return Failure{VFW_E_TIMEOUT};
    if (m_done.empty())
        return Failure{VFW_E_WRONG_STATE};
    CAsyncIoRequest request = std::move(m_done.front());
    m_done.pop_front();
    lock.unlock();

    // A read at 4096 that got 1000 bytes is complete if the stream's total is 5096.
    if (request.result == S_FALSE)
        request.result = request.position + std::ssize(request.buffer) == Length().total ? S_OK : E_FAIL;
    return request;
}

void CAsyncIoQueue::BeginFlush()
{
    std::unique_lock lock(m_mutex);
    m_flushing = true;
    // A request being read now is appended by the worker later, so it comes out behind these
    // although it was queued before them.
    std::ranges::move(std::exchange(m_work, {}), std::back_inserter(m_done));
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_reading; });
}

void CAsyncIoQueue::EndFlush()
{
    std::lock_guard lock(m_mutex);
    // `m_done` is left alone, so requests returned by the flush can still be collected afterwards.
    m_flushing = false;
}
