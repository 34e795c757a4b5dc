/*
 * Finds the lyric file that goes with a song and turns its bytes into timed lines. `FindLyricFile`
 * yields a path or an empty string; `LoadLyricFile` takes a path, has `DecodeLyricText` make text
 * of the bytes and picks the parser by extension. No state is kept between calls, so each load
 * reads the disk again.
 */
#include "karaoke/LyricFiles.h"

#include "content/DataFiles.h"
#include "platform/base/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// `FirstExisting` tries these from left to right, so reordering them changes which file wins.
const QStringList kLyricExtensions{QStringLiteral("ksc"), QStringLiteral("lrc")};

/// The first file of `folder/base.extension` that exists, trying the extensions in their order.
QString FirstExisting(const QString& folder, const QString& base)
{
    for (const QString& extension : kLyricExtensions) {
        const QString path = folder + u'/' + base + u'.' + extension;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace

QString DecodeLyricText(ByteSpan bytes)
{
    const auto starts = [&](std::initializer_list<uint8_t> mark) {
        return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
    };
    const auto decode = [&](QStringConverter::Encoding encoding, size_t skip) {
        QStringDecoder decoder(encoding);
        return QString(decoder(QByteArrayView(bytes.subspan(skip).data(), qsizetype(bytes.size() - skip))));
    };
    if (starts({0xEF, 0xBB, 0xBF}))
        return decode(QStringConverter::Utf8, 3);
    if (starts({0xFF, 0xFE}))
        return decode(QStringConverter::Utf16LE, 2);
    if (starts({0xFE, 0xFF}))
        return decode(QStringConverter::Utf16BE, 2);
    return DecodeUnmarkedText(bytes, CodePage::Gbk);
}

Result<Lyrics> LoadLyricFile(const QString& path)
{
    QFile file(path);
    // The size is checked before anything is read, so an oversized file never fills memory; one of
    // exactly 1 << 20 bytes still loads.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestLyricFile)
        return Failure{E_FAIL};
    const QByteArray bytes = file.readAll();
    const QString text = DecodeLyricText(AsBytes(bytes));
    const bool script = QFileInfo(path).suffix().compare(u"ksc", Qt::CaseInsensitive) == 0;
    std::optional<Lyrics> lyrics = script ? ParseKsc(text) : ParseLrc(text);
    if (!lyrics)
        return Failure{E_FAIL};
    return std::move(*lyrics);
}

QString FindLyricFile(const QString& songPath, const QString& lyricFolder, const SongHash* hash)
{
    const QFileInfo song(songPath);
    if (QString beside = FirstExisting(song.absolutePath(), song.completeBaseName()); !beside.isEmpty())
        return beside;
    // An empty folder would make the next search look for "/name.ksc" at the root of the drive.
    if (lyricFolder.isEmpty())
        return {};
    if (QString byName = FirstExisting(lyricFolder, song.completeBaseName()); !byName.isEmpty())
        return byName;
    if (!hash)
        return {};
    // Sixteen bytes become 32 lower-case digits, which are the file's base name.
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(hash->data()), qsizetype(hash->size())).toHex();
    return FirstExisting(lyricFolder, QString::fromLatin1(hex));
}

QString LyricFolder()
{
    return GetModuleFolderPath(QStringLiteral("LRC"));
}
