#pragma once

#include "platform/base/Sync.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/TransformFilter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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

/// Keeps the system's sound in step with the microphone, whose time line the recording follows. The two come from
/// devices of their own, whose clocks drift apart, and each arrives in pieces of its own. Each block of the microphone
/// takes a block of the system's sound; what was waiting beyond it when the block came is its spare, and over a window
/// of blocks that spare tells which way the clocks go:
/// - a spare that stays above what the pieces explain is lag: the system's sound falls behind the microphone's (its
///   clock runs fast, or the microphone lost sound that the system mix kept), so that much of it is dropped;
/// - most blocks coming short is the opposite: the system mix's clock runs slow, and each block would wait for it and
///   so hold the microphone back, which then falls behind its device until that overflows. A little of the system's
///   sound is played again instead, so that its blocks come in time.
class LoopbackDrift {
public:
    /// `windowBytes` of blocks are watched at a time; a spare up to `keptBytes` is never dropped, and a repeat brings
    /// the typical spare up to `spareBytes`. Corrections are whole frames of `frameBytes`.
    LoopbackDrift(size_t windowBytes, size_t keptBytes, size_t spareBytes, size_t frameBytes);

    /// After a block of `block` bytes that came with `spare` bytes beyond it waiting (negative: it came short; none: a
    /// stall left it short, which tells nothing of the clocks), and whose last `missing` bytes went without the
    /// system's sound, which is to be played that much later. How many bytes to drop from the system's sound now
    /// (positive), or to play again (negative).
    ///
    /// The late sound makes a spare when it comes that is not lag. In a window with no such block, what the swing of
    /// the spares does not explain has come, or stopped coming, and is forgotten: a backlog that then stays is lag.
    ptrdiff_t AfterBlock(size_t block, std::optional<ptrdiff_t> spare, size_t missing = 0);

private:
    size_t m_window;
    ptrdiff_t m_kept;
    ptrdiff_t m_spare;
    ptrdiff_t m_frameBytes;
    size_t m_consumed = 0;
    std::vector<ptrdiff_t> m_spares;
    /// Bytes of the system's sound that blocks went without, and whether a block of this window did.
    ptrdiff_t m_late = 0;
    bool m_missedInWindow = false;
};

/// The system's sound waiting for the microphone's blocks. Not locked: the grabber holds its lock around each call.
///
/// What a block went without after a wait ran out is a debt: the system's sound keeps its place against the
/// microphone, so that much of what came late is dropped before the first block that has its sound again, and the
/// short block's end and the sound after the drop are faded. What has not come by then was sound that never came, or
/// a monitor that is that much later from then on, and is let go.
/// Only when misses recur within seconds, as with a monitor that delivers in bursts, is the sound played late instead
/// and kept as a backlog, so that the bursts that follow find sound waiting.
class LoopbackQueue {
public:
    /// Frames of the system's sound in a piece that the sound server hands over.
    static constexpr size_t kPieceFrames = 512;
    /// Frames over which a drop, a repeat or a gap is faded, some 6 ms.
    static constexpr size_t kFadeFrames = 256;

    LoopbackQueue(uint32_t rate, uint16_t channels);

    /// A piece as it came. Beyond ten seconds, the backlog is dropped first.
    void Append(ByteSpan piece);
    size_t Size() const { return m_buffer.size() - m_read; }
    /// Whether a block of the microphone should wait for the system's sound to reach `bytes`: not when it is there,
    /// and not while the monitor is stalled.
    bool ShouldWait(size_t bytes) const { return Size() < bytes && !m_stalled; }
    /// A wait for a block of `block` bytes ran out. The monitor counts as stalled until that much is waiting: one
    /// that trickles would else hold every block back for a whole wait.
    void MarkStalled(size_t block)
    {
        m_stalled = true;
        m_stalledBlock = block;
    }
    /// Up to `bytes` of the system's sound for a block of the microphone that came when `arrived` bytes were waiting.
    /// Corrects the drift, fading its joins.
    Bytes Take(size_t bytes, size_t arrived);

private:
    /// Whether a block that came short now starts misses that recur.
    bool MissRecurs() const;
    void Consume(size_t bytes);

