#include "platform/audio/AudioOutput.h"
#include "platform/audio/PortAudioSession.h"
#include "support/NullSink.h"
#include "support/Process.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

template <class Action>
std::chrono::steady_clock::duration TimeOf(Action&& action)
{
    const auto started = std::chrono::steady_clock::now();
    action();
    return std::chrono::steady_clock::now() - started;
}

} // namespace

TEST(PortAudioSession, AnOpeningGivenUpHoldsTheLibraryUpUntilTheServerAnswers)
{
    using namespace std::chrono_literals;
    const NullSink sink;
    {
        const PortAudioSession first;
        ASSERT_TRUE(first);
    }
    // A start anew reads the inputs, and the readers get them without the server.
    SoundInputs inputs;
    {
        const PortAudioSession held;
        ASSERT_TRUE(held);
        inputs = PortAudioSession::Inputs();
        EXPECT_FALSE(inputs.defaultInput.empty());
        EXPECT_TRUE(std::any_of(inputs.devices.begin(), inputs.devices.end(), [&](const SoundInputDevice& device) {
            return device.name == inputs.defaultInput && device.channels > 0;
        }));
        EXPECT_FALSE(PortAudioSession::HeldUp());

        const ProcessFreeze freeze(sink.ServerId());
        // The output gives its opening up, which is left holding the library's lock.
        EXPECT_LT(TimeOf([] { AudioOutput opening(48000, 2); }), 2s);
        EXPECT_TRUE(WaitUntil([] { return PortAudioSession::HeldUp(); }, 2s));
        EXPECT_LT(TimeOf([] { EXPECT_FALSE(PortAudioSession()); }), PortAudioSession::kLongestTail + 100ms);
        EXPECT_LT(TimeOf([&] { EXPECT_EQ(PortAudioSession::Inputs().devices.size(), inputs.devices.size()); }), 100ms);
    }
    EXPECT_TRUE(WaitUntil([] { return !PortAudioSession::HeldUp(); }, 10s));
    EXPECT_TRUE(WaitUntil([] { return bool(PortAudioSession()); }, 10s));
}

TEST(PortAudioSession, AGivenUpCallHoldsTheLibraryUpOnlyOnceItHasHeldTheLockAWhile)
{
    using namespace std::chrono_literals;
    // A call given up before it takes the lock, as a close that nobody waits for is: taken, the lock is let go again
    // at once on a server that answers, and meanwhile a session must not fail.
    std::promise<void> given;
    std::promise<std::chrono::steady_clock::time_point> locked;
    std::promise<void> release;
    const std::shared_ptr<BesideCall> call =
        RunBeside([given = given.get_future().share(), &locked, release = release.get_future().share()] {
            given.wait();
            const auto taking = std::chrono::steady_clock::now();
            const auto lock = PortAudioSession::Lock();
            locked.set_value(taking);
            release.wait();
        });
    call->GiveUp();
    given.set_value();
    const auto lockedAt = locked.get_future().get();
    const bool heldUp = PortAudioSession::HeldUp();
    // A machine that let this thread sleep past the while can say nothing of the first moments.
    if (std::chrono::steady_clock::now() - lockedAt < 150ms) {
        EXPECT_FALSE(heldUp);
    }
    // One that holds it on is waiting for the server.
    EXPECT_TRUE(WaitUntil([] { return PortAudioSession::HeldUp(); }, 1s));
    release.set_value();
    EXPECT_TRUE(WaitUntil([] { return !PortAudioSession::HeldUp(); }, 1s));
    EXPECT_TRUE(AwaitBesideThreads(1000ms));
}

TEST(PortAudioSession, EverySessionStartedOnceTheServerAnswersAgainStarts)
{
    using namespace std::chrono_literals;
    const NullSink sink;
    // The call given up goes on holding the library's lock for a moment after the server answers: the rest of a start
    // of the library, or of a device's opening.
    for (const bool opening : {false, true}) {
        SCOPED_TRACE(opening ? "opening" : "start");
        std::optional<PortAudioSession> held;
        if (opening) {
            held.emplace();
            ASSERT_TRUE(*held);
        }
        {
            const ProcessFreeze freeze(sink.ServerId());
            {
                const AudioOutput output(48000, 2);
            }
            // The output gives up its opening after 1 s, and the call counts as holding the library up 0.2 s after
            // it took the lock: a loaded machine may take a while longer.
            ASSERT_TRUE(WaitUntil([] { return PortAudioSession::HeldUp(); }, 6s));
        }
        int failed = 0;
        int started = 0;
        const auto giveUpAt = std::chrono::steady_clock::now() + 10s;
        do {
            ++(PortAudioSession() ? started : failed);
        } while (!AwaitBesideThreads(0ms) && std::chrono::steady_clock::now() < giveUpAt);
        EXPECT_EQ(failed, 0);
        EXPECT_GT(started, 0);
        held.reset();
        EXPECT_TRUE(AwaitBesideThreads(5000ms));
    }
}

