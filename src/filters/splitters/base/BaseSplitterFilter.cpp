/*
 * Demultiplexes a file on a thread of its own and hands the packets to queues on the output pins.
 * Both ways of opening, by file name and by connecting the input pin, meet in `OpenWith`, which
 * replaces the old outputs with those the format creates. Leaving the stopped state starts the
 * thread, which prepares the format once and then runs passes: a pass takes the requested segment,
 * places the reader, delivers packets until the data ends or a command arrives, and then ends the
 * streams. Seeking and stopping hold the state lock while they flush the pins and the reader and
 * wait for the thread's answer. Queues, active pins and the position are shared under the flow
 * mutex.
 */
#include "filters/splitters/base/BaseSplitterFilter.h"

#include "filters/splitters/base/AsyncFileReader.h"

namespace {

// A pin runs short below either of the first two; the queues together are full at either of the last two.
constexpr size_t kShortPackets = 10;
constexpr size_t kShortBytes = 100 * 1024;
constexpr size_t kFullPackets = 10000;
constexpr size_t kFullBytes = 5 << 20;
/// The spare packet buffers keep at most the rooms of what full queues hold: a packet has a room from its own size
/// class or the next (`PacketBuffers::Take`), mostly less than twice its data and at most eight times. Beyond that, the
/// spares would be what queues that ran over gave back, kept idle once they have emptied.
constexpr size_t kMostSpareBytes = 2 * kFullBytes;

} // namespace

class CBaseSplitterFilter::InputPin final : public CBasePin {
public:
    explicit InputPin(CBaseSplitterFilter& filter) : CBasePin(filter, PinDirection::Input, "Input"), m_splitter(filter)
    {}

    std::vector<CMediaType> EnumMediaTypes() override
    {
        const std::optional<MediaTypePair> only = m_splitter.InputType();
        return only ? std::vector{CMediaType{only->major, only->sub}} : std::vector<CMediaType>();
    }

    HRESULT CheckMediaType(const CMediaType& type) override
    {
        // Without a required type the offered pair is compared with itself, so every type passes.
        return m_splitter.InputType().value_or(type.Pair()) == type.Pair() ? S_OK : E_FAIL;
    }

private:
    HRESULT CheckConnect(IPin& peer) override
    {
        RETURN_IF_FAILED(CBasePin::CheckConnect(peer));
        return ComQuery<IAsyncReader>(&peer) ? S_OK : E_NOINTERFACE;
    }

    // `CheckConnect` has already refused a peer without `IAsyncReader`, so the query result is
    // dereferenced without a test. A failure to open the file becomes the result of connecting.
    HRESULT CompleteConnect(IPin& peer) override { return m_splitter.OpenWith(*ComQuery<IAsyncReader>(&peer)); }
    void BreakConnect() override { m_splitter.DeleteOutputs(); }

    CBaseSplitterFilter& m_splitter;
};

CBaseSplitterFilter::CBaseSplitterFilter(const CLSID& clsid, SplitterRole role)
    : CBaseFilter(clsid),
      CAMThread("demux"),
      m_input(role == SplitterRole::Splitter ? std::make_unique<InputPin>(*this) : nullptr),
      m_buffers(std::make_shared<PacketBuffers>(kMostSpareBytes))
{}

// Defined here because the header only declares `InputPin`, and destroying `m_input` needs the
// complete class.
CBaseSplitterFilter::~CBaseSplitterFilter() = default;

void* CBaseSplitterFilter::NonDelegatingQueryInterface(const IID& iid)
{
    // The class implements `IFileSourceFilter` in both roles, but a filter with an input pin must
    // not offer it: its bytes come from the peer.
    if (iid == IFileSourceFilter::kIid && m_input)
        return nullptr;
    if (void* found = FindInterface<IFileSourceFilter, IMediaSeeking, IAMOpenProgress, IAMMediaContent,
                                    IAMExtendedSeeking, IKeyFrameInfo, IBufferInfo, IPropertyBag, IPropertyBag2,
                                    IDSMPropertyBag, IDSMResourceBag, IDSMChapterBag>(this, iid))
        return found;
    return CBaseFilter::NonDelegatingQueryInterface(iid);
}

// Opening, and the pins

