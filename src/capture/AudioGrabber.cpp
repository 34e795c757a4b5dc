#include "capture/AudioGrabber.h"
#include "capture/RecordTrace.h"

#include "capture/Recording.h"
#include "platform/graph/MediaGuids.h"
#include "platform/stock/capture/AudioCapture.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <mutex>
#include <string>

namespace {

/// Beyond this much, the backlog of the system's sound is dropped.
constexpr int kLoopbackSeconds = 10;
/// The drift is judged over this much of the microphone's sound. A spare of up to this many pieces is what the pieces
/// themselves explain; a repeat leaves one.
constexpr int kDriftWindowSeconds = 1;
constexpr int kDriftKeptPieces = 1;
constexpr int kDriftSparePieces = 1;
constexpr char kMonitorOfDefaultOutput[] = "@DEFAULT_MONITOR@";
/// Misses of the system's sound that start within this long of each other are bursts of a monitor.
constexpr int kBurstWindowSeconds = 2;

WAVEFORMATEX DefaultFormat()
{
    return {.wFormatTag = WAVE_FORMAT_PCM,
            .nChannels = 2,
            .nSamplesPerSec = 44100,
            .nAvgBytesPerSec = 176400,
            .nBlockAlign = 4,
            .wBitsPerSample = 16};
}

std::span<const int16_t> Samples(ByteSpan bytes)
{
    return {reinterpret_cast<const int16_t*>(bytes.data()), bytes.size() / 2};
}

/// The longest that asking the sound server for its defaults, or opening its monitor, may take.
constexpr auto kServerAnswerWait = std::chrono::seconds(2);

/// Runs the loop until `done` holds or the wait is over. False when it is over.
bool RunUntil(pa_mainloop* loop, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kServerAnswerWait;
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

struct ServerDefaults {
    bool answered = false;
    std::string sink;
    std::string source;
};

/// The names of the sound server's default output and input; empty without a server.
std::optional<ServerDefaults> AskServerDefaults()
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return std::nullopt;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Melodra");
    std::optional<ServerDefaults> found;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto settled = [&] {
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        };
        if (RunUntil(loop, settled) && pa_context_get_state(context) == PA_CONTEXT_READY) {
            ServerDefaults defaults;
            const auto take = [](pa_context*, const pa_server_info* info, void* into) {
                auto& answer = *static_cast<ServerDefaults*>(into);
                answer.answered = true;
                if (info) {
                    answer.sink = info->default_sink_name ? info->default_sink_name : "";
                    answer.source = info->default_source_name ? info->default_source_name : "";
                }
            };
            if (pa_operation* asking = pa_context_get_server_info(context, take, &defaults)) {
                if (RunUntil(loop, [&] { return defaults.answered; }))
                    found = defaults;
                pa_operation_unref(asking);
            }
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return found;
}

} // namespace

/// The monitor of the sound server's default output, read on the sound library's own thread, which only ever polls:
/// nothing here waits for the server without a deadline, so a server that stops answering holds up no stop.
class CAudioGrabberIPTransformFilter::MonitorStream {
public:
    using PieceSink = std::function<void(ByteSpan)>;

