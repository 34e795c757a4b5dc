#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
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

/// Keeps a capture device's sound on the system clock, which the picture and the system mix follow. A device whose
/// clock runs fast gives more frames than the time since the stream started, and one that runs slow fewer; each
/// read compares the two as the gap does, the least of a window of reads being what the device holds back. Once that
/// has moved more than a few milliseconds from where it was at the start, the blocks are stretched or shrunk by a
/// few frames each until it is back, a change of pitch far too small to be heard. A move far larger than a clock
/// drifts in a window is sound that the device lost, or gave at once, without a word: that is made good at once.
class InputDrift {
public:
    /// Reads over which the difference is taken: some 0.75 s at 44 100 Hz in pieces of 1024.
    static constexpr int kWindowReads = 32;
    /// The most frames by which a block grows or shrinks: 0.8 % of a piece of 1024. The windows between corrections
    /// change nothing, so a device 4000 ppm off stays within some 15 ms of the clock. One beyond some 5000 ppm, far
    /// outside what sound devices are made to, moves further than a jump between corrections, and is brought back
    /// in jumps: silence put in, or sound dropped.
    static constexpr int64_t kMostStep = 8;

    /// A difference of up to `boundFrames` is left as it is; one beyond `jumpFrames` is made good at once.
    InputDrift(int64_t boundFrames, int64_t jumpFrames) : m_bound(boundFrames), m_jump(jumpFrames) {}

    /// Frames to add to the block just read (positive) or to take from it (negative), before it is counted.
    int64_t Step()
    {
        const int64_t step = std::clamp(m_due, -kMostStep, kMostStep);
        m_due -= step;
        if (step != 0 && m_due == 0) {
            // What the window saw before the correction was done no longer holds.
            m_least = kUnknown;
            m_reads = 0;
        }
        return step;
    }

    /// After each read, with the block's own step counted: `elapsedFrames` is the time since the stream started,
    /// `handedFrames` the frames handed on so far, silence included, and `waitingFrames` those in the device still.
    /// `unseen`: the read lost sound, or the device was too full to tell all it held; the read then tells nothing.
    /// Gives what is to be made good at once, before the next read: frames of silence to hand on (positive) or of
    /// sound to drop (negative); mostly 0.
    int64_t AfterRead(int64_t elapsedFrames, int64_t handedFrames, int64_t waitingFrames, bool unseen)
    {
        // An overflow's loss is made good by the gap's silence. A full device's clock would seem to stand still, and
        // blocks that grew would not make up for it.
        if (unseen)
            return 0;
        m_least = std::min(m_least, elapsedFrames - handedFrames - waitingFrames);
        if (++m_reads < kWindowReads)
            return 0;
        m_reads = 0;
        const int64_t least = std::exchange(m_least, kUnknown);
        if (m_start == kUnknown) {
            m_start = least;
            return 0;
        }
        // Positive: the device gave too little for the time.
        const int64_t difference = least - m_start;
        if (difference > m_jump || difference < -m_jump) {
            // Stretching that back would take minutes, with the sound out of step all the while. A correction under
            // way is part of it.
            m_due = 0;
            return difference;
        }
        // A window read while a correction is under way tells only of such jumps.
        if (m_due == 0 && (difference > m_bound || difference < -m_bound))
            m_due = difference;
        return 0;
    }

    /// `block` of `from` frames of `channels` samples, made `to` frames long: each frame is read at its place on the
    /// block's own time line, between the two frames beside it, and the first and last frames stay.
    static void Stretch(std::span<const int16_t> block, size_t channels, std::span<int16_t> out)
    {
        const size_t from = block.size() / channels;
        const size_t to = out.size() / channels;
        if (from == 0 || to == 0)
            return;
        for (size_t i = 0; i < to; ++i) {
            // The place in `from` frames, in 1/65536ths of a frame.
            const uint64_t place = to == 1 ? 0 : uint64_t(i) * (from - 1) * 65536 / (to - 1);
            const size_t at = size_t(place >> 16);
            const int64_t weight = int64_t(place & 0xFFFF);
            const size_t next = std::min(at + 1, from - 1);
            for (size_t channel = 0; channel < channels; ++channel) {
                const int64_t a = block[at * channels + channel];
                const int64_t b = block[next * channels + channel];
                out[i * channels + channel] = int16_t(a + (b - a) * weight / 65536);
            }
        }
    }

private:
    static constexpr int64_t kUnknown = std::numeric_limits<int64_t>::max();

    int64_t m_bound;
    int64_t m_jump;
    int64_t m_start = kUnknown;
    int64_t m_least = kUnknown;
    int m_reads = 0;
    int64_t m_due = 0;
};