HRESULT CBaseSplitterFilter::Load(const QString& fileName, const CMediaType*)
{
    const auto reader = CAsyncFileReader::Open(fileName);
    RETURN_IF_FAILED(reader ? OpenWith(**reader) : reader.Code());
    m_fileName = fileName;
    return S_OK;
}

HRESULT CBaseSplitterFilter::OpenWith(IAsyncReader& reader)
{
    RETURN_IF_FAILED(DeleteOutputs());
    // `CreateOutputs` may fail after it has added some pins or properties, so what it left is
    // cleared again before the failure is returned.
    if (const HRESULT result = CreateOutputs(reader); Failed(result)) {
        DeleteOutputs();
        return result;
    }
    SortChapters();
    // Set last, because `DeleteOutputs` clears it and `Pause` takes a reader as the sign that
    // there is something to demultiplex.
    m_reader = &reader;
    return S_OK;
}

HRESULT CBaseSplitterFilter::DeleteOutputs()
{
    CAutoLock stateLock(StateLock());
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    // `Outputs` returns a copy, so peers and pins are disconnected without the flow mutex held.
    for (CBaseSplitterOutputPin* pin : Outputs()) {
        if (const auto peer = pin->ConnectedTo())
            peer->Disconnect();
        pin->Disconnect();
    }
    m_duration = 0;
    m_reader = nullptr;
    m_seekEchoes = {};
    RemoveAllProperties();
    RemoveResources(0);
    RemoveAllChapters();
    m_fonts.UninstallFonts();

    std::lock_guard lock(m_flowMutex);
    // Only the plain pointers go. The pins themselves stay in `m_ownedPins`, so a pointer to a
    // retired pin remains valid as long as the filter lives.
    m_outputs.clear();
    m_pinOfTrack.clear();
    m_activePins.clear();
    m_requested = {.rate = m_rate};
    m_lastDelivered.reset();
    return S_OK;
}

std::vector<CBaseSplitterOutputPin*> CBaseSplitterFilter::Outputs() const
{
    std::lock_guard lock(m_flowMutex);
    return m_outputs;
}

bool CBaseSplitterFilter::HasOutputs() const
{
    return !Outputs().empty();
}

std::vector<CBasePin*> CBaseSplitterFilter::Pins()
{
    const auto outputs = Outputs();
    std::vector<CBasePin*> pins(outputs.begin(), outputs.end());
    if (m_input)
        pins.push_back(m_input.get());
    return pins;
}

CBaseSplitterOutputPin& CBaseSplitterFilter::AddOutputPin(uint32_t track, std::unique_ptr<CBaseSplitterOutputPin> pin)
{
    std::lock_guard lock(m_flowMutex);
    // The plain pointers are stored before the move below, which leaves `pin` null. The returned
    // reference survives later additions, since growing the vector moves the owners and not the
    // pins.
    m_pinOfTrack[track] = pin.get();
    m_outputs.push_back(pin.get());
    return *m_ownedPins.emplace_back(std::move(pin));
}

CBaseSplitterOutputPin* CBaseSplitterFilter::GetOutputPin(uint32_t track) const
{
    std::lock_guard lock(m_flowMutex);
    const auto found = m_pinOfTrack.find(track);
    return found != m_pinOfTrack.end() ? found->second : nullptr;
}

bool CBaseSplitterFilter::IsTrackActive(uint32_t track) const
{
    std::lock_guard lock(m_flowMutex);
    const auto found = m_pinOfTrack.find(track);
    return found != m_pinOfTrack.end() && std::ranges::count(m_activePins, found->second);
}

