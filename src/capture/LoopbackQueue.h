#pragma once

// The system's sound on its way to the microphone's blocks, and the drift between the two devices' clocks.

#include "platform/base/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/// Fades the end of `tail` into `next`, frame by frame, so that what follows `next` comes on without a step. Both hold
/// the same number of samples.
void CrossFade(std::span<int16_t> tail, std::span<const int16_t> next, size_t channels);

/// Keeps the system's sound in step with the microphone, whose time line the recording follows. The two come from
/// devices of their own, whose clocks drift apart, and each arrives in pieces of its own. Each block of the microphone
/// takes a block of the system's sound; what was waiting beyond it when the block came is its spare, and over a window
/// of blocks that spare tells which way the clocks go:
/// - a spare that stays above what the pieces explain, over two windows, is lag: the system's sound falls behind the
///   microphone's (its clock runs fast), so that much of it is dropped. The microphone's device makes good sound that
///   it lost by silence in its own time line, within a window or two, which takes such a backlog itself;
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
    /// The least spare of the window before; none before the first.
    std::optional<ptrdiff_t> m_lastLeast;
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
    /// Drops what came late after a miss, before the first block of `bytes` that has its sound again.
    void PayDebt(size_t bytes);
    /// Counts a block of `bytes` that found `taken` of the system's sound, and `arrived` waiting when it came. The
    /// drift's correction, in bytes.
    ptrdiff_t NoteBlock(size_t bytes, size_t taken, size_t arrived);
    static std::span<int16_t> SamplesOf(Bytes& chunk, size_t first, size_t count);
    void FadeIn(Bytes& chunk);
    /// Fades the end of a chunk that came short into silence; an `empty` one is first made of the last sound, played
    /// backwards, up to `bytes`.
    void FadeOut(Bytes& chunk, size_t bytes, bool empty);
    /// Applies the drift's correction to the chunk's end. Where the sound goes on after it, from where the chunk began.
    size_t Correct(Bytes& chunk, ptrdiff_t correction);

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
