#pragma once

#include <QString>

/// An attribute of an MP3, Windows Media, Ogg or FLAC file, by its Windows Media name: "Title", "Author". The Vorbis
/// comments of Ogg and FLAC answer to the same names ("TITLE", "ARTIST"). Empty when absent.
QString ReadWmTagAttribute(const QString& path, const QString& attribute);
/// Whether the file's extension names a kind whose tags `ReadWmTagAttribute` reads ("mp3", "wma", "ogg", "flac"...).
bool HasReadableTags(const QString& path);
/// The same without the double quotes round it.
QString ReadTrimmedTag(const QString& path, const QString& attribute);
