#pragma once

#include "platform/graph/BasePin.h"
#include "platform/graph/PinConnection.h"
#include "util/StreamSwitcherInputPin.h"

class CStreamSwitcherFilter;

/// While it is not the active one, an input with a thread of its own makes that thread wait; any other refuses its
/// samples, because their thread may be feeding other streams.
class CStreamSwitcherInputPin final : public CBaseInputPin, public IPinConnection, public IStreamSwitcherInputPin {
public:
    CStreamSwitcherInputPin(CStreamSwitcherFilter& filter, QString name);

    void* NonDelegatingQueryInterface(const IID& iid) override;
    bool IsActiveInput() const override;

    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT QueryAccept(const CMediaType& type) override;
    HRESULT ReceiveConnection(IPin& connector, const CMediaType& type) override;
    void Inactive() override;

    HRESULT Receive(IMediaSample& sample) override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    HRESULT DynamicQueryAccept(const CMediaType& type) override { return QueryAccept(type); }
    void NotifyEndOfStream(CAMEvent* event) override;
    bool IsEndPin() override { return true; }
    void DynamicDisconnect() override;

    /// Makes a waiting `Receive` look again.
    void Wake() { m_changed.Set(); }
    /// Returns when no sample of this input is on its way downstream.
    void WaitUntilIdle();

private:
    HRESULT CheckConnect(IPin& peer) override;
    HRESULT CompleteConnect(IPin& peer) override;

    bool LeadsThrough() const;
    HRESULT PassOn(IMediaSample& sample);

    CStreamSwitcherFilter& m_switcher;
    bool m_mayBlock = false;
    CAMEvent m_changed;

    CCritSec m_receiveLock; ///< Guards the members below.
    CAMEvent* m_endOfStreamEvent = nullptr;
    bool m_reportedSkip = false;
};

class CStreamSwitcherOutputPin final : public CBaseOutputPin, public IStreamBuilder {
public:
    explicit CStreamSwitcherOutputPin(CStreamSwitcherFilter& filter);

    /// Does not offer `IStreamBuilder`, which would make a graph manager pass over the user's choice of renderer.
    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT QueryAccept(const CMediaType& type) override;
    HRESULT Deliver(IMediaSample& sample) override;

    /// Connects the default sound device.
    HRESULT Render(IPin& output, IGraphBuilder& graph) override;
    HRESULT Backout(IPin&, IGraphBuilder&) override { return S_OK; }

    HRESULT CheckDownstreamAccepts(const CMediaType& type);
    /// The type rides on the next sample that is delivered.
    void ChangeType(const CMediaType& type);

private:
    /// Asks the active input's stream, and moves all of them.
    class CStreamSwitcherPassThru final : public CPosPassThru {
    public:
        CStreamSwitcherPassThru(CStreamSwitcherOutputPin& pin) : CPosPassThru(pin), m_pin(pin) {}

        HRESULT SetPositions(SeekPosition current, SeekPosition stop) override;
        HRESULT SetRate(double rate) override;

    private:
        ComPtr<IMediaSeeking> Upstream() override { return ComQuery<IMediaSeeking>(m_pin.UpstreamPin()); }

        CStreamSwitcherOutputPin& m_pin;
    };

    AllocatorProperties DecideBufferSize() override;
    HRESULT CheckConnect(IPin& peer) override;

    /// The pin that feeds the active input.
    ComPtr<IPin> UpstreamPin() const;
    /// Gives the active input's result.
    HRESULT TellEveryStream(const std::function<HRESULT(IMediaSeeking&)>& tell);

    CStreamSwitcherFilter& m_switcher;
    CStreamSwitcherPassThru m_seeking{*this};
    bool m_typeIsNew = false;
};
