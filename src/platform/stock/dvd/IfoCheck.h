#pragma once

// A look at a disc's information files before the DVD reader parses them: each table that the file points to must
// lie within the file, with the length it claims, the entries it counts within that length, and each program chain
// with its commands, program map and cells too. The reader trusts those lengths and counts and allocates by them,
// and frees twice what it refuses of a chain's commands.

#include "platform/base/Bytes.h"

enum class IfoKind {
    VideoManager, ///< VIDEO_TS.IFO
    TitleSet,     ///< VTS_nn_0.IFO
};

/// False when the file says that it is of the other kind, a table or a program chain starts or ends beyond the file, a
/// table counts more entries than its length holds, a chain has more commands than the standard allows, or the file
/// is too short for its pointers.
bool IfoTablesFit(ByteSpan ifo, IfoKind kind);
