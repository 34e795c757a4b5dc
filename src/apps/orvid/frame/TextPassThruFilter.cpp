/*
 * Passes a subtitle stream through while the input pin's base class reads it for the main window.
 * Segments, samples, end of stream and flushes go to the base class first, and on to the output
 * pin only if that succeeds and the output is connected. The output takes its media type and
 * buffer sizes from the input, so the input has to be connected first.
 */
#include "apps/orvid/frame/TextPassThruFilter.h"

#include "apps/orvid/frame/MainFrame.h"

CTextPassThruInputPin::CTextPassThruInputPin(CTextPassThruFilter& filter, CCritSec& subtitleLock)
    : CSubtitleInputPin(filter, subtitleLock), m_filter(filter)
{}

HRESULT CTextPassThruInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    RETURN_IF_FAILED(CSubtitleInputPin::NewSegment(start, stop, rate));
    return m_filter.Output().IsConnected() ? m_filter.Output().DeliverNewSegment(start, stop, rate) : S_OK;
}

HRESULT CTextPassThruInputPin::Receive(IMediaSample& sample)
{
    RETURN_IF_FAILED(CSubtitleInputPin::Receive(sample));
    // An unconnected output counts as success, so the stream can be read with nothing downstream.
    return m_filter.Output().IsConnected() ? m_filter.Output().Deliver(sample) : S_OK;
}

HRESULT CTextPassThruInputPin::EndOfStream()
{
    RETURN_IF_FAILED(CSubtitleInputPin::EndOfStream());
    return m_filter.Output().IsConnected() ? m_filter.Output().DeliverEndOfStream() : S_OK;
}

HRESULT CTextPassThruInputPin::BeginFlush()
{
    RETURN_IF_FAILED(CSubtitleInputPin::BeginFlush());
    return m_filter.Output().IsConnected() ? m_filter.Output().DeliverBeginFlush() : S_OK;
}

HRESULT CTextPassThruInputPin::EndFlush()
{
    RETURN_IF_FAILED(CSubtitleInputPin::EndFlush());
    return m_filter.Output().IsConnected() ? m_filter.Output().DeliverEndFlush() : S_OK;
}

void CTextPassThruInputPin::AddSubStream(ISubStream& stream)
{
    ComPtr<ISubStream> previous;
    {
        const std::lock_guard lock(m_previousMutex);
        // Taken out under the lock, while the frame is called after its release, so the mutex is
        // not held during the frame's work. With no stream parked, the frame is told nothing here.
        previous = std::exchange(m_previous, nullptr);
    }
    if (previous)
        m_filter.Frame().ReplaceSubtitleProvider(*previous, stream);
}

// Only parks the stream: the reference keeps it alive until AddSubStream names it to the frame as
// the one to replace.
void CTextPassThruInputPin::RemoveSubStream(ISubStream& stream)
{
    const std::lock_guard lock(m_previousMutex);
    m_previous = &stream;
}

void CTextPassThruInputPin::InvalidateSubtitle(REFERENCE_TIME from, ISubStream& stream)
{
    m_filter.Frame().InvalidateSubtitle(&stream, from);
}

CTextPassThruOutputPin::CTextPassThruOutputPin(CTextPassThruFilter& filter)
    : CBaseOutputPin(filter, "Out"), m_filter(filter)
{}

HRESULT CTextPassThruOutputPin::CheckMediaType(const CMediaType& type)
{
    // An unconnected input has no type, so every type is refused until it is connected.
    const std::optional<CMediaType> input = m_filter.Input().ConnectionMediaType();
    return input && *input == type ? S_OK : E_FAIL;
}

std::vector<CMediaType> CTextPassThruOutputPin::EnumMediaTypes()
{
    if (std::optional<CMediaType> input = m_filter.Input().ConnectionMediaType())
        return {std::move(*input)};
    return {};
}

AllocatorProperties CTextPassThruOutputPin::DecideBufferSize()
{
    const IMemAllocator* upstream = m_filter.Input().Allocator();
    return upstream ? upstream->GetProperties() : AllocatorProperties{1, 1};
}

CTextPassThruFilter::CTextPassThruFilter(CMainFrame& frame)
    : CBaseFilter(kClsid), m_frame(frame), m_input(*this, frame.SubtitleLock()), m_output(*this)
{}

void* CTextPassThruFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (iid == ISubStream::kIid) {
        // Without a provider the answer is null, and the base class is not asked.
        if (const ComPtr<ISubStream> stream = m_input.GetSubStream())
            return stream.Get();
        return nullptr;
    }
    return CBaseFilter::NonDelegatingQueryInterface(iid);
}
