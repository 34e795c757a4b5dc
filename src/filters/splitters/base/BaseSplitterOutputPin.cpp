#include "filters/splitters/base/BaseSplitterOutputPin.h"

#include "filters/splitters/base/BaseSplitterFilter.h"
#include "platform/graph/MemAllocator.h"
#include "platform/graph/Topology.h"
#include "util/OutsideFilters.h"
#include "util/StreamSwitcherInputPin.h"

#include <pthread.h>

namespace {

/// One queue holds no more than this, even while another stream runs short.
constexpr size_t kMostQueuedBytes = 500 << 20;
/// A consumer that is faster than the file would be woken for every packet, which costs more than delivering it. So it
/// lets packets gather for this long before it waits to be woken.
constexpr auto kGatheringTime = std::chrono::milliseconds(1);

bool ContinuesLast(const Packet& packet, const SlotQueue<std::optional<Packet>>& queue)
{
    return packet.appendable && !packet.discontinuity && !packet.mediaType && !packet.HasTime() && !queue.empty() &&
           queue.back() && queue.back()->HasTime();
}

} // namespace

CBaseSplitterOutputPin::CBaseSplitterOutputPin(CBaseSplitterFilter& filter, QString name, std::vector<CMediaType> types,
                                               int bufferCount)
    : CBaseOutputPin(filter, std::move(name)), m_splitter(filter), m_bufferCount(bufferCount), m_types(std::move(types))
{}

ComPtr<IMediaSeeking> CBaseSplitterOutputPin::Seeking::Upstream()
{
    return &m_pin.m_splitter;
}

HRESULT CBaseSplitterOutputPin::Seeking::SetPositions(SeekPosition current, SeekPosition stop)
{
    return m_pin.m_splitter.SetPositionsInternal(&m_pin, current, stop);
}

void* CBaseSplitterOutputPin::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IPropertyBag, IPropertyBag2, IDSMPropertyBag, IBitRateInfo>(this, iid))
        return found;
    if (void* found = m_seeking.NonDelegatingQueryInterface(iid))
        return found;
    return CBaseOutputPin::NonDelegatingQueryInterface(iid);
}

std::vector<CMediaType> CBaseSplitterOutputPin::EnumMediaTypes()
{
    std::lock_guard lock(m_splitter.m_flowMutex);
    return m_types;
}

void CBaseSplitterOutputPin::ReplaceMediaTypes(std::vector<CMediaType> types)
{
    std::lock_guard lock(m_splitter.m_flowMutex);
    m_types = std::move(types);
}

HRESULT CBaseSplitterOutputPin::CheckMediaType(const CMediaType& type)
{
    return std::ranges::count(EnumMediaTypes(), type) ? S_OK : E_INVALIDARG;
}

AllocatorProperties CBaseSplitterOutputPin::DecideBufferSize()
{
    // The sample size comes from the file and is only a hint: a buffer grows with its packets.
    constexpr size_t kLargestHint = 1 << 20;
    const CMediaType& type = CurrentMediaType();
    const bool isVorbis = type.subtype == MEDIASUBTYPE_Vorbis && type.formattype == FORMAT_VorbisFormat;
    return {std::max(m_bufferCount, isVorbis ? 2 : 1), std::clamp<size_t>(type.lSampleSize, 1, kLargestHint)};
}

PacketBuffers& CBaseSplitterOutputPin::Buffers()
{
    return m_splitter.Buffers();
}

bool CBaseSplitterOutputPin::IsSparseStream() const
{
    const auto [major, sub] = CurrentMediaType().Pair();
    return major == MEDIATYPE_Text || major == MEDIATYPE_ScriptCommand || major == MEDIATYPE_Subtitle ||
           sub == MEDIASUBTYPE_DVD_SUBPICTURE || sub == MEDIASUBTYPE_CVD_SUBPICTURE ||
           sub == MEDIASUBTYPE_SVCD_SUBPICTURE;
}

HRESULT CBaseSplitterOutputPin::Active()
{
    RETURN_IF_FAILED(CBaseOutputPin::Active());
    std::lock_guard lock(m_splitter.m_flowMutex);
    m_sparse = IsSparseStream();
    m_deliveryResult = S_OK;
    m_threadWanted = true;
    m_thread = std::thread([this] { DeliveryThread(); });
    return S_OK;
}