    size_t m_frameBytes;
    size_t m_limit;
    /// Misses that start within this much of the microphone's sound after the last one ended are bursts.
    size_t m_burstWindow;
    /// A spare that the pieces themselves explain.
    size_t m_keptSpare;
    /// The sound from `m_read` on is waiting; what comes before it was taken.
    Bytes m_buffer;
    size_t m_read = 0;
    LoopbackDrift m_drift;
    bool m_stalled = false;
    size_t m_stalledBlock = 0;
    /// Bytes of the system's sound that came late, to drop before the next block that has its sound.
    size_t m_debt = 0;
    /// The last block ended in silence, so the next begins with a fade.
    bool m_fadeIn = false;
    /// The last frames of the last block, which ended in sound: a block that comes wholly empty after it begins with
    /// them played backwards and faded out, so that the sound dies away from where it stopped.
    Bytes m_lastSound;
    /// Bytes of the microphone taken so far, and where the last miss ended; whether the last block came short, and
    /// whether its miss is one of recurring bursts.
    size_t m_taken = 0;
    std::optional<size_t> m_lastMissEnd;
    bool m_missing = false;
    bool m_bursts = false;
};

/// Watches the microphone's PCM in a capture graph and hands every buffer to a recorder and a level meter. It can mix
/// in what the computer is playing, taken from the sound server's monitor of the default output.
class CAudioGrabberIPTransformFilter final : public CTransInPlaceFilter, public IAudioGrabberIPTransformFilter {
public:
    static constexpr CLSID kClsid = "61E779E9-3095-4A59-8E06-7FF78776E8AB"_guid;
    static constexpr int kMeterBlocksPerSecond = 25;
    /// The longest that a buffer of the microphone waits for the system's sound to catch up.
    static constexpr auto kLoopbackWait = std::chrono::milliseconds(100);

    CAudioGrabberIPTransformFilter();
    ~CAudioGrabberIPTransformFilter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// Sets the caller's format to 44 100 Hz 16-bit stereo, or to the system mix's when that opens, and takes it.
    HRESULT Configure(WAVEFORMATEX& format, bool monitoring, bool systemOnly, bool mono, RecorderSlotId slot,
                      LevelSink levels);
    /// Whether the sound server's default source is the monitor of its default output, so that a microphone that
    /// takes the default source hears the system mix itself. False without a server.
    static bool DefaultSourceIsSystemMix();
    /// Starts taking the system mix, when it opened. `lost` runs on the sound library's thread when the sound server
    /// stops delivering it, or here when it stopped before; the microphone then goes on alone.
    void StartLoopback(std::function<void()> lost = {});
    /// `sounding` runs once, on the streaming thread, with the first block that comes while the graph runs: a device
    /// cues its first block before the clock starts, so the sound's start is a block later. Set before the graph runs.
    void OnFirstSound(std::function<void()> sounding);
    /// Ends a wait for the system mix at once.
    void RequestStop();
    bool HasLoopback() const { return m_loopbackOpen; }
    /// Whether the sound server let the system mix's whole wait pass without an answer, as one that has stopped
    /// answering does: whatever else asks that server waits in vain too.
    bool ServerUnanswered() const { return m_serverUnanswered; }
    WAVEFORMATEX Format() const;

    HRESULT GetValue(int64_t& value) override;
    HRESULT SetValue(int64_t value) override;

    /// Each sample: a + b - a * b / 65536, clamped. `system` mixes into the microphone's first frames, frame by
    /// frame; where it has none, the microphone goes alone.
    static void MixStereo(std::span<const int16_t> microphone, std::span<const int16_t> system, std::span<int16_t> out);
    /// Stereo frames of the microphone on the left and the system on the right.
    static void PairMono(std::span<const int16_t> microphone, std::span<const int16_t> system, std::span<int16_t> out);
    /// Fades the end of `tail` into `next`, frame by frame, so that what follows `next` comes on without a step.
    /// Both hold the same number of samples.
    static void CrossFade(std::span<int16_t> tail, std::span<const int16_t> next, size_t channels);
    /// The levels of each block of 4-byte frames at `sampleRate`, the rest making a last block.
    static std::vector<AudioLevels> MeasureLevels(ByteSpan stereo, uint32_t sampleRate);

private:
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CompleteConnect(PinDirection direction, IPin& peer) override;
    HRESULT TransformInPlace(IMediaSample& sample) override;

    class MonitorStream;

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
    /// The sound server stopped delivering the system mix: the microphone goes on alone, muted or not.
    std::atomic<bool> m_systemMixGone = false;
    std::unique_ptr<MonitorStream> m_monitor;
    std::function<void()> m_loopbackLost;
    CCritSec m_loopbackLock;
    std::condition_variable_any m_loopbackArrived;
    std::optional<LoopbackQueue> m_loopbackQueue;
    uint32_t m_loopbackRate = 44100;
    uint16_t m_loopbackChannels = 2;
    Bytes m_output;
};
