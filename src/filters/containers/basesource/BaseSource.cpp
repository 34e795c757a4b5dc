/*
 * Turns a running media position into numbered, timed samples for a simple file source, and
 * handles its seeking. FillBuffer checks the stop, has the derived class write the sample through
 * FillFrame, then stamps it and moves on. SetPositions and SetRate change the shared fields under
 * m_lock and restart the stream where needed; a new thread begins again at m_start with a clock of
 * 0.
 */
#include "filters/containers/basesource/BaseSource.h"

CBaseStream::CBaseStream(CSource& source) : CSourceStream(source, "Output") {}

void* CBaseStream::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IMediaSeeking>(this, iid))
        return found;
    return CSourceStream::NonDelegatingQueryInterface(iid);
}

Result<REFERENCE_TIME> CBaseStream::GetDuration()
{
    std::lock_guard lock(m_lock);
    return m_duration;
}

Result<REFERENCE_TIME> CBaseStream::GetStopPosition()
{
    std::lock_guard lock(m_lock);
    return m_stop;
}

double CBaseStream::GetRate()
{
    std::lock_guard lock(m_lock);
    return m_rate;
}

void CBaseStream::SetTiming(REFERENCE_TIME sampleDuration, REFERENCE_TIME duration)
{
    m_sampleDuration = sampleDuration;
    m_duration = m_stop = duration;
}

HRESULT CBaseStream::SetPositions(SeekPosition current, SeekPosition stop)
{
    CAutoLock stateLock(Filter().StateLock());
    bool restart = false;
    {
        std::lock_guard lock(m_lock);
        const Segment moved = Segment{m_start, m_stop, m_rate}.Moved(current, stop);
        if (current.positioning != Positioning::None) {
            m_start = std::max<REFERENCE_TIME>(moved.start, 0);
            m_sampleTime = 0;
            m_position = m_start;
            restart = true;
        }
        if (stop.positioning != Positioning::None) {
            m_stop = std::clamp<REFERENCE_TIME>(moved.stop, 0, m_duration);
            restart |= m_position >= m_stop;
        }
    }
    // Called after m_lock is released, because the stream's thread needs that lock to finish a
    // fill.
    if (restart)
        Restart();
    return S_OK;
}

HRESULT CBaseStream::SetRate(double rate)
{
    // Written as a negation so that NaN is refused along with 0 and negative rates;
    // StampAndAdvance divides by the rate.
    if (!(rate > 0))
        return E_INVALIDARG;
    CAutoLock stateLock(Filter().StateLock());
    {
        std::lock_guard lock(m_lock);
        m_rate = rate;
    }
    Restart();
    return S_OK;
}

HRESULT CBaseStream::OnThreadCreate()
{
    std::lock_guard lock(m_lock);
    m_sampleTime = 0;
    m_position = m_start;
    return S_OK;
}

void CBaseStream::OnThreadStartPlay()
{
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    double rate = 1;
    {
        std::lock_guard lock(m_lock);
        m_discontinuity = true;
        start = m_start;
        stop = m_stop;
        rate = m_rate;
    }
    // The values were copied under the lock so that this call downstream is made without holding
    // it.
    DeliverNewSegment(start, stop, rate);
}

HRESULT CBaseStream::FillBuffer(IMediaSample& sample)
{
    std::lock_guard lock(m_lock);
    // A stream that set no sample duration has none to divide by.
    if (IsAtStop() || m_sampleDuration <= 0)
        return S_FALSE;
    const MutableByteSpan data = sample.Data();
    if (data.empty())
        return S_FALSE;
    size_t length = 0;
    // The division rounds down: at position 1000000 with samples of 400000 the index is 2.
    // FillFrame runs before the stamp, so a SkipAhead made in it moves this sample's time too.
    if (const HRESULT filled = FillFrame(sample, m_position / m_sampleDuration, data, length); filled != S_OK)
        return filled;
    if (length > data.size())
        return E_UNEXPECTED;
    sample.Resize(length);
    StampAndAdvance(sample);
    return S_OK;
}

void CBaseStream::StampAndAdvance(IMediaSample& sample)
{
    SampleProperties& properties = sample.Properties();
    // At rate 2 a sample of 400000 that begins at clock 800000 is stamped 400000 to 600000. The
    // clock itself advances unscaled.
    const auto start = REFERENCE_TIME(double(m_sampleTime) / m_rate);
    // In 64 bits: a frame of an animation can last longer than 32 bits count.
    properties.SetTime(start, start + REFERENCE_TIME(double(m_sampleDuration) / m_rate));
    m_sampleTime += m_sampleDuration;
    m_position += m_sampleDuration;
    properties.syncPoint = true;
    if (std::exchange(m_discontinuity, false))
        properties.discontinuity = true;
}
