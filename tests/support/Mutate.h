#pragma once

#include "platform/base/Bytes.h"

/// A damaged copy of a file: flipped bits, extreme numbers, pieces cut, repeated or moved, a lost end. The same seed
/// gives the same damage.
Bytes Mutate(ByteSpan original, uint32_t seed);

/// How many damaged variants a test tries: `usual`, unless $MELODRA_VARIANTS asks for another number.
uint32_t VariantCount(uint32_t usual = 50);