    /// Calls `piece` with each piece of `pieceBytes`, and `ended` once when the server stops delivering; both on the
    /// sound library's thread.
    MonitorStream(uint32_t rate, uint16_t channels, size_t pieceBytes, PieceSink piece, std::function<void()> ended)
        : m_piece(pieceBytes), m_onPiece(std::move(piece)), m_onEnded(std::move(ended))
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Melodra");
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, &MonitorStream::OnContextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(m_loop) < 0)
            return;
        m_looping = true;
        const auto deadline = std::chrono::steady_clock::now() + kServerAnswerWait;
        if (!AwaitSettled(deadline, [this] { return Settled(pa_context_state_t(m_contextState.load())); })) {
            m_unanswered = true;
            return;
        }
        if (m_contextState != PA_CONTEXT_READY)
            return;
        const bool connected = WithLoop([&] {
            const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, uint8_t(channels)};
            m_stream = pa_stream_new(m_context, "System mix", &spec, nullptr);
            if (!m_stream)
                return false;
            pa_stream_set_state_callback(m_stream, &MonitorStream::OnStreamState, this);
            pa_stream_set_read_callback(m_stream, &MonitorStream::OnReadable, this);
            const uint32_t none = uint32_t(-1);
            const pa_buffer_attr attributes{none, none, none, none, uint32_t(pieceBytes)};
            return pa_stream_connect_record(m_stream, kMonitorOfDefaultOutput, &attributes, PA_STREAM_ADJUST_LATENCY) >=
                   0;
        });
        const bool settled = connected && AwaitSettled(deadline, [this] {
                                 return StreamSettled(pa_stream_state_t(m_streamState.load()));
                             });
        m_unanswered = connected && !settled;
        m_open = settled && m_streamState == PA_STREAM_READY;
        // A stream that failed after it was ready, but before it was called open here, was not ended then.
        if (m_open && (!PA_STREAM_IS_GOOD(pa_stream_state_t(m_streamState.load())) ||
                       !PA_CONTEXT_IS_GOOD(pa_context_state_t(m_contextState.load()))))
            End();
    }

    MonitorStream(const MonitorStream&) = delete;

    ~MonitorStream()
    {
        if (!m_loop)
            return;
        WithLoop([this] {
            if (m_stream) {
                pa_stream_set_state_callback(m_stream, nullptr, nullptr);
                pa_stream_set_read_callback(m_stream, nullptr, nullptr);
                pa_stream_disconnect(m_stream);
                pa_stream_unref(m_stream);
            }
            if (m_context) {
                pa_context_set_state_callback(m_context, nullptr, nullptr);
                pa_context_disconnect(m_context);
                pa_context_unref(m_context);
            }
            return 0;
        });
        if (m_looping)
            pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    bool IsOpen() const { return m_open; }
    /// The server let the whole wait pass without saying whether it takes the connection or the stream.
    bool Unanswered() const { return m_unanswered; }

private:
    static bool Settled(pa_context_state_t state) { return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state); }
    static bool StreamSettled(pa_stream_state_t state) { return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state); }

    /// Runs `call` with the sound library's thread held off.
    template <class Call>
    auto WithLoop(const Call& call) -> decltype(call())
    {
        if (m_looping)
            pa_threaded_mainloop_lock(m_loop);
        auto result = call();
        if (m_looping)
            pa_threaded_mainloop_unlock(m_loop);
        return result;
    }

    /// Waits until `settled` holds, or the deadline passes. False then.
    template <class Test>
    bool AwaitSettled(std::chrono::steady_clock::time_point deadline, const Test& settled)
    {
        std::unique_lock lock(m_changeLock);
        return m_changed.wait_until(lock, deadline, settled);
    }

    /// On the library's thread, which holds its own lock: so the waiter never takes that lock. A state that is not
    /// good ends the stream. The state is stored first, so that either this or the constructor's last look ends a
    /// stream that fails as it is being opened.
    void Changed(std::atomic<int>& into, int state, bool good)
    {
        {
            std::lock_guard lock(m_changeLock);
            into = state;
        }
        m_changed.notify_all();
        if (!good)
            End();
    }

    static void OnContextState(pa_context* context, void* self)
    {
        auto& monitor = *static_cast<MonitorStream*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        monitor.Changed(monitor.m_contextState, state, PA_CONTEXT_IS_GOOD(state));
    }

    static void OnStreamState(pa_stream* stream, void* self)
    {
        auto& monitor = *static_cast<MonitorStream*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        monitor.Changed(monitor.m_streamState, state, PA_STREAM_IS_GOOD(state));
    }

    /// Hands the sound on in whole pieces. A hole in the stream is silence of its length, so that the sound after it
    /// keeps its place against the microphone.
    static void OnReadable(pa_stream* stream, size_t, void* self)
    {
        auto& monitor = *static_cast<MonitorStream*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) >= 0 && bytes > 0) {
            monitor.Gather(static_cast<const uint8_t*>(data), bytes);
            pa_stream_drop(stream);
        }
    }

    /// Gathers `bytes` of sound, or of silence where `data` is null.
    void Gather(const uint8_t* data, size_t bytes)
    {
        while (bytes > 0) {
            const size_t taken = std::min(bytes, m_piece.size() - m_filled);
            const auto into = m_piece.begin() + ptrdiff_t(m_filled);
            if (data) {
                std::copy_n(data, taken, into);
                data += taken;
            } else {
                std::fill_n(into, taken, uint8_t(0));
            }
            m_filled += taken;
            bytes -= taken;
            if (m_filled == m_piece.size()) {
                m_onPiece(m_piece);
                m_filled = 0;
            }
        }
    }

    void End()
    {
        if (m_open && !m_ended.exchange(true) && m_onEnded)
            m_onEnded();
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_looping = false;
    /// Set once the stream is ready; read by the library's thread after that.
    std::atomic<bool> m_open = false;
    std::atomic<bool> m_ended = false;
    bool m_unanswered = false;
    /// What the library last said of the connection and the stream.
    std::atomic<int> m_contextState = PA_CONTEXT_UNCONNECTED;
    std::atomic<int> m_streamState = PA_STREAM_UNCONNECTED;
    Bytes m_piece;
    size_t m_filled = 0;
    PieceSink m_onPiece;
    std::function<void()> m_onEnded;
    std::mutex m_changeLock;
    std::condition_variable m_changed;
};

