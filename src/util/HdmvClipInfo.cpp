/*
 * Reads two kinds of big-endian Blu-ray files: clip information, which lists a clip's streams, and
 * playlists, which list clips with their in and out times. Both start with a signature and hold
 * the addresses of their sections, so the parsers check the first and seek by the second.
 * Playlists are parsed to bare clip names, and `ReadPlaylist` turns these into paths afterwards.
 * `FindLongestPlaylist` compares durations before it resolves anything.
 */
#include "util/HdmvClipInfo.h"

#include "platform/base/ByteReader.h"
#include "platform/base/File.h"
#include "platform/base/Paths.h"
#include "util/Files.h"

#include <QDir>

namespace {

// 64 MiB, the limit given to `ReadWholeFile` for both kinds of file.
constexpr int64_t kLargestFile = 64 << 20;
constexpr Failure kDamaged{VFW_E_INVALID_FILE_FORMAT};

// What the parser must know about a stream type: its display name and where its language code
// lies.
struct CodingType {
    uint8_t code;
    const char* name;
    /// The bytes between the type and the language, when the stream has one.
    std::optional<size_t> languageOffset;
};

constexpr CodingType kCodingTypes[] = {
    {0x02, "Mpeg2"},     {0x1B, "H264"},          {0xEA, "VC1"},    {0x80, "LPCM", 1}, {0x81, "AC3", 1},
    {0x82, "DTS", 1},    {0x83, "MLP", 1},        {0x84, "DD+", 1}, {0xA1, "DD+", 1},  {0x85, "DTS-HD", 1},
    {0xA2, "DTS-HD", 1}, {0x86, "DTS-HD XLL", 1}, {0x90, "PG", 0},  {0x91, "IG", 0},   {0x92, "Text", 1},
};

CodingType FindCodingType(uint8_t code)
{
    const auto found = std::ranges::find(kCodingTypes, code, &CodingType::code);
    // An unknown code has no language offset, so its stream is kept but no language is read.
    return found != std::end(kCodingTypes) ? *found : CodingType{code, "Unknown"};
}

bool ReadSignature(ByteReader& in, uint32_t kind)
{
    const uint32_t found = in.U32LE();
    const uint32_t version = in.U32LE();
    // Both words are read before the test, so success leaves the reader at the first section
    // address.
    return found == kind && (version == FourCC("0100") || version == FourCC("0200"));
}

std::optional<HdmvStreamEntry> ReadStream(ByteReader& in)
{
    constexpr size_t kLanguageSize = 3;
    HdmvStreamEntry stream{.pid = in.U16BE()};
    // The attributes get a reader of their own, cut to their stated length. Bytes not understood
    // are skipped that way, and the next stream starts in the right place.
    ByteReader coding(in.Take(in.U8()));
    stream.codingType = coding.U8();
    if (const auto offset = FindCodingType(stream.codingType).languageOffset) {
        coding.Skip(*offset);
        // The text ends at the first zero. In an AC3 entry 81 xx 65 6E 67 one byte is skipped and
        // "eng" is left; a PG entry has the code right after the type.
        stream.language = QString::fromLatin1(QByteArrayView(coding.Take(kLanguageSize))).section(QChar::Null, 0, 0);
        stream.lcid = LcidOfIso6392(stream.language);
    }
    return coding.Overrun() ? std::nullopt : std::optional(stream);
}

std::optional<std::vector<HdmvStreamEntry>> ParseClipInfo(ByteSpan file)
{
    ByteReader in(file);
    if (!ReadSignature(in, FourCC("HDMV")))
        return std::nullopt;
    in.Skip(4); // Where the sequence information is.
    // The address counts from the start of the file, not from the current position.
    in.Seek(in.U32BE());
    in.Skip(5); // Length, reserved.

    std::vector<HdmvStreamEntry> streams;
    for (int programs = in.U8(); programs > 0; --programs) {
        in.Skip(6); // First packet, PID of the program map.
        const int count = in.U8();
        in.Skip(1);
        for (int i = 0; i < count; ++i) {
            const auto stream = ReadStream(in);
            if (!stream)
                return std::nullopt;
            streams.push_back(*stream);
        }
    }
    // One check covers the reads made directly from `in`. The loops end even on damaged data,
    // since each count is one byte and so at most 255.
    return in.Overrun() ? std::nullopt : std::optional(streams);
}

/// Adds the clip by its bare name.
bool ReadPlayItem(ByteReader& in, HdmvPlaylist& playlist)
{
    constexpr size_t kNameSize = 5;
    constexpr int kTicksPerSecond = 45'000;
    // The explicit length takes in the zero, at which the view would otherwise stop. The name
    // becomes part of a path, so separators, dots and zeros are refused.
    constexpr std::string_view kUnsafeInNames("/\\.\0", 4);

    // Cutting out the item by its length steps over the fields that are not read here.
    ByteReader item(in.Take(in.U16BE()));
    const std::string_view name = AsText(item.Take(kNameSize));
    const uint32_t codec = item.U32LE();
    item.Skip(3); // Flags and connection.
    const int64_t inTime = item.U32BE();
    const int64_t outTime = item.U32BE();
    if (item.Overrun() || codec != FourCC("M2TS") || name.find_first_of(kUnsafeInNames) != name.npos)
        return false;
    playlist.clips += QString::fromLatin1(QByteArrayView(name));
    // Times are in ticks of 45 kHz: 450,000 ticks make 10 seconds. Signed 64-bit operands keep the
    // difference from wrapping.
    playlist.duration += MulDiv(outTime - inTime, kUnitsPerSecond, kTicksPerSecond);
    return true;
}

Result<HdmvPlaylist> ReadPlayItems(const QString& path)
{
    const auto file = ReadWholeFile(path, kLargestFile);
    if (!file)
        return file.Error();
    ByteReader in(*file);
    if (!ReadSignature(in, FourCC("MPLS")))
        return kDamaged;
    in.Seek(in.U32BE());
    in.Skip(6); // Length, reserved.
    const int count = in.U16BE();
    in.Skip(2); // Number of sub-paths.

    HdmvPlaylist playlist;
    for (int i = 0; i < count; ++i) {
        if (!ReadPlayItem(in, playlist))
            return kDamaged;
    }
    // Items check only their own bytes; this catches a header or an item that runs past the end of
    // the file.
    if (in.Overrun())
        return kDamaged;
    return playlist;
}

QString BdmvFolderOf(const QString& folder)
{
    // Cleaning drops a trailing slash, which would leave `fileName` empty.
    QFileInfo disc(QDir::cleanPath(folder));
    const auto isNamed = [&](const char* name) { return disc.fileName().compare(name, Qt::CaseInsensitive) == 0; };
    if (isNamed("PLAYLIST") || isNamed("STREAM"))
        disc.setFile(disc.path());
    // `isNamed` looks at `disc` as it is now, after the step up. So "/d/BDMV/STREAM" gives
    // "/d/BDMV", and "/d" gets "BDMV" appended.
    return isNamed("BDMV") ? disc.filePath() : ResolveLooseName(disc.filePath(), "BDMV");
}

} // namespace

