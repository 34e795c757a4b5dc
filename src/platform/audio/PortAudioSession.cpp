#include "platform/audio/PortAudioSession.h"

#include "platform/audio/SoundLibraries.h"
#include "platform/base/Thread.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include <unistd.h>

namespace {

/// Which back ends there are depends on how PortAudio was built, so their setters are looked up by name.
template <class Handler>
void SetHandler(const char* setterName, Handler* handler)
{
    if (void* setter = FindInPortAudio(setterName))
        reinterpret_cast<void (*)(Handler*)>(setter)(handler);
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void IgnoreText(const char*) {}

void SilenceBackEnds()
{
    SetHandler("snd_lib_error_set_handler", IgnoreAlsaError);
    for (const char* setter : {"jack_set_error_function", "jack_set_info_function", "PaUtil_SetDebugPrintFunction"})
        SetHandler(setter, IgnoreText);
}

/// Timed, so that the program's end can bound its wait for a call that holds it.
std::timed_mutex& LibraryMutex()
{
    static std::timed_mutex mutex;
    return mutex;
}

/// The call of `RunBeside` that this thread runs, if any.
thread_local BesideCall* t_call = nullptr;

/// A start of the library beside the caller, who may give it up. Sessions that find it holding the library up once
/// given up join it, and share its result.
struct Start {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool started = false;
    bool givenUp = false;
    /// Sessions waiting for it, once given up.
    int joined = 0;
    /// Sessions of the library that it started for those who joined it and that they have not yet taken.
    int kept = 0;
    /// The thread that starts it, once that runs.
    std::atomic<int> thread = 0;
    /// Set while that thread waits for the library's lock.
    std::atomic<bool> awaitingLock = false;
};

/// The start of the library that this thread runs, while it starts it.
thread_local std::shared_ptr<Start> t_start;

/// Who holds the library's lock, when a call of `RunBeside` does. Never destroyed, as such calls may outlive the
/// program's end.
struct Holder {
    std::mutex mutex;
    /// Told when the lock is let go.
    std::condition_variable letGo;
    const BesideCall* call = nullptr;
    /// The thread that runs that call.
    int thread = 0;
    /// When that call is a start of the library.
    std::shared_ptr<Start> start;
    std::chrono::steady_clock::time_point since;
    /// When each stream that is being started began its start. A start waits for the server without the lock, so
    /// nobody could tell it held up otherwise.
    std::multiset<std::chrono::steady_clock::time_point> streamStarts;

    /// Under `mutex`: by the call that holds the lock.
    [[nodiscard]] bool HeldUp() const;
    /// Under `mutex`: by that call, or by a stream's start.
    [[nodiscard]] bool HeldUpByAny() const;
};

/// When a stream last heard from the server, in steady clock ticks.
std::atomic<std::chrono::steady_clock::rep> g_answered = 0;

/// A stream that the server has served this recently shows that it answers again: a call that holds the lock
/// finishes its work.
constexpr auto kAnsweredWithin = std::chrono::milliseconds(100);

/// A live server starts a stream in some tens of milliseconds. One whose start has taken this long waits for a server
/// that has stopped answering, and holds its device's thread until that answers again, whoever waits for it.
constexpr auto kStreamStartHeldUpAfter = std::chrono::seconds(1);

bool AnsweredOfLate(std::chrono::steady_clock::time_point now)
{
    const std::chrono::steady_clock::time_point answered{std::chrono::steady_clock::duration(g_answered.load())};
    return now - answered < kAnsweredWithin;
}

bool Holder::HeldUp() const
{
    const auto now = std::chrono::steady_clock::now();
    return call && call->GivenUp() && now - since >= PortAudioSession::kHeldUpAfter && !AnsweredOfLate(now);
}

bool Holder::HeldUpByAny() const
{
    const auto now = std::chrono::steady_clock::now();
    return HeldUp() ||
           (!streamStarts.empty() && now - *streamStarts.begin() >= kStreamStartHeldUpAfter && !AnsweredOfLate(now));
}

Holder& LockHolder()
{
    static Holder* const holder = new Holder;
    return *holder;
}

/// How often a session looks at how its start is getting on.
constexpr auto kStartLook = std::chrono::milliseconds(20);
/// A start still at work after this long is given up, whatever keeps it.
constexpr auto kLongestBusyStart = std::chrono::seconds(20);

/// What a start of the library has spent waiting for the sound server, as a session's caller sees it. The rest of its
/// time went to work: reading the devices, which on a busy machine or under a thread checker takes seconds of its own,
/// and the work of the call that held the library's lock while it waited for it. Until its thread runs, and where the
/// kernel keeps no account of a thread's time, all of the time counts.
class StartClock {
public:
    explicit StartClock(const Start& start) : m_start(start) {}

    /// Looked at now and then while the start runs: true once it has waited `kLongestStart`, or been at work
    /// `kLongestBusyStart`.
    bool RunOut()
    {
        const auto now = std::chrono::steady_clock::now();
        const std::chrono::nanoseconds elapsed = now - m_asked;
        CountLockHoldersWork(now);
        const int thread = m_start.thread;
        const std::optional<std::chrono::nanoseconds> scheduled =
            thread != 0 ? TimeScheduled(thread) : std::optional<std::chrono::nanoseconds>();
        const std::chrono::nanoseconds waited = elapsed - scheduled.value_or(std::chrono::nanoseconds(0)) - m_excused;
        return waited >= PortAudioSession::kLongestStart || elapsed >= kLongestBusyStart;
    }

private:
    /// While the start waits for the library's lock, the time that the lock's holder spends at work since the last
    /// look is work too.
    void CountLockHoldersWork(std::chrono::steady_clock::time_point now)
    {
        int holder = 0;
        if (m_start.awaitingLock) {
            Holder& held = LockHolder();
            const std::lock_guard lock(held.mutex);
            holder = held.thread;
        }
        const std::optional<std::chrono::nanoseconds> scheduled =
            holder != 0 ? TimeScheduled(holder) : std::optional<std::chrono::nanoseconds>();
        if (scheduled && holder == m_holder)
            m_excused += std::clamp<std::chrono::nanoseconds>(*scheduled - m_holderScheduled, {}, now - m_looked);
        m_holder = scheduled ? holder : 0;
        m_holderScheduled = scheduled.value_or(std::chrono::nanoseconds(0));
        m_looked = now;
    }

    const Start& m_start;
    const std::chrono::steady_clock::time_point m_asked = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_looked = m_asked;
    std::chrono::nanoseconds m_excused{};
    /// The lock's holder at the last look, and its time on a processor then.
    int m_holder = 0;
    std::chrono::nanoseconds m_holderScheduled{};
};

/// Sessions started, under the library's lock: the library reads its devices when this goes from 0 to 1.
int g_sessions = 0;

/// The copy of the library's devices. No call of the library is made under its mutex, so a reader never waits for
/// the server.
struct InputsCopy {
    std::mutex mutex;
    SoundInputs inputs;
    std::vector<SoundOutputDevice> outputs;
};

InputsCopy& CopiedInputs()
{
    static InputsCopy* const copy = new InputsCopy;
    return *copy;
}

/// Under the library's lock, with the library started: reading its table waits for nothing.
SoundInputs ReadInputs()
{
    SoundInputs found;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
        if (const PaDeviceInfo* info = Pa_GetDeviceInfo(i); info && info->maxInputChannels > 0)
            found.devices.push_back({info->name, info->maxInputChannels});
    if (const PaDeviceIndex index = Pa_GetDefaultInputDevice(); index != paNoDevice)
        if (const PaDeviceInfo* info = Pa_GetDeviceInfo(index))
            found.defaultInput = info->name;
    return found;
}

/// Under the library's lock, with the library started.
std::vector<SoundOutputDevice> ReadOutputs()
{
    std::vector<SoundOutputDevice> found;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
        if (const PaDeviceInfo* info = Pa_GetDeviceInfo(i); info && info->maxOutputChannels > 0)
            found.push_back({info->name, info->maxOutputChannels});
    return found;
}

/// Under the library's lock: starts a session of the library, and copies its inputs when it starts anew.
bool StartLibrary()
{
    const bool started = Pa_Initialize() == paNoError;
    if (started && g_sessions++ > 0)
        return true;
    SoundInputs inputs = started ? ReadInputs() : SoundInputs();
    std::vector<SoundOutputDevice> outputs = started ? ReadOutputs() : std::vector<SoundOutputDevice>();
    InputsCopy& copy = CopiedInputs();
    const std::lock_guard lock(copy.mutex);
    copy.inputs = std::move(inputs);
    copy.outputs = std::move(outputs);
    return started;
}

/// Under the library's lock.
void EndLibrary()
{
    --g_sessions;
    Pa_Terminate();
}

/// The threads of `RunBeside` still at work. Never destroyed, as they may outlive the program's end.
struct Beside {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Beside& BesideThreads()
{
    static Beside* const threads = new Beside;
    return *threads;
}

/// Registered with `on_exit`, which passes the status that the process ends with.
void SettleBesideThreadsAtExit(int status, void*)
{
    AwaitBesideThreads(kLongestWaitAtExit);
    // A call still at work in the library may load a back end's plug-in at any moment, and a library loaded while the
    // exit unloads them runs again the constructors of libraries whose destructors have run (GLib's type system
    // aborts at its second start). The lock is kept for the rest of the exit, so that no call of the library begins;
    // one that holds it longer is left to itself, and the process ends without unloading anything.
    if (LibraryMutex().try_lock_for(kLongestWaitAtExit))
        return;
    std::fflush(nullptr);
    _exit(status);
}

/// Starts the library beside the session that asked for it, which may have given the start up meanwhile.
void RunStart(const std::shared_ptr<Start>& shared)
{
    Start& start = *shared;
    start.thread = CurrentThreadId();
    bool mustEnd = false;
    {
        t_start = shared;
        start.awaitingLock = true;
        const auto lock = PortAudioSession::Lock();
        start.awaitingLock = false;
        t_start.reset();
        const bool started = StartLibrary();
        const std::lock_guard state(start.mutex);
        start.finished = true;
        start.started = started;
        if (started && start.givenUp && start.joined > 0) {
            // Each that joined takes a session of its own; the library is started, so these wait for nothing.
            for (int more = 1; more < start.joined; ++more)
                StartLibrary();
            start.kept = start.joined;
        }
        mustEnd = started && start.givenUp && start.kept == 0;
        start.done.notify_all();
    }
    if (!mustEnd)
        return;
    // Whoever gave it up holds no session, nor did anyone join it, so this one ends again, under the lock taken anew:
    // the start that waited for the server has let it go, and the end follows a server that answers.
    const auto lock = PortAudioSession::Lock();
    EndLibrary();
}

} // namespace

bool AwaitBesideThreads(std::chrono::milliseconds longest)
{
    Beside& threads = BesideThreads();
    std::unique_lock lock(threads.mutex);
    return threads.ended.wait_for(lock, longest, [&] { return threads.running == 0; });
}

void BesideCall::GiveUp()
{
    m_givenUp = true;
}

bool BesideCall::GivenUp() const
{
    return m_givenUp;
}

namespace detail {

void BesideBegun()
{
    static std::once_flag once;
    // A program that does not wait for them itself waits at its `exit`.
    std::call_once(once, [] { on_exit(SettleBesideThreadsAtExit, nullptr); });
    Beside& threads = BesideThreads();
    const std::lock_guard lock(threads.mutex);
    ++threads.running;
}

void BesideRunning(BesideCall* call)
{
    t_call = call;
}

void BesideEnded()
{
    Beside& threads = BesideThreads();
    const std::lock_guard lock(threads.mutex);
    if (--threads.running == 0)
        threads.ended.notify_all();
}

} // namespace detail

PortAudioSession::PortAudioSession()
{
    static std::once_flag once;
    std::call_once(once, SilenceBackEnds);
    // A thread of `RunBeside` may wait as long as a start of its own would; any other, the caller's, waits no longer
    // for a start held up than for any other call.
    if (const std::optional<bool> joined =
            t_call ? JoinHeldUpStart(std::chrono::steady_clock::now() + kLongestStart) : std::nullopt) {
        m_started = *joined;
        return;
    }
    if (!AwaitLetGo())
        return;
    // The first start looks at every device, and so waits for the sound server.
    auto start = std::make_shared<Start>();
    StartClock clock(*start);
    const std::shared_ptr<BesideCall> call = RunBeside([start] { RunStart(start); });
    std::unique_lock state(start->mutex);
    while (!start->done.wait_for(state, kStartLook, [&] { return start->finished; }))
        if (clock.RunOut()) {
            start->givenUp = true;
            call->GiveUp();
            return;
        }
    m_started = start->started;
}

PortAudioSession::~PortAudioSession()
{
    if (!m_started)
        return;
    // Ending the library waits for nothing, but the lock may be held by a thread that waits for the server. Ended
    // here, a session that follows sees the devices as they are then.
    if (std::unique_lock lock(LibraryMutex(), std::try_to_lock); lock.owns_lock()) {
        EndLibrary();
        return;
    }
    RunBeside([] {
        const auto lock = Lock();
        EndLibrary();
    });
}

PortAudioSession::Held::Held() : m_lock(LibraryMutex())
{
    if (!t_call)
        return;
    Holder& holder = LockHolder();
    const std::lock_guard lock(holder.mutex);
    holder.call = t_call;
    holder.thread = CurrentThreadId();
    holder.start = t_start;
    holder.since = std::chrono::steady_clock::now();
}

PortAudioSession::Held::~Held()
{
    if (!t_call)
        return;
    Holder& holder = LockHolder();
    const std::lock_guard lock(holder.mutex);
    holder.call = nullptr;
    holder.thread = 0;
    holder.start.reset();
    holder.letGo.notify_all();
}

bool PortAudioSession::HeldUp()
{
    Holder& holder = LockHolder();
    const std::lock_guard lock(holder.mutex);
    return holder.HeldUpByAny();
}

void PortAudioSession::NoteAnswered()
{
    g_answered = std::chrono::steady_clock::now().time_since_epoch().count();
}

std::optional<bool> PortAudioSession::JoinHeldUpStart(std::chrono::steady_clock::time_point until)
{
    std::shared_ptr<Start> start;
    {
        Holder& holder = LockHolder();
        const std::lock_guard lock(holder.mutex);
        if (!holder.HeldUp() || !holder.start)
            return std::nullopt;
        start = holder.start;
    }
    std::unique_lock state(start->mutex);
    // One that has finished has shared its result already, and lets the lock go at once.
    if (start->finished)
        return std::nullopt;
    ++start->joined;
    if (!start->done.wait_until(state, until, [&] { return start->finished; })) {
        --start->joined;
        return false;
    }
    if (start->kept == 0)
        return false;
    --start->kept;
    return true;
}

bool PortAudioSession::AwaitLetGo()
{
    // A stream that the server serves ends the wait as the lock's release does, and it tells nobody.
    constexpr auto kLook = std::chrono::milliseconds(10);
    Holder& holder = LockHolder();
    std::unique_lock lock(holder.mutex);
    const auto until = std::chrono::steady_clock::now() + kLongestTail;
    while (holder.HeldUpByAny()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return false;
        holder.letGo.wait_for(lock, std::min<std::chrono::steady_clock::duration>(kLook, until - now));
    }
    return true;
}

SoundInputs PortAudioSession::Inputs()
{
    InputsCopy& copy = CopiedInputs();
    const std::lock_guard lock(copy.mutex);
    return copy.inputs;
}

std::vector<SoundOutputDevice> PortAudioSession::Outputs()
{
    InputsCopy& copy = CopiedInputs();
    const std::lock_guard lock(copy.mutex);
    return copy.outputs;
}

namespace {

/// Counts a stream's start among those that may hold the library up, while it lives.
class StreamStarting {
public:
    StreamStarting()
    {
        Holder& holder = LockHolder();
        const std::lock_guard lock(holder.mutex);
        m_at = holder.streamStarts.insert(std::chrono::steady_clock::now());
    }
    StreamStarting(const StreamStarting&) = delete;
    ~StreamStarting()
    {
        Holder& holder = LockHolder();
        const std::lock_guard lock(holder.mutex);
        holder.streamStarts.erase(m_at);
        holder.letGo.notify_all();
    }

private:
    std::multiset<std::chrono::steady_clock::time_point>::iterator m_at;
};

bool StartedStream(void* stream)
{
    const StreamStarting starting;
    return Pa_StartStream(stream) == paNoError;
}

} // namespace

StreamStart StartStream(void* stream, std::shared_ptr<const void> keep)
{
    if (StartedStream(stream))
        return StreamStart::Started;
    if (Pa_IsStreamStopped(stream) == 1)
        return StreamStart::Failed;
    // Never destroyed: what it holds is used until the program ends.
    struct LeftOpen {
        std::mutex mutex;
        std::vector<std::shared_ptr<const void>> kept;
    };
    static auto* const leftOpen = new LeftOpen;
    const std::lock_guard lock(leftOpen->mutex);
    leftOpen->kept.push_back(std::move(keep));
    return StreamStart::LeftOpen;
}

bool CloseStreamWithin(void* stream, std::shared_ptr<const void> keep, std::chrono::milliseconds longest)
{
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    const std::shared_ptr<BesideCall> call =
        RunBeside([stream, closed = std::move(closed), keep = std::move(keep)]() mutable {
            // Stopping waits for the server and touches this stream alone, so it goes without the library's lock, which
            // would otherwise hold up every other stream and session meanwhile. Closing changes the library's list of
            // streams.
            Pa_StopStream(stream);
            {
                const auto lock = PortAudioSession::Lock();
                Pa_CloseStream(stream);
            }
            closed.set_value();
            keep.reset();
        });
    if (done.wait_for(longest) == std::future_status::ready)
        return true;
    // One that nobody waits for, after a server that has just answered again, holds the library up only if it goes on
    // holding its lock.
    call->GiveUp();
    return false;
}

struct PortAudioWarmStart::Hold {
    std::mutex mutex;
    std::condition_variable ended;
    bool over = false;
};

PortAudioWarmStart::PortAudioWarmStart(std::chrono::milliseconds span) : m_hold(std::make_shared<Hold>())
{
    RunBeside([hold = m_hold, span] {
        const PortAudioSession session;
        std::unique_lock lock(hold->mutex);
        hold->ended.wait_for(lock, span, [&] { return hold->over; });
    });
}

PortAudioWarmStart::~PortAudioWarmStart()
{
    const std::lock_guard lock(m_hold->mutex);
    m_hold->over = true;
    m_hold->ended.notify_all();
}
