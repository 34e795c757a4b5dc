#pragma once

#include <QStringList>

/// The subtitle files of "movie.avi": "movie.srt", "movie.en.srt" and the like, folder by folder and by name.
/// Relative folders are loose names below the media's own folder; media at a URL has none.
QStringList FindSubtitleFiles(const QString& mediaPathOrUrl, const QStringList& folders);

/// A subtitle file's name: a text format's extension, an index or its pictures, or Blu-ray graphics (.sup), in any
/// case.
bool IsSubtitleFileName(const QString& name);
