/*
 * Negotiates connections between pins and moves samples and stream events over them. The
 * connecting pin proposes types one by one, takes each through its own checks, lets the receiver
 * do the same, and then completes its side; a failure at any step undoes the attempt. An output
 * pin settles the allocator while completing, then commits it when the filter leaves the stopped
 * state. Samples go straight to the receiver's `IMemInputPin`, while segments, flushes and the end
 * of the stream go through the connected `IPin`.
 */
#include "platform/graph/BasePin.h"

#include "platform/graph/MemAllocator.h"

namespace {

/// Whether a failure says more than that the type did not suit.
bool IsSpecificFailure(HRESULT result)
{
    return result != E_FAIL && result != E_INVALIDARG && result != VFW_E_TYPE_NOT_ACCEPTED;
}

} // namespace

CBasePin::CBasePin(CBaseFilter& filter, PinDirection direction, QString name)
    : m_filter(filter), m_direction(direction), m_name(std::move(name))
{}

void* CBasePin::NonDelegatingQueryInterface(const IID& iid)
{
    return FindInterface<IUnknown, IPin, IQualityControl>(this, iid);
}

QString CBasePin::Name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void CBasePin::SetName(const QString& name)
{
    std::lock_guard lock(m_mutex);
    m_name = name;
}

ComPtr<IPin> CBasePin::ConnectedTo() const
{
    std::lock_guard lock(m_mutex);
    return m_peer;
}

void CBasePin::SetPeer(ComPtr<IPin> peer)
{
    std::lock_guard lock(m_mutex);
    m_connected = peer != nullptr;
    // The old peer ends up in the parameter, which outlives the lock, so its release does not run
    // under the mutex.
    std::swap(m_peer, peer);
}

std::optional<CMediaType> CBasePin::ConnectionMediaType() const
{
    std::lock_guard lock(m_mutex);
    return m_peer ? std::optional(m_type) : std::nullopt;
}

HRESULT CBasePin::SetMediaType(const CMediaType& type)
{
    std::lock_guard lock(m_mutex);
    m_type = type;
    return S_OK;
}

