#pragma once

// The arithmetic of the playback commands, apart from any window or graph.

#include "platform/desktop/PowerActions.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

/// The index of the greatest key frame at or before `time` in an ascending list; -1 when the list is empty or the
/// time precedes the first, and the last index for a time at or after the last.
int FindKeyFrameIndex(int64_t time, std::span<const int64_t> keyFrames);

/// Where a jump by key frame from `position` lands, or nothing. Backward goes to the key frame before the one that was
/// passed less than a second ago, so that pressing it repeatedly keeps moving.
std::optional<int64_t> KeyFrameJumpTarget(int64_t position, std::span<const int64_t> keyFrames, bool forward);

/// The attenuation of the quieter channel, in hundredths of a decibel, for a balance of -100 (left) to 100 (right).
int BalanceToAttenuation(int balance);

enum class BoostStep { Increase, Decrease, Minimum, Maximum };
/// The gain factor, from 1 to 100, after one step of the volume boost commands.
float StepVolumeBoost(float boost, BoostStep step);

/// The speed of a rate level in files: doubling with each step above 0, halving below.
double FileRateOfLevel(int level);
/// What the on-screen display says of a playback rate; `level` gives the direction.
QString RateDisplayText(int level, double rate);

/// "Vol: 42%", or 0 for silence.
QString VolumeDisplayText(int level, int sliderPosition);

/// Hours, minutes and seconds of a time in 100 ns units, truncated to whole seconds: "[01:02:05] ".
QString ClockLabel(int64_t time);
/// A time given by a controller in decimal seconds, in 100 ns units; nothing for text that is no number.
std::optional<int64_t> SecondsToTime(const QString& text);

/// The power action of the after-playback bits of the command line (stand by, hibernate, shut down, log off, in that
/// order); nothing for "exit" alone.
std::optional<PowerAction> PowerActionOfFlags(uint32_t flags);

/// What the playback options ask for when a file played once reaches its end.
struct EndOfFileSteps {
    bool playAgain = false;       ///< Loop: back to the start, playing on.
    bool rewind = false;          ///< Done: back to the start, paused there.
    bool leaveFullScreen = false; ///< Done: out of full screen.
};
/// `playedBefore` counts the ends already passed since the file opened. `loopForever` and `loopCount` are "Repeat
/// forever" and "Play N time(s)"; a count below 1 plays once.
EndOfFileSteps EndOfFileStepsFor(int playedBefore, bool loopForever, int loopCount, bool rewind, bool exitFullScreen,
                                 bool fullScreen);
