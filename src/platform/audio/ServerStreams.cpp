#include "platform/audio/SoundServer.h"
#include "platform/audio/SoundServerClient.h"

#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

constexpr char kMonitorOfDefaultOutput[] = "@DEFAULT_MONITOR@";
/// What the server shows the streams as.
constexpr char kSystemMixName[] = "System mix";
constexpr char kInputName[] = "Sound input";

} // namespace

/// The connection and the stream, driven by the library's threaded loop, which only ever polls. Its callbacks run on
/// that loop's thread holding the loop's lock; the waiters here never take that lock while they wait, but a lock of
/// their own that the callbacks hold only to store a state.
class ServerRecordStream {
public:
    using PieceSink = std::function<void(ByteSpan)>;

    /// Reads the source named `source` (a name of the server's, or one of its placeholders); with `following`, the
    /// stream goes over to each new default output's monitor.
    ServerRecordStream(const char* name, const std::string& source, bool following, uint32_t rate, uint16_t channels,
                       size_t pieceBytes, PieceSink piece, std::function<void()> ended)
        : m_name(name), m_piece(pieceBytes), m_onPiece(std::move(piece)), m_onEnded(std::move(ended))
    {
        const auto deadline = std::chrono::steady_clock::now() + kSoundServerAnswerWait;
        if (!StartLoop() || !Connect(deadline))
            return;
        const bool connected = WithLoop([&] { return ConnectStream(source, rate, channels, pieceBytes); });
        const bool settled = connected && AwaitSettled(deadline, [this] {
                                 return StreamSettled(pa_stream_state_t(m_streamState.load()));
                             });
        m_unanswered = connected && !settled;
        m_open = settled && m_streamState == PA_STREAM_READY;
        if (!m_open)
            return;
        WithLoop([&] {
            NoteSource();
            if (following)
                FollowDefaultOutput();
            return 0;
        });
        // A stream that failed after it was ready, but before it was called open here, was not ended then.
        if (!PA_STREAM_IS_GOOD(pa_stream_state_t(m_streamState.load())) ||
            !PA_CONTEXT_IS_GOOD(pa_context_state_t(m_contextState.load())))
            End();
    }

    ServerRecordStream(const ServerRecordStream&) = delete;

