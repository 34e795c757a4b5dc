/*
 * Reads a container through FFmpeg and hands each stream's packets to an output pin. Connecting
 * the input opens the container and creates the outputs; leaving the stopped state starts one
 * thread, which seeks, reads and fills the queues of the connected outputs. A seek flushes those
 * queues, joins the thread and starts another on the new segment. No lock guards the container
 * here, so the thread must be joined before other code seeks, reads or destroys it.
 */
#include "platform/stock/StockDemultiplexer.h"

#include "platform/base/Thread.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/OutputQueue.h"
#include "platform/stock/ffmpeg/CodecTypes.h"

namespace {

constexpr std::string_view kFormats[] = {"aiff", "amr", "asf", "au",   "avi", "bink", "caf", "dirac", "ea", "flac",
                                         "ivf",  "m4v", "mpc", "mpc8", "pmp", "smk",  "swf", "w64",   "wav"};

/// A kind of file that the library reads under the name of a format that otherwise has its own splitter.
struct Variant {
    std::string_view format;
    size_t offset;
    std::string_view mark;
};

// An Ogg page header takes 27 bytes, and a short first packet adds one length byte, so its data
// begins at 27 + 1 = 28.
constexpr size_t kFirstOggPacket = 28;
constexpr Variant kVariants[] = {
    {"rm", 0, ".ra\xFD"},
    {"ogg", kFirstOggPacket, "\177FLAC"},
    {"ogg", kFirstOggPacket, "OpusHead"},
    {"ogg", kFirstOggPacket, "Speex"},
};

/// An output with fewer packets waiting runs short.
constexpr size_t kEnoughPackets = 16;
/// What one output may pile up while another runs short.
constexpr size_t kMostPackets = 20'000;
// Bounds memory where packets are large: above an average of some 6,700 bytes, this limit is
// reached before kMostPackets.
constexpr size_t kMostBytes = size_t(128) << 20;
/// For the samples that are on their way through the filters downstream.
constexpr int kSpareBuffers = 1000;

std::span<const std::string_view> FormatsFor(IAsyncReader& reader)
{
    for (const Variant& variant : kVariants) {
        Bytes found(variant.mark.size());
        // Any result but S_OK counts as no match, so the next variant is tried, and the general
        // list is what remains.
        if (reader.SyncRead(int64_t(variant.offset), found) == S_OK && AsText(found) == variant.mark)
            return {&variant.format, 1};
    }
    return kFormats;
}

} // namespace

class CStockDemultiplexer::InputPin final : public CBasePin {
public:
    explicit InputPin(CStockDemultiplexer& filter) : CBasePin(filter, PinDirection::Input, "Input"), m_owner(filter) {}

    HRESULT CheckMediaType(const CMediaType& type) override
    {
        return type.majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }

private:
    HRESULT CompleteConnect(IPin& peer) override { return m_owner.Open(peer); }
    void BreakConnect() override { m_owner.Close(); }

    CStockDemultiplexer& m_owner;
};

