#pragma once

#include <cstddef>

/// Whether an input also goes through the graph, which tries fewer than 200 inputs a second: every one when replayed,
/// one in 16 under the fuzzer, which feeds all the others to the parsers alone.
inline bool GoesThroughGraph(size_t size)
{
#ifdef MELODRA_FUZZING
    return size % 16 == 0;
#else
    (void)size;
    return true;
#endif
}
