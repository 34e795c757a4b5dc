/*
 * Records what reaches a renderer, for a test to read. A sample is copied in DoRenderSample, which
 * Receive calls at once or, in the Presented mode, leaves to the base class to reach. The getters
 * take the same mutex, so they can be called while the graph streams.
 */
#include "support/CaptureSink.h"

CCaptureSink::CCaptureSink(MediaTypePair accepted, Mode mode, const CLSID& clsid)
    : CBaseVideoRenderer(clsid), m_accepted(accepted), m_mode(mode)
{}

std::vector<CapturedSample> CCaptureSink::Samples() const
{
    std::lock_guard lock(m_mutex);
    return m_samples;
}

size_t CCaptureSink::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_samples.size();
}

Bytes CCaptureSink::Payload() const
{
    std::lock_guard lock(m_mutex);
    Bytes payload;
    for (const CapturedSample& sample : m_samples)
        Append(payload, sample.data);
    return payload;
}

HRESULT CCaptureSink::CheckMediaType(const CMediaType& type)
{
    return m_accepted.Matches(type.Pair()) ? S_OK : E_FAIL;
}

HRESULT CCaptureSink::Receive(IMediaSample& sample)
{
    if (m_mode == Mode::Presented)
        return CBaseVideoRenderer::Receive(sample);
    MarkCued();
    return DoRenderSample(sample);
}

HRESULT CCaptureSink::DoRenderSample(IMediaSample& sample)
{
    std::lock_guard lock(m_mutex);
    m_samples.push_back({ToBytes(sample.Data()), sample.Properties(), Input().CurrentMediaType()});
    return S_OK;
}

void CCaptureSink::OnReset()
{
    std::lock_guard lock(m_mutex);
    // A reset that comes with the sink stopped leaves the samples in place, so they can still be
    // read then. Presented keeps them at any reset.
    if (m_mode == Mode::Everything && !IsStopped())
        m_samples.clear();
}

HRESULT PlayToEnd(IFilterGraph& graph, std::chrono::milliseconds limit)
{
    ComQuery<IMediaFilter>(&graph)->SetSyncSource(nullptr);
    RETURN_IF_FAILED(ComQuery<IMediaControl>(&graph)->Run());
    return ComQuery<IMediaEventEx>(&graph)->WaitForCompletion(limit);
}