LoopbackDrift::LoopbackDrift(size_t windowBytes, size_t keptBytes, size_t spareBytes, size_t frameBytes)
    : m_window(windowBytes),
      m_kept(ptrdiff_t(keptBytes)),
      m_spare(ptrdiff_t(spareBytes)),
      m_frameBytes(std::max<ptrdiff_t>(ptrdiff_t(frameBytes), 1))
{}

ptrdiff_t LoopbackDrift::AfterBlock(size_t block, std::optional<ptrdiff_t> spare, size_t missing)
{
    m_consumed += block;
    if (spare)
        m_spares.push_back(*spare);
    m_late += ptrdiff_t(missing);
    m_missedInWindow = m_missedInWindow || missing > 0;
    if (m_consumed < m_window)
        return 0;
    m_consumed = 0;
    if (m_spares.empty())
        return 0;
    const auto [leastAt, mostAt] = std::minmax_element(m_spares.begin(), m_spares.end());
    const ptrdiff_t least = *leastAt;
    const ptrdiff_t most = *mostAt;
    const auto middle = m_spares.begin() + ptrdiff_t(m_spares.size() / 2);
    std::nth_element(m_spares.begin(), middle, m_spares.end());
    const ptrdiff_t typical = *middle;
    m_spares.clear();
    const ptrdiff_t lag = least - m_kept;
    ptrdiff_t correction = 0;
    if (lag > m_late)
        correction = lag - m_late;
    else if (typical < 0)
        correction = typical - m_spare;
    // Sound that came late after a stall waits as a backlog in every block after it; what the bursts themselves
    // explain is only how far the spare swings. The rest came, and is forgotten, so that the backlog is lag again.
    if (!std::exchange(m_missedInWindow, false))
        m_late = std::clamp<ptrdiff_t>(most - least + m_kept, 0, m_late);
    return correction - correction % m_frameBytes;
}

LoopbackQueue::LoopbackQueue(uint32_t rate, uint16_t channels)
    : m_frameBytes(size_t(channels) * 2),
      m_limit(size_t(rate) * m_frameBytes * kLoopbackSeconds),
      m_burstWindow(size_t(rate) * m_frameBytes * kBurstWindowSeconds),
      m_keptSpare(kPieceFrames * kDriftKeptPieces * m_frameBytes),
      m_drift(size_t(rate) * m_frameBytes * kDriftWindowSeconds, kPieceFrames * kDriftKeptPieces * m_frameBytes,
              kPieceFrames * kDriftSparePieces * m_frameBytes, m_frameBytes)
{
    m_buffer.reserve(size_t(rate) * m_frameBytes);
}

void LoopbackQueue::Append(ByteSpan piece)
{
    if (Size() + piece.size() > m_limit) {
        m_buffer.clear();
        m_read = 0;
    }
    ::Append(m_buffer, piece);
    m_stalled = m_stalled && Size() < m_stalledBlock;
}

void LoopbackQueue::Consume(size_t bytes)
{
    m_read += bytes;
    // What was taken goes once it is as much as what waits, so that each byte moves about once.
    if (m_read >= Size()) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + ptrdiff_t(m_read));
        m_read = 0;
    }
}