// One stream of the file. The queue exists from Active to Inactive, and the methods that use it
// need it to be there. Seeks and rates go to the filter, because all outputs share one position.
class CStockDemultiplexer::OutputPin final : public CBaseOutputPin, public IMediaSeeking {
public:
    OutputPin(CStockDemultiplexer& filter, int streamIndex, CMediaType type)
        : CBaseOutputPin(filter, QString("Stream %1").arg(streamIndex, 2, 10, QChar(u'0'))),
          m_owner(filter),
          m_streamIndex(streamIndex),
          m_streamType(std::move(type))
    {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IMediaSeeking>(this, iid))
            return found;
        return CBaseOutputPin::NonDelegatingQueryInterface(iid);
    }

    std::vector<CMediaType> EnumMediaTypes() override { return {m_streamType}; }
    HRESULT CheckMediaType(const CMediaType& type) override { return type == m_streamType ? S_OK : S_FALSE; }

    HRESULT Active() override
    {
        m_queue.emplace(*ConnectedTo(), [this] { m_owner.m_wake.Set(); });
        return CBaseOutputPin::Active();
    }

    void Inactive() override
    {
        CBaseOutputPin::Inactive();
        m_queue.reset();
    }

    uint32_t GetCapabilities() override { return kFileSeekingCapabilities; }
    Result<REFERENCE_TIME> GetDuration() override { return m_owner.m_duration.load(); }
    Result<REFERENCE_TIME> GetStopPosition() override
    {
        return std::min(m_owner.RequestedSegment().stop, m_owner.m_duration.load());
    }
    Result<REFERENCE_TIME> GetCurrentPosition() override { return Failure{E_NOTIMPL}; }
    HRESULT SetPositions(SeekPosition current, SeekPosition stop) override
    {
        return m_owner.Seek(*this, current, stop);
    }
    HRESULT SetRate(double rate) override { return m_owner.SetRate(rate); }
    double GetRate() override { return m_owner.RequestedSegment().rate; }

    int StreamIndex() const { return m_streamIndex; }
    COutputQueue& Queue() { return *m_queue; }

    // The rest is for the reading thread.

    void BeginSegment(const Segment& segment)
    {
        m_discontinuity = true;
        m_queue->NewSegment(segment.start, segment.stop, segment.rate);
    }

    /// False when the stream has passed the segment's stop or is no longer taken.
    bool Send(ByteSpan payload, SampleProperties properties, const Segment& segment)
    {
        const auto sample = GetDeliveryBuffer();
        // An empty start never compares as at or past the stop, so a packet without a time cannot
        // end the stream.
        if (!sample || properties.start >= segment.stop)
            return false;
        if (properties.start) {
            properties.SetTime(segment.ToStreamTime(*properties.start), segment.ToStreamTime(*properties.stop));
            // In stream time, a packet from -40 ms to 0 is preroll, while one from -40 ms to 1 ms
            // reaches into the segment and is not. The test on the start keeps a packet of no
            // length at 0 from counting as preroll.
            properties.preroll = *properties.stop <= 0 && *properties.start < 0;
        }
        properties.discontinuity = std::exchange(m_discontinuity, false);
        (*sample)->SetData(payload);
        (*sample)->Properties() = std::move(properties);
        m_queuedSizes.push_back(payload.size());
        m_queuedBytes += payload.size();
        return m_queue->Receive(**sample) == S_OK;
    }

    bool RunsShort() const { return m_queue->Size() < kEnoughPackets; }

    // The queue tells only how many samples wait, so the oldest sizes are dropped until as many
    // remain: with five noted and two waiting, three come off m_queuedBytes. Sizes from before a
    // flush go the same way.
    bool IsFull()
    {
        const size_t waiting = m_queue->Size();
        for (; m_queuedSizes.size() > waiting; m_queuedSizes.pop_front())
            m_queuedBytes -= m_queuedSizes.front();
        return waiting >= kMostPackets || m_queuedBytes >= kMostBytes;
    }

private:
    // A full queue of 20,000 still leaves 1,000 buffers for samples held downstream. With too few,
    // Send would wait for a buffer and hold up the reading for every output.
    AllocatorProperties DecideBufferSize() override { return {.bufferCount = kMostPackets + kSpareBuffers}; }

    CStockDemultiplexer& m_owner;
    const int m_streamIndex;
    const CMediaType m_streamType;
    std::optional<COutputQueue> m_queue;
    std::deque<size_t> m_queuedSizes;
    size_t m_queuedBytes = 0;
    bool m_discontinuity = false;
};

CStockDemultiplexer::CStockDemultiplexer() : CBaseFilter(CLSID_AviSplitter), m_input(std::make_unique<InputPin>(*this))
{}

CStockDemultiplexer::~CStockDemultiplexer() = default;

std::vector<CBasePin*> CStockDemultiplexer::Pins()
{
    std::lock_guard lock(m_mutex);
    std::vector<CBasePin*> pins{m_input.get()};
    for (const auto& output : m_outputs)
        pins.push_back(output.get());
    return pins;
}

// Returns a copy, so that callers can disconnect or flush the pins without holding m_mutex. The
// pointers outlast Close, which retires the outputs instead of destroying them.
std::vector<CStockDemultiplexer::OutputPin*> CStockDemultiplexer::ConnectedOutputs()
{
    std::lock_guard lock(m_mutex);
    std::vector<OutputPin*> connected;
    for (const auto& output : m_outputs) {
        if (output->IsConnected())
            connected.push_back(output.get());
    }
    return connected;
}

