#pragma once

#include "platform/base/Bytes.h"

#include <cstdint>
#include <functional>

/// What the recorder answers when asked how audio and video stand.
struct AvBalance {
    /// Video frames that the audio says are missing (positive) or surplus (negative).
    int32_t frameAdjust = 0;
    /// Sample frames of silence that would bring the audio up to the video.
    int32_t missingAudioFrames = 0;
    int32_t channels = 0;
    int32_t blockAlign = 0;
};

/// The counters of one recording. The sound is the master clock: video frames are stamped by their index, and the
/// index is moved forward or frames are dropped to keep it where the sound is.
///
/// The two clocks are counted in whole frames and compared when sound arrives, which falls between frames: even when
/// both run at the same pace, the difference read then takes two neighbouring values, and the preview's pacing moves
/// a frame by some milliseconds more. So the rule lets the picture stand up to `kFrameTolerance` frames before or
/// behind the sound, and drops or skips only what lies beyond; else it would drop a frame and skip a slot for it in
/// turn, losing pictures with no gain in step.
struct AvClock {
    static constexpr int32_t kFrameTolerance = 1;

    int32_t FrameAdjust = 0;
    int64_t VideoFrameIndex = 0;
    /// Sample frames handed to the encoder.
    int64_t AudioFrames = 0;
    /// Frames that the rule dropped.
    int64_t DroppedFrames = 0;
    uint32_t FrameRate = 0;
    uint16_t Channels = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    uint32_t SampleRate = 0;

    bool HasAudio() const { return Channels != 0 && SampleRate != 0 && BlockAlign != 0; }
    /// Applies the rule to the next video frame: false drops it; else it is to be stamped with `VideoFrameIndex`.
    /// `FrameAdjust` keeps what the tolerance allows.
    bool TakeVideoFrame();
    /// After audio was handed on, with `stagedBytes` left waiting for a whole block.
    void AfterAudio(size_t stagedBytes);
    AvBalance Balance(size_t stagedBytes);
};

/// Gathers PCM into blocks of one size for an encoder, and hands whole blocks straight from the caller's memory.
class AudioStager {
public:
    /// Encodes one block, or the last, shorter one.
    using EncodeBlock = std::function<void(ByteSpan block)>;

    explicit AudioStager(size_t blockBytes) : m_staging(blockBytes) {}

    size_t Staged() const { return m_staged; }
    /// False when the data only went to the staging buffer, without completing a block.
    bool Stage(ByteSpan data, const EncodeBlock& encode);
    /// Encodes what is staged as a last block, when there is any.
    void Finish(const EncodeBlock& encode);

private:
    Bytes m_staging;
    size_t m_staged = 0;
};
