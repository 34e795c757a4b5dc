#include "capture/LoopbackQueue.h"

#include <algorithm>

namespace {

/// Beyond this much, the backlog of the system's sound is dropped.
constexpr int kLoopbackSeconds = 10;
/// The drift is judged over this much of the microphone's sound. A spare of up to this many pieces is what the pieces
/// themselves explain; a repeat leaves one.
constexpr int kDriftWindowSeconds = 1;
constexpr int kDriftKeptPieces = 1;
constexpr int kDriftSparePieces = 1;
/// Misses of the system's sound that start within this long of each other are bursts of a monitor.
constexpr int kBurstWindowSeconds = 2;

std::span<const int16_t> Samples(ByteSpan bytes)
{
    return {reinterpret_cast<const int16_t*>(bytes.data()), bytes.size() / 2};
}

} // namespace

void CrossFade(std::span<int16_t> tail, std::span<const int16_t> next, size_t channels)
{
    const size_t frames = tail.size() / std::max<size_t>(channels, 1);
    for (size_t i = 0; i < frames * channels; ++i) {
        const int32_t weight = int32_t(i / channels + 1);
        const int32_t from = tail[i];
        tail[i] = int16_t(from + (int32_t(next[i]) - from) * weight / int32_t(frames + 1));
    }
}

LoopbackDrift::LoopbackDrift(size_t windowBytes, size_t keptBytes, size_t spareBytes, size_t frameBytes)
    : m_window(windowBytes),
      m_kept(ptrdiff_t(keptBytes)),
      m_spare(ptrdiff_t(spareBytes)),
      m_frameBytes(std::max<ptrdiff_t>(ptrdiff_t(frameBytes), 1))
{}

ptrdiff_t LoopbackDrift::AfterBlock(size_t block, std::optional<ptrdiff_t> spare, size_t missing)
{
    m_consumed += block;
    if (spare)
        m_spares.push_back(*spare);
    m_late += ptrdiff_t(missing);
    m_missedInWindow = m_missedInWindow || missing > 0;
    if (m_consumed < m_window)
        return 0;
    m_consumed = 0;
    if (m_spares.empty())
        return 0;
    const auto [leastAt, mostAt] = std::minmax_element(m_spares.begin(), m_spares.end());
    const ptrdiff_t least = *leastAt;
    const ptrdiff_t most = *mostAt;
    const auto middle = m_spares.begin() + ptrdiff_t(m_spares.size() / 2);
    std::nth_element(m_spares.begin(), middle, m_spares.end());
    const ptrdiff_t typical = *middle;
    m_spares.clear();
    // A backlog is lag once it has stayed for two windows: sound that the microphone lost without a word leaves one
    // too, which its own time line makes good within that time by silence that takes the backlog; dropping it as
    // well would move the music by as much again.
    const std::optional<ptrdiff_t> before = std::exchange(m_lastLeast, least);
    const ptrdiff_t lag = before ? std::min(least, *before) - m_kept : 0;
    ptrdiff_t correction = 0;
    if (lag > m_late)
        correction = lag - m_late;
    else if (typical < 0)
        correction = typical - m_spare;
    // Sound that came late after a stall waits as a backlog in every block after it; what the bursts themselves
    // explain is only how far the spare swings. The rest came, and is forgotten, so that the backlog is lag again.
    if (!std::exchange(m_missedInWindow, false))
        m_late = std::clamp<ptrdiff_t>(most - least + m_kept, 0, m_late);
    return correction - correction % m_frameBytes;
}

LoopbackQueue::LoopbackQueue(uint32_t rate, uint16_t channels)
    : m_frameBytes(size_t(channels) * 2),
      m_limit(size_t(rate) * m_frameBytes * kLoopbackSeconds),
      m_burstWindow(size_t(rate) * m_frameBytes * kBurstWindowSeconds),
      m_keptSpare(kPieceFrames * kDriftKeptPieces * m_frameBytes),
      m_drift(size_t(rate) * m_frameBytes * kDriftWindowSeconds, kPieceFrames * kDriftKeptPieces * m_frameBytes,
              kPieceFrames * kDriftSparePieces * m_frameBytes, m_frameBytes)
{
    m_buffer.reserve(size_t(rate) * m_frameBytes);
}

void LoopbackQueue::Append(ByteSpan piece)
{
    if (Size() + piece.size() > m_limit) {
        m_buffer.clear();
        m_read = 0;
    }
    ::Append(m_buffer, piece);
    m_stalled = m_stalled && Size() < m_stalledBlock;
}

void LoopbackQueue::Consume(size_t bytes)
{
    m_read += bytes;
    // What was taken goes once it is as much as what waits, so that each byte moves about once.
    if (m_read >= Size()) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + ptrdiff_t(m_read));
        m_read = 0;
    }
}

bool LoopbackQueue::MissRecurs() const
{
    return m_lastMissEnd && m_taken - *m_lastMissEnd < m_burstWindow;
}

