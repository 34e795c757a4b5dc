#pragma once

#include "platform/base/Bytes.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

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
///
/// Where the recorder knows where a picture belongs on the sound's own time line (`NextFramePlace`), the pictures are
/// judged by that instead. The preview gives each picture the tick of its timer that it was drawn for, so the places
/// of the pictures that it keeps pace with keep one step, whenever they are handed in; a picture that the preview
/// missed is a gap of a whole frame between two places, and only the line itself wavers, by some milliseconds. Each
/// picture takes the slot that keeps it where the recent ones, the middle of the last `kPlaceWindow`, stood against
/// theirs: a missed picture leaves its slot empty, and a picture for a time that a kept one already shows is dropped.
/// Only when that middle itself lies more than `kPlaceTolerance` from the slots, as the sound's clock and the preview's
/// run apart, are all moved by a slot. The window is long enough that the pictures of a preview whose phase lies
/// halfway between two slots do not move from one to the other. A pause keeps it, since the sound resumes where the
/// pictures keep their step; a picture taken without a place, or a fresh line after a gap in the sound, clears it, and
/// the first picture then takes the slot nearest to it. A picture handed in without a tick is placed by when it came,
/// and one that came more than `kOwnSlot` late or early moves to the slot nearest to that.
struct AvClock {
    static constexpr int32_t kFrameTolerance = 1;
    static constexpr double kOwnSlot = 0.5;
    static constexpr double kPlaceTolerance = 0.75;
    static constexpr size_t kPlaceWindow = 15;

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
    /// Where the next video frame belongs in the sound's time line, by the moment that it shows, in frames; the rule
    /// uses it up.
    std::optional<double> NextFramePlace;
    /// Pictures still to drop when they come without a place: after a pause, until the sound has come again and tells
    /// where they belong. Bounded, for a microphone that delivers nothing.
    int32_t UnplacedDrops = 0;
    /// How far the slots of the last pictures kept lay from their places, in frames: positive when later.
    class RecentAheads {
    public:
        void Add(double ahead);
        void Move(double frames);
        void Clear() { m_count = 0; }
        bool Empty() const { return m_count == 0; }
        /// The middle of the last `kPlaceWindow` pictures, or of all when there are fewer; 0 without any.
        double Middle() const;

    private:
        std::array<double, kPlaceWindow> m_aheads{};
        size_t m_count = 0;
        size_t m_next = 0;
    } Aheads;

    bool HasAudio() const { return Channels != 0 && SampleRate != 0 && BlockAlign != 0; }
    /// Applies the rule to the next video frame: false drops it; else it is to be stamped with `VideoFrameIndex`.
    /// `FrameAdjust` keeps what the tolerance allows.
    bool TakeVideoFrame();
    /// The sound's time line starts again, after silence was put in or a pause: up to `drops` pictures that come
    /// before it holds again are dropped. Where the pictures stood against their slots is kept.
    void AwaitPlaces(int32_t drops);
    /// After audio was handed on, with `stagedBytes` left waiting for a whole block.
    void AfterAudio(size_t stagedBytes);
    AvBalance Balance(size_t stagedBytes);

private:
    /// The rule for a picture whose slot lies `ahead` frames after its place.
    bool TakePlacedFrame(double ahead);
};

/// Where the sound stands on the steady clock. Each piece of sound that is handed in tells when, at the latest, its
/// last sample was taken; a busy machine delivers some pieces late, but the ones that come soonest keep one distance
/// from when they were taken. So the earliest of the last seconds fix the line, and a piece that comes late moves
/// nothing. Following only recent pieces, the line keeps up with a sound device whose clock runs apart from this one.
/// Sound that stands sooner than the line moves it at once; sound that stands later, as after a loss that nothing
/// filled, moves it once every piece for `kFollowLater` stood more than `kLater` later.
class SoundTimeline {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kWindow{1};
    static constexpr std::chrono::milliseconds kFollowLater{500};
    static constexpr std::chrono::milliseconds kLater{5};

    /// After sound handed in at `at` brought the recording's sound to `frames` sample frames at `rate`. True when it
    /// started a fresh line, after a gap: where the pictures stood against the line before tells nothing then.
    bool AfterSound(Clock::time_point at, int64_t frames, uint32_t rate);
    /// Forgets the line: silence was put in, or the recording paused, so the sound no longer ran with the clock. Where
    /// it stood is kept for `ResumeSilence`. A piece that comes more than `kWindow` after the one before starts a
    /// fresh line by itself, with nothing kept.
    void Restart();
    /// Once after a restart, before sound that came at `at` and brings the recording's sound to `frames` sample frames:
    /// the sample frames of silence to put in first, so that the time cut out of the line is a whole number of video
    /// frames at `frameRate`. Pictures then stand where they stood before the pause. Where that would take more than
    /// half a frame, a frame more is cut instead: the answer is negative, the sample frames to leave out of the sound's
    /// head, so that the pictures after the resume lie at most half a frame from the sound's start. 0 without a line
    /// before.
    int64_t ResumeSilence(Clock::time_point at, int64_t frames, uint32_t rate, uint32_t frameRate);
    /// The place in the sound, in seconds, of what came at `at`; none until the line holds.
    std::optional<double> SecondsAt(Clock::time_point at) const;
    /// The same by the soonest piece so far, whether the line holds or not; none before any piece.
    std::optional<double> SoonestSecondsAt(Clock::time_point at) const;
    /// Whether the line holds: since it was drawn, a piece came that was no sooner than it. Sound that comes all at
    /// once after it stalled, as it resumes, draws the line sooner with each piece, until it comes in time again.
    bool Holds() const { return m_holds; }

private:
    std::optional<Clock::duration> Start() const;
    /// Draws the line from the pieces that stood later than `line` for long enough; true when it did.
    bool FollowLater(Clock::time_point at, Clock::duration start, std::optional<Clock::duration> line);

    std::optional<Clock::duration> m_resumedFrom;
    bool m_holds = false;
    /// When the sound's start would have come, by the soonest piece of the current window and of the one before.
    std::optional<Clock::duration> m_current;
    std::optional<Clock::duration> m_previous;
    Clock::time_point m_windowStart;
    std::optional<Clock::time_point> m_lastAt;
    /// Since when every piece stood later than the line, and the soonest of them.
    struct Later {
        Clock::time_point since;
        Clock::duration soonest{};
    };
    std::optional<Later> m_later;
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
