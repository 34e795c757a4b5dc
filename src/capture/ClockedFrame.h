#pragma once

#include "capture/AvClock.h"
#include "capture/EncodedFrame.h"
#include "content/frames/Frame.h"

#include <optional>

/// Encodes the picture when the recording's clock takes it, stamped with its index, and hands what came of it to
/// `write`. False when the encoder failed; a picture that the clock drops is no failure.
template <class Encoder, class Write>
bool EncodeClockedFrame(AvClock& clock, Encoder& encoder, ConstFrame frame, Write&& write)
{
    if (!clock.TakeVideoFrame())
        return true;
    const std::optional<EncodedUnit> unit = encoder.Encode(frame, clock.VideoFrameIndex);
    ++clock.VideoFrameIndex;
    if (!unit)
        return false;
    write(*unit);
    return true;
}
