/*
 * Passes each input sample to two outputs. Under the receive lock, `Receive` first offers a sample
 * to Preview, which copies it into a queue or skips it, and then delivers the sample itself to
 * Capture. The queue exists only from the preview pin's `Active` to its `Inactive`, so every use
 * tests for it. Segments, flushes and the end of the stream go to both branches.
 */
#include "platform/stock/SmartTee.h"

#include "platform/graph/ClassIds.h"

CSmartTee::CSmartTee() : CBaseFilter(CLSID_SmartTee) {}

HRESULT CSmartTee::InputPin::CheckMediaType(const CMediaType& type)
{
    // An output without a peer has no say; a connected one must have its peer's consent, since
    // both outputs take on the input's type.
    const auto accepts = [&](const IPin& output) {
        const ComPtr<IPin> next = output.ConnectedTo();
        return !next || next->QueryAccept(type) == S_OK;
    };
    return type.majortype != MEDIATYPE_Stream && accepts(m_tee.m_capture) && accepts(m_tee.m_preview) ? S_OK : S_FALSE;
}

HRESULT CSmartTee::InputPin::Receive(IMediaSample& sample)
{
    CAutoLock lock(m_tee.m_receiveLock);
    if (const HRESULT result = CBaseInputPin::Receive(sample); result != S_OK)
        return result;
    // The copy is made before Capture can put a type on the sample or pass it on. Its result
    // counts only while Capture is unconnected.
    const HRESULT previewed = m_tee.m_preview.Offer(sample);
    if (!m_tee.m_capture.IsConnected())
        return previewed;
    m_tee.m_capture.FollowInputType(sample);
    return m_tee.m_capture.Deliver(sample);
}

HRESULT CSmartTee::InputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CAutoLock lock(m_tee.m_receiveLock);
    if (m_tee.m_preview.queue)
        m_tee.m_preview.queue->NewSegment(start, stop, rate);
    m_tee.m_capture.DeliverNewSegment(start, stop, rate);
    return CBaseInputPin::NewSegment(start, stop, rate);
}

HRESULT CSmartTee::InputPin::EndOfStream()
{
    CAutoLock lock(m_tee.m_receiveLock);
    if (m_tee.m_preview.queue)
        m_tee.m_preview.queue->EndOfStream();
    m_tee.m_capture.DeliverEndOfStream();
    return S_OK;
}

HRESULT CSmartTee::InputPin::BeginFlush()
{
    // Not the receive lock: `Receive` may hold that while it waits in a delivery that this flush
    // is to end. The state lock is enough to keep the queue in place.
    CAutoLock lock(m_tee.StateLock());
    CBaseInputPin::BeginFlush();
    if (m_tee.m_preview.queue)
        m_tee.m_preview.queue->BeginFlush();
    m_tee.m_capture.DeliverBeginFlush();
    return S_OK;
}

HRESULT CSmartTee::InputPin::EndFlush()
{
    CAutoLock lock(m_tee.m_receiveLock);
    if (m_tee.m_preview.queue)
        m_tee.m_preview.queue->EndFlush();
    m_tee.m_capture.DeliverEndFlush();
    return CBaseInputPin::EndFlush();
}

std::vector<CMediaType> CSmartTee::OutputPin::EnumMediaTypes()
{
    const std::optional<CMediaType> type = m_input.ConnectionMediaType();
    return type ? std::vector{*type} : std::vector<CMediaType>();
}

HRESULT CSmartTee::OutputPin::CheckMediaType(const CMediaType& type)
{
    // While the input is unconnected there is no type to equal, so everything is refused.
    return type == m_input.ConnectionMediaType() ? S_OK : S_FALSE;
}

void CSmartTee::OutputPin::FollowInputType(IMediaSample& sample)
{
    if (m_input.CurrentMediaType() == CurrentMediaType())
        return;
    SetMediaType(m_input.CurrentMediaType());
    sample.Properties().mediaType = CurrentMediaType();
}

HRESULT CSmartTee::PreviewPin::Active()
{
    CAutoLock lock(m_receiveLock);
    queue.emplace(*ConnectedTo());
    return OutputPin::Active();
}

void CSmartTee::PreviewPin::Inactive()
{
    // Comes before the receive lock is asked for, because `Offer` may be waiting for a buffer with
    // that lock held.
    OutputPin::Inactive();
    CAutoLock lock(m_receiveLock);
    queue.reset();
}

HRESULT CSmartTee::PreviewPin::Offer(IMediaSample& sample)
{
    if (!queue)
        return VFW_E_NOT_CONNECTED;
    // One waiting entry may be the segment rather than a sample.
    if (queue->Size() > 1) {
        // Remembered so that the next copy that gets through is marked as a discontinuity.
        m_skipped = true;
        return S_OK;
    }
    const auto copy = GetDeliveryBuffer();
    if (!copy)
        return copy.Code();
    (*copy)->SetData(sample.Data());
    const SampleProperties& original = sample.Properties();
    (*copy)->Properties() = {
        .syncPoint = original.syncPoint,
        .discontinuity = std::exchange(m_skipped, false) || original.discontinuity,
        .preroll = original.preroll,
        .typeSpecificFlags = original.typeSpecificFlags,
    };
    // Must follow the assignment above, which replaces all the properties and would wipe out a
    // type set earlier.
    FollowInputType(**copy);
    return queue->Receive(**copy);
}
