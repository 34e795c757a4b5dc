/*
 * Moves samples from the active input to the output, and holds the threads of the other inputs in
 * Receive until they are activated, flushed or stopped. An input keeps its receive lock while it
 * passes a sample on, so taking that lock is how other methods wait for the sample to be through.
 * Flushes take the state lock first and must not wait for the receive lock until downstream has
 * been released. Type checks ask both neighbours of the switcher, and seeking goes out to all
 * connected streams.
 */
#include "filters/decoders/switcher/StreamSwitcherPins.h"

#include "filters/decoders/switcher/StreamSwitcherFilter.h"
#include "platform/graph/ClassRegistry.h"
#include "util/GraphHelpers.h"
#include "util/OutsideFilters.h"

namespace {

// Outside filters with known habits.
constexpr CLSID kReconnectingFilterClsid = "138130AF-A79B-45D5-B4AA-87697457BA87"_guid;
constexpr CLSID kMatrixMixerClsid = "AEFA5024-215A-4FC7-97A4-1043C86FD0B8"_guid;

// An upstream allocator with 3 buffers gets 8 here; one with more keeps its number.
constexpr int kLeastAudioBuffers = 8;

struct Origin {
    /// Empty unless the stream comes from a file.
    QString name;
    // Whether Receive may block without holding up another stream.
    bool hasOwnThread = true;
};

// Cuts the base name to eight characters and keeps the extension: \"C:\\Music\\longsongname.mp3\"
// becomes \"longsong...mp3\". A path that ends in a slash has no last part and is used whole.
QString ShortNameOf(const QString& path)
{
    constexpr qsizetype kLongestBase = 8;
    QString name = QString(path).replace(u'\\', u'/').section(u'/', -1);
    if (name.isEmpty())
        name = path;
    const qsizetype baseLength = name.contains(u'.') ? name.lastIndexOf(u'.') : name.size();
    return baseLength > kLongestBase ? name.first(kLongestBase) + ".." + name.sliced(baseLength) : name;
}

// Walks from filter to filter against the stream until a file source or an unconnected pin,
// following one input pin of each filter.
Origin TraceUpstream(IPin& input)
{
    Origin origin;
    QString streamName;
    bool forks = false;
    bool splitterHasThreads = false;
    for (IPin* pin = &input; const ComPtr<IPin> peer = pin ? pin->ConnectedTo() : nullptr;) {
        IBaseFilter& filter = peer->Filter();
        const PinTally pins = TallyPins(&filter);
        // Where several filters on the way have more than one output, the one nearest the source
        // names the stream.
        if (pins.outputs > 1)
            streamName = peer->Name();
        forks |= pins.inputs > 1 || pins.outputs > 1;
        splitterHasThreads |= filter.GetClassID() == kOutsideSplitterClsid;

        if (const auto source = ComQuery<IFileSourceFilter>(&filter); source && !source->GetCurFile().isEmpty()) {
            origin.name = ShortNameOf(source->GetCurFile()) + (streamName.isEmpty() ? "" : " / " + streamName);
            break;
        }
        pin = FindPinByDirection(&filter, PinDirection::Input);
    }
    // Beyond a filter with several inputs or outputs, one thread may serve several streams, and
    // blocking it would stop them all. The outside splitter is exempt from this.
    origin.hasOwnThread = splitterHasThreads || !forks;
    return origin;
}

} // namespace

CStreamSwitcherInputPin::CStreamSwitcherInputPin(CStreamSwitcherFilter& filter, QString name)
    : CBaseInputPin(filter, std::move(name)), m_switcher(filter)
{
    AllowReconnectionWhileActive();
}

void* CStreamSwitcherInputPin::NonDelegatingQueryInterface(const IID& iid)
{
    // To any other peer the pin looks as if it had no IPinConnection at all.
    if (iid == IPinConnection::kIid && QueryPinOwnerClsid(ConnectedTo()) != kReconnectingFilterClsid)
        return nullptr;
    if (void* found = FindInterface<IStreamSwitcherInputPin, IPinConnection>(this, iid))
        return found;
    return CBaseInputPin::NonDelegatingQueryInterface(iid);
}

