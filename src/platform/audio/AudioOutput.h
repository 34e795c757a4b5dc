#pragma once

#include "platform/audio/PortAudioSession.h"
#include "platform/base/Sync.h"
#include "platform/base/Time.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

/// A sound device, the default one unless named, playing interleaved floats. Without a device, or once it has gone, the
/// sound is asked for at the same pace and thrown away, and the user is told once, if the owner wishes. Opening and
/// closing it wait for the sound server only a little while, and one that is closing closes on its own once the server
/// answers again. The sound goes to the stand-in while a device has not opened by then; when the device opens at last,
/// or on a later try once the server answers again, it takes over in the output's format. That is the wished rate in
/// stereo alone: an opening in time falls back to the usual rate where the device cannot play the wished one, a late
/// one does not, so a device that cannot play the wished rate never takes over and the sound stays with the stand-in. A
/// sound server resamples, and plays any rate. A device that has gone is tried again as often, for as long as the
/// output lives, as a sound server that was ended may be started again.
class AudioOutput {
public:
    /// Fills all of `samples`, whose first will be heard after `delay`. Runs on the device's thread and must not wait.
    using Source = std::function<void(std::span<float> samples, REFERENCE_TIME delay)>;

    /// Whether the user is told that the sound goes to the silent stand-in. Only the player's sound is worth telling:
    /// each notice is given once a process, and a short sound that was not heard would use up that of the player.
    enum class MissingDevice { Told, Quiet };

    /// Opens as near to the wishes as the device allows: with 2, 6 or 8 channels, in the order of a wave format.
    /// `device` is an output's name as the library lists it (`PortAudioSession::Outputs`); empty, or one that is not
    /// there when the device opens, is the default device.
    AudioOutput(int wishedRate, int wishedChannels, MissingDevice missing = MissingDevice::Told,
                std::string device = {});
    /// The source is not called after this.
    ~AudioOutput();

    int SampleRate() const { return m_sampleRate; }
    int Channels() const { return m_channels; }
    /// False while the sound goes to the silent stand-in: the device did not open in time, did not start, or has gone.
    bool HasDevice() const;

    /// Once. The source is called until this object is destroyed.
    void Start(Source source);

private:
    /// What the device's thread uses; it may outlive this object while a closing waits for the server.
    struct Feed;
    struct Opening;
    /// What a stream's closing, or a stream left open, holds until it is done.
    using Kept = std::pair<std::shared_ptr<Feed>, std::shared_ptr<PortAudioSession>>;

    /// On a thread that nobody waits for without a bound. Null when the device cannot play the format.
    static void* Open(Feed& feed, int sampleRate, int channels);
    /// Beside the owner: a device that opened after the owner stopped waiting takes over from the stand-in, unless the
    /// owner is closing.
    static void TakeOver(const std::shared_ptr<Feed>& feed, std::shared_ptr<PortAudioSession> session, void* stream);
    /// On the stand-in's thread: opens the device again beside it.
    void TryAgain();
    void PaceWithoutDevice();

    std::shared_ptr<PortAudioSession> m_session = std::make_shared<PortAudioSession>();
    std::shared_ptr<Feed> m_feed;
    int m_sampleRate;
    int m_channels;
    MissingDevice m_missing;
    std::thread m_standIn;
};
