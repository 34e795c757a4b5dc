#pragma once

#include "platform/base/Bytes.h"

/// Whether a picture of 32-bit pixels is too dark to stand for its film. The most frequent values of each colour count
/// as black, so bars, captions and flat cards do not make it bright.
bool IsDarkPicture(ByteSpan pixels);