    ~ServerRecordStream()
    {
        if (!m_loop)
            return;
        // Disconnecting cancels the questions still out, so that no answer comes after this.
        WithLoop([this] {
            Retire(std::exchange(m_stream, nullptr));
            DropReplacement();
            if (m_context) {
                pa_context_set_state_callback(m_context, nullptr, nullptr);
                pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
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
    bool Unanswered() const { return m_unanswered; }

    /// The source that the stream reads now.
    std::string Source() const
    {
        std::lock_guard lock(m_changeLock);
        return m_source;
    }

private:
    bool StartLoop()
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return false;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), kSoundServerClientName);
        if (!m_context)
            return false;
        pa_context_set_state_callback(m_context, &ServerRecordStream::OnContextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(m_loop) < 0)
            return false;
        m_looping = true;
        return true;
    }

    /// Waits for the connection; false when it failed or the server did not answer in time.
    bool Connect(std::chrono::steady_clock::time_point deadline)
    {
        if (!AwaitSettled(deadline, [this] { return ContextSettled(pa_context_state_t(m_contextState.load())); })) {
            m_unanswered = true;
            return false;
        }
        return m_contextState == PA_CONTEXT_READY;
    }

    /// Under the loop's lock. The server hands the sound over a piece at a time, as soon as it has one.
    bool ConnectStream(const std::string& source, uint32_t rate, uint16_t channels, size_t pieceBytes)
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, uint8_t(channels)};
        m_stream = pa_stream_new(m_context, m_name, &spec, nullptr);
        if (!m_stream)
            return false;
        pa_stream_set_state_callback(m_stream, &ServerRecordStream::OnStreamState, this);
        pa_stream_set_read_callback(m_stream, &ServerRecordStream::OnReadable, this);
        const uint32_t none = uint32_t(-1);
        m_attributes = {none, none, none, none, uint32_t(pieceBytes)};
        return pa_stream_connect_record(m_stream, source.c_str(), &m_attributes, PA_STREAM_ADJUST_LATENCY) >= 0;
    }

    /// Under the loop's lock: hears of each change of the server's defaults, and looks once now, since the default
    /// output may have changed while the stream opened.
    void FollowDefaultOutput()
    {
        pa_context_set_subscribe_callback(m_context, &ServerRecordStream::OnServerEvent, this);
        if (pa_operation* subscribing = pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
            pa_operation_unref(subscribing);
        LookAtDefaultOutput();
    }

    void LookAtDefaultOutput()
    {
        if (pa_operation* asking = pa_context_get_server_info(m_context, &ServerRecordStream::OnServerInfo, this))
            pa_operation_unref(asking);
    }

    static void OnServerEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self)
    {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER &&
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE) {
            auto& connection = *static_cast<ServerRecordStream*>(self);
            // Something changed: a monitor that could not be read may be readable now.
            connection.m_refusedMonitor.clear();
            connection.LookAtDefaultOutput();
        }
    }

    static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self)
    {
        if (info && info->default_sink_name)
            if (pa_operation* asking = pa_context_get_sink_info_by_name(context, info->default_sink_name,
                                                                        &ServerRecordStream::OnSinkInfo, self))
                pa_operation_unref(asking);
    }

    /// The default output's monitor: unless the stream reads it already, a stream opens there and takes over once it
    /// is ready. A stream moved by the server would keep the latency of the monitor it came from, and the new output
    /// could hand over its sound in bursts of the length it plays with.
    static void OnSinkInfo(pa_context*, const pa_sink_info* info, int, void* self)
    {
        auto& connection = *static_cast<ServerRecordStream*>(self);
        if (!info || !info->monitor_source_name || !connection.m_stream || connection.m_replacement ||
            pa_stream_get_state(connection.m_stream) != PA_STREAM_READY)
            return;
        const char* reading = pa_stream_get_device_name(connection.m_stream);
        if ((reading && std::string_view(reading) == info->monitor_source_name) ||
            connection.m_refusedMonitor == info->monitor_source_name)
            return;
        connection.m_replacementMonitor = info->monitor_source_name;
        connection.m_replacement = pa_stream_new(connection.m_context, connection.m_name,
                                                 pa_stream_get_sample_spec(connection.m_stream), nullptr);
        if (!connection.m_replacement)
            return;
        pa_stream_set_state_callback(connection.m_replacement, &ServerRecordStream::OnReplacementState, self);
        if (pa_stream_connect_record(connection.m_replacement, info->monitor_source_name, &connection.m_attributes,
                                     PA_STREAM_ADJUST_LATENCY) < 0)
            connection.DropReplacement();
    }

    static void OnReplacementState(pa_stream* stream, void* self)
    {
        auto& connection = *static_cast<ServerRecordStream*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            connection.TakeReplacement();
        } else if (!PA_STREAM_IS_GOOD(state)) {
            // A change of the default output that came while it opened was not followed: it is now. The monitor that
            // failed is not tried again until the server changes.
            connection.m_refusedMonitor = connection.m_replacementMonitor;
            connection.DropReplacement();
            connection.LookAtDefaultOutput();
        }
    }

    /// Under the loop's lock: the stream on the new monitor goes on where the old one ends.
    void TakeReplacement()
    {
        Retire(std::exchange(m_stream, std::exchange(m_replacement, nullptr)));
        pa_stream_set_state_callback(m_stream, &ServerRecordStream::OnStreamState, this);
        pa_stream_set_read_callback(m_stream, &ServerRecordStream::OnReadable, this);
        NoteSource();
        // Sound that came while it opened is read now.
        OnReadable(m_stream, 0, this);
        // The default output may have changed again meanwhile.
        LookAtDefaultOutput();
    }

    void DropReplacement() { Retire(std::exchange(m_replacement, nullptr)); }

    static void Retire(pa_stream* stream)
    {
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }

    /// Under the loop's lock.
    void NoteSource()
    {
        const char* reading = pa_stream_get_device_name(m_stream);
        std::lock_guard lock(m_changeLock);
        m_source = reading ? reading : "";
    }

    /// Runs `call` with the loop's thread held off.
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

    /// On the loop's thread. A state that is not good ends the stream. The state is stored first, so that either this
    /// or the constructor's last look ends a stream that fails as it is being opened.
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
        auto& connection = *static_cast<ServerRecordStream*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        connection.Changed(connection.m_contextState, state, PA_CONTEXT_IS_GOOD(state));
    }

    static void OnStreamState(pa_stream* stream, void* self)
    {
        auto& connection = *static_cast<ServerRecordStream*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        connection.Changed(connection.m_streamState, state, PA_STREAM_IS_GOOD(state));
    }

    /// Hands the sound on in whole pieces. A hole in the stream is silence of its length, so that the sound after it
    /// keeps its place.
    static void OnReadable(pa_stream* stream, size_t, void* self)
    {
        auto& connection = *static_cast<ServerRecordStream*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) >= 0 && bytes > 0) {
            connection.Gather(static_cast<const uint8_t*>(data), bytes);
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

    /// What the server shows the stream as.
    const char* m_name;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    /// The stream that opens on the monitor of a new default output, until it takes over.
    pa_stream* m_replacement = nullptr;
    /// On the loop's thread: the monitor that the replacement opens on, and the last one that it could not.
    std::string m_replacementMonitor;
    std::string m_refusedMonitor;
    bool m_looping = false;
    pa_buffer_attr m_attributes{};
    /// Set once the stream is ready; read by the loop's thread after that.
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
    /// Guards the states' changes for their waiters, and the source's name.
    mutable std::mutex m_changeLock;
    std::condition_variable m_changed;
    std::string m_source;
};

