/*
 * Keeps what the player remembers of past playback. Disc and file positions sit in fixed slots of
 * `AppSettings`, with an optional index that names the current slot; recent names are a list in
 * memory. Favorites are not held in memory here: `GetFav` reads them from the settings store at
 * each call and `SetFav` writes the list back whole.
 */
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

} // namespace

void AppSettings::ResetPositions()
{
    CurrentDvdPositionIndex.reset();
    CurrentFilePositionIndex.reset();
}

// True when the disc was not known yet. A known disc keeps its slot and its entry, and only the
// index moves to it.
bool AppSettings::NewDvd(uint64_t discId)
{
    const auto known = std::ranges::find(DvdPositions, discId, &DvdPosition::DiscId);
    if (known != DvdPositions.end()) {
        CurrentDvdPositionIndex = int(known - DvdPositions.begin());
        return false;
    }
    std::shift_right(DvdPositions.begin(), DvdPositions.end(), 1);
    // A new disc's entry starts with no title and time: those of the slot that came round are another disc's.
    DvdPositions[0] = DvdPosition{.DiscId = discId};
    CurrentDvdPositionIndex = 0;
    return true;
}

// The pointer names a slot, not a disc: once `NewDvd` has shifted the entries, the same address
// holds another disc's.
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
    // The first empty name ends the list, so the numbers must run from 0 without a gap.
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
        // Without this, a list that became shorter would leave its old higher numbers, and
        // `GetFav` would read on into them.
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
    // The end of the name is kept: of 40 characters, an ellipsis and the last 29 remain.
    return QChar(0x2026) + name.right(kDisplayLength - 1);
}
