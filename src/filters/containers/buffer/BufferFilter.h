#pragma once

// Decouples a capture device from the compressor and writer after it: each sample is copied into a buffer of the
// filter's own and delivered from a queue on a thread of its own, so the device's thread returns at once.

#include "platform/graph/OutputQueue.h"
#include "platform/graph/TransformFilter.h"

struct IBufferFilter : virtual IUnknown {
    static constexpr IID kIid = "63EF0035-3FFE-4C41-9230-4346E028BE20"_guid;

    /// VFW_E_ALREADY_CONNECTED while the output is connected.
    virtual HRESULT SetBuffers(int count) = 0;
    virtual int GetBuffers() const = 0;
    /// The count less the samples that wait in the queue; 0 while there is no queue.
    virtual int GetFreeBuffers() const = 0;
    /// A thread priority of the design's scale (-2 lowest .. 2 highest, 15 time-critical). E_UNEXPECTED while the
    /// output is not active, E_FAIL when the system refuses.
    virtual HRESULT SetPriority(int priority) = 0;
};

class CBufferFilterOutputPin final : public CTransformOutputPin {
public:
    explicit CBufferFilterOutputPin(CTransformFilter& filter) : CTransformOutputPin(filter, "Out") {}
    ~CBufferFilterOutputPin() override;

    HRESULT Active() override;
    void Inactive() override;
    HRESULT Deliver(IMediaSample& sample) override;
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    /// Under the filter's state lock or its receive lock, under both changed; null unless active.
    COutputQueue* Queue() const { return m_queue.get(); }

private:
    std::unique_ptr<COutputQueue> m_queue;
};

class CBufferFilter final : public CTransformFilter, public IBufferFilter {
public:
    static constexpr CLSID kClsid = "DA2B3D77-2F29-4FD2-AC99-DEE4A8A13BF0"_guid;

    CBufferFilter();

    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT SetBuffers(int count) override;
    int GetBuffers() const override { return m_buffers; }
    int GetFreeBuffers() const override;
    HRESULT SetPriority(int priority) override;

private:
    HRESULT CheckInputType(const CMediaType&) override { return S_OK; }
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT Transform(IMediaSample& input, IMediaSample& output) override;
    void StopStreaming() override;

    CBufferFilterOutputPin& Output() const { return static_cast<CBufferFilterOutputPin&>(*m_output); }

    std::atomic<int> m_buffers = 2;
    bool m_qualityReported = false; ///< Under the receive lock.
};
