/*
 * Keeps sound in a ring that is addressed by stream time. `m_head` and `m_tail` are running frame
 * counts, not ring positions; only `PartsAt` wraps them, and their difference is the sound held.
 */
#include "platform/stock/SoundQueue.h"

SoundQueue::SoundQueue(int sampleRate, int channels, REFERENCE_TIME capacity)
    : m_sampleRate(sampleRate),
      m_channels(channels),
      m_capacity(FramesIn(capacity)),
      m_ring(size_t(m_capacity * channels))
{}

int64_t SoundQueue::FramesIn(REFERENCE_TIME duration) const
{
    // Half a frame is added away from zero to round to the nearest frame. At 48000 Hz a frame is
    // 208 units, so 1000 units, or 4.8 frames, become 1104 and give 5.
    const REFERENCE_TIME halfFrame = DurationOf(1) / 2;
    return MulDiv(AddTimes(duration, duration < 0 ? -halfFrame : halfFrame), m_sampleRate, kUnitsPerSecond);
}

std::array<std::span<float>, 2> SoundQueue::PartsAt(int64_t frame, int64_t count)
{
    const std::span ring(m_ring);
    const auto size = size_t(count * m_channels);
    const std::span toEnd = ring.subspan(size_t(frame % m_capacity * m_channels));
    // In a ring of 10 frames, 5 frames from frame 28 are 2 at position 8 and 3 at position 0.
    // Without a wrap the second part is empty.
    const size_t first = std::min(size, toEnd.size());
    return {toEnd.first(first), ring.first(size - first)};
}

int64_t SoundQueue::Push(std::span<const float> samples)
{
    const int64_t count = std::min(std::ssize(samples) / m_channels, Room());
    for (const std::span part : PartsAt(m_tail, count)) {
        std::ranges::copy(samples.first(part.size()), part.begin());
        samples = samples.subspan(part.size());
    }
    m_tail += count;
    return count;
}

int64_t SoundQueue::PushSilence(int64_t frames)
{
    const int64_t count = std::min(frames, Room());
    for (const std::span part : PartsAt(m_tail, count))
        std::ranges::fill(part, 0.0f);
    m_tail += count;
    return count;
}

void SoundQueue::Take(std::span<float> samples)
{
    const int64_t frames = std::ssize(samples) / m_channels;
    auto next = samples.begin();
    for (const std::span part : PartsAt(m_head, std::min(frames, m_tail - m_head)))
        next = std::ranges::copy(part, next).out;
    std::fill(next, samples.end(), 0.0f);
    Skip(frames);
}

void SoundQueue::Skip(int64_t frames)
{
    m_head += frames;
    // Skipping beyond the sound drags the tail along: from head 100 and tail 130, 50 frames leave
    // both at 150, and the next push lands there.
    m_tail = std::max(m_tail, m_head);
}
