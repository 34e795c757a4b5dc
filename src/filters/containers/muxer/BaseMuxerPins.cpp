/*
 * Receives the streams of a multiplexer, queues them for its thread, and gives that thread the bit
 * stream it writes the container to. `Receive` copies a sample, shifts its times by the segment
 * start, flags it and passes it to `QueuePacket`; the multiplexer's thread looks at the head of
 * the queue and removes it with `TakeQueuedPacket`. `m_accept` links the two sides: it is cleared
 * when the queue fills and set when room returns or the thread runs short. The output pin makes
 * its bit stream on demand and drops it at the end of the stream or the connection.
 */
#include "filters/containers/muxer/BaseMuxerPins.h"

#include "filters/containers/muxer/BaseMuxerFilter.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/Seeking.h"
#include "util/GraphHelpers.h"

namespace {

std::atomic<int> g_nextStreamId = 0;

/// PCM, float and extensible audio must name their own kind of samples.
bool HasFittingWaveSubtype(const CMediaType& type)
{
    const auto* wave = type.Format<WAVEFORMATEX>();
    if (!wave)
        return true;
    const uint16_t tag = wave->wFormatTag;
    if (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_IEEE_FLOAT && tag != WAVE_FORMAT_EXTENSIBLE)
        return true;
    // A float or extensible tag may also go under `MEDIASUBTYPE_PCM`, and the last three subtypes
    // fit any of the three tags. A PCM tag with a float subtype fits nothing here and is refused.
    return type.subtype == FourCCGuid(tag) ||
           (type.subtype == MEDIASUBTYPE_PCM && (tag == WAVE_FORMAT_EXTENSIBLE || tag == WAVE_FORMAT_IEEE_FLOAT)) ||
           type.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO || type.subtype == MEDIASUBTYPE_DOLBY_AC3 ||
           type.subtype == MEDIASUBTYPE_DTS;
}

} // namespace

REFERENCE_TIME UpstreamDuration(IPin& peer)
{
    ComPtr<IMediaSeeking> seeking = ComQuery<IMediaSeeking>(PinOwnerFilter(&peer));
    if (!seeking)
        seeking = ComQuery<IMediaSeeking>(&peer);
    return seeking ? seeking->GetDuration().ValueOr(0) : 0;
}

CBaseMuxerInputPin::CBaseMuxerInputPin(const QString& name, CBaseMuxerFilter& filter)
    : CBaseInputPin(filter, name), m_muxer(filter), m_streamId(g_nextStreamId++)
{}

void* CBaseMuxerInputPin::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IBaseMuxerRelatedPin, IPropertyBag, IPropertyBag2, IDSMPropertyBag>(this, iid))
        return found;
    return CBaseInputPin::NonDelegatingQueryInterface(iid);
}

bool CBaseMuxerInputPin::CarriesSubtitles() const
{
    const auto type = ConnectionMediaType();
    return type && (type->majortype == MEDIATYPE_Subtitle || type->majortype == MEDIATYPE_Text);
}

HRESULT CBaseMuxerInputPin::CheckMediaType(const CMediaType& type)
{
    // Comes before the look at the major type, so a type that one of the later lines would accept
    // is still refused when its wave format and subtype disagree.
    if (!HasFittingWaveSubtype(type))
        return E_INVALIDARG;
    if (type.majortype == MEDIATYPE_Video || type.majortype == MEDIATYPE_Subtitle)
        return S_OK;
    if (type.majortype == MEDIATYPE_Audio && type.formattype != FORMAT_VorbisFormat)
        return S_OK;
    if (type.majortype == MEDIATYPE_Text && type.subtype.IsNull() && type.formattype == FORMAT_None)
        return S_OK;
    return E_INVALIDARG;
}

HRESULT CBaseMuxerInputPin::CompleteConnect(IPin& peer)
{
    RETURN_IF_FAILED(CBaseInputPin::CompleteConnect(peer));
    m_duration = UpstreamDuration(peer);
    CopyUpstreamProperties(peer);
    // This pin is now taken, so the filter has to offer another. Nothing is added if a free one
    // remains, for instance after an earlier input was disconnected.
    m_muxer.AddInput();
    return S_OK;
}

