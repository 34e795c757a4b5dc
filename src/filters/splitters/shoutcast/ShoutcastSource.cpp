/*
 * Plays a station with two threads: a receiver that queues time-stamped chunks of audio, and the
 * stream's own thread, which delivers them in FillBuffer. The queue, the connection pointer, the
 * end flag and the titles are shared under m_queueMutex, and m_queueChanged wakes whichever side
 * waits. Loading opens a short-lived connection only to learn the format; each start of the thread
 * opens another for playing. When the queue runs low, delivery stops until enough sound has
 * gathered again.
 */
#include "filters/splitters/shoutcast/ShoutcastSource.h"

#include "platform/graph/MediaGuids.h"

namespace {

// Both the most that the receiver asks for at once and the sample size requested, so that a chunk
// fits into one sample.
constexpr size_t kChunkSize = 5761;
constexpr int kBufferCount = 2;
/// Below this much queued sound the output waits for the pre-buffer.
constexpr REFERENCE_TIME kLowWater = 1'000'000;
constexpr REFERENCE_TIME kPrebuffer = 30'000'000;
/// While the output is paused the receiver stops taking more than this, and the station waits for it.
constexpr REFERENCE_TIME kMostQueued = 100'000'000;
constexpr auto kLookAgain = std::chrono::milliseconds(50);

} // namespace

CShoutcastStream::CShoutcastStream(CShoutcastSource& filter, const QString& url, HRESULT& result)
    : CSourceStream(filter, "Output")
{
    result = E_FAIL;
    const std::optional<IcyAddress> address = IcyAddress::Parse(url);
    if (!address)
        return;
    m_address = *address;
    // Lives only as long as the constructor; its bit rate and format are kept for the media type.
    IcyConnection probe;
    if (!probe.Open(m_address))
        return;
    m_bitRate = probe.BitRate();
    m_format = probe.Format();
    result = S_OK;
}

CShoutcastStream::~CShoutcastStream()
{
    StopReceiving();
}

std::vector<CMediaType> CShoutcastStream::EnumMediaTypes()
{
    CMediaType type{MEDIATYPE_Audio, MEDIASUBTYPE_MP3};
    WAVEFORMATEX format;
    format.wFormatTag = uint16_t(WAVE_FORMAT_MPEGLAYER3);
    format.nChannels = m_format.channels;
    format.nSamplesPerSec = m_format.sampleRate;
    format.nAvgBytesPerSec = m_bitRate / 8;
    format.nBlockAlign = 1;
    type.SetFormat(format);
    return {type};
}

HRESULT CShoutcastStream::CheckMediaType(const CMediaType& type)
{
    const bool ours =
        type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_MP3 && type.formattype == FORMAT_WaveFormatEx;
    return ours ? S_OK : E_INVALIDARG;
}

AllocatorProperties CShoutcastStream::DecideBufferSize()
{
    return {kBufferCount, kChunkSize};
}

void CShoutcastStream::Inactive()
{
    // Set before the base class is called, so that a FillBuffer waiting in Prebuffer gives up
    // instead of holding up the stop.
    m_exit = true;
    m_queueChanged.notify_all();
    CSourceStream::Inactive();
}

HRESULT CShoutcastStream::OnThreadCreate()
{
    StopReceiving();
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.clear();
        m_connectionEnded = false;
        // A cancelled connection stays cancelled, so each run needs a new one.
        m_connection = std::make_shared<IcyConnection>();
    }
    // StopReceiving has set this flag; it must be cleared before the receiver starts, or its loop
    // would end at once.
    m_exit = false;
    m_receiver = std::jthread([this](std::stop_token stop) { Receive(stop); });
    return S_OK;
}

void CShoutcastStream::OnThreadDestroy()
{
    StopReceiving();
    std::lock_guard lock(m_queueMutex);
    m_queue.clear();
}

// Frees the receiver from both places where it can wait, then joins it: Cancel ends a wait on the
// socket, the notification one on a full queue. The mutex must be released before the join,
// because the receiver locks it once more on its way out.
void CShoutcastStream::StopReceiving()
{
    m_exit = true;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_connection)
            m_connection->Cancel();
    }
    // m_exit was set before the mutex was taken, so a receiver that has just found the queue full
    // is either already waiting and woken here, or sees the flag.
    m_queueChanged.notify_all();
    if (m_receiver.joinable()) {
        m_receiver.request_stop();
        m_receiver.join();
    }
}

