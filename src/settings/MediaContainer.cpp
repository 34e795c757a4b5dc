/*
 * Tells a media file's container from its first 16 bytes and, when they match no signature, from
 * its extension. Both ways search a table of clues and give `Unknown` when nothing fits.
 */
#include "settings/MediaContainer.h"

#include "platform/base/File.h"
#include "platform/base/Paths.h"

namespace {

using namespace std::string_view_literals;
using enum MediaContainerKind;

// As long as the longest signature, the one for `Asf`; a longer signature needs a larger head.
constexpr size_t kHeadSize = 16;
constexpr char kAnyByte = '?';

struct Clue {
    std::string_view text;
    MediaContainerKind kind;
};

// The first fit wins, so the QuickTime row must stand before the plain `ftyp` row, which fits the
// same files. The `sv` suffix is needed where a text holds zero bytes: without it the text would
// end at the first one.
constexpr Clue kSignatures[] = {
    {"\0\0\0?ftypqt  "sv, QuickTime},
    {"\0\0\0?ftyp"sv, Mp4},
    {"\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv, Asf},
    {"RIFF????AVI ", Avi},
    {"RIFF????WAVE", Wave},
    {"RIFF????CDXA", Cdxa},
    {"\x1A\x45\xDF\xA3", Matroska},
    {"FLV", Flv},
    {"OggS", Ogg},
    {".RMF", RealMedia},
    {"pmpm", Pmp},
};

constexpr Clue kExtensions[] = {
    {".rm", RealMedia},
    {".rmvb", RealMedia},
    {".ogg", Ogg},
    {".ogv", Ogg},
    {".ogm", Ogg},
    {".mp4", Mp4},
    {".m4v", Mp4},
    {".mov", QuickTime},
    {".wmv", Asf},
    {".wma", Asf},
    {".asf", Asf},
    {".mkv", Matroska},
    {".avi", Avi},
    {".wav", Wave},
    {".flv", Flv},
    {".pmp", Pmp},
    {".vob", MpegProgramStream},
    {".mpeg", MpegProgramStream},
    {".mpg", MpegProgramStream},
    {".m2ts", MpegTransportStream},
    {".mts", MpegTransportStream},
    {".ts", MpegTransportStream},
};

MediaContainerKind KindByContent(const QString& path)
{
    const auto file = OpenFileForReading(path);
    std::array<uint8_t, kHeadSize> head{};
    // A file of 16 bytes or fewer is not compared at all and is left to its extension.
    if (!file || (*file)->Size() <= int64_t(kHeadSize) || !(*file)->ReadAt(0, head))
        return Unknown;

    // The signature must come first in the comparison, since only its side may hold the wildcard.
    const auto fits = [](char wanted, char found) { return wanted == kAnyByte || wanted == found; };
    for (const Clue& signature : kSignatures) {
        if (std::ranges::equal(signature.text, AsText(head).substr(0, signature.text.size()), fits))
            return signature.kind;
    }
    return Unknown;
}

MediaContainerKind KindByExtension(const QString& path)
{
    const std::string extension = LowerCaseExtension(path).toStdString();
    const auto* found = std::ranges::find(kExtensions, extension, &Clue::text);
    return found != std::end(kExtensions) ? found->kind : Unknown;
}

} // namespace

MediaContainerKind SniffMediaContainer(const QString& path)
{
    const MediaContainerKind kind = KindByContent(path);
    return kind != Unknown ? kind : KindByExtension(path);
}
