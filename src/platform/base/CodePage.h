#pragma once

#include "platform/base/Bytes.h"

#include <QString>

/// A text encoding by its code page number. Numbers that have no name here (1250, 932...) work as well.
enum class CodePage {
    Gbk = 936,
    Big5 = 950,
    Western = 1252,
    Utf16LE = 1200,
    Utf16BE = 1201,
    Gb18030 = 54936,
    Utf8 = 65001,
};

/// The encoding that "ANSI" means: that of the interface language.
CodePage AnsiCodePage();
void SetAnsiCodePage(CodePage page);

/// Bytes that are not text in the code page become U+FFFD. An unknown code page is read as Latin-1.
QString DecodeText(ByteSpan bytes, CodePage page);
/// Characters that the code page lacks become '?'.
QByteArray EncodeText(const QString& text, CodePage page);

bool IsValidUtf8(ByteSpan bytes);
/// The code page of text that has no byte-order mark: UTF-8 when it is valid as that; else GB18030, Big5 or UTF-16
/// when the text has enough bytes above 127 for the encoding detector to name one of those; else `otherwise`. Every
/// reader of such text asks this.
CodePage UnmarkedCodePage(ByteSpan bytes, CodePage otherwise = AnsiCodePage());
/// Text without a mark, in the code page that `UnmarkedCodePage` gives.
QString DecodeUnmarkedText(ByteSpan bytes, CodePage otherwise = AnsiCodePage());
