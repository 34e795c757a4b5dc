#pragma once

#include "platform/graph/SourceFilter.h"
#include "support/CaptureSink.h"

/// A source that delivers a given list of samples. Their times are media time; a seek starts at the last sync point
/// that is not after its target.
class CScriptedSource : public CSource {
public:
    static constexpr CLSID kClsid = "5B1B4F0C-6F0E-4B7B-9A53-0C7D6E3A9102"_guid;

    CScriptedSource(CMediaType type, std::vector<CapturedSample> samples);

    IPin& Output() { return m_stream; }

private:
    class Stream final : public CSourceSeeking {
    public:
        Stream(CSource& filter, CMediaType type, std::vector<CapturedSample> samples);

        std::vector<CMediaType> EnumMediaTypes() override { return {m_type}; }

    private:
        AllocatorProperties DecideBufferSize() override { return {.bufferCount = 2}; }
        void OnThreadStartPlay() override;
        HRESULT FillBuffer(IMediaSample& sample) override;

        const CMediaType m_type;
        const std::vector<CapturedSample> m_samples;
        size_t m_next = 0;
    };

    Stream m_stream;
};
