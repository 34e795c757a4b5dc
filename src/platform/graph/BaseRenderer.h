#pragma once

#include "platform/graph/BasePin.h"

/// The end of a stream. It holds each sample until its time has come, holds the first one while paused, passes seeks
/// upstream, and tells the graph when the stream has been played out.
///
/// Lock order: state lock, receive lock, the schedule's mutex.
class CBaseRenderer : public CBaseFilter, public IAMFilterMiscFlags {
public:
    explicit CBaseRenderer(const CLSID& clsid, IUnknown* outer = nullptr);

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CBasePin*> Pins() override { return {&m_input}; }
    uint32_t GetMiscFlags() const override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    StateReport GetState(std::chrono::milliseconds timeout) override;

    CBaseInputPin& Input() { return m_input; }

protected:
    /// S_OK accepts. The type can change while streaming, between two samples.
    virtual HRESULT CheckMediaType(const CMediaType& type) = 0;
    virtual HRESULT SetMediaType(const CMediaType&) { return S_OK; }
    virtual void BreakConnect() {}
    virtual AllocatorProperties GetAllocatorRequirements() { return {}; }

    /// Presents a sample now. On the streaming thread, under the receive lock.
    virtual HRESULT DoRenderSample(IMediaSample& sample) = 0;

    // A renderer whose device keeps its own time overrides the next four, and calls `MarkCued` and `MarkFinished`.

    /// Waits for the sample's time, then renders it.
    virtual HRESULT Receive(IMediaSample& sample);
    /// Waits for the end of the last sample, then calls `MarkFinished`.
    virtual void OnEndOfStream();
    /// A flush or a stop has begun: release the streaming thread from any wait of your own.
    virtual void OnInterrupt() {}
    /// A flush or a stop is ending, and no sample is inside: forget the stream so far.
    virtual void OnReset() {}

    /// There is enough to start with: a pause is settled.
    void MarkCued();
    /// Everything has been presented. From any thread.
    void MarkFinished();

    /// How much before its time a sample is rendered: what its road from `DoRenderSample` to the viewer takes.
    virtual REFERENCE_TIME RenderAhead() { return 0; }

    /// Makes this a renderer of pictures: it shows the first one while paused, reports lateness, and can step.
    void ShowPicturesWhilePaused() { m_showsPictures = true; }
    void SetStepsLeft(int steps);

private:
    class InputPin final : public CBaseInputPin {
    public:
        explicit InputPin(CBaseRenderer& renderer);

        HRESULT CheckMediaType(const CMediaType& type) override { return m_renderer.CheckMediaType(type); }
        HRESULT SetMediaType(const CMediaType& type) override;
        AllocatorProperties GetAllocatorRequirements() override { return m_renderer.GetAllocatorRequirements(); }
        HRESULT Receive(IMediaSample& sample) override;
        HRESULT EndOfStream() override;
        HRESULT BeginFlush() override;
        HRESULT EndFlush() override;

    private:
        void BreakConnect() override;

        CBaseRenderer& m_renderer;
    };

    /// Answers with the position of the last sample presented, which is all that a graph without a clock has.
    class Seeking final : public CPosPassThru {
    public:
        explicit Seeking(CBaseRenderer& renderer) : CPosPassThru(renderer, renderer.m_input), m_renderer(renderer) {}

        Result<REFERENCE_TIME> GetCurrentPosition() override;

    private:
        CBaseRenderer& m_renderer;
    };

    /// What is to become of the sample in hand.
    enum class Turn { Abandon, Render, ShowAndHold, ShowAsStep, PassOver };

    Turn WaitForTurn(const SampleProperties& sample, bool shown);
    std::optional<Turn> TurnWhilePaused(bool shown);
    bool WaitTowards(std::unique_lock<std::mutex>& lock, std::optional<REFERENCE_TIME> due);
    HRESULT Present(IMediaSample& sample);
    void Interrupt();
    void Reset();

    InputPin m_input{*this};
    Seeking m_seeking{*this};
    bool m_showsPictures = false;
    CCritSec m_receiveLock;

    std::mutex m_scheduleMutex; ///< Guards the members below.
    std::condition_variable m_scheduleChanged;
    bool m_running = false;
    bool m_cued = false;
    bool m_finished = false;
    int m_stepsLeft = 0;
    std::optional<REFERENCE_TIME> m_lastStart;
    std::optional<REFERENCE_TIME> m_lastStop;
};

class CBaseVideoRenderer : public CBaseRenderer, public IVideoFrameStep {
public:
    explicit CBaseVideoRenderer(const CLSID& clsid, IUnknown* outer = nullptr);

    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT Step(int frames) override;
    bool CanStep() override { return Input().IsConnected(); }
    void CancelStep() override { SetStepsLeft(0); }
};
