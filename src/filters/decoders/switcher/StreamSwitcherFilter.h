#pragma once

#include "filters/decoders/switcher/StreamSwitcherPins.h"

/// Passes one of any number of inputs to its output and holds the others back. It always has one unconnected input.
///
/// Lock order: state lock, an input's receive lock, pins lock.
class CStreamSwitcherFilter : public CBaseFilter, public IAMStreamSelect {
public:
    explicit CStreamSwitcherFilter(const CLSID& clsid);

    void* NonDelegatingQueryInterface(const IID& iid) override;
    /// The output, then the inputs.
    std::vector<CBasePin*> Pins() override;

    /// The streams are the connected inputs.
    int Count() override { return int(ConnectedInputs().size()); }
    std::optional<StreamInfo> Info(int index) override;
    HRESULT Enable(int index, uint32_t flags) override;

protected:
    friend CStreamSwitcherInputPin;
    friend CStreamSwitcherOutputPin;

    virtual HRESULT CheckMediaType(const CMediaType& type) = 0;

    // For each sample of the active input, on its thread, in this order.
    virtual CMediaType MakeOutputMediaType(const CMediaType& input) { return input; }
    /// Only when the type is a new one.
    virtual void OnOutputMediaTypeChanged() {}
    /// `output` comes with the input's times and flags. S_FALSE drops it.
    virtual HRESULT Transform(const CStreamSwitcherInputPin& from, IMediaSample& input, IMediaSample& output);

    virtual HRESULT DeliverEndFlush() { return m_output.DeliverEndFlush(); }
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    /// It stays the active one when it is disconnected.
    CStreamSwitcherInputPin* ActiveInput() const { return m_active; }
    std::optional<CMediaType> ActiveInputType() const;
    /// Flushes what the old input has sent. `input` may be null.
    void ActivateInput(CStreamSwitcherInputPin* input);
    /// Makes a change while the graph is paused, then plays the streams anew from where they were.
    void WhilePaused(const std::function<void()>& change);

    CStreamSwitcherOutputPin m_output{*this};

private:
    std::vector<CStreamSwitcherInputPin*> ConnectedInputs() const;
    void AddInput();
    void OnInputConnected(CStreamSwitcherInputPin& input);

    mutable std::mutex m_pinsMutex;
    /// Only grows.
    std::vector<std::unique_ptr<CStreamSwitcherInputPin>> m_inputs;
    std::atomic<CStreamSwitcherInputPin*> m_active = nullptr;
};
