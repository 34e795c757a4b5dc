#pragma once

// The catalogue as the content service would have left it in the data folder, and the service's answers, for tests
// that serve a song on loopback.

#include "musicbox/MusicItem.h"

#include <QByteArrayList>
#include <QString>

#include <string_view>

/// A catalogue record of the song ("song.mp3", `size` bytes) that the torrent `hash` holds; its file hash, which names
/// its web seed, counts up from `firstByte`.
SongRecord TorrentSongRecord(std::string_view title, std::string_view singer, const InfoHash& hash, uint32_t size,
                             uint8_t firstByte = 0xa0);

/// The record as a category's list stores it.
QByteArray StoredRecord(const MY_MUSIC_ITEM& song);

/// Writes into the data folder `home` a catalogue of one category, "Pop", whose list holds these stored records.
void WriteCatalogue(const QString& home, const QByteArrayList& records);

/// The content service's answer as its body carries it: a head of its own, whose length is `extra` bytes off the
/// payload's, then the payload.
QByteArray ServiceReply(const QByteArray& payload, int extra = 0);
