#pragma once

#include "apps/orvid/bars/Playlist.h"
#include "subtitles/text/TextFile.h"

#include <optional>
#include <vector>

// The program's own playlist file, ".orvpl": the line "ORVPLAYLIST", then lines of item number, key and value. Stored
// files rely on its quirks: a name with a colon counts as absolute, keys are case-sensitive, and items are ordered by
// their numbers and exist only with a "type" line.

inline constexpr char kOrvPlaylistMagic[] = "ORVPLAYLIST";
inline constexpr char kOrvPlaylistExtension[] = ".orvpl";

/// The kinds of file that the playlist can be saved as.
enum class PlaylistFormat { Orv, Pls, M3u, Asx };

/// Appends the items of an ORV playlist, a local path or an http URL. True when a line with a number and a known key
/// was read; false, with the playlist unchanged, when the file cannot be read or is not an ORV playlist.
bool ParseOrvPlaylist(CPlaylist& playlist, const QString& path);

/// Writes the whole playlist; with `stripPaths`, only the last piece of each file and subtitle name. False when the
/// file could not be written, which leaves the former one intact.
bool SaveOrvPlaylist(const CPlaylist& playlist, const QString& path, TextEncoding encoding, bool stripPaths);

/// What the file stores of an item, as one text: two items that read back alike have the same text.
QString StoredItemText(const CPlaylistItem& item);
/// The stored texts of items, in their order.
using StoredItems = std::vector<QString>;
StoredItems StoredItemsOf(const CPlaylist& playlist);

/// Saves a playlist file that other players write too, as UTF-8 with full paths, under a lock that each of them takes
/// for its save. `before` is what the file held when this playlist last read or wrote it: only what the playlist has
/// changed since is written. The items it no longer has leave the file, those it gained are added at the end, and all
/// else stays as the file holds it now, also what another player changed meanwhile. Without `before`, or when the file
/// cannot be read now, the whole playlist is written. False when the file could not be written.
bool SaveSharedOrvPlaylist(const CPlaylist& playlist, const QString& path, const std::optional<StoredItems>& before);

/// A stored name as a path: relative ones are joined to the playlist's folder. Below a URL's folder a leading separator
/// is relative to the host, and a local name gives an empty result.
QString MakePathAbsolute(const QString& path, const QString& playlistFolder);

/// The folder part of a path or URL, without its last '/'.
QString PlaylistFolderOf(const QString& path);

/// The extension of a format, with its dot.
QString PlaylistFormatExtension(PlaylistFormat format);

/// Writes the playlist in one of the export formats, adding the format's extension to a name that has none. The ORV
/// form strips the paths when every item is a file lying directly in the target's folder. Gives the path written, or
/// nothing when it could not be written.
std::optional<QString> ExportPlaylist(CPlaylist& playlist, QString path, PlaylistFormat format, TextEncoding encoding);
