/*
 * Builds a v1 torrent from a file or folder in memory: it collects the files, hashes their pieces
 * and encodes the result. The encoded bytes are parsed again to get the info hash, and the magnet
 * link is made from the file on disk, so writing has to come first.
 */
#include "musicbox/TorrentMaker.h"

#include "musicbox/BtEngine.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QFile>
#include <QFileInfo>

namespace {

// Tests the last part of the path alone, so "music/.cache" is refused. libtorrent asks about
// folders too, and a refused folder is left out with all it holds.
bool TorrentMakerFileFilter(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string_view name = std::string_view(path).substr(slash == path.npos ? 0 : slash + 1);
    return name.empty() || name.front() != '.';
}

} // namespace

std::optional<MadeTorrent> MakeTorrentFile(uint32_t pieceSize, const QString& sourcePath, const QString& outputPath,
                                           std::string_view trackers, std::string_view webSeeds, bool wantMagnetLink)
{
    const QFileInfo source(sourcePath);
    const std::string absolute = source.absoluteFilePath().toStdString();
    try {
        lt::file_storage files;
        lt::add_files(files, absolute, TorrentMakerFileFilter);
        if (files.num_files() == 0)
            return std::nullopt;
        lt::create_torrent torrent(files, int(pieceSize), lt::create_torrent::v1_only);
        for (const std::string& tracker : SplitBarList(trackers))
            torrent.add_tracker(tracker, 0);
        for (const std::string& seed : SplitBarList(webSeeds))
            torrent.add_url_seed(seed);
        lt::error_code error;
        // The paths in the file storage begin with the source's own name, so hashing starts from
        // its parent folder.
        lt::set_piece_hashes(torrent, source.absolutePath().toStdString(), error);
        if (error)
            return std::nullopt;
        torrent.set_creator("tmaker");
        std::vector<char> encoded;
        lt::bencode(std::back_inserter(encoded), torrent.generate());

        const lt::torrent_info parsed(encoded, error, lt::from_span);
        if (error)
            return std::nullopt;
        MadeTorrent made;
        made.infoHash = ToInfoHash(parsed.info_hashes().v1);
        if (!outputPath.isEmpty()) {
            QFile file(outputPath);
            // A failed open does not end the call: the info hash is returned regardless.
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(encoded.data(), qint64(encoded.size()));
        }
        if (wantMagnetLink && !outputPath.isEmpty()) {
            const lt::torrent_info written(outputPath.toStdString(), error);
            if (!error)
                made.magnetLink = lt::make_magnet_uri(written);
        }
        return made;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
