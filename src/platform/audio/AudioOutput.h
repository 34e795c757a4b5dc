#pragma once

#include "platform/audio/PortAudioSession.h"
#include "platform/base/Sync.h"
#include "platform/base/Time.h"

#include <functional>
#include <span>
#include <thread>

/// The default sound device, playing interleaved floats. Without a device, or once it has gone, the sound is asked for
/// at the same pace and thrown away, and the user is told once.
class AudioOutput {
public:
    /// Fills all of `samples`, whose first will be heard after `delay`. Runs on the device's thread and must not wait.
    using Source = std::function<void(std::span<float> samples, REFERENCE_TIME delay)>;

    /// Opens as near to the wishes as the device allows: with 2, 6 or 8 channels, in the order of a wave format.
    AudioOutput(int wishedRate, int wishedChannels);
    ~AudioOutput();

    int SampleRate() const { return m_sampleRate; }
    int Channels() const { return m_channels; }

    /// Once. The source is called until this object is destroyed.
    void Start(Source source);

private:
    bool Open(int sampleRate, int channels);
    void Fill(std::span<float> samples, double delaySeconds);
    void PaceWithoutDevice();

    PortAudioSession m_session;
    void* m_stream = nullptr;
    int m_sampleRate;
    int m_channels;
    double m_latencySeconds = 0;
    Source m_source;
    CAMEvent m_deviceGone;
    CAMEvent m_closing{CAMEvent::Reset::Manual};
    std::thread m_standIn;
};
