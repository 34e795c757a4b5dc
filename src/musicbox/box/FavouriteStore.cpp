/*
 * Saves, reads and deletes favourite songs as binary values in the key store. Writing and deleting
 * both derive the value's name from the song, so a stored song can be deleted only while
 * FormatSongValueName gives the same name for it. Reading undoes the scrambling and passes over
 * values that fail its checks. The functions that take a list name check it before they touch the
 * store.
 */
#include "musicbox/box/FavouriteStore.h"

#include "musicbox/box/CategoryTree.h"
#include "platform/base/KeyStore.h"

namespace {

constexpr int kLongestListName = 259;

QString ListKey(const QString& listName)
{
    return kFavouritesKey + '\\' + listName;
}

/// The stored form of a song: a copy, so that the shared record keeps its state and its plain text.
Bytes StoredForm(const MY_MUSIC_ITEM& song)
{
    const auto copy = MY_MUSIC_ITEM::Parse(song.Serialize());
    if (!copy)
        return {};
    MY_MUSIC_ITEM& record = *copy->first;
    record.SetState(SongState::New);
    ScrambleSongRecord(record);
    return record.Serialize();
}

} // namespace

QStringList FavouriteListNames()
{
    return KeyStore::Current().SubKeys(kFavouritesKey);
}

bool IsValidFavouriteListName(const QString& name)
{
    // DeleteFavouriteList removes a whole key, so an empty name or one with a separator must not
    // get through: ListKey would then build something other than a direct child of the favourites
    // key.
    return !name.trimmed().isEmpty() && name.size() <= kLongestListName && !name.contains('\\') && !name.contains('/');
}

void WriteFavouriteSong(const QString& listName, const MY_MUSIC_ITEM& song)
{
    Bytes stored = StoredForm(song);
    if (!stored.empty() && IsValidFavouriteListName(listName))
        KeyStore::Current().Set(ListKey(listName), FormatSongValueName(song), std::move(stored));
}

void DeleteFavouriteSong(const QString& listName, const MY_MUSIC_ITEM& song)
{
    if (IsValidFavouriteListName(listName))
        KeyStore::Current().DeleteValue(ListKey(listName), FormatSongValueName(song));
}

std::vector<SongRecord> ReadFavouriteSongs(const QString& listName)
{
    std::vector<SongRecord> songs;
    if (!IsValidFavouriteListName(listName))
        return songs;
    for (const auto& [name, value] : KeyStore::Current().Values(ListKey(listName))) {
        const Bytes* data = std::get_if<Bytes>(&value);
        if (!data || data->size() <= MY_MUSIC_ITEM::kHeaderBytes)
            continue;
        auto parsed = MY_MUSIC_ITEM::Parse(*data);
        // The record has to fill the value exactly; bytes left over after it rule the value out
        // too.
        if (!parsed || parsed->second != data->size())
            continue;
        MY_MUSIC_ITEM& song = *parsed->first;
        // Scrambled texts show their terminators only once they are readable.
        UnscrambleMusicItemStrings(song);
        if (std::count(song.text.begin(), song.text.end(), 0) < 3)
            continue;
        // StoredForm clears no flags, so these two are dropped here, before the song is handed
        // out.
        song.ClearFlag(SongFlag::kSeedsAdded | SongFlag::kPlayWhenReady);
        song.SetState(SongState::New);
        songs.push_back(std::move(parsed->first));
    }
    return songs;
}

void DeleteFavouriteList(const QString& listName)
{
    if (IsValidFavouriteListName(listName))
        KeyStore::Current().DeleteKey(ListKey(listName));
}
