/*
 * Writes packaged pictures and the catalogue that lists them. The head of a picture goes through a
 * scratch file, which openssl reads, and the rest follows it into the package unchanged. The
 * catalogue's list is built whole in memory, packed with zlib and put behind its unpacked size.
 */
#include "support/ContentPackages.h"

#include "support/Fixtures.h"
#include "support/Process.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <stdexcept>

namespace {

constexpr qsizetype kScrambledBytes = 1024;

void WriteFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        throw std::runtime_error("Cannot write " + path.toStdString());
}

} // namespace

void WritePackage(const QString& picture, const QString& package)
{
    QFile file(picture);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read " + picture.toStdString());
    const QByteArray contents = file.readAll();
    // Eight bytes of the hash make 16 hex digits, and three times those give the 48 digits of a
    // 24-byte key.
    const QByteArray key = QCryptographicHash::hash("Melodra", QCryptographicHash::Sha256).left(8).toHex();
    const QString head = ScratchPath("package head");
    WriteFile(head, contents.left(kScrambledBytes));
    const QByteArray scrambled = OutputOf(
        {"openssl", "enc", "-des-ede3-ecb", "-nopad", "-K", QString::fromLatin1(key + key + key), "-in", head});
    // Without padding the cipher takes only whole blocks of 8 bytes. The full 1024 bytes are such
    // a multiple; a shorter picture gets through only if its own length is one too.
    if (scrambled.size() != std::min(contents.size(), kScrambledBytes))
        throw std::runtime_error("openssl did not scramble " + picture.toStdString());
    WriteFile(package, scrambled + contents.mid(kScrambledBytes));
}

void WriteSlideCatalogue(const QString& folder, const std::vector<std::pair<QString, qint64>>& pictures)
{
    QByteArray records;
    for (const auto& [name, size] : pictures) {
        // 40 fixed bytes, then the name with its closing NUL, which the length at 36 counts:
        // "a.jpg" gives 6 there and a record of 46 bytes.
        QByteArray record(40, '\0');
        record[13] = char(254);
        qToLittleEndian<qint32>(qint32(size), record.data() + 32);
        qToLittleEndian<qint32>(qint32(name.toUtf8().size() + 1), record.data() + 36);
        records += record + name.toUtf8() + '\0';
    }
    QByteArray packed(int(compressBound(uLong(records.size()))), '\0');
    // Goes into compress as the room in the buffer and comes out as the bytes used.
    uLongf packedSize = uLongf(packed.size());
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                 reinterpret_cast<const Bytef*>(records.constData()), uLong(records.size())) != Z_OK)
        throw std::runtime_error("Cannot pack the catalogue's list");
    QByteArray list(4, '\0');
    qToLittleEndian<quint32>(quint32(records.size()), list.data());
    WriteFile(folder + "/demo.lst", list + packed.left(int(packedSize)));
    WriteFile(folder + "/lib_slideshow.zip",
              R"(<cat enable="1" name="demo" list="demo.lst" url="http://127.0.0.1/" hash="0"/cat>)");
}
