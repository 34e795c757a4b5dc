#include "settings/Persistence.h"
#include "settings/Settings.h"

#include <QFileInfo>

namespace {

QString FavoriteSection(FavoriteKind kind)
{
    switch (kind) {
    case FavoriteKind::Files:
        return QStringLiteral("Favorites\\Files");
    case FavoriteKind::Dvds:
        return QStringLiteral("Favorites\\DVDs");
    case FavoriteKind::Devices:
        return QStringLiteral("Favorites\\Devices");
    }
    return {};
}

/// Makes the entry that `matches` current; else puts `fresh` in front, where the oldest entry goes. True when new.
template <class Entry, class Matches>
bool MakeCurrent(std::array<Entry, kRememberedPositions>& entries, std::optional<int>& current, Matches matches,
                 Entry fresh)
{
    const auto found = std::ranges::find_if(entries, matches);
    if (found != entries.end()) {
        current = int(found - entries.begin());
        return false;
    }
    std::rotate(entries.begin(), entries.end() - 1, entries.end());
    entries[0] = std::move(fresh);
    current = 0;
    return true;
}

} // namespace

void AppSettings::ResetPositions()
{
    CurrentDvdPositionIndex.reset();
    CurrentFilePositionIndex.reset();
}

bool AppSettings::NewDvd(uint64_t discId)
{
    // A new disc's entry starts with no title and time: those of the slot that comes round are another disc's.
    return MakeCurrent(
        DvdPositions, CurrentDvdPositionIndex, [&](const DvdPosition& entry) { return entry.DiscId == discId; },
        DvdPosition{.DiscId = discId});
}

bool AppSettings::NewFile(const QString& path)
{
    return MakeCurrent(
        FilePositions, CurrentFilePositionIndex,
        [&](const FilePosition& entry) { return !entry.File.isEmpty() && entry.File == path; },
        FilePosition{.File = path});
}

DvdPosition* AppSettings::CurrentDvdPosition()
{
    return CurrentDvdPositionIndex ? &DvdPositions[*CurrentDvdPositionIndex] : nullptr;
}

FilePosition* AppSettings::CurrentFilePosition()
{
    return CurrentFilePositionIndex ? &FilePositions[*CurrentFilePositionIndex] : nullptr;
}

QStringList AppSettings::GetFav(FavoriteKind kind) const
{
    QStringList favorites;
    const QString section = FavoriteSection(kind);
    if (section.isEmpty())
        return favorites;
    for (int n = 0;; ++n) {
        const QString favorite = SettingsProfile().ReadString(section, QString("Name%1").arg(n));
        if (favorite.isEmpty())
            break;
        favorites.append(favorite);
    }
    return favorites;
}

void AppSettings::SetFav(FavoriteKind kind, const QStringList& favorites)
{
    const QString section = FavoriteSection(kind);
    if (section.isEmpty())
        return;
    Profile& store = SettingsProfile();
    store.Batch([&] {
        store.DeleteSection(section);
        for (int n = 0; n < favorites.size(); ++n)
            store.WriteString(section, QString("Name%1").arg(n), favorites[n]);
    });
}

void AppSettings::AddFav(FavoriteKind kind, const QString& favorite)
{
    QStringList favorites = GetFav(kind);
    if (favorites.contains(favorite, Qt::CaseSensitive))
        return;
    favorites.append(favorite);
    SetFav(kind, favorites);
}

void CRecentFileAndURLList::Add(const QString& name)
{
    if (name.isEmpty() || name.contains(u"@device:", Qt::CaseInsensitive))
        return;
    const QString entry = name.contains(u"://") ? name : QFileInfo(name).absoluteFilePath();
    // Paths are compared exactly; addresses, whose scheme and host ignore case, too, as they are typed.
    names.removeAll(entry);
    names.prepend(entry);
    while (names.size() > kCapacity)
        names.removeLast();
}

QString CRecentFileAndURLList::DisplayName(const QString& name)
{
    if (name.size() <= kDisplayLength)
        return name;
    return QChar(0x2026) + name.right(kDisplayLength - 1);
}