bool CStreamSwitcherInputPin::IsActiveInput() const
{
    return m_switcher.ActiveInput() == this;
}

HRESULT CStreamSwitcherInputPin::CheckMediaType(const CMediaType& type)
{
    return m_switcher.CheckMediaType(type);
}

HRESULT CStreamSwitcherInputPin::QueryAccept(const CMediaType& type)
{
    return CheckMediaType(type) == S_OK ? m_switcher.m_output.CheckDownstreamAccepts(type) : S_FALSE;
}

HRESULT CStreamSwitcherInputPin::CheckConnect(IPin& peer)
{
    // Connecting the switcher's own output to its input would close a loop.
    return &peer == &m_switcher.m_output ? E_FAIL : CBaseInputPin::CheckConnect(peer);
}

HRESULT CStreamSwitcherInputPin::ReceiveConnection(IPin& connector, const CMediaType& type)
{
    // Checked here too, because a type that the renderer refuses could not be passed on after a
    // reconnection.
    if (m_switcher.m_output.CheckDownstreamAccepts(type) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return CBaseInputPin::ReceiveConnection(connector, type);
}

HRESULT CStreamSwitcherInputPin::CompleteConnect(IPin&)
{
    // Comes first, as it may make this input the active one and adds the next free pin.
    m_switcher.OnInputConnected(*this);
    const Origin origin = TraceUpstream(*this);
    if (!origin.name.isEmpty())
        SetName(origin.name);
    m_mayBlock = origin.hasOwnThread;
    CAutoLock lock(m_receiveLock);
    // An event left over from an earlier connection must not swallow this stream's end.
    m_endOfStreamEvent = nullptr;
    return S_OK;
}

void CStreamSwitcherInputPin::Inactive()
{
    // The pin has to stop before the wake-up, so that a thread held in Receive finds it stopped
    // and returns instead of waiting again.
    CBaseInputPin::Inactive();
    Wake();
}

void CStreamSwitcherInputPin::WaitUntilIdle()
{
    // Receive holds this lock throughout PassOn but not while it waits for its turn, so a
    // held-back input counts as idle.
    CAutoLock lock(m_receiveLock);
}

HRESULT CStreamSwitcherInputPin::Receive(IMediaSample& sample)
{
    // The state is checked anew after each wake-up, since a flush or a stop also ends the wait. A
    // sample that is held back is not lost: it is the first to go out once the input becomes
    // active.
    for (HRESULT state = CBaseInputPin::Receive(sample);; state = CheckStreaming()) {
        if (state != S_OK)
            return state;
        // The input is checked under the lock, so that ActivateInput, which clears the active
        // input and then takes this lock, cannot miss a sample on its way.
        if (CAutoLock lock(m_receiveLock); IsActiveInput())
            return PassOn(sample);
        if (!m_mayBlock)
            return E_FAIL;
        m_changed.Wait();
    }
}

HRESULT CStreamSwitcherInputPin::PassOn(IMediaSample& sample)
{
    CStreamSwitcherOutputPin& pin = m_switcher.m_output;
    // Anything but media data goes on as it is, without a buffer of the output or a transform.
    if (sample.Properties().streamId != AM_STREAM_MEDIA)
        return pin.Deliver(sample);

    const auto buffer = pin.GetDeliveryBuffer();
    if (!buffer)
        return buffer.Code();
    IMediaSample& output = **buffer;
    output.Properties() = sample.Properties();
    // A type attached to the input sample describes the input's format. Deliver attaches the
    // output's own type when that changes.
    output.Properties().mediaType.reset();
    // The type is changed before Transform runs, so the conversion finds the new format on the
    // output pin.
    if (const CMediaType type = m_switcher.MakeOutputMediaType(CurrentMediaType()); type != pin.CurrentMediaType()) {
        pin.ChangeType(type);
        m_switcher.OnOutputMediaTypeChanged();
    }

    const HRESULT result = m_switcher.Transform(*this, sample, output);
    if (result != S_FALSE)
        return result == S_OK ? pin.Deliver(output) : result;
    // A dropped sample is no error for the upstream filter, which goes on sending. The event is
    // sent for the first drop only, as long as the flag stays set.
    if (!std::exchange(m_reportedSkip, true))
        m_switcher.NotifyEvent(EC_QUALITY_CHANGE);
    return S_OK;
}

bool CStreamSwitcherInputPin::LeadsThrough() const
{
    return IsConnected() && m_switcher.m_output.IsConnected();
}

HRESULT CStreamSwitcherInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CAutoLock lock(m_receiveLock);
    // Stored for inactive inputs too, though only the active one's goes downstream.
    CBaseInputPin::NewSegment(start, stop, rate);
    // Another input's segment would reach the renderer beside the active one's samples, on a second thread.
    return IsActiveInput() ? m_switcher.DeliverNewSegment(start, stop, rate) : S_OK;
}