SystemMixStream::SystemMixStream(uint32_t rate, uint16_t channels, size_t pieceBytes, PieceSink piece,
                                 std::function<void()> ended)
    : m_connection(std::make_unique<ServerRecordStream>(kSystemMixName, kMonitorOfDefaultOutput, true, rate, channels,
                                                        pieceBytes, std::move(piece), std::move(ended)))
{}

SystemMixStream::~SystemMixStream() = default;

bool SystemMixStream::IsOpen() const
{
    return m_connection->IsOpen();
}

bool SystemMixStream::Unanswered() const
{
    return m_connection->Unanswered();
}

std::string SystemMixStream::Monitor() const
{
    return m_connection->Source();
}

/// What the server delivered and the reader has not yet read; shared with the library's thread, which may still hand
/// over a piece while the stream closes.
struct ServerSourceStream::Waiting {
    std::mutex mutex;
    std::vector<int16_t> samples;
    size_t read = 0;
    size_t roomSamples = 0;
    size_t channels = 1;
    bool lost = false;
    std::atomic<bool> ended = false;

    void Take(ByteSpan piece)
    {
        const auto* first = reinterpret_cast<const int16_t*>(piece.data());
        std::lock_guard lock(mutex);
        samples.erase(samples.begin(), samples.begin() + ptrdiff_t(read));
        read = 0;
        samples.insert(samples.end(), first, first + piece.size() / 2);
        if (samples.size() > roomSamples) {
            samples.erase(samples.begin(), samples.end() - ptrdiff_t(roomSamples));
            lost = true;
        }
    }
};

ServerSourceStream::ServerSourceStream(const std::string& source, uint32_t rate, uint16_t channels, size_t pieceFrames,
                                       size_t roomFrames)
    : m_waiting(std::make_shared<Waiting>())
{
    m_waiting->roomSamples = roomFrames * channels;
    m_waiting->channels = channels;
    m_waiting->samples.reserve(m_waiting->roomSamples + pieceFrames * channels);
    m_stream = std::make_unique<ServerRecordStream>(
        kInputName, source, false, rate, channels, pieceFrames * channels * sizeof(int16_t),
        [waiting = m_waiting](ByteSpan piece) { waiting->Take(piece); },
        [waiting = m_waiting] { waiting->ended = true; });
}

ServerSourceStream::~ServerSourceStream() = default;

bool ServerSourceStream::IsOpen() const
{
    return m_stream->IsOpen();
}

std::optional<size_t> ServerSourceStream::Available() const
{
    if (m_waiting->ended)
        return std::nullopt;
    std::lock_guard lock(m_waiting->mutex);
    return (m_waiting->samples.size() - m_waiting->read) / m_waiting->channels;
}

bool ServerSourceStream::Read(std::span<int16_t> into)
{
    std::lock_guard lock(m_waiting->mutex);
    size_t count = std::min(into.size(), m_waiting->samples.size() - m_waiting->read);
    count -= count % m_waiting->channels;
    const auto first = m_waiting->samples.begin() + ptrdiff_t(m_waiting->read);
    std::copy(first, first + ptrdiff_t(count), into.begin());
    m_waiting->read += count;
    return std::exchange(m_waiting->lost, false);
}
