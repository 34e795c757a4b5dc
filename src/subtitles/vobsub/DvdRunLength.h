#pragma once

#include "platform/base/BitReader.h"

#include <cstdint>

/// One run of a line of a DVD sub-picture: `length` pixels of colour `colour` (0 to 3), or, with length 0, the
/// rest of the line.
struct DvdRun {
    int length = 0;
    uint32_t colour = 0;
};

/// Reads the next run of a line. A code takes one to four nibbles, and is complete once it has reached the least
/// value of its length; a code below the least value of four nibbles runs to the end of the line.
inline DvdRun ReadDvdRun(BitReader& field)
{
    constexpr uint32_t kLeastLongCode = 0x100;
    uint32_t code = field.Bits(4);
    uint32_t least = 4;
    for (; code < least && least < kLeastLongCode; least *= 4)
        code = code << 4 | field.Bits(4);
    return {code < least ? 0 : int(code >> 2), code & 3};
}
