#pragma once

#include "platform/base/Bytes.h"

/// RFC 4648, with padding and without line breaks.
QByteArray Base64Encode(ByteSpan bytes);

/// Skips white space and needs no padding. Never fails: any other foreign character spoils only its group of four.
Bytes Base64Decode(std::string_view text);