void CBaseSplitterOutputPin::Inactive()
{
    CBaseOutputPin::Inactive();
    std::unique_lock<std::mutex> lock(m_splitter.m_flowMutex);
    m_threadWanted = false;
    ClearQueue();
    m_queueChanged.notify_all();
    m_gatheringCut.notify_all();
    std::thread thread = std::move(m_thread);
    lock.unlock();
    if (thread.joinable())
        thread.join();
}

void CBaseSplitterOutputPin::SetDeliveryPriority(DeliveryPriority priority)
{
    // A nice value could not be lowered again without privileges; the batch policy can be left at will.
    const sched_param parameters{};
    if (m_thread.joinable()) {
        const int policy = priority == DeliveryPriority::Normal ? SCHED_OTHER : SCHED_BATCH;
        pthread_setschedparam(m_thread.native_handle(), policy, &parameters);
    }
}

HRESULT CBaseSplitterOutputPin::EnqueuePacket(std::unique_lock<std::mutex>& flowLock, Entry entry)
{
    if (!m_threadWanted)
        return S_FALSE;
    m_splitter.m_roomAppeared.wait(flowLock, [&] {
        return m_deliveryResult != S_OK || !entry ||
               (m_splitter.IsQueueStarving() && m_queuedBytes <= kMostQueuedBytes);
    });
    if (m_deliveryResult != S_OK)
        return m_deliveryResult;

    if (entry && m_unsentType) {
        if (!entry->mediaType)
            entry->mediaType = m_unsentType;
        m_unsentType.reset();
    }
    m_queuedBytes += entry ? entry->data.size() : 0;
    // Only a queue that was empty can have its thread waiting for it.
    const bool wasEmpty = m_queue.empty();
    const bool isEnd = !entry;
    if (entry && ContinuesLast(*entry, m_queue)) {
        Bytes& joined = m_queue.back()->data;
        // A packet that outgrows its room moves to a larger buffer of the splitter's, where the heap would make one
        // for it here and free it on the delivery thread, both under the heap's lock, at every few joins. Beyond the
        // rooms that the buffers reserve, the packet grows as a vector does.
        const size_t size = joined.size() + entry->data.size();
        const size_t room = size + PacketBuffers::kPadding;
        if (joined.capacity() < room && room <= PacketBuffers::kLargestReserved)
            Buffers().GiveBack(std::exchange(joined, Buffers().Copy(joined, size)));
        joined.insert(joined.end(), entry->data.begin(), entry->data.end());
        Buffers().GiveBack(std::move(entry->data));
    } else {
        m_queue.push_back(std::move(entry));
    }
    if (wasEmpty)
        m_queueChanged.notify_all();
    if (isEnd)
        m_gatheringCut.notify_all();
    return S_OK;
}

void CBaseSplitterOutputPin::ClearQueue()
{
    m_queue.clear();
    m_queuedBytes = 0;
    m_splitter.m_roomAppeared.notify_all();
}

void CBaseSplitterOutputPin::DeliveryThread()
{
    SetThreadName("splitter pin");
    std::unique_lock<std::mutex> lock(m_splitter.m_flowMutex);
    for (;;) {
        m_queueChanged.wait(lock, [this] { return !m_threadWanted || !m_queue.empty(); });
        if (!m_threadWanted)
            return;
        Entry entry = m_queue.pop_front();
        m_queuedBytes -= entry ? entry->data.size() : 0;
        m_splitter.OnPacketTaken();
        m_delivering = true;
        lock.unlock();

        const HRESULT result = entry ? DeliverPacket(*std::move(entry)) : DeliverEndOfStream();
        // A stream that stops here is over for its renderer too, which the graph would otherwise wait for.
        if (entry && result != S_OK)
            CBaseOutputPin::DeliverEndOfStream();

        lock.lock();
        m_delivering = false;
        if (result != S_OK && m_deliveryResult == S_OK) {
            m_deliveryResult = result;
            ClearQueue();
        }
        if (m_deliveryResult != S_OK)
            m_queueChanged.notify_all();

        // Nothing more gathers once the thread is to end, the stream is flushed or its end is queued: a stop or a
        // seek would otherwise wait out the gathering, and so would the end of every stream.
        if (m_queue.empty() && m_deliveryResult == S_OK) {
            m_gatheringCut.wait_for(lock, kGatheringTime, [this] {
                return !m_threadWanted || m_deliveryResult != S_OK || (!m_queue.empty() && !m_queue.back());
            });
        }
    }
}

