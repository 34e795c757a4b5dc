#pragma once

#include "platform/base/CodePage.h"

#include <QStringList>

#include <optional>

/// Reads up to the first zero byte.
QString DecodeUtf8(ByteSpan text);
inline QString DecodeUtf8(const QByteArray& text)
{
    return DecodeUtf8(AsBytes(text));
}
QByteArray EncodeUtf8(const QString& text);

/// Two upper-case digits for each byte.
QString BytesToHexText(ByteSpan bytes);
/// A byte for every two characters of the trimmed text; from the first pair that is not hexadecimal on, they are zero.
Bytes HexTextToBytes(const QString& text);

/// The code page of a font character set, as subtitle styles store it. The code pages of UTF-7 and UTF-8 pass through.
std::optional<CodePage> CodePageOfCharset(int charset);
/// A character set that has no code page stands for ANSI.
QByteArray RecodeText(const QByteArray& text, int fromCharset, int toCharset);

enum class UrlEscaping {
    Query, ///< For a value in a query: '+' stands for a space.
    Raw,   ///< For a whole address: spaces, '%' and '#' are left as they are.
};

QByteArray EscapeUrl(const QByteArray& text, UrlEscaping mode = UrlEscaping::Query);
/// Also turns "&amp;" into '&'.
QByteArray UnescapeUrl(const QByteArray& text, UrlEscaping mode = UrlEscaping::Query);

/// The trimmed pieces between separators: at least one, and at most `limit` (unless that is 0), the last of which
/// holds the rest of the text.
QStringList SplitStringW(const QString& text, QChar separator, int limit = 0);
/// The same without the empty pieces; when none is left, one empty piece.
QStringList SplitStringWithLimit(const QString& text, QChar separator, int limit = 0);
