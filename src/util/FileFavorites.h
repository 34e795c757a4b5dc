#pragma once

// The file favourites as the settings keep them: one text for each, "name;position;file1;file2;...", where the
// position is the start in 100 ns units ("0" for the beginning). A ";" or "\" inside a file name is preceded by
// "\", so that a name holding ";" stays one file; entries stored before, with no "\", read as they always did.

#include <QString>
#include <QStringList>

#include <cstdint>

struct FileFavorite {
    QString name;
    int64_t start = 0; ///< Never negative.
    QStringList files;
};

/// The entry; a ";" in the name is left out.
QString FormatFileFavorite(const QString& name, int64_t start, const QStringList& files);
/// A missing or unreadable position reads as 0.
FileFavorite ParseFileFavorite(const QString& entry);
