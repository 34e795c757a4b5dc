#include "musicbox/player/SongValues.h"

#include "content/ProductContext.h"

namespace {

/// "Recent Music Hot\a\b\c" after the first three digits of the song's key text.
QString SectionOf(const QString& key)
{
    return QStringLiteral("Recent Music Hot\\%1\\%2\\%3").arg(key.at(0)).arg(key.at(1)).arg(key.at(2));
}

std::optional<int> ReadValue(const MY_MUSIC_ITEM& song, const char* suffix)
{
    const QString key = FormatSongValueName(song);
    const QString name = key + '.' + QLatin1String(suffix);
    // A value that is absent reads as the fallback whatever it is; two different fallbacks tell it apart.
    const Profile& profile = Product().Settings;
    const int first = profile.ReadInt(SectionOf(key), name, -1);
    if (first == -1 && profile.ReadInt(SectionOf(key), name, 0) == 0)
        return std::nullopt;
    return first;
}

void WriteValue(const MY_MUSIC_ITEM& song, const char* suffix, int value)
{
    const QString key = FormatSongValueName(song);
    Product().Settings.WriteInt(SectionOf(key), key + '.' + QLatin1String(suffix), value);
}

} // namespace

int SongPlayCount(const MY_MUSIC_ITEM& song)
{
    return ReadValue(song, "hot").value_or(0);
}

int IncrementSongPlayCount(const MY_MUSIC_ITEM& song)
{
    const int count = SongPlayCount(song) + 1;
    WriteValue(song, "hot", count);
    return count;
}

void SaveSongAudioChoice(const MY_MUSIC_ITEM& song, SongAudioChoice choice)
{
    if (choice.track)
        WriteValue(song, "aTrack", *choice.track);
    if (choice.channel)
        WriteValue(song, "aChannel", *choice.channel);
}

SongAudioChoice LoadSongAudioChoice(const MY_MUSIC_ITEM& song)
{
    return {ReadValue(song, "aTrack"), ReadValue(song, "aChannel")};
}