HRESULT CStreamSwitcherInputPin::EndOfStream()
{
    CAutoLock lock(m_receiveLock);
    if (!LeadsThrough())
        return VFW_E_NOT_CONNECTED;
    // Someone waits for this end through NotifyEndOfStream, so it sets the event and does not
    // reach the renderer. That call takes the receive lock a second time on this thread.
    if (m_endOfStreamEvent) {
        NotifyEndOfStream(nullptr);
        return S_OK;
    }
    // An inactive stream may end without ending the playback of the active one.
    return IsActiveInput() ? m_switcher.m_output.DeliverEndOfStream() : S_OK;
}

HRESULT CStreamSwitcherInputPin::BeginFlush()
{
    CAutoLock lock(m_switcher.StateLock());
    if (!LeadsThrough())
        return VFW_E_NOT_CONNECTED;
    // The receive lock is not taken here: a thread blocked in the renderer may hold it until the
    // flush arrives there. The pin starts flushing before the wake-up, so a held-back thread gives
    // up its sample.
    CBaseInputPin::BeginFlush();
    Wake();
    if (IsActiveInput())
        m_switcher.m_output.DeliverBeginFlush();
    return S_OK;
}

HRESULT CStreamSwitcherInputPin::EndFlush()
{
    CAutoLock lock(m_switcher.StateLock());
    if (!LeadsThrough())
        return VFW_E_NOT_CONNECTED;
    // The old sample has to be through before the flush ends downstream, or it would arrive there
    // as new data. The input itself accepts samples again only after that.
    WaitUntilIdle();
    if (IsActiveInput())
        m_switcher.DeliverEndFlush();
    return CBaseInputPin::EndFlush();
}

void CStreamSwitcherInputPin::NotifyEndOfStream(CAMEvent* event)
{
    CAutoLock lock(m_receiveLock);
    // An event that is replaced or cleared gets set, so whoever waits on it is not left hanging.
    if (CAMEvent* previous = std::exchange(m_endOfStreamEvent, event))
        previous->Set();
}

void CStreamSwitcherInputPin::DynamicDisconnect()
{
    // Both locks, in the filter's lock order, keep a flush or a sample from running while the
    // connection goes away.
    CAutoLock stateLock(m_switcher.StateLock());
    CAutoLock receiveLock(m_receiveLock);
    Disconnect();
}

CStreamSwitcherOutputPin::CStreamSwitcherOutputPin(CStreamSwitcherFilter& filter)
    : CBaseOutputPin(filter, "Out"), m_switcher(filter)
{}

void* CStreamSwitcherOutputPin::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = m_seeking.NonDelegatingQueryInterface(iid))
        return found;
    return CBaseOutputPin::NonDelegatingQueryInterface(iid);
}

ComPtr<IPin> CStreamSwitcherOutputPin::UpstreamPin() const
{
    // Null when there is no active input or when it is unconnected.
    const CStreamSwitcherInputPin* input = m_switcher.ActiveInput();
    return input ? input->ConnectedTo() : nullptr;
}

std::vector<CMediaType> CStreamSwitcherOutputPin::EnumMediaTypes()
{
    const auto upstream = UpstreamPin();
    return upstream ? upstream->EnumMediaTypes() : std::vector<CMediaType>();
}

HRESULT CStreamSwitcherOutputPin::CheckMediaType(const CMediaType& type)
{
    return m_switcher.CheckMediaType(type);
}

