/*
 * Builds a song record from a file on disk: texts from its name or tags, then size, state, ED2K
 * hash and torrent info hash. A failed hash or torrent does not fail the record; that field just
 * stays as Make left it.
 */
#include "musicbox/box/LocalSongs.h"

#include "content/DataFiles.h"
#include "content/MediaTags.h"
#include "content/ProductContext.h"
#include "musicbox/BtEngine.h"
#include "musicbox/TorrentMaker.h"
#include "util/Ed2kHash.h"

#include <QFileInfo>

namespace {

constexpr uint32_t kLocalPieceSize = 65536;

} // namespace

SongRecord MakeLocalSongRecord(const QString& path)
{
    const int64_t size = GetFileSize64(path);
    if (size <= 0)
        return nullptr;
    const QFileInfo file(path);
    QString title = file.completeBaseName();
    // For "a.b.mp3" the title is "a.b" and the artist ".mp3".
    QString artist = file.suffix().isEmpty() ? QString() : "." + file.suffix();
    if (HasReadableTags(path)) {
        // A tag replaces the name only while there is a name to replace.
        if (const QString tag = ReadTrimmedTag(path, "Title"); !tag.isEmpty() && !title.isEmpty())
            title = tag;
        if (const QString tag = ReadTrimmedTag(path, "Author"); !tag.isEmpty() && !artist.isEmpty())
            artist = tag;
    }
    SongRecord song = MY_MUSIC_ITEM::Make(title.toStdString(), artist.toStdString(), path.toStdString());
    if (!song)
        return nullptr;
    // Size and state share this field, so the state is set afterwards; in the other order this
    // assignment would wipe it.
    song->sizeAndState = uint32_t(size) & MY_MUSIC_ITEM::kSizeMask;
    song->SetState(SongState::Local);
    if (const auto hash = ComputeEd2kHash(path))
        std::copy(hash->begin(), hash->end(), song->fileHash.begin());
    const std::string trackers =
        Product().Settings.ReadString(kMusicBoxSection, MusicBoxService::kTrackers).toStdString();
    if (const auto torrent = MakeTorrentFile(kLocalPieceSize, path, {}, trackers))
        song->infoHash = torrent->infoHash;
    return song;
}
