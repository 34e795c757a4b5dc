#pragma once

#include "platform/base/Bytes.h"

#include <QString>

/// A text encoding by its code page number. Numbers that have no name here (1250, 932...) work as well.
enum class CodePage {
    Gbk = 936,
    Big5 = 950,
    Western = 1252,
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
/// For text that does not say what it is: UTF-8 when it is valid as that, else ANSI.
QString DecodeUnmarkedText(ByteSpan bytes);
