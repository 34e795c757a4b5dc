#pragma once

// The rows of a song list: shared song records with a status text each, under one lock, so that loader and status
// threads fill and mark them while the UI thread draws.

#include "musicbox/MusicItem.h"

#include <QString>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CSongEntries {
public:
    /// The array grows in blocks of this many entries when songs are added one by one.
    static constexpr size_t kGrowBlock = 1024;

    struct Entry {
        int icon = -1; ///< -1 until computed.
        std::optional<QString> statusText;
        SongRecord song;
    };

    int Count() const;
    size_t Capacity() const;
    SongRecord GetSongAt(int index) const;
    /// Grows the array, rounded up to a multiple of `block` (0: no rounding), when the count is below `count`.
    void EnsureCapacity(size_t count, size_t block);
    /// Makes the first `count` entries the rows.
    void SetCount(int count);
    /// Replaces every row by these songs.
    void Assign(std::vector<SongRecord> songs);
    /// False, and nothing stored, when the entry already holds that text.
    bool SetStatusText(int index, const QString& text);
    /// The text the status column shows for the row's state.
    QString GetStatusText(int index) const;
    int Icon(int index) const;
    void SetIcon(int index, int icon);

    /// True when a song of the same identity (info-hash and size) is a row.
    bool Contains(const MY_MUSIC_ITEM& song) const;
    /// Appends the song unless one of its identity is there. False when nothing was added.
    bool Append(SongRecord song);
    /// Removes these rows, keeping the others in order; gives the songs removed.
    std::vector<SongRecord> RemoveRows(std::vector<int> rows);
    /// Empties the list and frees the array.
    std::vector<SongRecord> RemoveAll();

    /// How many rows the duplicate search has walked so far, for tests that bound its cost.
    size_t RowsWalked() const;

private:
    /// The row of each song identity, built from the rows when a search needs it and kept while songs are only
    /// appended; any other change of the rows drops it. Guarded by `m_lock`.
    void IndexRowsLocked() const;
    void DropIndexLocked();

    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
    int m_count = 0;
    mutable std::unordered_map<std::string, int> m_rowOf;
    mutable bool m_indexed = false;
    mutable size_t m_rowsWalked = 0;
};

/// Whether two records name one song: the same info-hash and the same size or file index.
bool IsSameSong(const MY_MUSIC_ITEM& a, const MY_MUSIC_ITEM& b);
