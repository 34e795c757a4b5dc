/*
 * Talks to PulseAudio in two ways: single questions with a deadline, and a lasting watch for
 * changes of inputs. A question builds its own loop and connection, runs the loop on the caller's
 * thread until a callback marks the answer or time runs out, and then tears both down. The
 * callbacks write through a void pointer into an answer struct on the asking function's stack. The
 * watch instead runs a threaded loop, so its callbacks come on that loop's thread and share only
 * an atomic state with the owner's.
 */
#include "platform/audio/SoundServer.h"
#include "platform/audio/SoundServerClient.h"

#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

/// Runs the loop until `done` holds or the deadline passes. False when it passed first.
bool RunUntil(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done)
{
    // The condition is tested before the clock, so an answer that the last dispatch brought still
    // counts when the deadline has passed meanwhile.
    while (!done()) {
        // Microseconds, as prepare takes its timeout; the int it is cast to holds about 35
        // minutes.
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

/// Starts `operation` and runs the loop until `answered`; false when the server gave no answer in time.
bool Ask(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline, pa_operation* operation,
         const bool& answered)
{
    if (!operation)
        return false;
    const bool done = RunUntil(loop, deadline, [&] { return answered; });
    // This gives up only our reference and cancels nothing. After a timeout the answer struct is
    // about to go out of scope, so callers must not run the loop again; they return at once and
    // the connection is closed.
    pa_operation_unref(operation);
    return done;
}

struct DefaultsAnswer {
    bool answered = false;
    SoundServerDefaults defaults;
};

void TakeServerInfo(pa_context*, const pa_server_info* info, void* into)
{
    auto& answer = *static_cast<DefaultsAnswer*>(into);
    // A null info is the server's refusal. It still ends the wait, and the names stay empty.
    answer.answered = true;
    if (info) {
        answer.defaults.sink = info->default_sink_name ? info->default_sink_name : "";
        answer.defaults.source = info->default_source_name ? info->default_source_name : "";
    }
}

struct MonitorAnswer {
    bool answered = false;
    std::string monitor;
};

void TakeSinkMonitor(pa_context*, const pa_sink_info* info, int last, void* into)
{
    auto& answer = *static_cast<MonitorAnswer*>(into);
    if (info && info->monitor_source_name)
        answer.monitor = info->monitor_source_name;
    // The callback comes once per sink with last at 0, then once more with last non-zero and no
    // info: positive at the end, negative on an error. For one sink, the first call stores the
    // monitor and the second sets the flag.
    answer.answered = answer.answered || last != 0 || !info;
}

/// Asks a connected context for the defaults and the default output's monitor.
std::optional<SoundServerDefaults> AskDefaults(pa_mainloop* loop, pa_context* context,
                                               std::chrono::steady_clock::time_point deadline)
{
    DefaultsAnswer server;
    if (!Ask(loop, deadline, pa_context_get_server_info(context, TakeServerInfo, &server), server.answered))
        return std::nullopt;
    if (server.defaults.sink.empty())
        return server.defaults;
    MonitorAnswer sink;
    // Both questions share one deadline: if connecting and the first answer took 1.5 of 2 seconds,
    // half a second is left here.
    if (!Ask(loop, deadline,
             pa_context_get_sink_info_by_name(context, server.defaults.sink.c_str(), TakeSinkMonitor, &sink),
             sink.answered))
        return std::nullopt;
    server.defaults.sinkMonitor = sink.monitor;
    return server.defaults;
}

} // namespace

namespace {

/// Connects to the server and hands the connection to `ask`; empty without a server, or when it does not answer by
/// the deadline.
template <class Ask>
auto AskServer(std::chrono::steady_clock::time_point deadline, const Ask& ask) -> decltype(ask(nullptr, nullptr))
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return std::nullopt;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), kSoundServerClientName);
    // The null arguments stand only inside decltype, which calls nothing. The result is an
    // optional, so it starts empty and stays so on each failure below.
    decltype(ask(nullptr, nullptr)) found;
    // Without autospawn, a mere question does not start a server.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        // Settled includes failed, so a refused connection ends the wait early instead of using up
        // the deadline; this is why readiness is tested again afterwards.
        const auto settled = [&] { return ContextSettled(pa_context_get_state(context)); };
        if (RunUntil(loop, deadline, settled) && pa_context_get_state(context) == PA_CONTEXT_READY)
            found = ask(loop, context);
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    // The context works through this loop's API, so the loop is freed last.
    pa_mainloop_free(loop);
    return found;
}

} // namespace

std::optional<SoundServerDefaults> AskSoundServerDefaults()
{
    const auto deadline = std::chrono::steady_clock::now() + kSoundServerAnswerWait;
    return AskServer(deadline,
                     [&](pa_mainloop* loop, pa_context* context) { return AskDefaults(loop, context, deadline); });
}

