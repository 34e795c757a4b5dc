/*
 * Keeps the playlist's entries in a linked list together with an iterator to the current one,
 * where the list's end stands for no entry. The wrap functions move the position that the caller
 * passes in and leave the current one alone; SetPos is what makes a position current.
 * PickRandomPos compares with the current entry, so a shuffled walk avoids repeats only when the
 * caller sets each pick before asking for the next.
 */
#include "apps/orvid/bars/Playlist.h"

#include "platform/base/Random.h"
#include "settings/Persistence.h"

#include <vector>

namespace {

constexpr char16_t kSumSign = u'\u2211';

} // namespace

QString PlaylistFileTitle(const QString& path)
{
    QString name = path;
    name.replace(u'\\', u'/');
    // Without a separator lastIndexOf gives -1, so the whole name is kept.
    return name.mid(name.lastIndexOf(u'/') + 1);
}

QString CPlaylistItem::GetLabel(int column) const
{
    switch (column) {
    case 0:
        if (!label.isEmpty())
            return label;
        return fileNames.isEmpty() ? QString() : PlaylistFileTitle(fileNames.first());
    case 1:
        if (invalid)
            return QStringLiteral("Invalid");
        if (type != PlaylistItemKind::File)
            return {};
        return QString(kSumSign) + QString::number(double(float(double(duration) / kUnitsPerSecond)), 'f', 1) + u's';
    default:
        return {};
    }
}

CPlaylist::CPlaylist(Profile settings) : m_settings(std::move(settings)) {}

bool CPlaylist::Contains(Pos pos) const
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (it == pos)
            return true;
    return false;
}

CPlaylist::Pos CPlaylist::AddTail(CPlaylistItem item)
{
    m_items.push_back(std::move(item));
    return std::prev(m_items.end());
}

void CPlaylist::RemoveAll()
{
    m_items.clear();
    // The entry that the position named is gone, so it must be reset.
    m_pos = m_items.end();
}

bool CPlaylist::RemoveAt(Pos pos)
{
    if (IsNull(pos))
        return false;
    // Compared before the erase, which invalidates `pos`.
    const bool wasCurrent = pos == m_pos;
    m_items.erase(pos);
    if (wasCurrent)
        m_pos = m_items.end();
    return wasCurrent;
}

CPlaylistItem& CPlaylist::GetNextWrap(Pos& pos)
{
    if (m_settings.ReadInt(kSettingsSection, QStringLiteral("ShufflePlaylistItems"), 0) != 0 && m_items.size() > 2) {
        pos = PickRandomPos();
    } else {
        // An end position cannot be advanced, so a null one starts at the head. The list must hold
        // an entry, as the result is dereferenced.
        pos = IsNull(pos) ? m_items.begin() : std::next(pos);
        if (IsNull(pos))
            pos = m_items.begin();
    }
    return *pos;
}

CPlaylistItem& CPlaylist::GetPrevWrap(Pos& pos)
{
    if (IsNull(pos) || pos == m_items.begin())
        pos = GetTailPosition();
    else
        pos = std::prev(pos);
    return *pos;
}

CPlaylist::Pos CPlaylist::PickRandomPos()
{
    std::vector<Pos> positions;
    positions.reserve(m_items.size());
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        positions.push_back(it);
    if (positions.size() < 2)
        return positions.empty() ? m_items.end() : positions.front();
    // One generator, seeded once: reseeding at every pick from a clock of seconds repeats the picks of that second.
    for (;;) {
        const Pos pick = positions[size_t(RandomInt30()) % positions.size()];
        // Ends because at least two positions differ and only one of them can be the current one.
        if (pick != m_pos)
            return pick;
    }
}
