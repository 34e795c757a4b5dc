#include "platform/audio/PortAudioSession.h"

#include <dlfcn.h>
#include <portaudio.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

/// Which back ends there are depends on how PortAudio was built, so their setters are looked up by name.
template <class Handler>
void SetHandler(const char* setterName, Handler* handler)
{
    if (void* setter = dlsym(RTLD_DEFAULT, setterName))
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

/// Starts that were given up and have not finished yet. While there is one the server does not answer, and a new
/// session does not wait for it again.
std::atomic<int> g_startsHeldUp = 0;

std::mutex& LibraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

/// A start of the library beside the caller, who may give it up.
struct Start {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool started = false;
    bool givenUp = false;
};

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

void AwaitBesideThreads()
{
    Beside& threads = BesideThreads();
    std::unique_lock lock(threads.mutex);
    threads.ended.wait_for(lock, kLongestWaitAtExit, [&] { return threads.running == 0; });
}

} // namespace

namespace detail {

void BesideBegun()
{
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(AwaitBesideThreads); });
    Beside& threads = BesideThreads();
    const std::lock_guard lock(threads.mutex);
    ++threads.running;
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
    if (g_startsHeldUp > 0)
        return;
    // The first start looks at every device, and so waits for the sound server.
    auto start = std::make_shared<Start>();
    RunBeside([start] {
        const auto lock = Lock();
        const bool started = Pa_Initialize() == paNoError;
        const std::lock_guard state(start->mutex);
        start->finished = true;
        start->started = started;
        start->done.notify_all();
        // Whoever gave it up holds no session, so this one ends again.
        if (start->givenUp) {
            if (started)
                Pa_Terminate();
            --g_startsHeldUp;
        }
    });
    std::unique_lock state(start->mutex);
    if (start->done.wait_for(state, kLongestStart, [&] { return start->finished; })) {
        m_started = start->started;
        return;
    }
    start->givenUp = true;
    ++g_startsHeldUp;
}

PortAudioSession::~PortAudioSession()
{
    if (!m_started)
        return;
    // Ending the library waits for nothing, but the lock may be held by a thread that waits for the server. Ended
    // here, a session that follows sees the devices as they are then.
    if (std::unique_lock lock(LibraryMutex(), std::try_to_lock); lock.owns_lock()) {
        Pa_Terminate();
        return;
    }
    RunBeside([] {
        const auto lock = Lock();
        Pa_Terminate();
    });
}

bool PortAudioSession::HeldUp()
{
    return g_startsHeldUp > 0;
}

std::unique_lock<std::mutex> PortAudioSession::Lock()
{
    return std::unique_lock(LibraryMutex());
}

bool CloseStreamWithin(void* stream, std::shared_ptr<const void> keep, std::chrono::milliseconds longest)
{
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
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
    return done.wait_for(longest) == std::future_status::ready;
}
