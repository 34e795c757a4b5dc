#pragma once

// A song record for a file on this machine, with the torrent that would share it.

#include "musicbox/MusicItem.h"

/// Null for a file that is missing or empty, or whose texts do not fit a record. The title is the file's name and the
/// artist its extension, unless an MP3 or Windows Media file's tags name them; the path is kept as UTF-8.
SongRecord MakeLocalSongRecord(const QString& path);