bool LoopbackQueue::MissRecurs() const
{
    return m_lastMissEnd && m_taken - *m_lastMissEnd < m_burstWindow;
}

Bytes LoopbackQueue::Take(size_t bytes, size_t arrived)
{
    // What came late is dropped before the first block that has its sound again, which fades in; the spare that the
    // pieces explain stays beyond it. What has not come by then never comes, or comes late all along, and is let go.
    if (m_fadeIn && m_debt > 0 && Size() >= bytes) {
        Consume(std::min(m_debt, Size() - std::min(Size(), bytes + m_keptSpare)));
        m_debt = 0;
    }
    const auto waiting = m_buffer.begin() + ptrdiff_t(m_read);
    const size_t taken = std::min(bytes, Size());
    Bytes chunk(waiting, waiting + ptrdiff_t(taken));
    const size_t missing = bytes - taken;
    if (missing > 0 && !m_missing)
        m_bursts = MissRecurs();
    else if (missing == 0 && m_missing)
        m_lastMissEnd = m_taken;
    m_missing = missing > 0;
    m_taken += bytes;
    const bool owes = m_missing && !m_bursts;
    if (owes)
        m_debt += missing;
    const ptrdiff_t correction = m_drift.AfterBlock(
        bytes, owes ? std::nullopt : std::optional(ptrdiff_t(arrived) - ptrdiff_t(bytes)), owes ? 0 : missing);
    const auto samples = [&](size_t first, size_t count) {
        return std::span(reinterpret_cast<int16_t*>(chunk.data() + first), count / 2);
    };
    const size_t channels = m_frameBytes / 2;
    // Sound that begins or ends in the middle of a block, beside silence, comes and goes in a fade.
    const bool fadeIn = std::exchange(m_fadeIn, false);
    if (fadeIn && taken > 0) {
        const size_t fadeBytes = std::min(kFadeFrames * m_frameBytes, taken);
        const Bytes head(chunk.begin(), chunk.begin() + ptrdiff_t(fadeBytes));
        std::fill_n(chunk.begin(), fadeBytes, uint8_t(0));
        CAudioGrabberIPTransformFilter::CrossFade(samples(0, fadeBytes), Samples(head), channels);
    }
    if (m_missing) {
        if (taken == 0 && !fadeIn) {
            // The sound stopped where the last block ended: it dies away from its last frame.
            chunk.resize(std::min(m_lastSound.size(), bytes - bytes % m_frameBytes));
            for (size_t frame = 0; frame + m_frameBytes <= chunk.size(); frame += m_frameBytes)
                std::copy_n(m_lastSound.end() - ptrdiff_t(frame + m_frameBytes), m_frameBytes,
                            chunk.begin() + ptrdiff_t(frame));
        }
        const size_t fadeBytes = std::min(kFadeFrames * m_frameBytes, chunk.size());
        const Bytes silence(fadeBytes, 0);
        CAudioGrabberIPTransformFilter::CrossFade(samples(chunk.size() - fadeBytes, fadeBytes), Samples(silence),
                                                  channels);
        m_fadeIn = true;
        Consume(taken);
        return chunk;
    }
    // Where the system's sound goes on after this chunk: further on when a backlog is dropped, back within the chunk
    // when some is played again. The chunk's end fades into the sound just before that place, so that neither join
    // steps.
    size_t next = taken;
    size_t fadeBytes = 0;
    if (correction > 0) {
        next = taken + std::min(size_t(correction), Size() - taken);
        fadeBytes = std::min({kFadeFrames * m_frameBytes, taken, next - taken});
    } else if (correction < 0) {
        const size_t half = taken / 2 - taken / 2 % m_frameBytes;
        next = taken - std::min(size_t(-correction), half);
        fadeBytes = std::min(kFadeFrames * m_frameBytes, next);
    }
    if (fadeBytes > 0) {
        const Bytes before(waiting + ptrdiff_t(next - fadeBytes), waiting + ptrdiff_t(next));
        CAudioGrabberIPTransformFilter::CrossFade(samples(taken - fadeBytes, fadeBytes), Samples(before), channels);
    }
    Consume(next);
    const size_t lastBytes = std::min(kFadeFrames * m_frameBytes, chunk.size());
    m_lastSound.assign(chunk.end() - ptrdiff_t(lastBytes), chunk.end());
    return chunk;
}