HRESULT CBaseSplitterFilter::RemapOutputPin(uint32_t from, uint32_t to, const CMediaType* type)
{
    CBaseSplitterOutputPin* pin = GetOutputPin(from);
    if (!pin)
        return E_FAIL;
    // The peer is asked before the map changes and outside the flow mutex, so a refusal leaves the
    // tracks as they were.
    if (const auto peer = pin->ConnectedTo(); type && peer && peer->QueryAccept(*type) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;

    std::lock_guard lock(m_flowMutex);
    m_pinOfTrack.erase(from);
    m_pinOfTrack[to] = pin;
    if (type)
        pin->m_unsentType = *type;
    return S_OK;
}

// States and seeking

HRESULT CBaseSplitterFilter::Pause()
{
    CAutoLock stateLock(StateLock());
    // Read before the base class changes the state. Only a start from stopped creates the thread;
    // pausing a running filter keeps the one it has.
    const bool wasStopped = IsStopped();
    RETURN_IF_FAILED(CBaseFilter::Pause());
    if (wasStopped && m_reader)
        Create();
    return S_OK;
}

HRESULT CBaseSplitterFilter::Stop()
{
    CAutoLock stateLock(StateLock());
    if (ThreadExists()) {
        // The state lock is held while this waits for the thread. That cannot deadlock only
        // because the demux thread never takes that lock.
        InterruptDemuxing(Exit);
        Close();
        std::lock_guard lock(m_flowMutex);
        // Reset once the thread is gone, so that a seek made before the next start merely records
        // its target instead of commanding a thread that does not exist.
        m_passBegun = false;
    }
    return CBaseFilter::Stop();
}

/// Releases the demux thread from the queues and from the reader, hands it the command, and empties the streams.
void CBaseSplitterFilter::InterruptDemuxing(Command command)
{
    // One copy serves both loops, so each pin that begins a flush also ends it. The flushes end
    // only after the thread has answered, when it has left its pass.
    const auto outputs = Outputs();
    for (CBaseSplitterOutputPin* pin : outputs)
        pin->DeliverBeginFlush();
    m_reader->BeginFlush();
    CallWorker(command);
    m_reader->EndFlush();
    for (CBaseSplitterOutputPin* pin : outputs)
        pin->DeliverEndFlush();
}

HRESULT CBaseSplitterFilter::SetPositions(SeekPosition current, SeekPosition stop)
{
    return SetPositionsInternal(this, current, stop);
}

HRESULT CBaseSplitterFilter::SetPositionsInternal(const void* caller, SeekPosition current, SeekPosition stop)
{
    CAutoLock stateLock(StateLock());
    if (current.positioning == Positioning::None && stop.positioning == Positioning::None)
        return S_OK;

    std::unique_lock<std::mutex> lock(m_flowMutex);
    const Segment now{m_lastDelivered.value_or(m_requested.start), m_requested.stop, m_rate};
    const Segment target = now.Moved(current, stop);
    // The same target counts as reached only while nothing has been delivered since the last seek.
    // After a seek to 0 and five seconds of packets, another seek to 0 has to run a new pass.
    const bool isThereAlready = target == m_requested && !m_lastDelivered;
    if (!m_seekEchoes.IsNew(caller, target) || isThereAlready)
        return S_OK;

    const auto moveToTarget = [&] {
        m_requested = target;
        m_lastDelivered.reset();
    };
    // A thread that is still busy with `DemuxInit` simply starts its first pass at the new place.
    if (!m_passBegun) {
        moveToTarget();
        return S_OK;
    }
    // The demux thread needs the flow mutex to leave `DeliverPacket`, so holding it while waiting
    // for the answer would block both threads.
    lock.unlock();
    InterruptDemuxing(Halt);
    lock.lock();
    // Moved only after the thread has halted: until then the old pass may still deliver a packet
    // and set `m_lastDelivered`, which would undo the reset.
    moveToTarget();
    lock.unlock();
    return CallWorker(Play);
}

std::optional<REFERENCE_TIME> CBaseSplitterFilter::RequestedStop() const
{
    std::lock_guard lock(m_flowMutex);
    return m_requested.stop != kMaxTime ? std::optional(m_requested.stop) : std::nullopt;
}

HRESULT CBaseSplitterFilter::SetRate(double rate)
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0))
        return E_INVALIDARG;
    // A pass already under way keeps the rate of its own segment, since `RunPass` reads it from
    // `m_requested`.
    m_rate = rate;
    return S_OK;
}

// The demux thread

void CBaseSplitterFilter::ThreadProc()
{
    const auto syncReader = ComQuery<ISyncReader>(m_reader);
    if (syncReader)
        syncReader->SetAbortEvent(&RequestEvent());
    const bool demuxable = DemuxInit();

    RunPass(demuxable);
    for (int command = GetRequest(); command != Exit; command = GetRequest()) {
        // Answered before the pass begins, or the seek that sent `Play` would wait until the whole
        // pass was over. `Halt` needs nothing more, as the thread only gets here once a pass has
        // returned.
        Reply(S_OK);
        if (command == Play)
            RunPass(demuxable);
    }
    if (syncReader)
        syncReader->SetAbortEvent(nullptr);
    // `Exit` is answered last, after the reader has let go of the abort event.
    Reply(S_OK);
}

