#pragma once

// What the profile remembers of each song: how often it was started, and the audio stream and channel mode chosen
// for it.

#include "musicbox/MusicItem.h"

#include <optional>

struct SongAudioChoice {
    std::optional<int> track;
    std::optional<int> channel;
};

/// Counts one more start; gives the new count.
int IncrementSongPlayCount(const MY_MUSIC_ITEM& song);
int SongPlayCount(const MY_MUSIC_ITEM& song);
/// Stores what is given; an empty part stays as it was.
void SaveSongAudioChoice(const MY_MUSIC_ITEM& song, SongAudioChoice choice);
/// What was stored; parts never stored are empty.
SongAudioChoice LoadSongAudioChoice(const MY_MUSIC_ITEM& song);
