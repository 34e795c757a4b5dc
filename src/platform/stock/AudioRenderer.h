#pragma once

#include "platform/audio/AudioOutput.h"
#include "platform/graph/BaseRenderer.h"
#include "platform/graph/ReferenceClock.h"
#include "platform/stock/SoundQueue.h"
#include "platform/stock/ffmpeg/SoundConverter.h"

/// Plays PCM of any layout on a sound device, the default one unless named, and offers a clock that follows what is
/// heard. Under another clock the sound follows that one; without a clock nothing is played and samples are taken at
/// once.
///
/// The device is open from the first sample until the filter stops. Sound is queued while paused, so a run starts at
/// once. Lock order: the base class's receive lock, `m_mutex`, the base class's schedule.
class CAudioRenderer final : public CBaseRenderer, public IBasicAudio {
public:
    /// `device` as `AudioOutput` takes it.
    explicit CAudioRenderer(std::string device = {});

    void* NonDelegatingQueryInterface(const IID& iid) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    HRESULT SetVolume(int volume) override;
    Result<int> GetVolume() override { return m_volume.load(); }
    HRESULT SetBalance(int balance) override;
    Result<int> GetBalance() override { return m_balance.load(); }

private:
    /// One stretch of running, from `Run` to the next pause.
    struct Running {
        ComPtr<IReferenceClock> otherClock;        ///< Null when the graph runs by ours.
        REFERENCE_TIME start = 0;                  ///< The clock's time at stream time 0.
        std::optional<REFERENCE_TIME> heardOffset; ///< The stream time being heard less the steady time, smoothed.
        bool live = false;                         ///< A capture source feeds the sound.
    };

    void FinalRelease() override { Stop(); }

    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT DoRenderSample(IMediaSample&) override { return S_OK; }
    HRESULT Receive(IMediaSample& sample) override;
    void OnEndOfStream() override;
    void OnInterrupt() override;
    void OnReset() override;

    // On the streaming thread.
    void OpenDevice(const PcmFormat& format);
    HRESULT Enqueue(std::span<const float> sound, std::optional<REFERENCE_TIME> start);
    int64_t FramesUntil(std::optional<REFERENCE_TIME> start) const;

    // On the device's thread.
    void Play(std::span<float> samples, REFERENCE_TIME delay);
    /// Notes a call of the device, for the samples it takes with the delay it reports, until the device has settled.
    void FollowDeviceSettling(size_t samples, REFERENCE_TIME delay);
    bool KeepInStep(REFERENCE_TIME delay);
    void ApplyLevels(std::span<float> samples, size_t channels) const;

    CReferenceClock m_clock{static_cast<IBaseFilter*>(this)};
    const std::string m_deviceName;
    std::atomic<int> m_volume = 0;
    std::atomic<int> m_balance = 0;
    std::optional<AudioOutput> m_device;               ///< Under the receive lock.
    std::optional<ffmpeg::SoundConverter> m_converter; ///< Under the receive lock.

    std::mutex m_mutex; ///< Guards the members below.
    std::condition_variable m_roomMade;
    std::optional<SoundQueue> m_queue;
    std::optional<Running> m_running;
    std::optional<REFERENCE_TIME> m_endTime;
    /// That of the latest sample.
    Segment m_segment;
    /// The steady time at which the device was started.
    REFERENCE_TIME m_deviceStarted = 0;
    /// Whether the device reports the delay of its sound yet, and the delay it last reported.
    bool m_settled = false;
    std::optional<REFERENCE_TIME> m_lastDelay;
};
