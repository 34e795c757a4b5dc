/*
 * Stores the rows of a song list in an array that may be longer than the number of rows in use.
 * Public methods take the lock themselves, while the helpers ending in Locked expect the caller to
 * hold it, since the mutex is not recursive. Contains and Append share an index of song identities
 * that is built on first need; Append extends it, and changes that renumber or replace rows drop
 * it.
 */
#include "musicbox/box/SongEntries.h"

#include "musicbox/box/MusicBoxTexts.h"

#include <algorithm>

bool IsSameSong(const MY_MUSIC_ITEM& a, const MY_MUSIC_ITEM& b)
{
    return a.infoHash == b.infoHash && a.SizeOrIndex() == b.SizeOrIndex();
}

namespace {

/// The info-hash and the size or file index: what `IsSameSong` compares.
std::string IdentityOf(const MY_MUSIC_ITEM& song)
{
    // The key is raw bytes that may include zeros, so the length is given explicitly. It lives
    // only in memory, so the machine's byte order does not matter.
    std::string key(reinterpret_cast<const char*>(song.infoHash.data()), song.infoHash.size());
    const uint32_t size = song.SizeOrIndex();
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    return key;
}

} // namespace

void CSongEntries::IndexRowsLocked() const
{
    if (m_indexed)
        return;
    m_rowOf.clear();
    // Rows without a song are left out. Assign does not filter duplicates, and for those
    // try_emplace keeps the first row.
    for (int row = 0; row < m_count; ++row)
        if (const SongRecord& song = m_entries[size_t(row)].song)
            m_rowOf.try_emplace(IdentityOf(*song), row);
    m_rowsWalked += size_t(m_count);
    m_indexed = true;
}

void CSongEntries::DropIndexLocked()
{
    m_rowOf.clear();
    m_indexed = false;
}

size_t CSongEntries::RowsWalked() const
{
    std::lock_guard lock(m_lock);
    return m_rowsWalked;
}

int CSongEntries::Count() const
{
    std::lock_guard lock(m_lock);
    return m_count;
}

size_t CSongEntries::Capacity() const
{
    std::lock_guard lock(m_lock);
    return m_entries.size();
}

SongRecord CSongEntries::GetSongAt(int index) const
{
    std::lock_guard lock(m_lock);
    if (index < 0 || size_t(index) >= m_entries.size())
        return nullptr;
    return m_entries[size_t(index)].song;
}

void CSongEntries::EnsureCapacity(size_t count, size_t block)
{
    std::lock_guard lock(m_lock);
    if (size_t(m_count) >= count)
        return;
    // Rounds up to whole blocks: a count of 1025 with a block of 1024 gives 2048. The new entries
    // have no song and do not count as rows until SetCount takes them in.
    if (block != 0)
        count = (count + block - 1) / block * block;
    if (m_entries.size() < count)
        m_entries.resize(count);
}

void CSongEntries::SetCount(int count)
{
    std::lock_guard lock(m_lock);
    // The count cannot pass the array size, so EnsureCapacity has to come before a larger count.
    m_count = std::clamp(count, 0, int(m_entries.size()));
    DropIndexLocked();
}

void CSongEntries::Assign(std::vector<SongRecord> songs)
{
    std::lock_guard lock(m_lock);
    m_entries.clear();
    m_entries.reserve(songs.size());
    for (SongRecord& song : songs)
        m_entries.push_back(Entry{.song = std::move(song)});
    m_count = int(m_entries.size());
    DropIndexLocked();
}

bool CSongEntries::SetStatusText(int index, const QString& text)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || size_t(index) >= m_entries.size())
        return false;
    Entry& entry = m_entries[size_t(index)];
    // A new entry holds no text at all, which differs from an empty one, so storing an empty text
    // for the first time still returns true.
    if (entry.statusText == text)
        return false;
    entry.statusText = text;
    return true;
}

QString CSongEntries::GetStatusText(int index) const
{
    std::lock_guard lock(m_lock);
    if (index < 0 || size_t(index) >= m_entries.size())
        return Tr(kSongUnavailableText);
    const Entry& entry = m_entries[size_t(index)];
    // The song's state wins over the stored text, which shows only in the default case. A row
    // without a song is treated as new.
    switch (entry.song ? entry.song->State() : SongState::New) {
    case SongState::Online:
        return Tr(kSongOnlineText);
    case SongState::Requested:
        return Tr(kSongDownText);
    case SongState::Local:
        return Tr(kSongLocalText);
    default:
        return entry.statusText.value_or(Tr(kSongUnavailableText));
    }
}

int CSongEntries::Icon(int index) const
{
    std::lock_guard lock(m_lock);
    return index >= 0 && size_t(index) < m_entries.size() ? m_entries[size_t(index)].icon : -1;
}

void CSongEntries::SetIcon(int index, int icon)
{
    std::lock_guard lock(m_lock);
    if (index >= 0 && size_t(index) < m_entries.size())
        m_entries[size_t(index)].icon = icon;
}

bool CSongEntries::Contains(const MY_MUSIC_ITEM& song) const
{
    std::lock_guard lock(m_lock);
    IndexRowsLocked();
    return m_rowOf.contains(IdentityOf(song));
}

bool CSongEntries::Append(SongRecord song)
{
    if (!song)
        return false;
    std::lock_guard lock(m_lock);
    IndexRowsLocked();
    // One call both looks for the identity and records it under the row the song is about to take.
    if (!m_rowOf.try_emplace(IdentityOf(*song), m_count).second)
        return false;
    // Grows to the next full block: 1024 rows in a full array give 2048 entries, and 10 rows left
    // by Assign give 1024.
    if (size_t(m_count) >= m_entries.size())
        m_entries.resize((size_t(m_count) / kGrowBlock + 1) * kGrowBlock);
    m_entries[size_t(m_count)] = Entry{.song = std::move(song)};
    ++m_count;
    return true;
}

std::vector<SongRecord> CSongEntries::RemoveRows(std::vector<int> rows)
{
    // The loop below walks the rows once with a single iterator, which works only on sorted
    // numbers without repeats.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::lock_guard lock(m_lock);
    std::vector<SongRecord> removed;
    std::vector<Entry> kept;
    kept.reserve(m_entries.size());
    auto next = rows.begin();
    for (int row = 0; row < m_count; ++row) {
        Entry& entry = m_entries[size_t(row)];
        if (next != rows.end() && *next == row) {
            ++next;
            if (entry.song)
                removed.push_back(entry.song);
            continue;
        }
        kept.push_back(std::move(entry));
    }
    m_count = int(kept.size());
    // Restores the former array size with blank entries behind the kept rows, so removing rows
    // does not lower the capacity.
    kept.resize(m_entries.size());
    m_entries = std::move(kept);
    DropIndexLocked();
    return removed;
}

std::vector<SongRecord> CSongEntries::RemoveAll()
{
    std::lock_guard lock(m_lock);
    std::vector<SongRecord> removed;
    for (int row = 0; row < m_count; ++row)
        if (m_entries[size_t(row)].song)
            removed.push_back(m_entries[size_t(row)].song);
    m_entries = {};
    m_count = 0;
    DropIndexLocked();
    return removed;
}
