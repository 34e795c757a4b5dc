/*
 * Runs each source stream on its own worker thread, steered by commands that the caller sends and
 * the worker answers. Active sends Start, then Play; Restart flushes around Halt, then sends Play;
 * Inactive sends Exit. Each Play makes one run of samples, which ends at a waiting command, at the
 * end of the data or when a step fails. A seekable stream keeps the requested segment under a
 * mutex and copies it for the worker when a run starts.
 */
#include "platform/graph/SourceFilter.h"

std::vector<CBasePin*> CSource::Pins()
{
    std::lock_guard lock(m_streamsMutex);
    return m_streams;
}

CSourceStream::CSourceStream(CSource& filter, QString name)
    : CBaseOutputPin(filter, std::move(name)), CAMThread("source stream"), m_source(filter)
{
    std::lock_guard lock(m_source.m_streamsMutex);
    m_source.m_streams.push_back(this);
}

CSourceStream::~CSourceStream()
{
    std::lock_guard lock(m_source.m_streamsMutex);
    std::erase(m_source.m_streams, this);
}

HRESULT CSourceStream::CheckMediaType(const CMediaType& type)
{
    return std::ranges::count(EnumMediaTypes(), type) ? S_OK : E_FAIL;
}

HRESULT CSourceStream::Active()
{
    RETURN_IF_FAILED(CBaseOutputPin::Active());
    Create();
    if (const HRESULT result = CallWorker(Start); Failed(result)) {
        // The worker has by then run OnThreadDestroy and is returning, so it must not be sent
        // Exit, which it would not answer.
        Close();
        return result;
    }
    return CallWorker(Play);
}

void CSourceStream::Inactive()
{
    CBaseOutputPin::Inactive();
    CallWorker(Exit);
    Close();
}

void CSourceStream::Restart()
{
    if (!ThreadExists())
        return;
    // Flushing first frees a worker that is blocked downstream, which could otherwise not answer
    // Halt.
    DeliverBeginFlush();
    CallWorker(Halt);
    DeliverEndFlush();
    CallWorker(Play);
}

void CSourceStream::ThreadProc()
{
    GetRequest();
    const HRESULT created = OnThreadCreate();
    if (Failed(created))
        OnThreadDestroy();
    Reply(created);
    if (Failed(created))
        return;

    for (int command = GetRequest(); command != Exit; command = GetRequest()) {
        // Answering before the run starts keeps Active and Restart from waiting until the samples
        // end.
        Reply(S_OK);
        if (command == Play) {
            OnThreadStartPlay();
            DeliverSamples();
        }
    }
    OnThreadDestroy();
    Reply(S_OK);
}

void CSourceStream::DeliverSamples()
{
    for (bool first = true; !CheckRequest(); first = false) {
        const auto sample = GetDeliveryBuffer();
        if (!sample)
            return;
        (*sample)->Properties().discontinuity = first;
        const HRESULT filled = FillBuffer(**sample);
        if (CheckRequest())
            return;
        if (filled != S_OK) {
            if (Failed(filled))
                m_source.NotifyEvent(EC_ERRORABORT, filled);
            DeliverEndOfStream();
            return;
        }
        // A stream that fails further down is over for its renderer too, which the graph would otherwise wait for.
        const HRESULT delivered = Deliver(**sample);
        if (Failed(delivered))
            DeliverEndOfStream();
        // S_FALSE from downstream ends the run without an end of stream.
        if (delivered != S_OK)
            return;
    }
}

void* CSourceSeeking::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IMediaSeeking>(this, iid))
        return found;
    return CSourceStream::NonDelegatingQueryInterface(iid);
}

Segment CSourceSeeking::RequestedSegment() const
{
    std::lock_guard lock(m_requestedMutex);
    Segment segment = m_requested;
    // Only the copy is capped, so a duration that grows later still lets the requested stop reach
    // further.
    segment.stop = std::min(segment.stop, m_duration.load());
    return segment;
}

Result<REFERENCE_TIME> CSourceSeeking::GetStopPosition()
{
    return RequestedSegment().stop;
}

HRESULT CSourceSeeking::SetPositions(SeekPosition current, SeekPosition stop)
{
    CAutoLock stateLock(Filter().StateLock());
    {
        std::lock_guard lock(m_requestedMutex);
        m_requested = m_requested.Moved(current, stop);
    }
    Restart();
    return S_OK;
}

HRESULT CSourceSeeking::SetRate(double rate)
{
    // Written this way round, the test also refuses NaN.
    if (!(rate > 0))
        return E_INVALIDARG;
    std::lock_guard lock(m_requestedMutex);
    m_requested.rate = rate;
    return S_OK;
}

void CSourceSeeking::OnThreadStartPlay()
{
    m_played = RequestedSegment();
    DeliverNewSegment(m_played.start, m_played.stop, m_played.rate);
}
