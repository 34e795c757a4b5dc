#pragma once

// A clip that flashes white and beeps at the start of every second over a steady second tone, and what an outside
// decoder makes of a recording of it.

#include "capture/Recording.h"

#include <QString>

#include <random>
#include <vector>

struct Scene {
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kBlockAlign = 4;
    static constexpr double kBeepHertz = 1000;
    static constexpr double kToneHertz = 440;

    int width = 352;
    int height = 288;
    int frameRate = 25;

    /// Frame `index`, 32 bits, bottom-up.
    Bytes Picture(int64_t index) const;
    /// Sample frames [first, first + count) of the sound.
    Bytes Sound(int64_t first, int64_t count) const;
    /// `kind` has four characters.
    RecordingFormat Format(const char* kind, const QString& path, int videoKbps = 960) const;
};

/// Plays the scene into a recording for `seconds`, in the order that real producers would: frames a little late, each
/// with the tick that it was drawn for, and sound in uneven pieces once captured. It is paused between `pauseFrom` and
/// `pauseTo` seconds.
void PlayScene(RecorderSlot& slot, const Scene& scene, double seconds, double pauseFrom = -1, double pauseTo = -1,
               uint32_t seed = 1);

/// Hands the preview's recording frames [first, first + count) at once, as the mixer does, and waits until the recorder
/// has encoded them, so that its status counts them.
void FeedPreviewFrames(const Scene& scene, int first, int count);

struct Decoded {
    int exitCode = -1;
    QByteArray errors;
    /// The mean brightness of each picture, 25 a second.
    std::vector<double> brightness;
    /// Mono at the scene's rate.
    std::vector<int16_t> sound;
};

/// Through ffmpeg.
Decoded Decode(const QString& path);

/// Seconds.
std::vector<double> FlashTimes(const Decoded& decoded);
/// The times that the file gives the pictures that start a flash, as ffprobe reads them, and the time of the first
/// sound that its decoder gives.
std::vector<double> StampedFlashTimes(const QString& path);
double SoundStartTime(const QString& path);
std::vector<double> BeepTimes(const Decoded& decoded);
/// How strong a tone is, full scale 1, over the decoded sound.
double ToneLevel(const Decoded& decoded, double hertz, double fromSecond, double seconds);
/// The same, as the mean of its level in each twentieth of a second: a slip of the sound's phase, which sound lost on a
/// loaded machine and filled with silence leaves, weakens only the piece it falls in, where over the whole stretch the
/// tone before and after it would cancel.
double SteadyToneLevel(const Decoded& decoded, double hertz, double fromSecond, double seconds);