namespace {

struct SourcesAnswer {
    bool answered = false;
    std::vector<SoundSource> sources;
};

void TakeSource(pa_context*, const pa_source_info* info, int last, void* into)
{
    auto& answer = *static_cast<SourcesAnswer*>(into);
    // A source that belongs to a sink is that output's monitor, not an input, and is left out.
    if (info && info->name && info->monitor_of_sink == PA_INVALID_INDEX)
        answer.sources.push_back({info->name, info->description ? info->description : info->name});
    answer.answered = answer.answered || last != 0 || !info;
}

} // namespace

std::optional<std::vector<SoundSource>> AskSoundSources(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    return AskServer(deadline, [&](pa_mainloop* loop, pa_context* context) -> std::optional<std::vector<SoundSource>> {
        SourcesAnswer answer;
        if (!Ask(loop, deadline, pa_context_get_source_info_list(context, TakeSource, &answer), answer.answered))
            return std::nullopt;
        // May be an empty list: the server answered but has no inputs, unlike the empty optional
        // for no answer.
        return answer.sources;
    });
}

bool DefaultSourceIsSystemMix()
{
    const std::optional<SoundServerDefaults> defaults = AskSoundServerDefaults();
    // Without the test for an empty monitor, a server with neither default would compare "" with
    // "" and pass for the system mix.
    return defaults && !defaults->sinkMonitor.empty() && defaults->source == defaults->sinkMonitor;
}

/// A connection that only listens to the server's news of its inputs.
class SoundSourceWatch::Listener {
public:
    // Any step may fail and return early; the destructor copes with whatever was built by then.
    // Callbacks are set before the loop's thread starts, so this needs no lock.
    explicit Listener(std::function<void()> changed) : m_changed(std::move(changed))
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), kSoundServerClientName);
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, &Listener::OnState, this);
        pa_context_set_subscribe_callback(m_context, &Listener::OnEvent, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        m_looping = pa_threaded_mainloop_start(m_loop) >= 0;
    }

    // Already true while the connection is still being made, not only once it is ready.
    bool Listening() const { return m_looping && PA_CONTEXT_IS_GOOD(pa_context_state_t(m_state.load())); }

    Listener(const Listener&) = delete;

    // Must not run on the loop's own thread, so not from within `changed`: stopping waits for that
    // thread to end. For the same reason the owner must not hold a lock here that `changed` takes.
    ~Listener()
    {
        if (!m_loop)
            return;
        if (m_looping)
            pa_threaded_mainloop_lock(m_loop);
        if (m_context) {
            // Disconnecting changes the state, which would otherwise call back into an object
            // being destroyed.
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_looping) {
            // The loop's thread needs this lock to finish, so it is released before the stop that
            // joins the thread.
            pa_threaded_mainloop_unlock(m_loop);
            pa_threaded_mainloop_stop(m_loop);
        }
        pa_threaded_mainloop_free(m_loop);
    }

private:
    static void OnState(pa_context* context, void* self)
    {
        const pa_context_state_t state = pa_context_get_state(context);
        static_cast<Listener*>(self)->m_state = state;
        if (state != PA_CONTEXT_READY)
            return;
        // Subscribing works only on a ready context, hence here and not in the constructor. The
        // server facility carries changes of the defaults.
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation* subscribing = pa_context_subscribe(context, mask, &Listener::OnSubscribed, self))
            pa_operation_unref(subscribing);
    }

    /// An input that came between the owner's last look and the subscription sends no news: the owner hears once
    /// that the watch listens, and looks again.
    static void OnSubscribed(pa_context*, int success, void* self)
    {
        if (success)
            static_cast<Listener*>(self)->m_changed();
    }

    static void OnEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self)
    {
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // A source that only changes its volume or state is still the same source.
        const bool comesOrGoes = facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind != PA_SUBSCRIPTION_EVENT_CHANGE;
        // The kind is not tested here: a new default arrives as a change event, which the filter
        // for sources would drop.
        const bool newDefault = facility == PA_SUBSCRIPTION_EVENT_SERVER;
        if (comesOrGoes || newDefault)
            static_cast<Listener*>(self)->m_changed();
    }

    std::function<void()> m_changed;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    // Whether the thread was started, and so whether the destructor has to lock and stop it.
    bool m_looping = false;
    // Written by the state callback and read by the owner's thread, hence atomic.
    std::atomic<int> m_state = PA_CONTEXT_UNCONNECTED;
};

SoundSourceWatch::SoundSourceWatch(std::function<void()> changed)
    : m_listener(std::make_unique<Listener>(std::move(changed)))
{}

// Defined here because the unique pointer needs the complete Listener to delete it, and the header
// only declares it.
SoundSourceWatch::~SoundSourceWatch() = default;

bool SoundSourceWatch::Listening() const
{
    return m_listener->Listening();
}
