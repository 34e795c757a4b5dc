#include "platform/audio/AudioOutput.h"
#include "platform/audio/PortAudioSession.h"
#include "support/NullSink.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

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
        EXPECT_LT(TimeOf([] { EXPECT_FALSE(PortAudioSession()); }), 100ms);
        EXPECT_LT(TimeOf([&] { EXPECT_EQ(PortAudioSession::Inputs().devices.size(), inputs.devices.size()); }), 100ms);
    }
    EXPECT_TRUE(WaitUntil([] { return !PortAudioSession::HeldUp(); }, 10s));
    EXPECT_TRUE(WaitUntil([] { return bool(PortAudioSession()); }, 10s));
}
