/*
 * Plays back a fixed list of samples: each start of play picks the first sample to send, and each
 * buffer request then copies the next one and turns its media times into stream times.
 */
#include "support/ScriptedSource.h"

CScriptedSource::CScriptedSource(CMediaType type, std::vector<CapturedSample> samples)
    : CSource(kClsid), m_stream(*this, std::move(type), std::move(samples))
{}

CScriptedSource::Stream::Stream(CSource& filter, CMediaType type, std::vector<CapturedSample> samples)
    : CSourceSeeking(filter, "Out"), m_type(std::move(type)), m_samples(std::move(samples))
{
    if (!m_samples.empty() && m_samples.back().properties.stop)
        SetDuration(*m_samples.back().properties.stop);
}

void CScriptedSource::Stream::OnThreadStartPlay()
{
    CSourceSeeking::OnThreadStartPlay();
    m_next = 0;
    for (size_t i = 0; i < m_samples.size() && PlayedSegment().start > 0; ++i) {
        // With sync points at 0 and 10, a start at 15 picks the one at 10. Samples without a start
        // time are passed over, and if none fits, play begins at the first sample.
        const SampleProperties& properties = m_samples[i].properties;
        if (properties.syncPoint && properties.start && *properties.start <= PlayedSegment().start)
            m_next = i;
    }
}

HRESULT CScriptedSource::Stream::FillBuffer(IMediaSample& sample)
{
    if (m_next == m_samples.size())
        return S_FALSE;
    const CapturedSample& next = m_samples[m_next++];
    sample.SetData(next.data);

    SampleProperties& properties = sample.Properties();
    // The assignment below overwrites all properties, so a discontinuity already marked on the
    // buffer is kept aside and merged back.
    const bool first = properties.discontinuity;
    properties = next.properties;
    properties.discontinuity |= first;
    for (std::optional<REFERENCE_TIME>* time : {&properties.start, &properties.stop}) {
        if (*time)
            *time = PlayedSegment().ToStreamTime(**time);
    }
    properties.preroll |= properties.start.value_or(0) < 0;
    return S_OK;
}
