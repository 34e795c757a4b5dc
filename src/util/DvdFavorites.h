#pragma once

// The DVD favourites as the settings keep them: one text for each, "name;state;folder", where the state is the
// navigator's saved place in its stored form as hexadecimal text, or "0" for the disc's start.

#include "platform/graph/Dvd.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct DvdFavorite {
    QString name;
    ComPtr<IDvdState> state; ///< Null for the disc's start.
    QString folder;
};

/// The entry for a place; a ";" in the name is left out, and a state that cannot be stored gives "0".
QString FormatDvdFavorite(const QString& name, IDvdState* state, const QString& folder);
/// Empty for a text with fewer than three fields. A state that does not load counts as the disc's start.
std::optional<DvdFavorite> ParseDvdFavorite(const QString& entry);
/// The list in order, leaving out the entries that do not parse.
std::vector<DvdFavorite> ParseDvdFavorites(const QStringList& entries);