bool CBaseSplitterFilter::IsExitRequested()
{
    const std::optional<int> command = CheckRequest();
    if (!command)
        return false;
    // Left unanswered on purpose: the request stays pending, so `RunPass` cuts its work short and
    // `ThreadProc` then receives it and replies.
    if (*command == Exit)
        return true;
    Reply(S_OK);
    return false;
}

void CBaseSplitterFilter::RunPass(bool demuxable)
{
    std::unique_lock<std::mutex> lock(m_flowMutex);
    // The segment is copied and `m_passBegun` set under one lock. A seek therefore either lands
    // before the copy and is used by this pass, or sees the flag and interrupts it.
    const Segment segment = m_requested;
    m_passStart = segment.start;
    m_passBegun = true;
    SetDeliveryPriority(DeliveryPriority::Normal);
    // `Outputs` locks the same mutex, and the pins are asked about their connections without it.
    lock.unlock();

    std::vector<CBaseSplitterOutputPin*> pins = Outputs();
    std::erase_if(pins, [](auto* pin) { return !pin->IsConnected() || !pin->IsSelectedDownstream(); });
    lock.lock();
    m_activePins = pins;
    lock.unlock();

    if (demuxable && !CheckRequest())
        DemuxSeek(segment.start);
    // An open stop becomes the duration when that is known; with a duration of 0 it stays open.
    const REFERENCE_TIME stop = segment.stop == kMaxTime && Duration() > 0 ? Duration() : segment.stop;
    for (CBaseSplitterOutputPin* pin : pins) {
        if (!CheckRequest())
            pin->DeliverNewSegment(segment.start, stop, segment.rate);
    }

    // When `DemuxInit` found nothing to deliver, the loop is skipped and the streams end at once.
    // Clearing the started tracks before each call gives every track a fresh discontinuity.
    for (bool finished = !demuxable; !finished && !CheckRequest();) {
        m_startedTracks.clear();
        finished = DemuxLoop();
    }

    lock.lock();
    // With the pass over there is nothing left for the demux thread to refill, and the ends of the streams should not
    // wait behind other programs for a slice.
    SetDeliveryPriority(DeliveryPriority::Normal);
    for (CBaseSplitterOutputPin* pin : m_activePins)
        pin->EnqueuePacket(lock, std::nullopt);
}

HRESULT CBaseSplitterFilter::DeliverPacket(Packet packet)
{
    std::unique_lock<std::mutex> lock(m_flowMutex);
    if (m_activePins.empty())
        return E_ABORT;
    const auto found = m_pinOfTrack.find(packet.track);
    if (found == m_pinOfTrack.end() || !std::ranges::count(m_activePins, found->second))
        return S_FALSE;
    CBaseSplitterOutputPin* pin = found->second;

    if (packet.HasTime()) {
        // The position is kept in file time, before the packet is made relative to the pass. In a
        // pass from 50,000,000, a packet at 53,000,000 is queued with start 3,000,000 while
        // `m_lastDelivered` holds 53,000,000.
        m_lastDelivered = packet.start;
        packet.start = SubtractTimes(packet.start, m_passStart);
        packet.stop = packet.stop != kNoTime ? SubtractTimes(packet.stop, m_passStart) : kNoTime;
    }
    if (!std::ranges::count(m_startedTracks, packet.track)) {
        m_startedTracks.push_back(packet.track);
        packet.discontinuity = true;
    }

    const HRESULT result = pin->EnqueuePacket(lock, std::move(packet));
    if (result == S_OK)
        return S_OK;
    // Any result but S_OK drops the pin for the rest of the pass; the next `RunPass` builds the
    // list anew. The format hears of it only when the last pin goes, and then always as a failure,
    // with E_ABORT standing in for a success code such as S_FALSE.
    std::erase(m_activePins, pin);
    if (!m_activePins.empty())
        return S_OK;
    return Failed(result) ? result : E_ABORT;
}

// Flow control

