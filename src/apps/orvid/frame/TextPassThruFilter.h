#pragma once

#include "platform/graph/BaseFilter.h"
#include "platform/graph/BasePin.h"
#include "subtitles/SubtitleInputPin.h"

class CMainFrame;
class CTextPassThruFilter;

/// Turns every sample into subtitles for the main window, and passes it on unchanged.
class CTextPassThruInputPin final : public CSubtitleInputPin {
public:
    CTextPassThruInputPin(CTextPassThruFilter& filter, CCritSec& subtitleLock);

    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Receive(IMediaSample& sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

private:
    void AddSubStream(ISubStream& stream) override;
    void RemoveSubStream(ISubStream& stream) override;
    void InvalidateSubtitle(REFERENCE_TIME from, ISubStream& stream) override;

    CTextPassThruFilter& m_filter;
    std::mutex m_previousMutex;
    ComPtr<ISubStream> m_previous;
};

class CTextPassThruOutputPin final : public CBaseOutputPin {
public:
    explicit CTextPassThruOutputPin(CTextPassThruFilter& filter);

    HRESULT CheckMediaType(const CMediaType& type) override;
    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT Notify(const Quality&) override { return S_OK; }

private:
    AllocatorProperties DecideBufferSize() override;
    bool SharesSamples() const override { return true; }

    CTextPassThruFilter& m_filter;
};

/// Stands between a splitter's text or subtitle stream and whatever renders it, so that the main window sees the
/// stream. It answers `ISubStream` with the provider of its input.
class CTextPassThruFilter final : public CBaseFilter {
public:
    static constexpr CLSID kClsid = "E2BA9B7B-B65D-4804-ACB2-89C3E55511DB"_guid;

    explicit CTextPassThruFilter(CMainFrame& frame);

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CBasePin*> Pins() override { return {&m_input, &m_output}; }

    CMainFrame& Frame() const { return m_frame; }
    CTextPassThruInputPin& Input() { return m_input; }
    CTextPassThruOutputPin& Output() { return m_output; }

private:
    CMainFrame& m_frame;
    CTextPassThruInputPin m_input;
    CTextPassThruOutputPin m_output;
};
