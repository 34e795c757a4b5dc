#pragma once

// The favourite lists in the key store: one key for each list, one binary value for each song, holding the record
// scrambled and without its state.

#include "musicbox/MusicItem.h"

#include <QStringList>

#include <vector>

/// The names of the stored lists, in the store's order.
QStringList FavouriteListNames();
/// False for a name that cannot be a key of its own: empty, too long, or holding a key separator.
bool IsValidFavouriteListName(const QString& name);
/// Writes the song into the list. Failures are ignored: the list still shows the song.
void WriteFavouriteSong(const QString& listName, const MY_MUSIC_ITEM& song);
void DeleteFavouriteSong(const QString& listName, const MY_MUSIC_ITEM& song);
/// The list's songs, in a fresh state; values that hold no whole record are skipped.
std::vector<SongRecord> ReadFavouriteSongs(const QString& listName);
/// Deletes the list's key with all its songs.
void DeleteFavouriteList(const QString& listName);
