#pragma once

#include "platform/graph/FilterInterfaces.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

/// A seekable source of bytes behind a reader filter.
class CAsyncStream {
public:
    struct ReadOutcome {
        size_t count = 0; ///< Fewer than asked only at the end.
        bool discontinuity = false;
    };

    virtual ~CAsyncStream() = default;

    /// Anything but S_OK refuses the position.
    virtual HRESULT SetPosition(int64_t position) = 0;
    virtual Result<ReadOutcome> Read(MutableByteSpan buffer, bool aligned) = 0;
    virtual StreamLength GetSize() = 0;
    /// A power of two that aligned positions, lengths and addresses are multiples of.
    virtual size_t GetAlignment() const { return 1; }

    /// Held round each `SetPosition` and its `Read`.
    std::mutex& Lock() { return m_mutex; }

private:
    std::mutex m_mutex;
};

/// One read. Afterwards `buffer` is the part that was filled.
struct CAsyncIoRequest {
    int64_t position = 0;
    MutableByteSpan buffer;
    bool aligned = false;
    /// The owner of the buffer, if it has one.
    ComPtr<IMediaSample> context;
    uintptr_t user = 0;
    /// S_FALSE for a short read.
    HRESULT result = VFW_E_TIMEOUT;

    HRESULT Complete(CAsyncStream& stream);
};

/// Reads a stream on the caller's thread, or in order on a worker that starts with the first queued request.
class CAsyncIoQueue {
public:
    explicit CAsyncIoQueue(CAsyncStream& stream) : m_stream(stream) {}

    /// VFW_E_BADALIGN, or VFW_E_WRONG_STATE while flushing.
    HRESULT Request(CAsyncIoRequest request);
    /// The oldest finished request, in which a short read counts as S_OK at the end of the stream and as E_FAIL
    /// elsewhere. Fails with VFW_E_TIMEOUT, or with VFW_E_WRONG_STATE when a flush has left nothing to collect.
    Result<CAsyncIoRequest> WaitForNext(std::chrono::milliseconds timeout);
    HRESULT SyncReadAligned(CAsyncIoRequest& request);
    HRESULT SyncRead(int64_t position, MutableByteSpan buffer);

    StreamLength Length() { return m_stream.GetSize(); }
    size_t Alignment() const { return m_stream.GetAlignment(); }
    bool IsAligned(uint64_t value) const { return (value & (Alignment() - 1)) == 0; }

    /// Gives the queued requests back unread, with VFW_E_TIMEOUT, and waits for the one being read.
    void BeginFlush();
    void EndFlush();

private:
    bool IsAligned(int64_t position, MutableByteSpan buffer) const;
    void ProcessRequests(std::stop_token stop);

    CAsyncStream& m_stream;
    std::mutex m_mutex; ///< Guards the members below; never held during a read.
    std::condition_variable_any m_changed;
    std::deque<CAsyncIoRequest> m_work;
    std::deque<CAsyncIoRequest> m_done;
    bool m_reading = false;
    bool m_flushing = false;
    std::jthread m_worker;
};
