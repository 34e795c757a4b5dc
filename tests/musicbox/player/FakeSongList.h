/*
 * Stands in for the visible song list in the player and download tests, with its rows kept in
 * plain vectors that a test fills and reads back. Add pushes to songs and status together, so one
 * row number indexes both. PlayItem records the row and marks it as playing, and starts real
 * playback only when playSongs is set.
 */
#pragma once

#include "musicbox/player/SongDownload.h"

#include <QString>

#include <vector>

/// A song list of records, whose rows play through the song download as the music box's list does.
class FakeSongList : public ISongRows {
public:
    int SongRowCount() const override { return int(songs.size()); }
    // A row out of range throws from at, so a wrong row fails the test instead of reading past the
    // end.
    SongRecord SongAtRow(int row) const override { return songs.at(size_t(row)); }
    QString RowStatusText(int row) const override { return status.at(size_t(row)); }
    void SetRowStatusText(int row, const QString& text) override
    {
        status.at(size_t(row)) = text;
        shownTexts.push_back(text);
    }
    void RepaintRowsNow() override {}
    void PlayItem(int row) override
    {
        played.push_back(row);
        playing = row;
        if (playSongs)
            PlaySong(songs.at(size_t(row)));
    }
    bool IsFavouriteList() const override { return favourite; }
    bool IsTorrentCategoryList() const override { return false; }
    CBtService* ContentService() const override { return service; }
    bool IsListVisible() const override { return true; }
    // An empty list gives {0, -1}, a range without rows.
    std::pair<int, int> VisibleRowRange() const override { return {0, SongRowCount() - 1}; }
    int PlayingRow() const override { return playing; }
    void EnsureRowVisible(int) override {}
    std::vector<FavouriteListEntry> FavouriteLists() const override { return favourites; }

    void Add(SongRecord song, QString text = QStringLiteral("Local"))
    {
        songs.push_back(std::move(song));
        status.push_back(std::move(text));
    }

    std::vector<SongRecord> songs;
    std::vector<QString> status;
    // Keeps the texts passed to SetRowStatusText in order, so passing ones can be checked; the
    // text given to Add is not among them.
    std::vector<QString> shownTexts;
    std::vector<int> played;
    std::vector<FavouriteListEntry> favourites;
    CBtService* service = nullptr;
    int playing = -1;
    bool favourite = true;
    bool playSongs = false;
};