CAudioGrabberIPTransformFilter::CAudioGrabberIPTransformFilter()
    : CTransInPlaceFilter(kClsid, Access::Modifies), m_format(DefaultFormat())
{}

CAudioGrabberIPTransformFilter::~CAudioGrabberIPTransformFilter()
{
    m_stop = true;
    CloseLoopback();
    if (m_levels)
        m_levels({.block = -1});
}

void* CAudioGrabberIPTransformFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAudioGrabberIPTransformFilter>(this, iid))
        return found;
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid);
}

HRESULT CAudioGrabberIPTransformFilter::GetValue(int64_t& value)
{
    value = m_value;
    return S_OK;
}

HRESULT CAudioGrabberIPTransformFilter::SetValue(int64_t value)
{
    m_value = value;
    return S_OK;
}

WAVEFORMATEX CAudioGrabberIPTransformFilter::Format() const
{
    CAutoLock lock(m_lock);
    return m_format;
}

HRESULT CAudioGrabberIPTransformFilter::Configure(WAVEFORMATEX& format, bool monitoring, bool systemOnly, bool mono,
                                                  RecorderSlotId slot, LevelSink levels)
{
    CAutoLock lock(m_lock);
    format.nChannels = 2;
    format.wBitsPerSample = 16;
    format.nSamplesPerSec = 44100;
    m_format = format;
    m_monitoring = monitoring;
    m_systemOnly = systemOnly;
    m_slot = slot;
    m_levels = std::move(levels);
    if (monitoring && OpenLoopback(!mono || systemOnly ? 2 : 1)) {
        m_format.nChannels = m_loopbackChannels;
        m_format.nSamplesPerSec = m_loopbackRate;
        format.nSamplesPerSec = m_loopbackRate;
    }
    // The derived fields follow the rate and the channels.
    m_format.nBlockAlign = uint16_t(m_format.nChannels * m_format.wBitsPerSample / 8);
    m_format.nAvgBytesPerSec = m_format.nSamplesPerSec * m_format.nBlockAlign;
    format.nBlockAlign = uint16_t(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return S_OK;
}

bool CAudioGrabberIPTransformFilter::OpenLoopback(int channels)
{
    CloseLoopback();
    m_loopbackChannels = uint16_t(channels);
    m_systemMixGone = false;
    m_stop = false;
    m_loopbackQueue.emplace(m_loopbackRate, m_loopbackChannels);
    m_monitor = std::make_unique<MonitorStream>(
        m_loopbackRate, m_loopbackChannels, LoopbackQueue::kPieceFrames * size_t(channels) * 2,
        [this](ByteSpan piece) { TakeMonitorPiece(piece); }, [this] { OnMonitorEnded(); });
    m_loopbackOpen = m_monitor->IsOpen();
    m_serverUnanswered = m_monitor->Unanswered();
    if (!m_loopbackOpen)
        m_monitor.reset();
    return m_loopbackOpen;
}

void CAudioGrabberIPTransformFilter::StartLoopback(std::function<void()> lost)
{
    if (!m_loopbackOpen || m_loopbackRunning)
        return;
    m_loopbackLost = std::move(lost);
    m_loopbackRunning = true;
    // A system mix that ended before it ran is reported here: either this or the end's own report sees the other.
    if (m_systemMixGone && m_loopbackRunning.exchange(false) && !m_stop && m_loopbackLost)
        m_loopbackLost();
}

void CAudioGrabberIPTransformFilter::OnFirstSound(std::function<void()> sounding)
{
    CAutoLock lock(m_lock);
    m_firstSound = std::move(sounding);
}

void CAudioGrabberIPTransformFilter::RequestStop()
{
    {
        // Under the lock of the wait, so that a block that has just found no stop does not miss the wake.
        CAutoLock lock(m_loopbackLock);
        m_stop = true;
    }
    m_loopbackArrived.notify_all();
}

void CAudioGrabberIPTransformFilter::CloseLoopback()
{
    m_loopbackRunning = false;
    m_monitor.reset();
    m_loopbackOpen = false;
    m_serverUnanswered = false;
}

void CAudioGrabberIPTransformFilter::TakeMonitorPiece(ByteSpan piece)
{
    if (!m_loopbackRunning || m_stop || State() != FilterState::Running)
        return;
    RecordTrace("monitor %zu", piece.size());
    std::unique_lock lock(m_loopbackLock);
    m_loopbackQueue->Append(piece);
    lock.unlock();
    m_loopbackArrived.notify_all();
}

void CAudioGrabberIPTransformFilter::OnMonitorEnded()
{
    // The microphone no longer waits for it, and is heard even where it was muted.
    m_systemMixGone = true;
    const bool wasRunning = m_loopbackRunning.exchange(false);
    m_loopbackArrived.notify_all();
    if (wasRunning && !m_stop && m_loopbackLost)
        m_loopbackLost();
}

Bytes CAudioGrabberIPTransformFilter::TakeLoopback(size_t bytes)
{
    std::unique_lock lock(m_loopbackLock);
    const size_t arrived = m_loopbackQueue->Size();
    // The system's sound of the microphone's block is on its way, a piece at a time. A stalled monitor holds the
    // microphone back only so long; then what is there is mixed, and later blocks do not wait until it delivers again.
    const auto asked = std::chrono::steady_clock::now();
    bool stalled = false;
    if (m_loopbackQueue->ShouldWait(bytes) && m_loopbackRunning && !m_stop &&
        !m_loopbackArrived.wait_for(lock, kLoopbackWait,
                                    [&] { return m_loopbackQueue->Size() >= bytes || m_stop || !m_loopbackRunning; })) {
        m_loopbackQueue->MarkStalled(bytes);
        stalled = true;
    }
    const size_t waiting = m_loopbackQueue->Size();
    Bytes chunk = m_loopbackQueue->Take(bytes, arrived);
    if (RecordTraceOn())
        RecordTrace("mix bytes %zu arrived %zu waiting %zu taken %zu left %zu waited %lld stalled %d", bytes, arrived,
                    waiting, chunk.size(), m_loopbackQueue->Size(),
                    TraceMicros(std::chrono::steady_clock::now()) - TraceMicros(asked), int(stalled));
    return chunk;
}

bool CAudioGrabberIPTransformFilter::DefaultSourceIsSystemMix()
{
    const std::optional<ServerDefaults> defaults = AskServerDefaults();
    return defaults && !defaults->sink.empty() && defaults->source == defaults->sink + ".monitor";
}

HRESULT CAudioGrabberIPTransformFilter::CompleteConnect(PinDirection direction, IPin& peer)
{
    CAutoLock lock(m_lock);
    if (direction != PinDirection::Input || !m_loopbackOpen)
        return S_OK;
    // A microphone that is the system mix would hear it twice, mixed with itself: it is recorded once, alone.
    const auto source = ComQuery<IAudioInputSource>(&peer.Filter());
    if (source && source->ReadsServerDefault() && DefaultSourceIsSystemMix())
        CloseLoopback();
    return S_OK;
}

HRESULT CAudioGrabberIPTransformFilter::CheckInputType(const CMediaType& type)
{
    CAutoLock lock(m_lock);
    const WAVEFORMATEX* wave = type.Format<WAVEFORMATEX>();
    const bool fits = type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM && wave &&
                      wave->wBitsPerSample == m_format.wBitsPerSample && wave->nChannels == m_format.nChannels &&
                      wave->nSamplesPerSec == m_format.nSamplesPerSec;
    return fits ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void CAudioGrabberIPTransformFilter::MixStereo(std::span<const int16_t> microphone, std::span<const int16_t> system,
                                               std::span<int16_t> out)
{
    // The system's frames keep their own places; where the monitor fell short the microphone plays alone.
    const size_t frames = microphone.size() / 2;
    const size_t systemFrames = system.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        for (size_t channel = 0; channel < 2; ++channel) {
            const int32_t a = microphone[2 * i + channel];
            if (i >= systemFrames) {
                out[2 * i + channel] = int16_t(a);
                continue;
            }
            const int32_t b = system[2 * i + channel];
            out[2 * i + channel] = int16_t(std::clamp(a + b - ((a * b) >> 16), -32768, 32767));
        }
    }
}

void CAudioGrabberIPTransformFilter::PairMono(std::span<const int16_t> microphone, std::span<const int16_t> system,
                                              std::span<int16_t> out)
{
    const size_t samples = microphone.size();
    for (size_t i = 0; i < samples; ++i) {
        out[2 * i] = microphone[i];
        out[2 * i + 1] = i < system.size() ? system[i] : int16_t(0);
    }
}

void CAudioGrabberIPTransformFilter::CrossFade(std::span<int16_t> tail, std::span<const int16_t> next, size_t channels)
{
    const size_t frames = tail.size() / std::max<size_t>(channels, 1);
    for (size_t i = 0; i < frames * channels; ++i) {
        const int32_t weight = int32_t(i / channels + 1);
        const int32_t from = tail[i];
        tail[i] = int16_t(from + (int32_t(next[i]) - from) * weight / int32_t(frames + 1));
    }
}

std::vector<AudioLevels> CAudioGrabberIPTransformFilter::MeasureLevels(ByteSpan stereo, uint32_t sampleRate)
{
    const std::span<const int16_t> samples = Samples(stereo);
    const size_t frames = samples.size() / 2;
    const size_t perBlock = std::max<size_t>(sampleRate / kMeterBlocksPerSecond, 1);
    std::vector<AudioLevels> levels;
    for (size_t first = 0; first < frames; first += perBlock) {
        AudioLevels block{.block = int(levels.size())};
        for (size_t i = first; i < std::min(first + perBlock, frames); ++i) {
            block.left = std::max(block.left, samples[2 * i]);
            block.right = std::max(block.right, samples[2 * i + 1]);
        }
        levels.push_back(block);
    }
    return levels;
}

void CAudioGrabberIPTransformFilter::DeliverAudio(ByteSpan pcm, std::chrono::steady_clock::time_point arrived)
{
    if (m_levels)
        for (const AudioLevels& block : MeasureLevels(pcm, m_format.nSamplesPerSec))
            m_levels(block);
    RecorderSlot& slot = m_slot == RecorderSlotId::Record ? Product().Recording.preview : Product().Recording.screen;
    WriteRecordingAudio(slot, pcm, arrived);
}

HRESULT CAudioGrabberIPTransformFilter::TransformInPlace(IMediaSample& sample)
{
    // The sound's time is when the microphone delivered it, not when the system mix let it go on.
    const auto arrived = std::chrono::steady_clock::now();
    CAutoLock lock(m_lock);
    const ByteSpan microphone = sample.Data();
    if (microphone.empty())
        return S_OK;
    if (m_firstSound && State() == FilterState::Running)
        std::exchange(m_firstSound, nullptr)();
    RecordTrace("microphone %zu at %lld", microphone.size(), TraceMicros(arrived));
    if (!m_loopbackOpen && m_format.nChannels == 1) {
        // A mono microphone that was to go beside the system mix goes on the left alone.
        m_output.resize(microphone.size() * 2);
        PairMono(Samples(microphone), {}, {reinterpret_cast<int16_t*>(m_output.data()), m_output.size() / 2});
        DeliverAudio(m_output, arrived);
        return S_OK;
    }
    if (!m_loopbackOpen) {
        DeliverAudio(microphone, arrived);
        return S_OK;
    }
    Bytes chunk = TakeLoopback(microphone.size());
    if (m_systemOnly && !m_systemMixGone) {
        // The microphone's block sets the time even when it is not heard: what the monitor did not deliver in
        // time is silence.
        chunk.resize(microphone.size(), 0);
        DeliverAudio(chunk, arrived);
        return S_OK;
    }
    if (m_loopbackChannels == 1) {
        m_output.resize(microphone.size() * 2);
        PairMono(Samples(microphone), Samples(chunk),
                 {reinterpret_cast<int16_t*>(m_output.data()), m_output.size() / 2});
    } else {
        m_output.resize(microphone.size());
        MixStereo(Samples(microphone), Samples(chunk),
                  {reinterpret_cast<int16_t*>(m_output.data()), m_output.size() / 2});
    }
    DeliverAudio(m_output, arrived);
    return S_OK;
}
