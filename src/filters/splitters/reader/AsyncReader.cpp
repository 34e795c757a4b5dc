/*
 * Translates the pull transport's sample-based calls into byte ranges for the read queue. A
 * sample's start and stop times carry byte positions multiplied by `kUnitsPerSecond`; `RequestFor`
 * decodes them for both the queued and the synchronous aligned reads, and the sample is then
 * resized to what was filled. During connection the pin notes whether the peer asks for the reader
 * interface, and completes only if it did.
 */
#include "filters/splitters/reader/AsyncReader.h"

#include "platform/graph/MemAllocator.h"

CAsyncOutputPin::CAsyncOutputPin(CBaseFilter& filter, CAsyncIoQueue& queue)
    : CBasePin(filter, PinDirection::Output, "Output"), m_queue(queue)
{}

void* CAsyncOutputPin::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAsyncReader>(this, iid)) {
        m_peerAskedForReader = true;
        return found;
    }
    return CBasePin::NonDelegatingQueryInterface(iid);
}

HRESULT CAsyncOutputPin::CheckMediaType(const CMediaType& type)
{
    return type.MatchesPartial({m_offered.majortype, m_offered.subtype}) ? S_OK : S_FALSE;
}

HRESULT CAsyncOutputPin::CheckConnect(IPin& peer)
{
    // Cleared before the base class deals with the peer, so that a query from an earlier attempt
    // does not count for this one.
    m_peerAskedForReader = false;
    return CBasePin::CheckConnect(peer);
}

HRESULT CAsyncOutputPin::CompleteConnect(IPin&)
{
    return m_peerAskedForReader ? S_OK : VFW_E_NO_TRANSPORT;
}

HRESULT CAsyncOutputPin::BeginFlush()
{
    m_queue.BeginFlush();
    return S_OK;
}

HRESULT CAsyncOutputPin::EndFlush()
{
    m_queue.EndFlush();
    return S_OK;
}

Result<ComPtr<IMemAllocator>> CAsyncOutputPin::RequestAllocator(IMemAllocator* preferred,
                                                                const AllocatorProperties& wanted)
{
    // Passes only if `kAlignment` is a multiple of the stream's alignment. A stricter stream is
    // refused before an allocator is configured.
    if (!m_queue.IsAligned(IMediaSample::kAlignment))
        return Failure{VFW_E_BADALIGN};
    // A preferred allocator that rejects the properties is no failure; the pin then falls back on
    // one of its own.
    if (preferred && Succeeded(preferred->SetProperties(wanted)))
        return preferred;
    const ComPtr<IMemAllocator> own = MakeCom<CMemAllocator>();
    const HRESULT result = own->SetProperties(wanted);
    return Succeeded(result) ? Result<ComPtr<IMemAllocator>>(own) : Failure{result};
}

/// A range that passes the end of the stream is cut to the next aligned position after it.
Result<CAsyncIoRequest> CAsyncOutputPin::RequestFor(IMediaSample& sample)
{
    SampleProperties& properties = sample.Properties();
    if (!properties.start || !properties.stop)
        return Failure{VFW_E_SAMPLE_TIME_NOT_SET};
    const int64_t position = *properties.start / kUnitsPerSecond;
    int64_t length = SubtractTimes(*properties.stop, *properties.start) / kUnitsPerSecond;

    const auto alignment = int64_t(m_queue.Alignment());
    // With a total of 1000 and an alignment of 512, `end` is 1024. A request for 1024 bytes at 512
    // is cut to 512 and stays aligned; the read then yields 488 bytes, which `WaitForNext` accepts
    // as the end of the stream.
    const int64_t end = (m_queue.Length().total + alignment - 1) / alignment * alignment;
    if (position + length > end) {
        // A start beyond `end` gives an empty range instead of a negative length.
        length = std::max<int64_t>(end - position, 0);
        // Written back to the sample, so its times describe the range that is really requested.
        properties.stop = MulDiv(position + length, kUnitsPerSecond, 1);
    }
    // A stop before the start makes the length negative, which must be caught before the cast to
    // `size_t`.
    if (length < 0 || size_t(length) > sample.Buffer().size())
        return Failure{VFW_E_BUFFER_OVERFLOW};
    return CAsyncIoRequest{position, sample.Buffer().first(size_t(length)), true, &sample};
}

HRESULT CAsyncOutputPin::Request(IMediaSample& sample, uintptr_t user)
{
    Result<CAsyncIoRequest> request = RequestFor(sample);
    if (!request)
        return request.Code();
    request->user = user;
    return m_queue.Request(*std::move(request));
}

IAsyncReader::Completion CAsyncOutputPin::WaitForNext(std::chrono::milliseconds timeout)
{
    const Result<CAsyncIoRequest> request = m_queue.WaitForNext(timeout);
    if (!request)
        return {request.Code()};
    // `RequestFor` sets the context of each request this pin queues. On failure the sample keeps
    // its former size, unlike in `SyncReadAligned`.
    if (Succeeded(request->result))
        request->context->Resize(request->buffer.size());
    return {request->result, request->context, request->user};
}

HRESULT CAsyncOutputPin::SyncReadAligned(IMediaSample& sample)
{
    Result<CAsyncIoRequest> request = RequestFor(sample);
    if (!request)
        return request.Code();
    const HRESULT result = m_queue.SyncReadAligned(*request);
    // S_FALSE counts as success here, so a short read keeps its bytes, and the caller gets S_FALSE
    // itself.
    sample.Resize(Succeeded(result) ? request->buffer.size() : 0);
    return result;
}

void* CAsyncReader::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAMFilterMiscFlags>(this, iid))
        return found;
    return CBaseFilter::NonDelegatingQueryInterface(iid);
}