// The object is reset first and becomes ready only after a full parse, so a failed read leaves
// nothing of the previous clip.
HRESULT CHdmvClipInfoFile::ReadInfo(const QString& path)
{
    *this = {};
    const auto file = ReadWholeFile(path, kLargestFile);
    if (!file)
        return file.Code();
    auto streams = ParseClipInfo(*file);
    if (!streams)
        return kDamaged.code;
    m_streams = std::move(*streams);
    m_ready = true;
    return S_OK;
}

// The first entry with that PID, or null. The pointer goes into `m_streams` and is invalid after
// the next `ReadInfo`.
const HdmvStreamEntry* CHdmvClipInfoFile::FindStream(uint16_t pid) const
{
    const auto found = std::ranges::find(m_streams, pid, &HdmvStreamEntry::pid);
    return found != m_streams.end() ? &*found : nullptr;
}

QString CHdmvClipInfoFile::GetStreamFormatName(const HdmvStreamEntry& stream)
{
    return FindCodingType(stream.codingType).name;
}

Result<HdmvPlaylist> CHdmvClipInfoFile::ReadPlaylist(const QString& bdmvFolder, const QString& fileName)
{
    auto playlist = ReadPlayItems(ResolveLooseName(bdmvFolder, "PLAYLIST/" + fileName));
    if (playlist) {
        // The clip "00001" becomes "STREAM/00001.M2TS" below the BDMV folder.
        for (QString& clip : playlist->clips)
            clip = ResolveLooseName(bdmvFolder, "STREAM/" + clip + ".M2TS");
    }
    return playlist;
}

Result<HdmvPlaylist> CHdmvClipInfoFile::FindLongestPlaylist(const QString& folder)
{
    const QString bdmv = BdmvFolderOf(folder);
    QString longest;
    REFERENCE_TIME longestDuration = 0;
    // A disc can have hundreds of playlists, so only the winner's clips are looked for.
    for (const QString& path : FindFilesByPattern(ResolveLooseName(bdmv, "PLAYLIST") + "/*.mpls")) {
        // Unreadable playlists are passed over. The strict comparison keeps the first of equals
        // and never picks one of zero length.
        if (const auto playlist = ReadPlayItems(path); playlist && playlist->duration > longestDuration) {
            longest = QFileInfo(path).fileName();
            longestDuration = playlist->duration;
        }
    }
    // The winner is read a second time, now with its clips resolved to paths.
    return longest.isEmpty() ? Failure{E_FAIL} : ReadPlaylist(bdmv, longest);
}
