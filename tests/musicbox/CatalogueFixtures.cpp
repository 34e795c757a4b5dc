/*
 * Makes both sides of a download test, the catalogue that lists a song and the replies a server
 * sends for it, with disk writes that throw on failure so that a test cannot run on without its
 * files.
 */
#include "CatalogueFixtures.h"

#include "LoopbackServer.h"
#include "platform/base/File.h"

#include <QDir>
#include <QFileInfo>

#include <numeric>
#include <stdexcept>

namespace {

void WriteWhole(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (Failed(ReplaceFile(path, AsBytes(bytes))))
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

SongRecord TorrentSongRecord(std::string_view title, std::string_view singer, const InfoHash& hash, uint32_t size,
                             uint8_t firstByte)
{
    SongRecord song = MY_MUSIC_ITEM::Make(title, singer, "song.mp3");
    song->infoHash = hash;
    // From 0xa0 the bytes run a0, a1, a2 and on.
    std::iota(song->fileHash.begin(), song->fileHash.end(), firstByte);
    song->sizeAndState = size;
    return song;
}

QByteArray StoredRecord(const MY_MUSIC_ITEM& song)
{
    const Bytes record = song.Serialize();
    return QByteArray(reinterpret_cast<const char*>(record.data()), qsizetype(record.size()));
}

void WriteCatalogue(const QString& home, const QByteArrayList& records)
{
    WriteWhole(home + "/qdepot/lib_cat.zip", "<cat name=\"Pop\" list=\"pop.dat\"/cat>");
    WriteWhole(home + "/qdepot/Pop/pop.dat", Packed(records.join()));
}

QByteArray ServiceReply(const QByteArray& payload, int extra)
{
    // A 100-byte payload with an `extra` of 7 claims 107 bytes, and with -1 it claims 99.
    return "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(payload.size() + extra) + "\r\n" + payload;
}
