#pragma once

// What the playlist makes of the names it is given: folders and masks, start-time suffixes, content types and sizes.

#include "platform/base/Time.h"

#include <QStringList>

#include <functional>

class CMediaFormats;

/// The content type of a name, and the addresses that a redirecting list (.asx, .pls, .m3u...) names.
struct ContentType {
    QString type;
    QStringList redirects;
};
using ContentTypeReader = std::function<ContentType(const QString& name)>;

inline constexpr char kOrvPlaylistContentType[] = "application/x-orv-playlist";

/// By extension alone: an ORV playlist, or nothing known. The application installs the reader that looks inside.
ContentType ContentTypeByExtension(const QString& name);

/// "movie.avi#300000000": removes the suffix of a start time in 100 ns units from the name and gives the time; 0 and
/// the name unchanged when it has none.
REFERENCE_TIME ParseStartTimeSuffix(QString& name);

/// "1.5K": a size as the playlist shows it.
QString PlaylistSizeText(int64_t bytes);

/// Puts the media files of a folder, or those that a mask matches, into `files`. False when `name` is neither, and so
/// names itself alone. Playlist files are left out, and so is anything that no format claims.
bool SearchFiles(const QString& name, QStringList& files);

/// Local paths are told apart exactly; addresses ignore case.
bool SameName(const QString& a, const QString& b);
/// Whether the first category that holds the extension is one of sound alone.
bool IsAudioOnlyExtension(const CMediaFormats& formats, const QString& extension);
