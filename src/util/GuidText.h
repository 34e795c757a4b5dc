#pragma once

#include "platform/base/Guid.h"

/// Reads the form in braces; `GUID_NULL` when the text is malformed.
GUID ParseGuid(const QString& text);
std::optional<GUID> TryParseGuid(const QString& text);
QString FormatGuid(const GUID& guid);

/// The characters of a code in stored order, up to the first zero.
QString FourCCText(uint32_t code);

/// A major type, subtype or format type for people: its name, else its code or wave tag, else its digits.
QString DescribeMediaGuid(const GUID& guid);
QString DescribeDxvaMode(const GUID& mode);