Segment CBasePin::CurrentSegment() const
{
    std::lock_guard lock(m_mutex);
    return m_segment;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    std::lock_guard lock(m_mutex);
    m_segment = {start, stop, rate};
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const CMediaType& type)
{
    // Each refusal, failures included, becomes S_FALSE: the question was answered, and the answer
    // is no.
    return CheckMediaType(type) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::CheckConnect(IPin& peer)
{
    return peer.Direction() == m_direction ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::Connect(IPin& receiver, const CMediaType* type)
{
    {
        // Held for the checks only. `AttemptConnection` takes the lock anew for each type and lets
        // go of it while the receiver answers.
        CAutoLock lock(m_filter.StateLock());
        if (IsConnected())
            return VFW_E_ALREADY_CONNECTED;
        if (!m_filter.IsStopped())
            return VFW_E_NOT_STOPPED;
    }
    // A complete type is the caller's final word: it is tried alone, and its failure is returned
    // as it is.
    if (type && !type->IsPartiallySpecified())
        return AttemptConnection(receiver, *type);

    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    // The receiver's types are tried before this pin's own. A partial type from the caller only
    // filters both lists.
    for (IPin* proposer : {&receiver, static_cast<IPin*>(this)}) {
        for (const CMediaType& proposed : proposer->EnumMediaTypes()) {
            if (type && !proposed.MatchesPartial(*type))
                continue;
            const HRESULT result = AttemptConnection(receiver, proposed);
            if (Succeeded(result))
                return result;
            // The first telling failure is kept. If three types fail with E_FAIL,
            // VFW_E_NO_TRANSPORT and VFW_E_NOT_STOPPED, the caller gets VFW_E_NO_TRANSPORT.
            if (failure == VFW_E_NO_ACCEPTABLE_TYPES && IsSpecificFailure(result))
                failure = result;
        }
    }
    return failure;
}

HRESULT CBasePin::BeginConnection(IPin& peer, const CMediaType& type)
{
    RETURN_IF_FAILED(CheckConnect(peer));
    // S_FALSE also refuses, but would pass for success if returned as it is, so it becomes a real
    // failure code.
    if (const HRESULT verdict = CheckMediaType(type); verdict != S_OK)
        return Failed(verdict) && IsSpecificFailure(verdict) ? verdict : VFW_E_TYPE_NOT_ACCEPTED;
    // The peer is set before the type, so an override of `SetMediaType` can already ask
    // `ConnectedTo`. If the type then fails, the caller undoes this with `DropConnection`.
    SetPeer(&peer);
    return SetMediaType(type);
}

HRESULT CBasePin::AttemptConnection(IPin& receiver, const CMediaType& type)
{
    std::unique_lock lock(m_filter.StateLock());
    HRESULT result = BeginConnection(receiver, type);
    if (Succeeded(result)) {
        // The receiver takes its own filter's lock. Holding ours across that call would order the two locks by
        // which side began, and a graph search tries the same two filters both ways round.
        lock.unlock();
        result = receiver.ReceiveConnection(*this, type);
        lock.lock();
    }
    if (Succeeded(result)) {
        // The receiver has completed its side by now, so a failure here must disconnect it as well
        // as this pin.
        result = CompleteConnect(receiver);
        if (Failed(result))
            receiver.Disconnect();
    }
    if (Failed(result))
        DropConnection();
    return result;
}

HRESULT CBasePin::ReceiveConnection(IPin& connector, const CMediaType& type)
{
    // This path comes before the state lock because it runs on a streaming thread, which must not
    // take that lock. It changes the type alone: the peer and the allocator stay, and
    // `CompleteConnect` is not called again.
    if (m_reconnectsWhileActive && ConnectedTo() == &connector)
        return CheckMediaType(type) == S_OK ? SetMediaType(type) : VFW_E_TYPE_NOT_ACCEPTED;
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;

    CAutoLock lock(m_filter.StateLock());
    if (!m_filter.IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT result = BeginConnection(connector, type);
    if (Succeeded(result))
        result = CompleteConnect(connector);
    if (Failed(result))
        DropConnection();
    return result;
}

HRESULT CBasePin::Disconnect()
{
    CAutoLock lock(m_filter.StateLock());
    if (!IsConnected())
        return S_FALSE;
    if (!m_filter.IsStopped())
        return VFW_E_NOT_STOPPED;
    DropConnection();
    return S_OK;
}

void CBasePin::DropConnection()
{
    // Runs while the peer and the type are still set, so an override can use them. It may also
    // follow a `CheckConnect` that failed, and so must cope with a half-made connection.
    BreakConnect();
    SetPeer(nullptr);
    // The qualified call clears the stored type without running an override, which would take the
    // empty type for a new agreement.
    CBasePin::SetMediaType({});
}

HRESULT CBaseOutputPin::CheckConnect(IPin& peer)
{
    RETURN_IF_FAILED(CBasePin::CheckConnect(peer));
    // Kept from the first check on, since `CompleteConnect` and `Deliver` use it; `BreakConnect`
    // lets it go.
    m_receiver = ComQuery<IMemInputPin>(&peer);
    return m_receiver ? S_OK : VFW_E_NO_TRANSPORT;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin&)
{
    const AllocatorProperties ours = DecideBufferSize();
    const AllocatorProperties theirs = m_receiver->GetAllocatorRequirements();
    m_allocator = m_receiver->GetAllocator();
    if (!m_allocator)
        m_allocator = MakeCom<CMemAllocator>();
    // The larger demand wins for each value: 3 buffers of 1000 against 1 of 4096 gives 3 of 4096.
    // If neither side asks for buffers, there is still one.
    RETURN_IF_FAILED(m_allocator->SetProperties(
        {std::max({ours.bufferCount, theirs.bufferCount, 1}), std::max(ours.bufferSize, theirs.bufferSize)}));
    return m_receiver->NotifyAllocator(*m_allocator, SharesSamples());
}

void CBaseOutputPin::BreakConnect()
{
    m_allocator = nullptr;
    m_receiver = nullptr;
}

HRESULT CBaseOutputPin::Active()
{
    // `GetDeliveryBuffer` draws on this allocator, so it is committed before the filter streams
    // and decommitted in `Inactive`.
    return m_allocator ? m_allocator->Commit() : VFW_E_NO_ALLOCATOR;
}

void CBaseOutputPin::Inactive()
{
    if (m_allocator)
        m_allocator->Decommit();
}

Result<ComPtr<IMediaSample>> CBaseOutputPin::GetDeliveryBuffer()
{
    return m_allocator ? m_allocator->GetBuffer() : Failure{VFW_E_NOT_CONNECTED};
}

HRESULT CBaseOutputPin::Deliver(IMediaSample& sample)
{
    return m_receiver ? m_receiver->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    const auto peer = ConnectedTo();
    return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    const auto peer = ConnectedTo();
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    const auto peer = ConnectedTo();
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    const auto peer = ConnectedTo();
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

void* CBaseInputPin::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IMemInputPin>(this, iid))
        return found;
    return CBasePin::NonDelegatingQueryInterface(iid);
}

HRESULT CBaseInputPin::BeginFlush()
{
    // From here `CheckStreaming` answers S_FALSE, so `Receive` turns samples away until
    // `EndFlush`.
    m_flushing = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush()
{
    m_flushing = false;
    return S_OK;
}

void CBaseInputPin::Inactive()
{
    // A stop in the middle of a flush ends it; otherwise the next start would still refuse
    // samples.
    m_flushing = false;
    if (m_allocator)
        m_allocator->Decommit();
}

void CBaseInputPin::BreakConnect()
{
    m_allocator = nullptr;
}

ComPtr<IMemAllocator> CBaseInputPin::GetAllocator()
{
    // Until `NotifyAllocator` has stored one, each call makes a new allocator, which this pin does
    // not keep.
    return m_allocator ? m_allocator : ComPtr<IMemAllocator>(MakeCom<CMemAllocator>());
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator& allocator, bool readOnly)
{
    m_allocator = &allocator;
    m_readOnly = readOnly;
    return S_OK;
}

HRESULT CBaseInputPin::CheckStreaming() const
{
    // The stopped state outranks a flush: a stopped filter gives a failure even while the flag is
    // set.
    if (Filter().IsStopped())
        return VFW_E_WRONG_STATE;
    return m_flushing ? S_FALSE : S_OK;
}

HRESULT CBaseInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    // The local pointer keeps the observer alive through the call, even if `SetObserver` replaces
    // it meanwhile.
    if (const std::shared_ptr<IInputPinObserver> observer = m_observer.Get())
        observer->OnNewSegment(start, stop, rate);
    return CBasePin::NewSegment(start, stop, rate);
}

void CBaseInputPin::SetObserver(std::shared_ptr<IInputPinObserver> observer)
{
    m_observer.Exchange(std::move(observer));
}

HRESULT CBaseInputPin::Receive(IMediaSample& sample)
{
    if (const std::shared_ptr<IInputPinObserver> observer = m_observer.Get())
        observer->OnReceive(sample);
    // A sample that a flush turns away still brings its type: the sender counts it as announced.
    const std::optional<CMediaType>& type = sample.Properties().mediaType;
    // A type equal to the current one costs just the comparison. A new one must pass
    // `CheckMediaType` before `SetMediaType` sees it; if either refuses, the graph is told to
    // abort.
    if (type && *type != CurrentMediaType() && (CheckMediaType(*type) != S_OK || Failed(SetMediaType(*type)))) {
        Filter().NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED);
        return VFW_E_INVALIDMEDIATYPE;
    }
    return CheckStreaming();
}

HRESULT CBaseInputPin::PassNotify(const Quality& quality)
{
    // Quality messages travel against the data, to the connected output pin. When unconnected, or
    // if that pin lacks the interface, the result is VFW_E_NOT_FOUND.
    const auto upstream = ComQuery<IQualityControl>(ConnectedTo());
    return upstream ? upstream->Notify(quality) : VFW_E_NOT_FOUND;
}
