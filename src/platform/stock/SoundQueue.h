#pragma once

#include "platform/base/Time.h"

#include <array>
#include <span>
#include <vector>

/// Sound that waits for the device: an unbroken stretch of stream time, of interleaved floats. The head moves on with
/// every frame taken, whether there was sound or not.
class SoundQueue {
public:
    SoundQueue(int sampleRate, int channels, REFERENCE_TIME capacity);

    int Channels() const { return m_channels; }
    REFERENCE_TIME HeadTime() const { return DurationOf(m_head); }
    REFERENCE_TIME TailTime() const { return DurationOf(m_tail); }
    /// The frame of stream time at which the next frame pushed will be.
    int64_t TailFrame() const { return m_tail; }
    bool IsEmpty() const { return m_head == m_tail; }
    /// In frames.
    int64_t Room() const { return m_capacity - (m_tail - m_head); }
    int64_t FramesIn(REFERENCE_TIME duration) const;

    /// Both take no more than there is `Room` for, and give the number of frames taken.
    int64_t Push(std::span<const float> samples);
    int64_t PushSilence(int64_t frames);

    /// Fills `samples`, with silence where the sound runs out.
    void Take(std::span<float> samples);
    void Skip(int64_t frames);
    /// Back to stream time 0.
    void Clear() { m_head = m_tail = 0; }
    REFERENCE_TIME DurationOf(int64_t frames) const { return MulDiv(frames, kUnitsPerSecond, m_sampleRate); }

private:
    /// The one or two parts of the ring that hold a run of frames.
    std::array<std::span<float>, 2> PartsAt(int64_t frame, int64_t count);

    const int m_sampleRate;
    const int m_channels;
    const int64_t m_capacity;
    std::vector<float> m_ring;
    int64_t m_head = 0;
    int64_t m_tail = 0;
};
