#pragma once

#include <QString>

/// An attribute of an MP3 or Windows Media file, by its Windows Media name: "Title", "Author". Empty when absent.
QString ReadWmTagAttribute(const QString& path, const QString& attribute);
/// The same without the double quotes round it.
QString ReadTrimmedTag(const QString& path, const QString& attribute);
