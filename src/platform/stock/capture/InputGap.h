#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

/// Tells how many sample frames a capture device lost when it reports an overflow, so that silence can take their
/// place and the sound keeps its length. It compares the time since the stream started with the frames read and
/// those still waiting in the device; what the device always holds back (its latency) is learnt from the reads that
/// lost nothing, over a recent window, so that the two clocks may drift apart slowly.
class InputGap {
public:
    /// Reads over which the device's latency is learnt: some 1.5 s at 44 100 Hz in pieces of 1024.
    static constexpr int kWindowReads = 64;

    /// After each read. `elapsedFrames` is the time since the stream started, in sample frames; `readFrames` counts
    /// the frames read so far, this read's and any silence put in for earlier losses; `waitingFrames` those in the
    /// device still. Gives the frames lost before this read, 0 when it did not overflow.
    int64_t AfterRead(int64_t elapsedFrames, int64_t readFrames, int64_t waitingFrames, bool overflowed)
    {
        const int64_t behind = elapsedFrames - readFrames - waitingFrames;
        if (!overflowed) {
            m_current = std::min(m_current, behind);
            if (++m_reads == kWindowReads) {
                m_previous = std::exchange(m_current, kUnknown);
                m_reads = 0;
            }
            return 0;
        }
        const int64_t latency = std::min(m_previous, m_current);
        return latency == kUnknown ? 0 : std::max<int64_t>(behind - latency, 0);
    }

private:
    static constexpr int64_t kUnknown = std::numeric_limits<int64_t>::max();

    int64_t m_previous = kUnknown;
    int64_t m_current = kUnknown;
    int m_reads = 0;
};

/// Puts the silence for frames that an overflow lost where they were lost: before the block whose read found the
/// loss, which waits meanwhile.
class GapSilence {
public:
    /// A block was read, and `lostFrames` had been lost before it.
    void BlockRead(int64_t lostFrames)
    {
        m_due += std::max<int64_t>(lostFrames, 0);
        m_blockWaiting = true;
    }
    /// Whether silence or a block is still to be handed on before the next read.
    bool Pending() const { return m_due > 0 || m_blockWaiting; }
    /// Frames of silence to hand on next, at most `most`; 0 when the block goes next.
    int64_t TakeSilence(int64_t most)
    {
        const int64_t frames = std::min(m_due, most);
        m_due -= frames;
        return frames;
    }
    /// Hands on the block: true when it was waiting.
    bool TakeBlock() { return std::exchange(m_blockWaiting, false); }

private:
    int64_t m_due = 0;
    bool m_blockWaiting = false;
};