HRESULT CBaseSplitterOutputPin::DeliverPacket(Packet packet)
{
    if (packet.mediaType) {
        SetMediaType(*packet.mediaType);
        m_typeChanged = true;
        ReplaceMediaTypes({*packet.mediaType});
    }
    if (packet.data.empty())
        return S_OK;
    m_bitRate.Count(packet.data.size(), packet.start);

    const auto sample = GetDeliveryBuffer();
    if (!sample)
        return sample.Code();
    HandOver(**sample, std::move(packet.data));
    SampleProperties& properties = (*sample)->Properties();
    properties.syncPoint = packet.syncPoint;
    properties.discontinuity = packet.discontinuity || m_typeChanged;
    if (std::exchange(m_typeChanged, false))
        properties.mediaType = CurrentMediaType();
    if (packet.HasTime()) {
        properties.start = DivideByRate(packet.start, m_segment.rate);
        if (packet.stop != kNoTime)
            properties.stop = DivideByRate(packet.stop, m_segment.rate);
        properties.preroll = packet.start < 0;
        properties.typeSpecificFlags = packet.endsSound && packet.stop != kNoTime ? uint32_t(kSoundEndsAtStop) : 0u;
    }
    return Deliver(**sample);
}

/// A packet's buffer from the splitter's buffers becomes the sample's data, and returns to them with the sample. A
/// buffer without room for the padding, which a format made itself, would be moved to a larger one by the sample; it is
/// copied into the sample's own instead, and so is one for an allocator that cannot carry it.
void CBaseSplitterOutputPin::HandOver(IMediaSample& sample, Bytes data)
{
    if (const auto adopting = ComQuery<IAdoptingSample>(&sample);
        adopting && data.capacity() - data.size() >= PacketBuffers::kPadding) {
        adopting->Adopt(std::move(data), m_splitter.m_buffers);
        return;
    }
    sample.SetData(data);
    Buffers().GiveBack(std::move(data));
}

HRESULT CBaseSplitterOutputPin::DeliverBeginFlush()
{
    {
        std::lock_guard lock(m_splitter.m_flowMutex);
        m_deliveryResult = S_FALSE;
        m_gatheringCut.notify_all();
        // A change of type that is thrown away with its packet must still happen.
        const bool remapped = m_unsentType.has_value();
        m_queue.ForEach([&](Entry& entry) {
            if (entry && entry->mediaType && !remapped)
                m_unsentType = std::move(entry->mediaType);
        });
        ClearQueue();
    }
    return IsConnected() ? CBaseOutputPin::DeliverBeginFlush() : S_OK;
}

HRESULT CBaseSplitterOutputPin::DeliverEndFlush()
{
    std::unique_lock<std::mutex> lock(m_splitter.m_flowMutex);
    if (!m_threadWanted)
        return S_FALSE;
    m_queueChanged.wait(lock, [this] { return !m_delivering; });
    m_deliveryResult = S_OK;
    lock.unlock();
    return CBaseOutputPin::DeliverEndFlush();
}

HRESULT CBaseSplitterOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    m_segment = {start, stop, rate};
    m_bitRate.Restart();
    OnNewSegment();
    if (CBaseOutputPin::DeliverNewSegment(start, stop, rate) == S_OK)
        PrimeScriptRenderer();
    return S_OK;
}

/// Follows the stream through the first output of each filter.
bool CBaseSplitterOutputPin::AnyPinDownstream(const std::function<bool(IPin&)>& test)
{
    for (ComPtr<IPin> input = ConnectedTo(); input;) {
        if (test(*input))
            return true;
        const auto outputs = PinsOf(input->Filter(), PinDirection::Output);
        input = outputs.empty() ? nullptr : outputs.front()->ConnectedTo();
    }
    return false;
}

bool CBaseSplitterOutputPin::IsSelectedDownstream()
{
    return !AnyPinDownstream([](IPin& pin) {
        const auto switcherInput = ComQuery<IStreamSwitcherInputPin>(&pin);
        return switcherInput && !switcherInput->IsActiveInput();
    });
}

/// That renderer does not finish pausing before it has had a sample, and its stream may have none for minutes.
void CBaseSplitterOutputPin::PrimeScriptRenderer()
{
    if (AnyPinDownstream([](IPin& pin) { return pin.Filter().GetClassID() == kScriptRendererClsid; })) {
        std::unique_lock<std::mutex> lock(m_splitter.m_flowMutex);
        EnqueuePacket(lock, Packet{.track = UINT32_MAX, .start = -1, .stop = 0, .data = {' ', 0}});
    }
}
