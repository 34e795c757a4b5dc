/*
 * Tries the text as a colour name before reading it as hexadecimal, then swaps red and blue for
 * COLORREF.
 */
#include "subtitles/text/HtmlColors.h"

#include "util/NamedColors.h"
#include "util/TextScanner.h"

COLORREF ParseHtmlColor(QStringView value)
{
    constexpr uint32_t kWhite = 0xFFFFFF;
    const QString key = value.toString().remove(u'#');
    const auto number = uint32_t(TextScanner(key).Hex().value_or(kWhite));
    return SwapRedAndBlue(FindNamedColor(key).value_or(number) & kWhite);
}
