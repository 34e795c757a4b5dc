/*
 * Formats an exception's text on the stack and keeps it only when whole.
 */
#include "pixmap/PixError.h"

#include <cstdarg>
#include <cstdio>

MyError::MyError(const char* format, ...)
{
    char text[32768];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // A negative length, by which vsnprintf reports failure, becomes huge as size_t and also
    // leaves the message empty.
    if (size_t(length) < sizeof text)
        m_message = text;
}
