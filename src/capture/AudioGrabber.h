#pragma once

#include "capture/LoopbackQueue.h"
#include "platform/base/Sync.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/PersistStream.h"
#include "platform/graph/PropertyPages.h"
#include "platform/graph/TransformFilter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class SystemMixStream;

/// A value that the grabber keeps for whoever sets it.
struct IAudioGrabberIPTransformFilter : virtual IUnknown {
    static constexpr IID kIid = "9EA025D4-6587-4A5D-92DC-BBECE7EBD9F0"_guid;

    virtual HRESULT GetValue(int64_t& value) = 0;
    virtual HRESULT SetValue(int64_t value) = 0;
};

/// Which recording the grabber's sound goes into.
enum class RecorderSlotId : uint8_t { Screen = 0, Record = 1 };

/// The levels of one block of stereo sound: the largest left and right samples, as the meter takes them.
struct AudioLevels {
    int16_t left = 0;
    int16_t right = 0;
    /// 0, 1... within a buffer; -1 resets the meter.
    int block = 0;

    /// right << 16 | left.
    uint32_t Word() const { return uint32_t(uint16_t(right)) << 16 | uint16_t(left); }
};

/// Gets the levels on the streaming thread; a window posts them on.
using LevelSink = std::function<void(AudioLevels)>;

/// Watches the microphone's PCM in a capture graph and hands every buffer to a recorder and a level meter. It can mix
/// in what the computer is playing, taken from the sound server's monitor of the default output.
class CAudioGrabberIPTransformFilter final : public CTransInPlaceFilter,
                                             public IAudioGrabberIPTransformFilter,
                                             public ISpecifyPropertyPages,
                                             public CPersistStream {
public:
    static constexpr CLSID kClsid = "61E779E9-3095-4A59-8E06-7FF78776E8AB"_guid;
    static constexpr char kName[] = "Audio Grabber";
    /// The page that `GetPages` names; no page of that class is built.
    static constexpr CLSID kPropertyPage = "23A28441-2E93-4283-AAD1-13BD474785EE"_guid;
    static constexpr int kMeterBlocksPerSecond = 25;
    /// The longest that a buffer of the microphone waits for the system's sound to catch up.
    static constexpr auto kLoopbackWait = std::chrono::milliseconds(100);

    CAudioGrabberIPTransformFilter();
    ~CAudioGrabberIPTransformFilter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// Sets the caller's format to 44 100 Hz 16-bit stereo, or to the system mix's when that opens, and takes it.
    HRESULT Configure(WAVEFORMATEX& format, bool monitoring, bool systemOnly, bool mono, RecorderSlotId slot,
                      LevelSink levels);
    /// Starts taking the system mix, when it opened. `lost` runs on the sound library's thread when the sound server
    /// stops delivering it, or here when it stopped before; the microphone then goes on alone.
    void StartLoopback(std::function<void()> lost = {});
    /// `sounding` runs once, on the streaming thread, with the first block that comes while the graph runs: a device
    /// cues its first block before the clock starts, so the sound's start is a block later. Set before the graph runs.
    void OnFirstSound(std::function<void()> sounding);
    /// Ends a wait for the system mix at once.
    void RequestStop();
    bool HasLoopback() const { return m_loopbackOpen; }
    /// Whether the system mix was closed because the microphone connected is the system mix itself.
    bool MicrophoneIsSystemMix() const { return m_microphoneIsSystemMix; }
    /// Whether the sound server let the system mix's whole wait pass without an answer, as one that has stopped
    /// answering does: whatever else asks that server waits in vain too.
    bool ServerUnanswered() const { return m_serverUnanswered; }
    WAVEFORMATEX Format() const;

    HRESULT GetValue(int64_t& value) override;
    /// Marks the kept state dirty.
    HRESULT SetValue(int64_t value) override;

    std::vector<CLSID> GetPages() override { return {kPropertyPage}; }

    /// Each sample: a + b - a * b / 65536, clamped. `system` mixes into the microphone's first frames, frame by
    /// frame; where it has none, the microphone goes alone.
    static void MixStereo(std::span<const int16_t> microphone, std::span<const int16_t> system, std::span<int16_t> out);
    /// Stereo frames of the microphone on the left and the system on the right.
    static void PairMono(std::span<const int16_t> microphone, std::span<const int16_t> system, std::span<int16_t> out);
    /// The levels of each block of 4-byte frames at `sampleRate`, the rest making a last block.
    static std::vector<AudioLevels> MeasureLevels(ByteSpan stereo, uint32_t sampleRate);

private:
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CompleteConnect(PinDirection direction, IPin& peer) override;
    HRESULT TransformInPlace(IMediaSample& sample) override;

    bool OpenLoopback(int channels);
    void CloseLoopback();
    /// On the sound library's thread: a piece of the system mix came, or the server stopped delivering it.
    void TakeMonitorPiece(ByteSpan piece);
    void OnMonitorEnded();
    /// Up to `bytes` of the system's sound.
    Bytes TakeLoopback(size_t bytes);
    /// `arrived` is when the microphone's block reached the grabber.
    void DeliverAudio(ByteSpan pcm, std::chrono::steady_clock::time_point arrived);

    mutable CCritSec m_lock;
    WAVEFORMATEX m_format;
    bool m_systemOnly = false;
    bool m_monitoring = false;
    RecorderSlotId m_slot = RecorderSlotId::Record;
    LevelSink m_levels;
    std::function<void()> m_firstSound;
    std::atomic<int64_t> m_value = 0;

    // The system mix.
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_loopbackOpen = false;
    std::atomic<bool> m_loopbackRunning = false;
    bool m_serverUnanswered = false;
    std::atomic<bool> m_microphoneIsSystemMix = false;
    /// The sound server stopped delivering the system mix: the microphone goes on alone, muted or not.
    std::atomic<bool> m_systemMixGone = false;
    std::unique_ptr<SystemMixStream> m_monitor;
    std::function<void()> m_loopbackLost;
    CCritSec m_loopbackLock;
    std::condition_variable_any m_loopbackArrived;
    std::optional<LoopbackQueue> m_loopbackQueue;
    uint32_t m_loopbackRate = 44100;
    uint16_t m_loopbackChannels = 2;
    Bytes m_output;
};

/// Puts the grabber's class in the class registry, so that it can be made by its class id.
void RegisterCaptureFilters();
