/*
 * Looks a character set number up in a fixed table: 204 gives code page 1251, while an unlisted
 * number such as 1 gets what AnsiCodePage returns.
 */
#include "util/CharSet.h"

CodePage CodePageOfCharset(int charSet)
{
    static constexpr std::pair<int, int> kCodePages[] = {
        {0, 1252},   {128, 932},  {129, 949},  {130, 1361},    {134, 936},     {136, 950},
        {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},    {178, 1256},    {186, 1257},
        {204, 1251}, {222, 874},  {238, 1250}, {65000, 65000}, {65001, 65001},
    };
    for (const auto& [known, page] : kCodePages) {
        if (known == charSet)
            return CodePage(page);
    }
    return AnsiCodePage();
}
