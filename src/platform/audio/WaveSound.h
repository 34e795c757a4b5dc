#pragma once

// Short sounds kept whole in memory, such as a list's clicks, played through the default sound device.

#include "platform/base/Bytes.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <vector>

/// A sound read from a RIFF WAVE file: interleaved samples from -1 to 1.
struct WaveSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    double Seconds() const
    {
        return sampleRate > 0 && channels > 0 ? double(samples.size()) / channels / sampleRate : 0;
    }
};

/// Reads integer PCM of 8, 16, 24 or 32 bits, or 32-bit float, of 1 to 8 channels at 4000 to 384000 Hz. Empty for
/// anything else, and for a file that ends inside its header. A data chunk longer than the file is read as far as the
/// file goes; a sound is cut after 30 seconds.
std::optional<WaveSound> ParseWaveFile(ByteSpan file);

class AudioOutput;

/// Plays one sound at a time: a new sound cuts the one that is playing. The device opens with the first sound, and
/// `CloseWhenQuiet` lets it go again once nothing plays; both happen on a thread of their own, which nothing here waits
/// for, so that neither the caller nor the destructor waits for a sound server that stopped answering. A sound played
/// while the device opens is heard once it has, unless the player has gone by then: a device that opens after that
/// closes unstarted. Without a device the sounds are silent, and each asks for a device afresh. One thread calls.
class WaveSoundPlayer {
public:
    WaveSoundPlayer();
    ~WaveSoundPlayer();

    void Play(const WaveSound& sound);
    /// Opens the device for sounds like this one beside the caller, unless it is open or opening, so that the first of
    /// them need not wait for it.
    void OpenAhead(const WaveSound& sound);
    /// Plays the sound and returns once it has been heard, or `longest` after the device took it. A device that is
    /// opening is waited for up to `opening`. A sound that has not begun by then, or that the device has not begun
    /// within `longest`, is dropped and never heard. While the sound library is held up a device that is not open is
    /// waited for only as long as a session waits for the call that holds it up (`PortAudioSession::kLongestTail`).
    void PlayToEnd(const WaveSound& sound, std::chrono::milliseconds longest, std::chrono::milliseconds opening);
    /// `PlayToEnd` for a caller that does not wait: plays the sound and returns at once. `EndOfSound` is then asked,
    /// while the sound lives.
    void StartToEnd(const WaveSound& sound, std::chrono::milliseconds longest, std::chrono::milliseconds opening);
    /// Looks without waiting at the sound that `StartToEnd` played: empty while it may still be heard, else the time by
    /// which it has been heard, which is now or soon after. A sound dropped as `PlayToEnd` drops it ends now.
    std::optional<std::chrono::steady_clock::time_point> EndOfSound();
    bool IsPlaying() const;
    /// Whether the device is open and plays what it is given at once; not while it plays to its silent stand-in.
    bool IsOpen();
    /// Closes the device when the last sound has ended; true when it is closed.
    bool CloseWhenQuiet();

private:
    struct Playing;
    struct Opening;

    void OpenDevice(int rate, int channels);
    /// Takes the device that has been opened beside the caller; false while it is opening.
    bool TakeOpenedDevice();
    /// Lets the device go, whatever it was playing.
    void CloseDevice();

    /// Of the sound that `StartToEnd` played.
    struct Ending {
        /// The caller's, which outlives the wait for its end.
        const WaveSound* sound = nullptr;
        std::chrono::milliseconds longest{};
        std::chrono::steady_clock::time_point openBy;
        /// Whether the sound joined an opening already under way, which it may try again once of its own.
        bool joined = false;
        /// Since when the sound library has been seen held up while the device was waited for.
        std::optional<std::chrono::steady_clock::time_point> heldUpSince;
        /// Set once the device has been waited for.
        std::optional<std::chrono::steady_clock::time_point> deadline;
    };

    std::shared_ptr<Playing> m_playing;
    std::optional<Ending> m_ending;
    std::shared_ptr<Opening> m_opening;
    std::unique_ptr<AudioOutput> m_output;
    /// Ready once the device that was closed last has closed.
    std::shared_future<void> m_closing;
};
