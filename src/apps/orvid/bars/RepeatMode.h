#pragma once

#include <algorithm>

/// What follows the end of a film: the tool bar's button shows and steps it, and "MovieLoop" stores its number.
enum class RepeatMode { PlayOnce, RepeatFile, RandomPlaylist, RepeatPlaylist };

inline constexpr int kRepeatModeCount = 4;

/// A stored or handed-over number as a mode; a number outside the modes takes the nearest one.
constexpr RepeatMode RepeatModeOf(int number)
{
    return RepeatMode(std::clamp(number, 0, kRepeatModeCount - 1));
}

/// The mode that the button steps to from `mode`.
constexpr RepeatMode NextRepeatMode(RepeatMode mode)
{
    return RepeatMode((int(mode) + 1) % kRepeatModeCount);
}