void CBaseMuxerInputPin::CopyUpstreamProperties(IPin& peer)
{
    // Climbs from the peer to its filter, then to the pin feeding that filter, until there is
    // none. Later values overwrite earlier ones.
    for (IPin* pin = &peer; pin; pin = PeerOfInputPin(PinOwnerFilter(pin))) {
        const auto bag = ComQuery<IDSMPropertyBag>(pin);
        if (!bag)
            continue;
        const QStringList names = bag->GetPropertyInfo(0, bag->CountProperties());
        const QVariantList values = bag->Read(names);
        for (qsizetype i = 0; i < names.size(); ++i) {
            // Empty values are skipped, so a title set near this pin is not blanked by an empty
            // one further up.
            if (i < values.size() && values[i].canConvert<QString>() && !values[i].toString().isEmpty())
                SetProperty(names[i], values[i].toString());
        }
    }
}

void CBaseMuxerInputPin::BreakConnect()
{
    CBaseInputPin::BreakConnect();
    RemoveAllProperties();
}

HRESULT CBaseMuxerInputPin::Active()
{
    m_latestStart = kNoTime;
    m_endOfStream = false;
    m_nextIndex = 0;
    {
        std::lock_guard lock(m_queueMutex);
        // `Inactive` leaves packets behind for the muxing thread, so leftovers of the last run are
        // dropped here, before the pin becomes active again.
        m_queue.clear();
    }
    m_accept.Set();
    return CBaseInputPin::Active();
}

void CBaseMuxerInputPin::Inactive()
{
    // What the queue holds stays for the muxing thread, which writes it before it ends the file.
    m_accept.Set();
    CBaseInputPin::Inactive();
}

HRESULT CBaseMuxerInputPin::Receive(IMediaSample& sample)
{
    // Held while `QueuePacket` waits for room too, so an end of stream cannot overtake the sample
    // before it.
    std::lock_guard receiving(m_receiveMutex);
    RETURN_IF_FAILED(CBaseInputPin::Receive(sample));

    auto packet = std::make_unique<MuxerQueuedPacket>();
    packet->pin = this;
    const ByteSpan data = sample.Data();
    packet->data.assign(data.begin(), data.end());

    const SampleProperties& properties = sample.Properties();
    const CMediaType& type = CurrentMediaType();
    // Each sample of audio without temporal compression can be decoded by itself, so it counts as
    // a sync point even if upstream did not say so.
    if (properties.syncPoint || (type.majortype == MEDIATYPE_Audio && !type.bTemporalCompression))
        packet->flags |= MuxerQueuedPacket::SyncPoint;
    if (properties.start) {
        const REFERENCE_TIME segmentStart = CurrentSegment().start;
        packet->flags |= MuxerQueuedPacket::TimeValid;
        packet->start = *properties.start + segmentStart;
        // Without a stop time the packet gets a length of 0. With a segment start of 1000, a
        // sample from 40 to 80 becomes 1040 to 1080.
        packet->stop = properties.stop.value_or(*properties.start) + segmentStart;
        // A sync point that goes back in time loses that flag and becomes unreliable: after 900,
        // one at 800 is marked and `m_latestStart` stays at 900. `TakeNextPacket` then takes it at
        // once instead of sorting it. Packets that are not sync points may go back unmarked, as
        // reordered video frames do.
        if (packet->IsSyncPoint() && packet->start < m_latestStart)
            packet->flags = (packet->flags & ~MuxerQueuedPacket::SyncPoint) | MuxerQueuedPacket::Unreliable;
        m_latestStart = std::max(m_latestStart, packet->start);
    } else if (packet->IsSyncPoint()) {
        packet->flags = (packet->flags & ~MuxerQueuedPacket::SyncPoint) | MuxerQueuedPacket::Unreliable;
    }
    if (properties.discontinuity)
        packet->flags |= MuxerQueuedPacket::Discontinuity;
    packet->index = m_nextIndex++;
    QueuePacket(std::move(packet));
    return S_OK;
}

