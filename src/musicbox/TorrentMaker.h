#pragma once

#include "musicbox/MusicItem.h"

struct MadeTorrent {
    InfoHash infoHash{};
    /// Empty unless asked for and the .torrent file was written.
    std::string magnetLink;
};

/// Hashes a file, or the files below a folder that do not begin with '.', into a torrent of `pieceSize` pieces with
/// the '|'-separated trackers (all of tier 0) and web seeds. Writes the .torrent to `outputPath` unless it is empty.
/// Empty when there is nothing to hash or the hashing fails.
std::optional<MadeTorrent> MakeTorrentFile(uint32_t pieceSize, const QString& sourcePath, const QString& outputPath,
                                           std::string_view trackers = {}, std::string_view webSeeds = {},
                                           bool wantMagnetLink = false);
