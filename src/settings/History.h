#pragma once

#include "util/Timecode.h"

#include <QStringList>

inline constexpr int kRememberedPositions = 20;

/// Where a disc was left. Stored as its bytes.
struct DvdPosition {
    uint64_t DiscId = 0;
    uint32_t Title = 0;
    ::Timecode Timecode;
};
static_assert(sizeof(DvdPosition) == 16);

struct FilePosition {
    QString File;
    REFERENCE_TIME Position = 0;
};

/// The lists of favorites, by their numbers.
enum class FavoriteKind { Files = 0, Dvds = 1, Devices = 2 };

struct CRecentFileAndURLList {
    static constexpr int kCapacity = 20;
    /// Menus shorten a name to this many characters.
    static constexpr int kDisplayLength = 30;

    QString section;
    QString entryPrefix; ///< An entry is stored under this and its number, from 1.
    QStringList names;   ///< The most recent first, at most `kCapacity`.

    /// Puts a name in front; a name that is there already moves. A relative path becomes absolute; capture devices are
    /// never added.
    void Add(const QString& name);
    /// The name as a menu shows it.
    static QString DisplayName(const QString& name);
};
