#pragma once

// Filling the category tree's lists: a category's songs from its list file, the artist letters and the searches from
// the lists already there.

#include "musicbox/MusicItem.h"

#include <QString>

#include <functional>
#include <vector>

/// The songs of an ordinary category's list file, fresh and scrambled as stored, up to the first that does not fit.
/// Empty when the file is missing or does not inflate.
std::vector<SongRecord> LoadCategorySongs(const QString& listPath);
/// The files of over 1 MiB of a torrent category, one record each. The inflated torrent goes to a temporary file for
/// the engine, which is deleted afterwards; `infoHash` receives the torrent's. Empty when it cannot be read.
std::vector<SongRecord> LoadTorrentCategorySongs(const QString& listPath, InfoHash& infoHash);

/// The letter under which the artist is listed: 'A' to 'Z' by its first letter, or by the reading of its first GBK
/// character; '?' for anything else.
char ArtistInitial(std::string_view gbkArtist);
/// The artist's text in GBK, as the letter table reads it.
std::string ArtistGbkText(MY_MUSIC_ITEM& song);

/// The lists of one group of the tree, each as its songs in order.
using SongSources = std::vector<std::vector<SongRecord>>;
/// Offers `add` each song of the sources whose artist is listed under `letter`: one song per run of the same artist,
/// none without an artist or with one over 16 bytes, while `count` is below `limit`.
void FillArtistCategory(char letter, const SongSources& sources, int limit, const std::function<int()>& count,
                        const std::function<void(const SongRecord&)>& add);
/// Offers `add` each song whose upper-cased title or artist holds `upperText`, while `count` is below `limit`.
void FillSearchResults(const QString& upperText, const SongSources& sources, int limit,
                       const std::function<int()>& count, const std::function<void(const SongRecord&)>& add);