bool CBaseSplitterFilter::IsQueueStarving(size_t fullPercent, bool setsPriority)
{
    size_t packets = 0;
    size_t bytes = 0;
    for (const CBaseSplitterOutputPin* pin : m_activePins) {
        const size_t count = pin->m_queue.size();
        // Sparse pins and pins whose delivery has failed may stay nearly empty. Counted as short,
        // they would keep the queues from ever being full.
        const bool takesMore = !pin->m_sparse && pin->m_deliveryResult == S_OK;
        // One short pin outweighs the totals: with 6 MiB queued on one pin and 4 packets on
        // another, the answer is still true, so the second pin can be fed.
        if (takesMore && (count < kShortPackets || pin->m_queuedBytes < kShortBytes)) {
            if (setsPriority && (count < kShortPackets / 3 || pin->m_queuedBytes < kShortBytes / 3))
                SetDeliveryPriority(DeliveryPriority::BelowNormal);
            return true;
        }
        packets += count;
        bytes += pin->m_queuedBytes;
    }
    // Priority falls when a pin has fewer than 3 packets or about 33 KiB, and returns above 6,666
    // packets or about 3.3 MiB in all. The gap keeps it from flipping with every packet.
    if (setsPriority && (packets > kFullPackets * 2 / 3 || bytes > kFullBytes * 2 / 3))
        SetDeliveryPriority(DeliveryPriority::Normal);
    // Both totals must be below the mark: at 50 percent that is 5,000 packets and 2.5 MiB.
    return packets * 100 < kFullPackets * fullPercent && bytes * 100 < kFullBytes * fullPercent;
}

void CBaseSplitterFilter::OnPacketTaken()
{
    // The demux thread waits at full queues. Woken for every packet taken from them, it would spend more on waking and
    // sleeping than on the packet, so it sleeps on until they have fallen this far, or a pin runs short.
    // Only queueing moves the delivery priority: queues that drain after the pass must not lower it again.
    constexpr size_t kRefillPercent = 50;
    if (IsQueueStarving(kRefillPercent, false))
        m_roomAppeared.notify_one();
}

void CBaseSplitterFilter::SetDeliveryPriority(DeliveryPriority priority)
{
    if (std::exchange(m_priority, priority) == priority)
        return;
    for (CBaseSplitterOutputPin* pin : m_outputs)
        pin->SetDeliveryPriority(priority);
}

int CBaseSplitterFilter::CountBuffers()
{
    return int(Outputs().size());
}

Result<BufferState> CBaseSplitterFilter::QueryBufferState(int index)
{
    std::lock_guard lock(m_flowMutex);
    // The cast turns a negative index into a huge one, so this single comparison refuses it too.
    if (size_t(index) >= m_outputs.size())
        return Failure{E_INVALIDARG};
    const CBaseSplitterOutputPin& pin = *m_outputs[size_t(index)];
    return BufferState{pin.m_queue.size(), pin.m_queuedBytes, pin.IsConnected()};
}

DeliveryPriority CBaseSplitterFilter::QueryPriority()
{
    std::lock_guard lock(m_flowMutex);
    return m_priority;
}

// Chapters as markers

uint32_t CBaseSplitterFilter::ExSeekCapabilities()
{
    return AM_EXSEEK_CANSEEK | (MarkerCount() > 0 ? AM_EXSEEK_MARKERSEEK : 0);
}

int CBaseSplitterFilter::MarkerCount()
{
    return GetChapterCount();
}

std::optional<int> CBaseSplitterFilter::CurrentMarker()
{
    std::unique_lock<std::mutex> lock(m_flowMutex);
    // This is how far demultiplexing has come, which runs ahead of what has left the queues.
    const REFERENCE_TIME position = m_lastDelivered.value_or(m_requested.start);
    lock.unlock();
    const int index = FindChapter(position);
    // Markers count from 1 and chapters from 0, so chapter 0 is marker 1; the two methods below
    // subtract the 1 again.
    return index >= 0 ? std::optional(index + 1) : std::nullopt;
}

std::optional<double> CBaseSplitterFilter::GetMarkerTime(int marker)
{
    const auto chapter = GetChapter(marker - 1);
    // Converted before dividing to keep the fraction: a start of 15,000,000 units of 100 ns gives
    // 1.5 seconds.
    return chapter ? std::optional(double(chapter->start) / kUnitsPerSecond) : std::nullopt;
}

std::optional<QString> CBaseSplitterFilter::GetMarkerName(int marker)
{
    const auto chapter = GetChapter(marker - 1);
    return chapter ? std::optional(chapter->name) : std::nullopt;
}
