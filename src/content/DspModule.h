#pragma once

// The audio plug-in that removes vocals. Where it is missing, these do nothing.

#include "filters/decoders/switcher/ChannelMode.h"

void LoadDspModuleRegister();
void LoadDspModuleSetChannel(int mode);

/// The plug-in's number for a channel mode. It numbers the copies by their source: its 1 copies the right channel onto
/// the left, so both speakers carry the right channel, and its 2 the left channel onto the right.
constexpr int DspChannelNumber(ChannelMode mode)
{
    switch (mode) {
    case ChannelMode::Left:
        return 2;
    case ChannelMode::Right:
        return 1;
    default:
        return int(mode);
    }
}

/// The mode that a number of the plug-in's gives (the numbering is its own inverse); a number outside them takes the
/// nearest one.
constexpr ChannelMode ChannelModeOfDsp(int number)
{
    return ChannelMode(DspChannelNumber(ChannelModeOf(number)));
}
static_assert(ChannelModeOfDsp(DspChannelNumber(ChannelMode::Left)) == ChannelMode::Left &&
              ChannelModeOfDsp(DspChannelNumber(ChannelMode::Right)) == ChannelMode::Right &&
              DspChannelNumber(ChannelMode::RemoveVocal) == 3 && DspChannelNumber(ChannelMode::Stereo) == 0);
