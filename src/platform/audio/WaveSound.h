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
/// `CloseWhenQuiet` lets it go again once nothing plays; both happen on a thread of their own, so that the caller
/// never waits for the device. Without a device the sounds are silent. One thread calls.
class WaveSoundPlayer {
public:
    WaveSoundPlayer();
    ~WaveSoundPlayer();

    void Play(const WaveSound& sound);
    /// Plays the sound and returns once it has been heard: after the device has opened, and at most `longest` after
    /// that when the device is slower. A device that does not open within seconds is not waited for.
    void PlayToEnd(const WaveSound& sound, std::chrono::milliseconds longest);
    bool IsPlaying() const;
    /// Closes the device when the last sound has ended; true when it is closed.
    bool CloseWhenQuiet();

private:
    struct Playing;

    void OpenDevice(int rate, int channels);
    /// Takes the device that has been opened beside the caller, waiting for it when asked; false while it is opening.
    bool TakeOpenedDevice(bool wait);

    std::shared_ptr<Playing> m_playing;
    std::future<std::unique_ptr<AudioOutput>> m_opening;
    std::unique_ptr<AudioOutput> m_output;
    std::shared_future<void> m_closing;
};