HRESULT CStockDemultiplexer::Open(IPin& source)
{
    m_reader = ComQuery<IAsyncReader>(&source);
    if (!m_reader)
        return VFW_E_NO_TRANSPORT;
    auto container = ffmpeg::Container::Open(*m_reader, FormatsFor(*m_reader));
    if (!container)
        return container.Code();
    m_container = *std::move(container);
    m_duration = m_container->Duration().value_or(0);

    std::lock_guard lock(m_mutex);
    m_requested = {};
    for (const AVStream* stream : m_container->Streams()) {
        const std::optional<CMediaType> type = ffmpeg::MediaTypeOf(*stream);
        // An attached picture is cover art, a single still and not a stream to play.
        if (type && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            m_outputs.push_back(std::make_unique<OutputPin>(*this, stream->index, *type));
    }
    return m_outputs.empty() ? VFW_E_UNSUPPORTED_STREAM : S_OK;
}

void CStockDemultiplexer::Close()
{
    for (OutputPin* output : ConnectedOutputs()) {
        output->ConnectedTo()->Disconnect();
        output->Disconnect();
    }
    // The container was opened on the reader, so it goes first.
    m_container.reset();
    m_reader = nullptr;
    m_seekEchoes = {};

    std::lock_guard lock(m_mutex);
    std::ranges::move(m_outputs, std::back_inserter(m_retired));
    m_outputs.clear();
}

HRESULT CStockDemultiplexer::Stop()
{
    CAutoLock lock(StateLock());
    // The thread uses the outputs' queues, so it must have ended before the pins are made
    // inactive.
    StopReading();
    return CBaseFilter::Stop();
}

HRESULT CStockDemultiplexer::Pause()
{
    CAutoLock lock(StateLock());
    // Asked before the base class changes the state: going from running to paused must not start
    // the reading again. The thread starts last, as it needs the queues that Active creates.
    const bool wasStopped = IsStopped();
    RETURN_IF_FAILED(CBaseFilter::Pause());
    if (wasStopped)
        StartReading();
    return S_OK;
}

Segment CStockDemultiplexer::RequestedSegment() const
{
    std::lock_guard lock(m_mutex);
    return m_requested;
}

// A running thread keeps the segment it was given, so a new rate takes hold when reading next
// starts. The negated test also refuses NaN.
HRESULT CStockDemultiplexer::SetRate(double rate)
{
    if (!(rate > 0))
        return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    m_requested.rate = rate;
    return S_OK;
}

HRESULT CStockDemultiplexer::Seek(const OutputPin& caller, SeekPosition current, SeekPosition stop)
{
    CAutoLock stateLock(StateLock());
    {
        std::lock_guard lock(m_mutex);
        m_requested = m_requested.Moved(current, stop);
    }
    // The same seek may come through several outputs, and one restart serves them all. While
    // stopped, the stored request is enough, since Pause starts from it.
    if (!m_seekEchoes.IsNew(&caller, RequestedSegment()) || IsStopped())
        return S_OK;

    // Flushing begins first, to release a thread held up in delivery, and ends only once the
    // reading thread is joined. Otherwise that thread could still queue packets of the old segment
    // after the flush.
    const std::vector<OutputPin*> outputs = ConnectedOutputs();
    for (OutputPin* output : outputs)
        output->Queue().BeginFlush();
    StopReading();
    for (OutputPin* output : outputs)
        output->Queue().EndFlush();
    StartReading();
    return S_OK;
}

void CStockDemultiplexer::StartReading()
{
    if (const std::vector<OutputPin*> outputs = ConnectedOutputs(); !outputs.empty())
        m_thread = std::jthread(std::bind_front(&CStockDemultiplexer::ReadSegment, this), RequestedSegment(), outputs);
}

void CStockDemultiplexer::StopReading()
{
    if (!m_thread.joinable())
        return;
    // The stop is requested before the event is set, so that the woken thread sees it. The
    // reader's flush releases a read in progress and must last until the join.
    m_thread.request_stop();
    m_wake.Set();
    m_reader->BeginFlush();
    m_thread.join();
    m_reader->EndFlush();
}

// With 5 video packets and 400 audio packets waiting, reading goes on for the video. Once the
// audio is full it stops, even though the video still runs short.
bool CStockDemultiplexer::WantsMore(const std::vector<OutputPin*>& outputs)
{
    return std::ranges::none_of(outputs, &OutputPin::IsFull) && std::ranges::any_of(outputs, &OutputPin::RunsShort);
}

void CStockDemultiplexer::ReadSegment(std::stop_token stop, Segment segment, std::vector<OutputPin*> outputs)
{
    SetThreadName("demultiplexer");
    for (OutputPin* output : outputs)
        output->BeginSegment(segment);
    m_container->Seek(segment.start);

    const ffmpeg::Owned<AVPacket> packet(av_packet_alloc());
    HRESULT result = S_OK;
    while (result == S_OK && !outputs.empty() && !stop.stop_requested()) {
        if (!WantsMore(outputs)) {
            m_wake.Wait();
            continue;
        }
        result = m_container->Read(*packet);
        const auto output = std::ranges::find(outputs, packet->stream_index, &OutputPin::StreamIndex);
        // A result other than S_OK ends the loop through its condition. Packets of unconnected or
        // finished streams, and empty ones, are passed over.
        if (result != S_OK || output == outputs.end() || packet->size == 0)
            continue;
        // An output that is done gets its end of stream at once and leaves the list, while the
        // others read on. The loop ends with the last of them.
        if (!(*output)->Send({packet->data, size_t(packet->size)}, m_container->PropertiesOf(*packet), segment)) {
            (*output)->Queue().EndOfStream();
            outputs.erase(output);
        }
    }

    // A segment cut short by a stop or a seek has not ended, so its outputs are told of no end.
    if (stop.stop_requested())
        return;
    // Only a failure is reported as an error; a plain end of the file is not. The remaining
    // outputs are ended in both cases.
    if (Failed(result))
        NotifyEvent(EC_ERRORABORT, result);
    for (OutputPin* output : outputs)
        output->Queue().EndOfStream();
}
