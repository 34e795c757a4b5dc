#pragma once

#include "platform/base/Profile.h"
#include "platform/base/Time.h"

#include <QStringList>

#include <list>

enum class PlaylistItemKind : int32_t { File = 0, Device = 1 };

/// One entry of the playlist: media files with their subtitles, or a capture device.
struct CPlaylistItem {
    /// Column 0 is the name, column 1 the playing time; others are empty.
    QString GetLabel(int column = 0) const;

    QString label; ///< Empty to show the file's title.
    /// A device entry holds exactly two: the video and the audio device's name.
    QStringList fileNames;
    QStringList subtitleNames;
    PlaylistItemKind type = PlaylistItemKind::File;
    REFERENCE_TIME duration = 0;
    int32_t videoInput = -1;
    int32_t videoChannel = -1;
    int32_t audioInput = -1;
    int32_t country = 0;
    bool invalid = false; ///< Set when it failed to open; the walks pass over it.
};

/// What follows the last '/' or '\' of a path or URL.
QString PlaylistFileTitle(const QString& path);

/// The ordered entries and the current one. Positions stay valid while other entries come and go.
class CPlaylist {
public:
    using Pos = std::list<CPlaylistItem>::iterator;

    /// `settings` holds "ShufflePlaylistItems" in its section "Settings".
    explicit CPlaylist(Profile settings = Profile::InKeyStore());
    CPlaylist(const CPlaylist&) = delete;
    CPlaylist& operator=(const CPlaylist&) = delete;

    /// The position that names no entry.
    Pos Null() { return m_items.end(); }
    bool IsNull(Pos pos) const { return pos == m_items.end(); }
    bool Contains(Pos pos) const;

    Pos GetHeadPosition() { return m_items.begin(); }
    Pos GetTailPosition() { return m_items.empty() ? m_items.end() : std::prev(m_items.end()); }
    int GetCount() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    Pos AddTail(CPlaylistItem item);
    /// Puts the entry before `pos`; last for `Null()`.
    Pos InsertBefore(Pos pos, CPlaylistItem item) { return m_items.insert(pos, std::move(item)); }
    void RemoveAll();
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    Pos GetPos() { return m_pos; }
    /// Makes the position current; `Null()` clears.
    void SetPos(Pos pos) { m_pos = pos; }
    /// True when the entry was the current one, which is then cleared.
    bool RemoveAt(Pos pos);

    /// The entry after `pos`, the head after the tail; a random other one when shuffling over 3 or more.
    CPlaylistItem& GetNextWrap(Pos& pos);
    /// The entry before `pos`, the tail before the head.
    CPlaylistItem& GetPrevWrap(Pos& pos);
    /// Any entry other than the current one. Needs at least 2.
    Pos PickRandomPos();

private:
    std::list<CPlaylistItem> m_items;
    Pos m_pos = m_items.end();
    Profile m_settings;
};
