/*
 * Makes bytes fit for the place they will stand in, be it HTML, a link, a script or a header line,
 * and puts pages together. The functions share no state. FillPlaceholders inserts values just as
 * they are, so callers escape them beforehand.
 */
#include "webserver/WebText.h"

#include "util/Text.h"

#include <cstdio>
#include <string_view>

QByteArray HtmlEscape(const QByteArray& text)
{
    QByteArray escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QByteArray EscapeLinkValue(const QByteArray& text)
{
    // Also what would end the attribute or open a tag.
    QByteArray escaped = EscapeUrl(text);
    return escaped.replace('"', "%22").replace('\'', "%27").replace('<', "%3c").replace('>', "%3e");
}

QByteArray EscapeScriptText(const QByteArray& text)
{
    QByteArray escaped;
    for (const char c : text) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\'':
            escaped += "\\'";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        // Written as a hex escape, so that a closing script tag within a value cannot end the
        // script element around it.
        case '<':
            escaped += "\\x3c";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QByteArray FillPlaceholders(const QByteArray& page, const Placeholders& values)
{
    QByteArray filled;
    filled.reserve(page.size());
    qsizetype at = 0;
    while (at < page.size()) {
        const qsizetype open = page.indexOf('[', at);
        if (open < 0)
            break;
        const qsizetype close = page.indexOf(']', open + 1);
        if (close < 0)
            break;
        filled += page.mid(at, open - at);
        // The brackets are part of the key: the map holds "[name]", not "name".
        const auto found = values.find(page.mid(open, close - open + 1));
        if (found != values.end()) {
            filled += found->second;
            at = close + 1;
        } else {
            // After an unknown name the search resumes right behind its bracket: in "[a[name]" the
            // first lookup takes the whole text and fails, the second finds "[name]".
            filled += '[';
            at = open + 1;
        }
    }
    filled += page.mid(at);
    return filled;
}

bool IsHeaderSafe(const QByteArray& text)
{
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
    // refused as control characters.
    for (const char c : text)
        if (uint8_t(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

bool IsWellFormedMimeType(const QByteArray& text)
{
    constexpr std::string_view kTokenSigns = "!#$&-^_.+";
    const qsizetype slash = text.indexOf('/');
    // Without a slash indexOf gives -1, so the first test refuses that as well as an empty type.
    if (slash <= 0 || slash == text.size() - 1 || text.count('/') != 1 || text.size() > 127)
        return false;
    for (const char c : text)
        if (c != '/' && !std::isalnum(uint8_t(c)) && kTokenSigns.find(c) == kTokenSigns.npos)
            return false;
    return true;
}

QByteArray TimeText(int64_t milliseconds)
{
    char text[48];
    // Units are cut, not rounded: 3725999 gives 1 hour, 62 % 60 = 2 minutes and 3725 % 60 = 5
    // seconds, so "01:02:05".
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", (long long)(milliseconds / 3600000),
                  (long long)(milliseconds / 60000 % 60), (long long)(milliseconds / 1000 % 60));
    return text;
}