TEST(PortAudioSession, SessionsStartedBesideWhileAGivenUpStartHoldsTheLibraryUpShareItsResult)
{
    using namespace std::chrono_literals;
    const NullSink sink;
    std::optional<ProcessFreeze> freeze(std::in_place, sink.ServerId());
    // With no session held, a start asks the server for every device; given up, it goes on holding the library.
    EXPECT_FALSE(PortAudioSession());
    ASSERT_TRUE(WaitUntil([] { return PortAudioSession::HeldUp(); }, 2s));
    // Started beside, a session waits for it as long as a start of its own would wait; the caller's thread no longer
    // than for any other call. Neither is started while the server is silent.
    EXPECT_LT(TimeOf([] { EXPECT_FALSE(PortAudioSession()); }), PortAudioSession::kLongestTail + 100ms);
    std::promise<std::chrono::steady_clock::duration> waited;
    RunBeside([&] { waited.set_value(TimeOf([] { EXPECT_FALSE(PortAudioSession()); })); });
    const auto besideWaited = waited.get_future().get();
    EXPECT_GE(besideWaited, PortAudioSession::kLongestStart - 50ms);
    EXPECT_LT(besideWaited, PortAudioSession::kLongestStart + 500ms);

    // The server answers again while sessions wait beside, well after the tail of a call that is only finishing:
    // each is started by the start that they joined.
    constexpr int kSessions = 3;
    std::vector<std::promise<bool>> started(kSessions);
    std::promise<void> ended;
    const std::shared_future<void> end = ended.get_future().share();
    for (std::promise<bool>& session : started)
        RunBeside([&session, end] {
            std::optional<PortAudioSession> held(std::in_place);
            session.set_value(bool(*held));
            end.wait();
        });
    std::this_thread::sleep_for(PortAudioSession::kLongestTail + 300ms);
    freeze.reset();
    for (std::promise<bool>& session : started)
        EXPECT_TRUE(session.get_future().get());
    EXPECT_TRUE(WaitUntil([] { return !PortAudioSession::HeldUp(); }, 5s));
    {
        // The sessions run the library: its table is there to read.
        const auto lock = PortAudioSession::Lock();
        EXPECT_GT(Pa_GetDeviceCount(), 0);
    }
    ended.set_value();
    // Each took one session: once they have ended, so has the library.
    EXPECT_TRUE(AwaitBesideThreads(5000ms));
    const auto lock = PortAudioSession::Lock();
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized);
}

TEST(PortAudioSession, AGivenUpCloseThatHangsHoldsTheLibraryUp)
{
    using namespace std::chrono_literals;
    const NullSink sink;
    const PortAudioSession held;
    ASSERT_TRUE(held);
    PaStream* stream = nullptr;
    {
        const auto lock = PortAudioSession::Lock();
        const PaStreamParameters parameters{Pa_GetDefaultOutputDevice(), 2, paFloat32, 0.08};
        ASSERT_EQ(Pa_OpenStream(
                      &stream, nullptr, &parameters, 48000, paFramesPerBufferUnspecified, paDitherOff,
                      [](const void*, void*, unsigned long, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
                         void*) { return int(paContinue); },
                      nullptr),
                  paNoError);
    }
    {
        // A close that nobody waits for, as a device opened too late has, on a server that stopped answering again.
        const ProcessFreeze freeze(sink.ServerId());
        EXPECT_FALSE(CloseStreamWithin(stream, nullptr, 0ms));
        EXPECT_TRUE(WaitUntil([] { return PortAudioSession::HeldUp(); }, PortAudioSession::kHeldUpAfter + 300ms));
    }
    EXPECT_TRUE(WaitUntil([] { return !PortAudioSession::HeldUp(); }, 10s));
    EXPECT_TRUE(PortAudioSession());
    EXPECT_TRUE(AwaitBesideThreads(5000ms));
}