HRESULT CStreamSwitcherOutputPin::QueryAccept(const CMediaType& type)
{
    const auto upstream = UpstreamPin();
    // The upstream filter has a say because the switcher does not choose its input's type by
    // itself.
    return upstream && CheckMediaType(type) == S_OK ? upstream->QueryAccept(type) : S_FALSE;
}

HRESULT CStreamSwitcherOutputPin::CheckDownstreamAccepts(const CMediaType& type)
{
    const auto downstream = ConnectedTo();
    // A peer with IPinConnection can say whether it takes the type while running; a refusal still
    // leaves the ordinary question. Without a peer, any type will do.
    if (const auto dynamic = ComQuery<IPinConnection>(downstream); dynamic && dynamic->DynamicQueryAccept(type) == S_OK)
        return S_OK;
    return downstream ? downstream->QueryAccept(type) : S_OK;
}

HRESULT CStreamSwitcherOutputPin::CheckConnect(IPin& peer)
{
    if (!IsAudioSinkFilter(&peer.Filter()) && peer.Filter().GetClassID() != kMatrixMixerClsid)
        return E_FAIL;
    // DecideBufferSize relies on this check, as it uses the active input without testing for null.
    return UpstreamPin() ? CBaseOutputPin::CheckConnect(peer) : E_UNEXPECTED;
}

AllocatorProperties CStreamSwitcherOutputPin::DecideBufferSize()
{
    const IMemAllocator* allocator = m_switcher.ActiveInput()->Allocator();
    AllocatorProperties properties = allocator ? allocator->GetProperties() : AllocatorProperties();
    if (CurrentMediaType().majortype == MEDIATYPE_Audio)
        properties.bufferCount = std::max(properties.bufferCount, kLeastAudioBuffers);
    return properties;
}

void CStreamSwitcherOutputPin::ChangeType(const CMediaType& type)
{
    SetMediaType(type);
    m_typeIsNew = true;
}

HRESULT CStreamSwitcherOutputPin::Deliver(IMediaSample& sample)
{
    // The type goes with the first media sample after a change. Other samples are tested first and
    // leave the flag alone, so they cannot use it up.
    if (sample.Properties().streamId == AM_STREAM_MEDIA && std::exchange(m_typeIsNew, false))
        sample.Properties().mediaType = CurrentMediaType();
    return CBaseOutputPin::Deliver(sample);
}

HRESULT CStreamSwitcherOutputPin::Render(IPin& output, IGraphBuilder& graph)
{
    const auto renderer = CreateFilter(CLSID_DSoundRender);
    if (!renderer || Failed(graph.AddFilter(**renderer, "Default DirectSound Device")))
        return E_FAIL;
    if (IPin* input = FindFreePin(*renderer, PinDirection::Input);
        input && Succeeded(graph.ConnectDirect(output, *input, nullptr)))
        return S_OK;
    // A renderer that could not be connected must not stay behind in the graph.
    graph.RemoveFilter(**renderer);
    return E_FAIL;
}

HRESULT CStreamSwitcherOutputPin::TellEveryStream(const std::function<HRESULT(IMediaSeeking&)>& tell)
{
    // Inactive streams are told as well, so that they stay in step and a later switch goes on from
    // the same place. Only the active stream's answer counts, and without a connected active input
    // it is E_NOTIMPL.
    HRESULT activeResult = E_NOTIMPL;
    for (const CStreamSwitcherInputPin* input : m_switcher.ConnectedInputs()) {
        const auto seeking = ComQuery<IMediaSeeking>(input->ConnectedTo());
        const HRESULT result = seeking ? tell(*seeking) : E_NOTIMPL;
        if (input->IsActiveInput())
            activeResult = result;
    }
    return activeResult;
}

HRESULT CStreamSwitcherOutputPin::CStreamSwitcherPassThru::SetPositions(SeekPosition current, SeekPosition stop)
{
    return m_pin.TellEveryStream([&](IMediaSeeking& stream) { return stream.SetPositions(current, stop); });
}

HRESULT CStreamSwitcherOutputPin::CStreamSwitcherPassThru::SetRate(double rate)
{
    // A rate of zero is refused before any stream hears of it.
    return rate == 0 ? E_INVALIDARG
                     : m_pin.TellEveryStream([&](IMediaSeeking& stream) { return stream.SetRate(rate); });
}
