#pragma once

#include <QStringList>

/// The subtitle files of "movie.avi": "movie.srt", "movie.en.srt" and the like, folder by folder and by name.
/// Relative folders are loose names below the media's own folder; media at a URL has none.
QStringList FindSubtitleFiles(const QString& mediaPathOrUrl, const QStringList& folders);
