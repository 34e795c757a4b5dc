/*
 * Writes a file favourite as one text and reads it back. File names are escaped and split again by
 * a matching pair of helpers; the name is instead stripped of separators, so the first ";" always
 * ends it.
 */
#include "util/FileFavorites.h"

namespace {

QString EscapeField(const QString& field)
{
    QString escaped;
    escaped.reserve(field.size());
    for (const QChar c : field) {
        if (c == ';' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

/// The fields between unescaped ";", each with its escapes taken away.
QStringList SplitFields(const QString& entry)
{
    QStringList fields(1);
    for (qsizetype i = 0; i < entry.size(); ++i) {
        const QChar c = entry[i];
        // A "\" counts as an escape only before ";" or "\"; elsewhere, and at the end, it is an
        // ordinary character. Thus "x\;y;z" gives "x;y" and "z", while "a\b" is unchanged.
        if (c == '\\' && i + 1 < entry.size() && (entry[i + 1] == ';' || entry[i + 1] == '\\'))
            fields.back() += entry[++i];
        else if (c == ';')
            fields.append(QString());
        else
            fields.back() += c;
    }
    return fields;
}

} // namespace

QString FormatFileFavorite(const QString& name, int64_t start, const QStringList& files)
{
    QString entry = QString(name).remove(';') + ';' + QString::number(std::max<int64_t>(start, 0));
    for (const QString& file : files)
        entry += ';' + EscapeField(file);
    return entry;
}

FileFavorite ParseFileFavorite(const QString& entry)
{
    // The name has no ";" and no escapes of its own.
    const qsizetype split = entry.indexOf(';');
    FileFavorite favorite;
    // Without a separator `split` is -1, for which `left` returns the whole text.
    favorite.name = entry.left(split);
    if (split < 0)
        return favorite;
    // There is at least one field even for an empty text, so `takeFirst` has something to take.
    QStringList fields = SplitFields(entry.mid(split + 1));
    bool ok = false;
    favorite.start = std::max<int64_t>(fields.takeFirst().toLongLong(&ok), 0);
    if (!ok)
        favorite.start = 0;
    favorite.files = fields;
    return favorite;
}
