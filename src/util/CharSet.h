#pragma once

#include "platform/base/CodePage.h"

/// The code page of a font's character set number; the ANSI one when the number is unknown. The code page numbers of
/// UTF-7 and UTF-8 stand for themselves.
CodePage CodePageOfCharset(int charSet);
