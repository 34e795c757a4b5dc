#pragma once

// The audio switcher's channel modes, with what the program calls them and the channel menus' choices of them.

#include "platform/ui/Command.h"
#include "platform/ui/UiString.h"

#include <algorithm>
#include <array>
#include <cstdint>

/// What becomes of two-channel integer PCM. Any higher number removes the vocals too.
enum class ChannelMode : uint32_t {
    Stereo,
    Left, ///< On both speakers.
    Right,
    RemoveVocal,
};

inline constexpr int kChannelModeCount = 4;

/// A handed-over number as a mode; a number outside the modes takes the nearest one.
constexpr ChannelMode ChannelModeOf(int number)
{
    return ChannelMode(std::clamp(number, 0, kChannelModeCount - 1));
}

/// The mode that the channel button steps to from `mode`.
constexpr ChannelMode NextChannelMode(ChannelMode mode)
{
    return ChannelMode((int(mode) + 1) % kChannelModeCount);
}

/// Each mode's name, in the modes' order, as the tool bar, the main window and the mini player's menu show it.
inline constexpr std::array<UiString, kChannelModeCount> kChannelModeNames{
    UiString{"Stereo", "立体声", "立體聲"},
    UiString{"Left Channel", "左声道", "左聲道"},
    UiString{"Right Channel", "右声道", "右聲道"},
    UiString{"Remove Vocal", "消除人声", "消除人聲"},
};

constexpr const UiString& ChannelModeName(ChannelMode mode)
{
    return kChannelModeNames[size_t(ChannelModeOf(int(mode)))];
}

/// The command of a mode's choice in a channel menu (the playlist's and the mini player's): one after another, in the
/// modes' order.
constexpr Command ChannelMenuCommand(ChannelMode mode)
{
    return Command(int(Command::ChannelMenuStereo) + int(mode));
}
static_assert(ChannelMenuCommand(ChannelMode::Left) == Command::ChannelMenuLeft &&
              ChannelMenuCommand(ChannelMode::Right) == Command::ChannelMenuRight &&
              ChannelMenuCommand(ChannelMode::RemoveVocal) == Command::ChannelMenuRemoveVocal);
