#pragma once

#include "platform/base/File.h"

/// Tests a file against groups of "offset,length,mask,value", all of which must match: "0,4,,1A45DFA3".
///
/// A negative offset counts from the end. Mask and value are hexadecimal; a short mask is filled up with F. A malformed
/// pattern matches nothing.
bool MatchesCheckBytes(const ReadableFile& file, const QString& pattern);