HRESULT CBaseMuxerInputPin::EndOfStream()
{
    std::lock_guard receiving(m_receiveMutex);
    auto packet = std::make_unique<MuxerQueuedPacket>();
    packet->pin = this;
    packet->flags = MuxerQueuedPacket::EndOfStream;
    // Goes through the same queue as the samples, so the multiplexer's thread meets it only after
    // the last of them.
    QueuePacket(std::move(packet));
    m_endOfStream = true;
    return S_OK;
}

HRESULT CBaseMuxerInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    // Keeps the segment from changing while `Receive` adds its start to a sample's times.
    std::lock_guard receiving(m_receiveMutex);
    return CBaseInputPin::NewSegment(start, stop, rate);
}

bool CBaseMuxerInputPin::IsStreaming() const
{
    return !m_muxer.IsStopped() && CheckStreaming() == S_OK;
}

void CBaseMuxerInputPin::QueuePacket(std::unique_ptr<MuxerQueuedPacket> packet)
{
    constexpr int kMostWaits = 1000;
    // Gives up after 1000 waits of 1 ms, about a second, and the packet is then queued beyond the
    // limit. The queue mutex is not held here, since the multiplexer's thread needs it to make
    // room.
    for (int waits = 0; waits < kMostWaits && IsStreaming() && !m_accept.Wait(std::chrono::milliseconds(1)); ++waits) {
    }
    // The wait also ends on a stop or flush, and then the packet is dropped.
    if (!IsStreaming())
        return;
    std::lock_guard lock(m_queueMutex);
    m_queue.push_back(std::move(packet));
    // The 100th packet closes the queue. After `AcceptMore` has opened a full one, the next packet
    // closes it again, so it grows by little at a time.
    if (m_queue.size() >= kQueueRoom)
        m_accept.Clear();
}

std::unique_ptr<MuxerQueuedPacket> CBaseMuxerInputPin::TakeQueuedPacket()
{
    std::lock_guard lock(m_queueMutex);
    if (m_queue.empty())
        return nullptr;
    auto packet = std::move(m_queue.front());
    m_queue.pop_front();
    // Going from 100 to 99 opens the queue; one that has grown to 105 stays closed until it is
    // below 100.
    if (m_queue.size() < kQueueRoom)
        m_accept.Set();
    return packet;
}

// The output

CBaseMuxerOutputPin::CBaseMuxerOutputPin(const QString& name, CBaseMuxerFilter& filter) : CBaseOutputPin(filter, name)
{}

std::vector<CMediaType> CBaseMuxerOutputPin::EnumMediaTypes()
{
    CMediaType type;
    type.majortype = MEDIATYPE_Stream;
    type.formattype = FORMAT_None;
    return {type};
}

HRESULT CBaseMuxerOutputPin::CheckMediaType(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Stream && type.subtype.IsNull() ? S_OK : E_INVALIDARG;
}

HRESULT CBaseMuxerOutputPin::CompleteConnect(IPin& peer)
{
    RETURN_IF_FAILED(CBaseOutputPin::CompleteConnect(peer));
    // The container's bytes go through `IStream` and not through samples, so buffers of a single
    // byte are enough.
    return Allocator() && Allocator()->GetProperties().bufferSize >= 1 ? S_OK : E_FAIL;
}

IBitStream* CBaseMuxerOutputPin::AcquireBitStream()
{
    std::lock_guard lock(m_bitStreamMutex);
    if (!m_bitStream) {
        if (const auto stream = ComQuery<IStream>(ConnectedTo().Get()))
            m_bitStream = MakeCom<CBitStream>(*stream, true);
    }
    // Borrowed: the pin keeps the reference, and the pointer must not be used after
    // `ReleaseBitStream`.
    return m_bitStream.Get();
}

void CBaseMuxerOutputPin::ReleaseBitStream()
{
    std::lock_guard lock(m_bitStreamMutex);
    m_bitStream = nullptr;
}

void CBaseMuxerOutputPin::BreakConnect()
{
    // Done first, so that buffered bytes are flushed while the writer is still connected.
    ReleaseBitStream();
    CBaseOutputPin::BreakConnect();
}

HRESULT CBaseMuxerOutputPin::DeliverEndOfStream()
{
    // The buffered end of the file has to reach the writer before the writer is told that the
    // stream is over.
    ReleaseBitStream();
    return CBaseOutputPin::DeliverEndOfStream();
}
