#pragma once

#include <QByteArray>

#include <map>

/// Texts the pages and replies are made of. They are bytes: UTF-8 where they come from the player.
using Placeholders = std::map<QByteArray, QByteArray>;

/// '&', '<', '>', '"' and '\'' as entities.
QByteArray HtmlEscape(const QByteArray& text);
/// For a value in a link's query: what stays is printable and no reserved sign, a blank becomes '+'.
QByteArray EscapeLinkValue(const QByteArray& text);
/// For a quoted text in a line of script: backslash, apostrophe, line ends and '<' escaped.
QByteArray EscapeScriptText(const QByteArray& text);

/// Replaces every "[name]" that `values` holds, in one pass, so that no inserted text is read again.
QByteArray FillPlaceholders(const QByteArray& page, const Placeholders& values);

/// Whether the text may stand in a header line: no control characters, no line ends.
bool IsHeaderSafe(const QByteArray& text);
/// A MIME type of the form type/subtype, of token characters only.
bool IsWellFormedMimeType(const QByteArray& text);

/// Milliseconds as "hh:mm:ss"; hours may have more digits.
QByteArray TimeText(int64_t milliseconds);
