#pragma once

// Lets failed assertions show our values as text.

#include "platform/base/Guid.h"

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const GUID& guid, std::ostream* out)
{
    *out << guid.ToString().toStdString();
}
