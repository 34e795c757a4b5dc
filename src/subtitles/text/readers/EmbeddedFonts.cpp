#include "subtitles/text/readers/EmbeddedFonts.h"

#include "subtitles/text/readers/Lines.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>

#include <mutex>

namespace {

constexpr char16_t kFirstCode = u'!';
constexpr char16_t kLastCode = u'`';

/// Brackets are code characters too, but blanks and small letters are not.
bool IsSectionHeader(const QString& line)
{
    const auto isCode = [](QChar character) { return character >= kFirstCode && character <= kLastCode; };
    return line.startsWith(u'[') && line.endsWith(u']') &&
           (!std::ranges::all_of(line, isCode) || line == u"[EVENTS]" || line == u"[FONTS]" || line == u"[GRAPHICS]");
}

/// Fonts are never removed, so a script that is loaded again must not add its own again.
bool IsFirstSight(const QByteArray& font)
{
    static std::mutex lock;
    static QSet<QByteArray> seen;
    const std::lock_guard guard(lock);
    return !seen.contains(font) && seen.insert(font) != seen.end();
}

} // namespace

std::optional<Bytes> DecodeEmbeddedFont(QStringView encoded)
{
    if (encoded.empty() || encoded.size() % 4 == 1)
        return std::nullopt;

    Bytes font;
    uint32_t bits = 0;
    int bitCount = 0;
    for (const QChar character : encoded) {
        bits = bits << 6 | ((character.unicode() - kFirstCode) & 0x3F);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            font.push_back(uint8_t(bits >> bitCount));
        }
    }
    return font;
}

bool InstallEmbeddedFont(QStringView encoded)
{
    const auto decoded = DecodeEmbeddedFont(encoded);
    if (!decoded)
        return false;
    // A program that draws nothing has no font database.
    const QByteArray font = ToByteArray(*decoded);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && IsFirstSight(font))
        QFontDatabase::addApplicationFontFromData(font);
    return true;
}

void LoadEmbeddedFonts(CTextFile& file)
{
    QString encoded;
    for (;;) {
        const size_t lineStart = file.GetPosition();
        const auto line = ReadTrimmedLine(file);
        if (!line || line->isEmpty() || IsSectionHeader(*line)) {
            file.Seek(lineStart);
            break;
        }
        if (line->startsWith(u"fontname:"))
            InstallEmbeddedFont(std::exchange(encoded, {}));
        else
            encoded += *line;
    }
    InstallEmbeddedFont(encoded);
}
