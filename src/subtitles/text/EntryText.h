#pragma once

// Entry text is either UTF-16 or "byte text", in which each unit holds one byte of the code page of a character set.
// Within "tagged" text, an override block with \fe switches the character set for what follows it.

#include <QString>

inline const QString kLineBreakTag = QStringLiteral("\\N");

/// Where `character` first stands at or after `start`, or -1. The second byte of a double-byte character never counts.
qsizetype FindCharInText(QStringView text, char16_t character, qsizetype start, bool unicode, int charSet);
/// Splits wherever `FindCharInText` finds the separator.
QList<QStringView> SplitEntryText(QStringView text, char16_t separator, bool unicode, int charSet);

/// Characters that the code page lacks become '?'.
QString TextToCodePage(QStringView text, int charSet);
/// Bytes that mean nothing in the code page keep their values.
QString TextFromCodePage(QStringView byteText, int charSet);
QString TaggedTextToCodePage(QStringView text, int charSet);
QString TaggedTextFromCodePage(QStringView byteText, int charSet);

/// Text for formats without override tags: real line feeds, and italics as <i>.
QString StripOverrideTags(QStringView text, bool unicode, int charSet);
/// Turns <i>, <b> and <u> into override tags.
QString HtmlTagsToOverrides(QString text);

/// Without white space at the ends. In byte text only ASCII counts as such: 0x85 and 0xA0 can end a character.
QStringView TrimEntryText(QStringView text, bool unicode);
/// Scripts may put asterisks before a style's name.
QString WithoutLeadingAsterisks(QStringView styleName);