void LoopbackQueue::PayDebt(size_t bytes)
{
    // What came late is dropped before the first block that has its sound again, which fades in; the spare that the
    // pieces explain stays beyond it. What has not come by then never comes, or comes late all along, and is let go.
    if (m_fadeIn && m_debt > 0 && Size() >= bytes) {
        Consume(std::min(m_debt, Size() - std::min(Size(), bytes + m_keptSpare)));
        m_debt = 0;
    }
}

ptrdiff_t LoopbackQueue::NoteBlock(size_t bytes, size_t taken, size_t arrived)
{
    const size_t missing = bytes - taken;
    if (missing > 0 && !m_missing)
        m_bursts = MissRecurs();
    else if (missing == 0 && m_missing)
        m_lastMissEnd = m_taken;
    m_missing = missing > 0;
    m_taken += bytes;
    const bool owes = m_missing && !m_bursts;
    if (owes)
        m_debt += missing;
    return m_drift.AfterBlock(bytes, owes ? std::nullopt : std::optional(ptrdiff_t(arrived) - ptrdiff_t(bytes)),
                              owes ? 0 : missing);
}

std::span<int16_t> LoopbackQueue::SamplesOf(Bytes& chunk, size_t first, size_t count)
{
    return {reinterpret_cast<int16_t*>(chunk.data() + first), count / 2};
}

void LoopbackQueue::FadeIn(Bytes& chunk)
{
    const size_t fadeBytes = std::min(kFadeFrames * m_frameBytes, chunk.size());
    const Bytes head(chunk.begin(), chunk.begin() + ptrdiff_t(fadeBytes));
    std::fill_n(chunk.begin(), fadeBytes, uint8_t(0));
    CrossFade(SamplesOf(chunk, 0, fadeBytes), Samples(head), m_frameBytes / 2);
}

void LoopbackQueue::FadeOut(Bytes& chunk, size_t bytes, bool empty)
{
    if (empty) {
        // The sound stopped where the last block ended: it dies away from its last frame.
        chunk.resize(std::min(m_lastSound.size(), bytes - bytes % m_frameBytes));
        for (size_t frame = 0; frame + m_frameBytes <= chunk.size(); frame += m_frameBytes)
            std::copy_n(m_lastSound.end() - ptrdiff_t(frame + m_frameBytes), m_frameBytes,
                        chunk.begin() + ptrdiff_t(frame));
    }
    const size_t fadeBytes = std::min(kFadeFrames * m_frameBytes, chunk.size());
    const Bytes silence(fadeBytes, 0);
    CrossFade(SamplesOf(chunk, chunk.size() - fadeBytes, fadeBytes), Samples(silence), m_frameBytes / 2);
}

size_t LoopbackQueue::Correct(Bytes& chunk, ptrdiff_t correction)
{
    // Where the system's sound goes on after this chunk: further on when a backlog is dropped, back within the chunk
    // when some is played again. The chunk's end fades into the sound just before that place, so that neither join
    // steps.
    const size_t taken = chunk.size();
    size_t next = taken;
    size_t fadeBytes = 0;
    if (correction > 0) {
        next = taken + std::min(size_t(correction), Size() - taken);
        fadeBytes = std::min({kFadeFrames * m_frameBytes, taken, next - taken});
    } else if (correction < 0) {
        const size_t half = taken / 2 - taken / 2 % m_frameBytes;
        next = taken - std::min(size_t(-correction), half);
        fadeBytes = std::min(kFadeFrames * m_frameBytes, next);
    }
    if (fadeBytes > 0) {
        const auto waiting = m_buffer.begin() + ptrdiff_t(m_read);
        const Bytes before(waiting + ptrdiff_t(next - fadeBytes), waiting + ptrdiff_t(next));
        CrossFade(SamplesOf(chunk, taken - fadeBytes, fadeBytes), Samples(before), m_frameBytes / 2);
    }
    return next;
}

Bytes LoopbackQueue::Take(size_t bytes, size_t arrived)
{
    PayDebt(bytes);
    const auto waiting = m_buffer.begin() + ptrdiff_t(m_read);
    const size_t taken = std::min(bytes, Size());
    Bytes chunk(waiting, waiting + ptrdiff_t(taken));
    const ptrdiff_t correction = NoteBlock(bytes, taken, arrived);
    // Sound that begins or ends in the middle of a block, beside silence, comes and goes in a fade.
    const bool fadeIn = std::exchange(m_fadeIn, false);
    if (fadeIn && taken > 0)
        FadeIn(chunk);
    if (m_missing) {
        FadeOut(chunk, bytes, taken == 0 && !fadeIn);
        m_fadeIn = true;
        Consume(taken);
        return chunk;
    }
    Consume(Correct(chunk, correction));
    const size_t lastBytes = std::min(kFadeFrames * m_frameBytes, chunk.size());
    m_lastSound.assign(chunk.end() - ptrdiff_t(lastBytes), chunk.end());
    return chunk;
}
