#pragma once

#include "platform/graph/BasePin.h"
#include "platform/graph/OutputQueue.h"

/// Splits a live stream in two. "Capture" gets every sample. "Preview" gets copies without times, on a thread of its
/// own and only while it keeps up, so it never holds back a recording.
class CSmartTee final : public CBaseFilter {
public:
    CSmartTee();

    std::vector<CBasePin*> Pins() override { return {&m_input, &m_capture, &m_preview}; }

private:
    class InputPin final : public CBaseInputPin {
    public:
        explicit InputPin(CSmartTee& tee) : CBaseInputPin(tee, "Input"), m_tee(tee) {}

        HRESULT CheckMediaType(const CMediaType& type) override;
        AllocatorProperties GetAllocatorRequirements() override { return {.bufferCount = 3}; }
        HRESULT Receive(IMediaSample& sample) override;
        HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
        HRESULT EndOfStream() override;
        HRESULT BeginFlush() override;
        HRESULT EndFlush() override;

    private:
        CSmartTee& m_tee;
    };

    class OutputPin : public CBaseOutputPin {
    public:
        OutputPin(CSmartTee& tee, QString name) : CBaseOutputPin(tee, std::move(name)), m_input(tee.m_input) {}

        std::vector<CMediaType> EnumMediaTypes() override;
        HRESULT CheckMediaType(const CMediaType& type) override;
        /// Makes the input's type this pin's from the sample on.
        void FollowInputType(IMediaSample& sample);

    protected:
        CBaseInputPin& m_input;

    private:
        AllocatorProperties DecideBufferSize() override { return {.bufferCount = 4}; }
        bool SharesSamples() const override { return m_input.IsReadOnly(); }
    };

    class PreviewPin final : public OutputPin {
    public:
        explicit PreviewPin(CSmartTee& tee) : OutputPin(tee, "Preview"), m_receiveLock(tee.m_receiveLock) {}

        HRESULT Active() override;
        void Inactive() override;
        HRESULT Offer(IMediaSample& sample);

        std::optional<COutputQueue> queue; ///< Changed under both the state lock and the receive lock.

    private:
        CCritSec& m_receiveLock;
        bool m_skipped = false;
    };

    CCritSec m_receiveLock;
    InputPin m_input{*this};
    OutputPin m_capture{*this, "Capture"};
    PreviewPin m_preview{*this};
};
