#pragma once

#include "platform/base/Sync.h"
#include "platform/graph/BaseRenderer.h"

#include <chrono>

struct CapturedSample {
    Bytes data;
    SampleProperties properties;
    CMediaType type;
};

/// A renderer that keeps a copy of what it is given.
class CCaptureSink : public CBaseVideoRenderer {
public:
    static constexpr CLSID kClsid = "5B1B4F0C-6F0E-4B7B-9A53-0C7D6E3A9101"_guid;

    enum class Mode {
        Everything, ///< Takes each sample as it comes, pre-roll too, and forgets them at a flush.
        Presented,  ///< Behaves as a video renderer does, and keeps what that would show.
    };

    /// `clsid` stands for the renderer that the sink plays, for a filter that asks what it delivers to.
    explicit CCaptureSink(MediaTypePair accepted = {}, Mode mode = Mode::Everything, const CLSID& clsid = kClsid);

    std::vector<CapturedSample> Samples() const;
    size_t Count() const;
    /// The bytes of all samples in a row.
    Bytes Payload() const;

private:
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT Receive(IMediaSample& sample) override;
    HRESULT DoRenderSample(IMediaSample& sample) override;
    void OnReset() override;

    const MediaTypePair m_accepted;
    const Mode m_mode;
    mutable std::mutex m_mutex;
    std::vector<CapturedSample> m_samples;
};

/// Runs a graph without a clock until every stream has ended, and leaves it running. S_OK, or why it did not end
/// within the limit.
HRESULT PlayToEnd(IFilterGraph& graph, std::chrono::milliseconds limit = std::chrono::minutes(2));