namespace {

/// Set in the copy of this program that holds the library's lock as it exits: for how many milliseconds.
constexpr char kHoldAtExit[] = "MELODRA_HOLD_LIBRARY_AT_EXIT_MS";
std::atomic<bool> g_sayUnloading = false;
/// What that copy exits with: a status of its own, which the exit keeps whichever way it ends the process.
constexpr int kExitStatus = 3;

void Say(std::string_view text)
{
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
}

/// The program's own finalizer runs first as the exit unloads the program and its libraries.
[[gnu::destructor]] void SayUnloading()
{
    if (g_sayUnloading)
        Say("unloading\n");
}

[[noreturn]] void HoldTheLibraryAndExit(std::chrono::milliseconds hold)
{
    static std::promise<void> holding;
    RunBeside([hold] {
        const auto lock = PortAudioSession::Lock();
        holding.set_value();
        std::this_thread::sleep_for(hold);
        Say("call ended\n");
    });
    holding.get_future().wait();
    g_sayUnloading = true;
    std::exit(kExitStatus);
}

} // namespace

TEST(PortAudioSession, TheExitUnloadsNoLibraryWhileACallHoldsIt)
{
    using namespace std::chrono_literals;
    if (const QByteArray hold = qgetenv(kHoldAtExit); !hold.isEmpty())
        HoldTheLibraryAndExit(std::chrono::milliseconds(hold.toInt()));

    const QString program = QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string());
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString("--gtest_filter=%1.%2").arg(test.test_suite_name(), test.name());
    // One that lets go after the wait for the threads ends before anything is unloaded; one that holds on is left
    // to itself, and the process ends as it is.
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {kLongestWaitAtExit + 300ms, "call ended, unloading"},
        {std::chrono::hours(1), ""},
    };
    for (const auto& [hold, said] : cases) {
        SCOPED_TRACE(hold.count());
        const ProcessResult result =
            RunProcess({"env", QString("%1=%2").arg(kHoldAtExit).arg(hold.count()), program, filter});
        EXPECT_EQ(result.exitCode, kExitStatus) << result.errors.toStdString();
        QByteArrayList lines = result.output.split('\n');
        lines.removeIf([](const QByteArray& line) { return line != "call ended" && line != "unloading"; });
        EXPECT_EQ(lines.join(", ").toStdString(), said) << result.output.toStdString();
    }
}

TEST(PortAudioSession, AStartWaitsForTheLibrarysLockWhileItsHolderIsAtWorkButNotWhileItWaits)
{
    using namespace std::chrono_literals;
    const NullSink sink;
    // A call beside holds the library's lock for longer than a start waits for the server: busy on a processor, as a
    // start of the library is while it reads the devices, or asleep, as a call is that waits for a server gone silent.
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "busy" : "asleep");
        std::promise<void> holding;
        RunBeside([&holding, busy] {
            const auto lock = PortAudioSession::Lock();
            const auto until = std::chrono::steady_clock::now() + PortAudioSession::kLongestStart + 1s;
            holding.set_value();
            if (busy)
                while (std::chrono::steady_clock::now() < until) {
                }
            else
                std::this_thread::sleep_until(until);
        });
        holding.get_future().wait();
        std::optional<PortAudioSession> session;
        const auto took = TimeOf([&] { session.emplace(); });
        if (busy) {
            EXPECT_TRUE(*session);
            EXPECT_GE(took, PortAudioSession::kLongestStart + 500ms);
        } else {
            EXPECT_FALSE(*session);
            EXPECT_LT(took, PortAudioSession::kLongestStart + 500ms);
        }
        session.reset();
        EXPECT_TRUE(AwaitBesideThreads(5000ms));
    }
}

TEST(PortAudioSession, AWarmStartKeepsTheLibraryStartedForTheSessionsMadeMeanwhileUntilItEndsOrItsSpanRunsOut)
{
    using namespace std::chrono_literals;
    const NullSink sink;
    const auto started = [] {
        const auto held = PortAudioSession::Lock();
        return Pa_GetHostApiCount() >= 0;
    };
    ASSERT_TRUE(WaitUntil([&] { return !started(); }, 10s));
    {
        const PortAudioWarmStart warm(std::chrono::minutes(1));
        EXPECT_TRUE(WaitUntil(started, 10s));
        {
            const PortAudioSession session;
            EXPECT_TRUE(session);
        }
        EXPECT_TRUE(started());
    }
    EXPECT_TRUE(WaitUntil([&] { return !started(); }, 10s));

    const PortAudioWarmStart brief(500ms);
    EXPECT_TRUE(WaitUntil(started, 10s));
    EXPECT_TRUE(WaitUntil([&] { return !started(); }, 10s));
}
