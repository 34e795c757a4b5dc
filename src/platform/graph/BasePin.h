#pragma once

#include "platform/base/Guarded.h"
#include "platform/graph/BaseFilter.h"

/// A pin's connection and the agreement on a media type. Used directly by the pins of the pull transport.
///
/// The steps of a connection are `CheckConnect`, `CheckMediaType`, `SetMediaType` and `CompleteConnect`;
/// `BreakConnect` follows any that fails, and a disconnection.
class CBasePin : public IPin, public IQualityControl {
public:
    CBasePin(CBaseFilter& filter, PinDirection direction, QString name);
    CBasePin(const CBasePin&) = delete;
    virtual ~CBasePin() = default;

    void* QueryInterface(const IID& iid) final { return NonDelegatingQueryInterface(iid); }
    void AddRef() final { m_filter.AddRef(); }
    void Release() final { m_filter.Release(); }
    virtual void* NonDelegatingQueryInterface(const IID& iid);

    CBaseFilter& Filter() const final { return m_filter; }
    QString Name() const final;
    PinDirection Direction() const final { return m_direction; }
    ComPtr<IPin> ConnectedTo() const final;
    std::optional<CMediaType> ConnectionMediaType() const final;
    std::vector<CMediaType> EnumMediaTypes() override { return {}; }
    HRESULT QueryAccept(const CMediaType& type) override;
    HRESULT Connect(IPin& receiver, const CMediaType* type) override;
    HRESULT ReceiveConnection(IPin& connector, const CMediaType& type) override;
    HRESULT Disconnect() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }
    HRESULT Notify(const Quality&) override { return E_NOTIMPL; }

    /// S_OK accepts; anything else refuses.
    virtual HRESULT CheckMediaType(const CMediaType& type) = 0;
    virtual HRESULT SetMediaType(const CMediaType& type);
    /// The filter leaves or enters the stopped state. `Inactive` may come without a successful `Active`.
    virtual HRESULT Active() { return S_OK; }
    virtual void Inactive() {}

    bool IsConnected() const { return m_connected; }
    /// Without a copy, for the pin's own streaming thread and for a stopped filter; others ask `ConnectionMediaType`.
    const CMediaType& CurrentMediaType() const { return m_type; }
    Segment CurrentSegment() const;
    void SetName(const QString& name);

protected:
    virtual HRESULT CheckConnect(IPin& peer);
    virtual HRESULT CompleteConnect(IPin&) { return S_OK; }
    virtual void BreakConnect() {}

    /// Lets the connected pin call `ReceiveConnection` again with a new type, on its streaming thread.
    void AllowReconnectionWhileActive() { m_reconnectsWhileActive = true; }
    /// Disconnects whatever the filter's state.
    void DropConnection();

private:
    HRESULT AttemptConnection(IPin& receiver, const CMediaType& type);
    HRESULT BeginConnection(IPin& peer, const CMediaType& type);
    void SetPeer(ComPtr<IPin> peer);

    CBaseFilter& m_filter;
    const PinDirection m_direction;
    bool m_reconnectsWhileActive = false;
    std::atomic<bool> m_connected = false;

    mutable std::mutex m_mutex; ///< Innermost; guards the members below.
    QString m_name;
    ComPtr<IPin> m_peer;
    CMediaType m_type;
    Segment m_segment;
};

/// The sending end of the push transport.
class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(CBaseFilter& filter, QString name) : CBasePin(filter, PinDirection::Output, std::move(name)) {}

    HRESULT Active() override;
    void Inactive() override;

    /// Waits for a free sample.
    Result<ComPtr<IMediaSample>> GetDeliveryBuffer();
    virtual HRESULT Deliver(IMediaSample& sample);
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();

    IMemAllocator* Allocator() const { return m_allocator; }

protected:
    /// The buffers that this pin needs for its current type. The input pin's requirements may raise them.
    virtual AllocatorProperties DecideBufferSize() = 0;
    /// Whether the receiver must leave the samples as they are.
    virtual bool SharesSamples() const { return false; }

    HRESULT CheckConnect(IPin& peer) override;
    HRESULT CompleteConnect(IPin& peer) override;
    void BreakConnect() override;

private:
    ComPtr<IMemInputPin> m_receiver;
    ComPtr<IMemAllocator> m_allocator;
};

/// The receiving end of the push transport.
/// Watches what reaches one input pin, on the streaming thread, before the pin acts on it.
struct IInputPinObserver {
    virtual void OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
    virtual void OnReceive(IMediaSample& sample) = 0;

protected:
    ~IInputPinObserver() = default;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(CBaseFilter& filter, QString name) : CBasePin(filter, PinDirection::Input, std::move(name)) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    void Inactive() override;

    ComPtr<IMemAllocator> GetAllocator() override;
    AllocatorProperties GetAllocatorRequirements() override { return {}; }
    HRESULT NotifyAllocator(IMemAllocator& allocator, bool readOnly) override;
    /// Checks the state and adopts a type that rides on the sample. An override calls this first and goes on only
    /// after S_OK.
    HRESULT Receive(IMediaSample& sample) override;

    /// S_OK, S_FALSE while flushing, or why no data can be taken.
    HRESULT CheckStreaming() const;
    bool IsFlushing() const { return m_flushing; }
    bool IsReadOnly() const { return m_readOnly; }
    IMemAllocator* Allocator() const { return m_allocator; }
    /// Sends a quality message to the pin upstream.
    HRESULT PassNotify(const Quality& quality);
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    /// The pin keeps one observer; null removes it.
    void SetObserver(std::shared_ptr<IInputPinObserver> observer);

protected:
    void BreakConnect() override;

private:
    ComPtr<IMemAllocator> m_allocator;
    bool m_readOnly = false;
    std::atomic<bool> m_flushing = false;
    Guarded<std::shared_ptr<IInputPinObserver>> m_observer;
};
