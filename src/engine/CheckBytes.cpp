/*
 * Compares bytes of a file with a comma-separated pattern, cut into groups of four fields that are
 * tested in turn until one fails.
 */
#include "engine/CheckBytes.h"

#include <QStringList>

namespace {

constexpr qsizetype kFieldsInGroup = 4;

bool MatchesGroup(const ReadableFile& file, const QStringList& fields)
{
    bool hasOffset = false;
    const int64_t offset = fields[0].toLongLong(&hasOffset);
    const qsizetype length = fields[1].toInt();
    const QString digits = fields[3].trimmed();
    // fromHex skips characters that are not hex digits, so the size checks below also reject a
    // value with stray ones.
    const QByteArray value = QByteArray::fromHex(digits.toLatin1());
    // For "0,4,,1A45DFA3" the empty mask becomes FFFFFFFF; a mask longer than the value is cut to
    // its size.
    const QByteArray mask =
        QByteArray::fromHex(fields[2].trimmed().leftJustified(digits.size(), u'F', true).toLatin1());
    if (!hasOffset || length <= 0 || digits.size() != 2 * length || value.size() != length || mask.size() != length)
        return false;

    Bytes found(static_cast<size_t>(length));
    // Offset -4 in a file of 100 bytes reads from 96; a short or failed read counts as a mismatch.
    if (file.ReadAt(offset < 0 ? file.Size() + offset : offset, found).ValueOr(0) != found.size())
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        if ((found[size_t(i)] ^ uint8_t(value[i])) & uint8_t(mask[i]))
            return false;
    }
    return true;
}

} // namespace

bool MatchesCheckBytes(const ReadableFile& file, const QString& pattern)
{
    const QStringList fields = pattern.split(u',');
    // An empty pattern splits into one empty field and so fails here.
    if (fields.size() % kFieldsInGroup != 0)
        return false;
    for (qsizetype first = 0; first < fields.size(); first += kFieldsInGroup) {
        if (!MatchesGroup(file, fields.mid(first, kFieldsInGroup)))
            return false;
    }
    return true;
}