/// Each connection starts the time stamps again at 0.
void CShoutcastStream::Receive(std::stop_token stop)
{
    SetThreadName("icy receiver");
    // A shared copy keeps the connection alive for this thread and lets it work without the mutex.
    std::shared_ptr<IcyConnection> connection;
    {
        std::lock_guard lock(m_queueMutex);
        connection = m_connection;
    }
    REFERENCE_TIME time = 0;
    // Opening may take many seconds, so it runs unlocked; Cancel and FillBuffer need the mutex
    // meanwhile.
    const bool opened = connection->Open(m_address);
    while (opened && !stop.stop_requested() && !m_exit) {
        Bytes audio = connection->Receive(kChunkSize);
        if (audio.empty())
            break;
        // Bytes times 8 bits times 10,000,000 units: 5761 bytes at 128000 bits a second last
        // 3,600,625 units, about 0.36 seconds. Open accepts no bit rate of 0, so the division
        // holds.
        const REFERENCE_TIME duration = REFERENCE_TIME(audio.size()) * 80'000'000 / connection->BitRate();
        std::unique_lock lock(m_queueMutex);
        m_queueChanged.wait(lock, [&] { return QueuedTime() < kMostQueued || stop.stop_requested() || m_exit; });
        const QString title = connection->Title().value_or(QString());
        m_queue.push_back(
            {std::move(audio), time, time + duration, title.isEmpty() ? connection->Url().value_or(QString()) : title});
        time += duration;
        m_queueChanged.notify_all();
    }
    std::lock_guard lock(m_queueMutex);
    // Reached after a failed Open too, so that Prebuffer does not wait for sound that will not
    // come.
    m_connectionEnded = true;
    m_queueChanged.notify_all();
}

// The caller must hold m_queueMutex. The chunks' times join without gaps, so the two ends give the
// whole length.
REFERENCE_TIME CShoutcastStream::QueuedTime() const
{
    return m_queue.empty() ? 0 : m_queue.back().stop - m_queue.front().start;
}

// Waits until more than three seconds are queued or the connection has ended, and returns true in
// both cases; false means that the thread has to stop or answer a request.
bool CShoutcastStream::Prebuffer()
{
    std::unique_lock lock(m_queueMutex);
    m_buffering = true;
    while (QueuedTime() <= kPrebuffer && !m_connectionEnded && !m_exit && !CheckRequest())
        m_queueChanged.wait_for(lock, kLookAgain);
    m_buffering = false;
    return !m_exit && !CheckRequest();
}

// Delivers one queued chunk, after pre-buffering if too little is waiting. The first call finds a
// short queue and so goes through the pre-buffer as well. S_FALSE ends the stream.
HRESULT CShoutcastStream::FillBuffer(IMediaSample& sample)
{
    const MutableByteSpan buffer = sample.Buffer();
    if (buffer.empty())
        return S_FALSE;
    bool flowing = false;
    {
        std::lock_guard lock(m_queueMutex);
        // Once the station has gone, what it sent still plays out.
        flowing = QueuedTime() > kLowWater || (m_connectionEnded && !m_queue.empty());
        if (m_connectionEnded && m_queue.empty())
            return S_FALSE;
    }
    if (!flowing) {
        if (m_exit || !Prebuffer())
            return S_FALSE;
        // After a gap, what is still held downstream is flushed and a new segment begins. The
        // mutex is free here, so the receiver can go on filling the queue.
        sample.Properties().discontinuity = true;
        DeliverBeginFlush();
        DeliverEndFlush();
        DeliverNewSegment(0, kMaxTime, 1.0);
    }
    std::lock_guard lock(m_queueMutex);
    if (m_queue.empty())
        return m_connectionEnded ? S_FALSE : S_OK;
    Chunk chunk = std::move(m_queue.front());
    m_queue.pop_front();
    // Wakes a receiver that waits because the queue was full.
    m_queueChanged.notify_all();
    sample.SetData(ByteSpan(chunk.data).first(std::min(buffer.size(), chunk.data.size())));
    sample.Properties().start = chunk.start;
    sample.Properties().stop = chunk.stop;
    sample.Properties().syncPoint = true;
    // Set when the chunk is delivered and not when it is received, so the title does not run ahead
    // of the sound by the length of the queue.
    m_currentTitle = chunk.title;
    return S_OK;
}

// Measures the queue against the pre-buffer: 15,000,000 units of 30,000,000 give 50. Outside
// pre-buffering the answer is 100.
int CShoutcastStream::BufferingPercent()
{
    std::lock_guard lock(m_queueMutex);
    if (!m_buffering)
        return 100;
    if (m_queue.empty())
        return 0;
    return int(std::min<REFERENCE_TIME>(QueuedTime() * 100 / kPrebuffer, 100));
}

QString CShoutcastStream::CurrentTitle()
{
    std::lock_guard lock(m_queueMutex);
    return m_currentTitle;
}

CShoutcastSource::~CShoutcastSource() = default;

void* CShoutcastSource::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IFileSourceFilter, IAMFilterMiscFlags, IAMOpenProgress, IAMMediaContent>(this, iid))
        return found;
    return CSource::NonDelegatingQueryInterface(iid);
}

// Blocks while the station is probed. m_stream is set only on success, so a failed load can be
// tried again, while a second load after a successful one is refused.
HRESULT CShoutcastSource::Load(const QString& fileName, const CMediaType*)
{
    if (m_stream)
        return VFW_E_ALREADY_CONNECTED;
    HRESULT result = E_FAIL;
    auto stream = std::make_unique<CShoutcastStream>(*this, fileName, result);
    if (Failed(result))
        return result;
    m_stream = std::move(stream);
    m_url = fileName;
    return S_OK;
}

OpenProgress CShoutcastSource::QueryProgress()
{
    // The total is 100, so the current value is a percentage.
    return {100, m_stream ? m_stream->BufferingPercent() : 0};
}

std::optional<QString> CShoutcastSource::Title()
{
    if (!m_stream)
        return std::nullopt;
    return m_stream->CurrentTitle();
}
