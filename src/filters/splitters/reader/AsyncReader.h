#pragma once

#include "filters/splitters/reader/AsyncIoQueue.h"
#include "platform/graph/BasePin.h"

/// Offers a read queue through the pull transport.
class CAsyncOutputPin final : public CBasePin, public IAsyncReader {
public:
    CAsyncOutputPin(CBaseFilter& filter, CAsyncIoQueue& queue);

    /// Set before the pin is connected. A null subtype accepts any.
    void SetOfferedType(CMediaType type) { m_offered = std::move(type); }

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CMediaType> EnumMediaTypes() override { return {m_offered}; }
    HRESULT CheckMediaType(const CMediaType& type) override;

    HRESULT SyncRead(int64_t position, MutableByteSpan buffer) override { return m_queue.SyncRead(position, buffer); }
    Result<StreamLength> Length() override { return m_queue.Length(); }
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    Result<ComPtr<IMemAllocator>> RequestAllocator(IMemAllocator* preferred,
                                                   const AllocatorProperties& wanted) override;
    HRESULT Request(IMediaSample& sample, uintptr_t user) override;
    Completion WaitForNext(std::chrono::milliseconds timeout) override;
    HRESULT SyncReadAligned(IMediaSample& sample) override;

private:
    HRESULT CheckConnect(IPin& peer) override;
    HRESULT CompleteConnect(IPin& peer) override;
    Result<CAsyncIoRequest> RequestFor(IMediaSample& sample);

    CAsyncIoQueue& m_queue;
    CMediaType m_offered{MEDIATYPE_Stream};
    /// A peer that never asks for the reader would wait for samples that are not sent.
    std::atomic<bool> m_peerAskedForReader = false;
};

/// A source filter over any `CAsyncStream`, which the derived class owns.
class CAsyncReader : public CBaseFilter, public IAMFilterMiscFlags {
public:
    CAsyncReader(const CLSID& clsid, CAsyncStream& stream) : CBaseFilter(clsid), m_queue(stream) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CBasePin*> Pins() override { return {&m_output}; }
    uint32_t GetMiscFlags() const override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

protected:
    /// The derived class's stream is destroyed before the queue, so the worker must be idle by then.
    void FinalRelease() override { m_queue.BeginFlush(); }

    CAsyncIoQueue m_queue;
    CAsyncOutputPin m_output{*this, m_queue};
};
