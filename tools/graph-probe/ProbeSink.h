#pragma once

#include "platform/graph/BaseRenderer.h"

#include <atomic>
#include <functional>
#include <limits>

/// Where a run of a live source ends: at the first sample of any stream that starts at or after `until`.
struct StreamLimit {
    std::atomic<REFERENCE_TIME> until = std::numeric_limits<REFERENCE_TIME>::max();
    CAMEvent reached{CAMEvent::Reset::Manual};
};

/// The end of a stream in the probe: hands each sample to a function.
class CProbeSink final : public CBaseRenderer {
public:
    static constexpr CLSID kClsid = "B7C0A1D4-52E9-4F36-8C1B-7A40E5D29F63"_guid;

    using TypeTest = std::function<bool(const CMediaType&)>;
    /// Runs on the streaming thread. A failure ends the run.
    using Consumer = std::function<HRESULT(IMediaSample&, const CMediaType&)>;

    enum class Samples { Presented, WithPreroll };

    /// Takes any elementary stream and throws it away.
    CProbeSink() : CBaseRenderer(kClsid) {}
    CProbeSink(TypeTest accepts, Samples samples, Consumer consume, const CLSID& clsid = kClsid)
        : CBaseRenderer(clsid), m_accepts(std::move(accepts)), m_samples(samples), m_consume(std::move(consume))
    {}

    /// Shared by the sinks of one run.
    void SetLimit(std::shared_ptr<StreamLimit> limit) { m_limit = std::move(limit); }

private:
    HRESULT CheckMediaType(const CMediaType& type) override { return !m_accepts || m_accepts(type) ? S_OK : S_FALSE; }

    HRESULT Receive(IMediaSample& sample) override
    {
        if (const auto start = sample.Properties().start; m_limit && start && *start >= m_limit->until) {
            m_limit->reached.Set();
            return S_FALSE;
        }
        if (m_samples == Samples::Presented)
            return CBaseRenderer::Receive(sample);
        MarkCued();
        return DoRenderSample(sample);
    }

    HRESULT DoRenderSample(IMediaSample& sample) override
    {
        return m_consume ? m_consume(sample, Input().CurrentMediaType()) : S_OK;
    }

    const TypeTest m_accepts;
    const Samples m_samples = Samples::Presented;
    const Consumer m_consume;
    std::shared_ptr<StreamLimit> m_limit;
};
