/*
 * Turns the text values of a skin's .ini file into paths, pictures, rectangles, colours and
 * numbers. Each reader fetches its text through `ReadValue`, which gives an empty string for a
 * missing file, and then parses it or falls back. File names are resolved against the skin file's
 * own folder by `FileNamed`. The stores behind `ReadValue` are shared by all callers and kept
 * until the program ends.
 */
#include "skin/SkinFile.h"

#include "platform/base/Paths.h"
#include "platform/base/Profile.h"
#include "util/images/PictureFile.h"

#include <QFileInfo>

#include <map>
#include <mutex>

namespace {

/// One store for each skin file, which reads the file again only when it changes on disk.
Profile StoreOf(const QString& skinFile)
{
    static std::mutex mutex;
    static std::map<QString, Profile> stores;
    // The lock covers the look-up, the insertion and the copying of the result; the read in
    // `ReadValue` happens after it is released.
    std::lock_guard lock(mutex);
    const auto found = stores.find(skinFile);
    if (found != stores.end())
        return found->second;
    return stores.emplace(skinFile, Profile::InIniFile(skinFile)).first->second;
}

QString ReadValue(const QString& skinFile, const QString& section, const QString& key)
{
    if (skinFile.isEmpty() || !QFileInfo(skinFile).isFile())
        return {};
    return StoreOf(skinFile).ReadString(section, key).trimmed();
}

QString FileNamed(const QString& skinFile, const QString& value)
{
    return ResolveLooseName(QFileInfo(skinFile).path(), value);
}

// Strict on purpose of the callers' fallbacks: "10,20,30" fails for a count of 4, and so does
// "10,20,,40", whose empty piece is no number. Spaces around a number are accepted.
std::optional<std::vector<int>> Numbers(const QString& text, qsizetype count)
{
    const QStringList pieces = text.split(u',');
    if (pieces.size() != count)
        return std::nullopt;
    std::vector<int> numbers;
    for (const QString& piece : pieces) {
        bool ok = false;
        numbers.push_back(piece.trimmed().toInt(&ok));
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

} // namespace

QString SkinFileFullPath(const QString& skinName)
{
    return FindDataFile(skinName);
}

QString GetSkinFilePath(const QString& skinName, const QString& section, const QString& key)
{
    const QString skinFile = SkinFileFullPath(skinName);
    const QString value = ReadValue(skinFile, section, key).left(259);
    // `value` is relative to the skin file's folder, so an absent or blank key yields that folder.
    return value.isEmpty() ? QFileInfo(skinFile).path() : FileNamed(skinFile, value);
}

QImage LoadSkinBitmap(const QString& skinFile, const QString& section, const QString& key, int bitsPerPixel)
{
    const QString value = ReadValue(skinFile, section, key);
    if (value.isEmpty())
        return {};
    QImage image = ReadPictureFile(FileNamed(skinFile, value));
    if (image.isNull() || bitsPerPixel == 0)
        return image;
    // Painters then meet just two pixel layouts: premultiplied for pictures with an alpha channel,
    // plain 32-bit for the others.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

QRect ParseSkinRect(const QString& text)
{
    const auto numbers = Numbers(text, 4);
    if (!numbers)
        return {};
    const auto& n = *numbers;
    // `QRect` counts its second point as inside, so 1 is taken off the right and bottom:
    // "10,5,110,45" becomes (10, 5) to (109, 44), 100 wide and 40 high.
    return QRect(QPoint(n[0], n[1]), QPoint(n[2] - 1, n[3] - 1));
}

QRect ReadSkinRect(const QString& skinFile, const QString& section, const QString& key)
{
    return ParseSkinRect(ReadValue(skinFile, section, key));
}

QColor ParseSkinColour(const QString& value, QColor fallback)
{
    // A value with "#" is settled here; a malformed one goes to the fallback without being tried
    // as three numbers.
    if (value.startsWith(u'#')) {
        const QColor colour = QColor::fromString(value);
        return colour.isValid() ? colour : fallback;
    }
    const auto numbers = Numbers(value, 3);
    if (!numbers)
        return fallback;
    const auto& n = *numbers;
    // Out-of-range parts are pulled in, not rejected: "300,-5,128" gives (255, 0, 128).
    return QColor(std::clamp(n[0], 0, 255), std::clamp(n[1], 0, 255), std::clamp(n[2], 0, 255));
}

QColor ReadSkinColour(const QString& skinFile, const QString& section, const QString& key, QColor fallback)
{
    return ParseSkinColour(ReadValue(skinFile, section, key), fallback);
}

int ReadSkinInt(const QString& skinFile, const QString& section, const QString& key, int fallback)
{
    bool ok = false;
    // The whole value must be a number: "12px" gives the fallback, as does the empty text of a
    // missing key.
    const int number = ReadValue(skinFile, section, key).toInt(&ok);
    return ok ? number : fallback;
}

QString ReadSkinString(const QString& skinFile, const QString& section, const QString& key)
{
    return ReadValue(skinFile, section, key);
}
