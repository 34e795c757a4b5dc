/*
 * Loads a DVD picture subtitle from a text index and a stream of MPEG packs, and hands out its
 * pictures by time or by position. The index gives each language its entries, which are start
 * times and byte offsets into the stream; the stream stays in memory and is cut into packets on
 * demand. Both ways of opening end in Finish, which closes the file on failure and otherwise works
 * out the stop times. After that, lookups turn a time into an entry index, and GetFrame decodes
 * that entry into the shared member `image`, whose start and duration the callers then read. So
 * GetFrame has to succeed before `image` is used, and changes of file or language invalidate it.
 */
#include "subtitles/vobsub/VobSubFile.h"

#include "platform/base/ByteReader.h"
#include "subtitles/text/SubtitleMessages.h"
#include "subtitles/text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr uint8_t kPackStart[] = {0x00, 0x00, 0x01, 0xBA};
constexpr uint8_t kPrivateStream1[] = {0x00, 0x00, 0x01, 0xBD};
// The low bits hold the language number: language 3 has the stream byte 0x23.
constexpr uint8_t kSubpictureStream = 0x20;
constexpr int kHighestVersion = 7;
// An index older than this does not settle the palette, which then has to come from the .ifo data.
constexpr int kFirstPaletteVersion = 6;
constexpr int64_t kMostSubSize = int64_t(1) << 30;

// The length is compared first, so a span too short for the prefix gives false and is not read
// past its end.
bool StartsWith(ByteSpan bytes, std::span<const uint8_t> prefix, size_t at = 0)
{
    return bytes.size() >= at + prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin() + ptrdiff_t(at));
}

/// A pack of the sub-picture stream `language`: its payload's offset, or none.
std::optional<size_t> SubpicturePayload(ByteSpan pack, int language, bool needsHeader)
{
    // The private stream's start code comes right after the 14 bytes of the pack header. The size
    // test also covers the fixed offsets read below.
    if (pack.size() < CVobSubFile::kPackSize || !StartsWith(pack, kPackStart) || !StartsWith(pack, kPrivateStream1, 14))
        return std::nullopt;
    // The first pack of a packet must carry a presentation time stamp: the top bit of byte 21
    // announces it, and the high nibble of byte 23 is 2 when it stands alone. Continuation packs
    // are not held to this.
    if (needsHeader && ((pack[21] & 0x80) == 0 || (pack[23] & 0xF0) != 0x20))
        return std::nullopt;
    // The length of the optional header fields, which start at byte 23. With h = 5 the stream byte
    // is at 28 and the payload at 29. The range test has to stay ahead of the read of `pack[23 +
    // h]`.
    const size_t h = pack[22];
    if (24 + h >= CVobSubFile::kPackSize || pack[23 + h] != (kSubpictureStream | language))
        return std::nullopt;
    return 24 + h;
}

// Gives sscanf a null-terminated char string. Called inside the sscanf expression, the temporary
// array lives until the scan is done.
QByteArray Latin(const QString& text)
{
    return text.toLatin1();
}

/// An id of a "Vob/Cell ID" comment: 8 bits, or none for one that was not given (a negative one) or that 8 bits
/// do not hold.
std::optional<uint8_t> IdOf(int id)
{
    if (id < 0 || id > std::numeric_limits<uint8_t>::max())
        return std::nullopt;
    return uint8_t(id);
}

} // namespace

// Lets a caller name any one of the parts: "Film.en.IDX" becomes "Film.en", while "Film.en" stays
// whole because ".en" is not in the list. A dot in a folder name does no harm, since the text
// after it then contains the slash and matches nothing.
QString TrimVobSubExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 1)
        return path;
    static const QStringList kExtensions = {".ifo", ".idx", ".sub", ".sst", ".son", ".rar"};
    return kExtensions.contains(path.mid(dot).toLower()) ? path.left(dot) : path;
}

// Prefers the path just as it is spelled, then looks in the folder for the same name with the
// extension in another case, such as "Film.IDX" for ".idx". When nothing matches, the plain path
// comes back, so callers can still name it in an error.
QString VobSubPartPath(const QString& base, const QString& extension)
{
    const QString lower = base + extension;
    if (base.contains(u"://") || QFileInfo::exists(lower))
        return lower;
    const QFileInfo wanted(lower);
    const QString stem = wanted.fileName().chopped(extension.size());
    // The size test keeps "Film.en.idx" from passing for "Film.idx". Sorting by name makes the
    // choice the same each time when several files match.
    for (const QString& name : wanted.dir().entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (name.size() == stem.size() + extension.size() && name.startsWith(stem) &&
            name.endsWith(extension, Qt::CaseInsensitive))
            return wanted.dir().filePath(name);
    return lower;
}

CVobSubFile::CVobSubFile(CCritSec* lock) : ISubPicProviderImpl(lock) {}

void* CVobSubFile::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IPersist, ISubStream>(this, iid))
        return found;
    return ISubPicProviderImpl::NonDelegatingQueryInterface(iid);
}

// The index is read first because its version decides whether the .ifo is needed. `path` is taken
// by value on purpose: Reload passes m_title, which Close empties before the path is used.
bool CVobSubFile::Open(QString path)
{
    path = TrimVobSubExtension(path);
    Close();
    // An index without a single line leaves this at 0, and so also asks for the .ifo palette.
    int version = 0;
    CWebTextFile index;
    const QString indexPath = VobSubPartPath(path, ".idx");
    if (!index.Open(indexPath)) {
        m_error = Tr(kIndexUnopenedText).arg(indexPath);
        return false;
    }
    if (!ReadIndex(index, QFileInfo(indexPath).fileName(), version))
        return Finish({});
    if (version < kFirstPaletteVersion) {
        QFile ifo(VobSubPartPath(path, ".ifo"));
        if (!ifo.open(QIODevice::ReadOnly) || ifo.size() > kMostSubSize || !ReadIfoPalette(AsBytes(ifo.readAll()))) {
            m_error = Tr(kIfoPaletteUnreadText).arg(ifo.fileName());
            return Finish({});
        }
    }
    const QString subPath = VobSubPartPath(path, ".sub");
    // The archive is tried only when the .sub cannot be opened or is too large.
    if (!ReadSubFile(subPath) && !ReadSubFromRar(VobSubPartPath(path, ".rar"))) {
        m_error = Tr(kSubUnreadText).arg(subPath);
        return Finish({});
    }
    return Finish(path);
}

// Does the work of Open on data already in memory. `ifo` is looked at only for an index below
// version 6, so it may be empty otherwise.
bool CVobSubFile::OpenFromMemory(Bytes index, Bytes sub, ByteSpan ifo)
{
    Close();
    CTextFile text;
    text.OpenBytes(std::move(index));
    int version = 0;
    if (!ReadIndex(text, QStringLiteral("index"), version))
        return Finish({});
    if (version < kFirstPaletteVersion && !ReadIfoPalette(ifo)) {
        m_error = Tr(kPaletteUnreadText);
        return Finish({});
    }
    const ByteSpan bytes(sub);
    // Counts the whole packs up to the first block that does not begin with a pack start; what
    // follows that point is dropped, as in ReadSubFile.
    size_t packs = 0;
    while ((packs + 1) * kPackSize <= bytes.size() && StartsWith(bytes.subspan(packs * kPackSize), kPackStart))
        ++packs;
    // The last block may be short.
    const size_t end = packs * kPackSize < bytes.size() && StartsWith(bytes.subspan(packs * kPackSize), kPackStart)
                           ? bytes.size()
                           : packs * kPackSize;
    sub.resize(end);
    m_subImage = std::move(sub);
    // The title must not be empty, as Finish takes an empty one for a failure.
    return Finish(QStringLiteral("memory"));
}

/// Closes the file when there is no title: the open failed.
bool CVobSubFile::Finish(const QString& title)
{
    if (title.isEmpty()) {
        // Close clears the error and the version flag, so both are carried across it for the
        // caller to read.
        const QString error = m_error;
        const bool wrongVersion = m_wrongVersion;
        Close();
        m_error = error;
        m_wrongVersion = wrongVersion;
        return false;
    }
    m_title = title;
    SetEntryTimes();
    return true;
}

// Needs the index entries and the stream in place, since each entry's packet is fetched to learn
// its duration and whether it is forced.
void CVobSubFile::SetEntryTimes()
{
    for (int language = 0; language < kLanguageCount; ++language) {
        std::vector<SubEntry>& entries = m_languages[size_t(language)].entries;
        const size_t n = entries.size();
        for (size_t j = 0; j < n; ++j) {
            SubEntry& entry = entries[j];
            // An entry whose packet cannot be read keeps this zero length.
            entry.stop = entry.start;
            entry.forced = false;
            const std::optional<Packet> packet = GetPacket(int(j), language);
            if (!packet)
                continue;
            CVobSubImage info;
            // The time to the next entry is what the duration starts from, and also its upper
            // limit afterwards. With starts at 1000 and 3500, the first entry lasts at most 2500
            // ms.
            info.duration = j + 1 < n ? entries[j + 1].start - entry.start : kLastEntryMilliseconds;
            info.GetPacketInfo(packet->bytes, packet->packetSize, packet->dataSize);
            if (j + 1 < n)
                info.duration = std::min(info.duration, entries[j + 1].start - entry.start);
            entry.stop = entry.start + info.duration;
            entry.forced = info.forced;
            // An entry with a packet was already cut to the next start. This catches one without a
            // packet that starts later than its successor.
            if (j > 0 && entries[j - 1].stop > entry.start)
                entries[j - 1].stop = entry.start;
        }
    }
}

// Runs before each open, so that nothing of the previous file mixes with the new one, and again
// from Finish after a failure.
void CVobSubFile::Close()
{
    InitSettings();
    m_title.clear();
    m_subImage.clear();
    // GetFrame reuses the picture when language and index match; a picture left over here could
    // answer for the same entry of the next file.
    image.Invalidate();
    m_currentLanguage = -1;
    for (SubLanguage& language : m_languages)
        language = {};
    m_error.clear();
    m_wrongVersion = false;
}

// Stops at the first bad line and names it in m_error. The line number counts blank lines and
// comments too, so it agrees with a text editor.
bool CVobSubFile::ReadIndex(CTextFile& file, const QString& name, int& version)
{
    // State that carries over from line to line: -1 in `currentId` means no "id" line yet, and the
    // cell values apply to the timestamps that follow them.
    int currentId = -1, vobId = -1, cellId = -1;
    int64_t delay = 0, cellTimeStamp = 0;
    int lineNumber = 0;
    while (const std::optional<QString> read = file.ReadString()) {
        ++lineNumber;
        const QString line = read->trimmed();
        if (lineNumber == 1) {
            // The tag is 20 characters long and may stand anywhere in the first line: "# VobSub
            // index file, v7" is scanned from the "7".
            const qsizetype at = line.indexOf(u"VobSub index file, v");
            int number = kHighestVersion + 1;
            if (at < 0 || std::sscanf(Latin(line.mid(at + 20)).constData(), "%d", &number) != 1 ||
                number > kHighestVersion) {
                m_error = Tr(kWrongVersionText);
                m_wrongVersion = true;
                CurrentSubtitleMessages().showError(m_error);
                return false;
            }
            version = number;
        }
        if (line.isEmpty())
            continue;
        if (!ReadIndexLine(line, version, currentId, delay, vobId, cellId, cellTimeStamp)) {
            m_error = Tr(kBadIndexLineText).arg(name, QString::number(lineNumber), line);
            return false;
        }
    }
    return true;
}

// False refuses the whole index. Comments, lines without a key and keys without a value are passed
// over, but an unknown key is an error.
bool CVobSubFile::ReadIndexLine(const QString& line, int version, int& currentId, int64_t& delay, int& vobId,
                                int& cellId, int64_t& cellTimeStamp)
{
    if (line.startsWith(u'#')) {
        static const QString kCellTag = QStringLiteral("Vob/Cell ID:");
        if (const qsizetype at = line.indexOf(kCellTag); at >= 0) {
            int pts = int(cellTimeStamp);
            // sscanf writes only the fields it matches, so a shorter comment keeps the earlier
            // values of the rest. "1, 2 (PTS: 3000)" sets all three.
            std::sscanf(Latin(line.mid(at + kCellTag.size())).constData(), "%d, %d (PTS: %d)", &vobId, &cellId, &pts);
            cellTimeStamp = pts;
        }
        return true;
    }
    // Only the first colon splits the line, as times and "filepos:" bring colons of their own into
    // the value.
    const qsizetype colon = line.indexOf(u':');
    if (colon < 1)
        return true;
    const QString key = line.left(colon).toLower();
    const QString value = line.mid(colon + 1).trimmed();
    if (value.isEmpty())
        return true;
    const QByteArray bytes = Latin(value);
    const QString lower = value.toLower();
    const char* text = bytes.constData();

    // Setting lines are tried first; `Other` means that the key is not a setting and belongs to
    // the branches below.
    if (const VobSubSettingLine read = ReadSettingLine(key, value, version); read != VobSubSettingLine::Other)
        return read == VobSubSettingLine::Read;
    if (key == u"langidx") {
        // The number is stored without a range check here, so code that indexes m_languages with
        // it has to test it first, as GetFrame and FrameIndexAt do.
        if (std::sscanf(text, "%d", &m_currentLanguage) != 1)
            return false;
    } else if (key == u"id") {
        if (lower.size() < 2)
            return false;
        // Packs the two lower-case letters into one number: "en" gives 0x656E.
        const int code = int(lower[0].unicode() & 0xFF) << 8 | int(lower[1].unicode() & 0xFF);
        const qsizetype at = lower.indexOf(u"index:");
        int index = -1;
        if (at < 0 || std::sscanf(Latin(lower.mid(at + 6)).constData(), "%d", &index) != 1 || index < 0 ||
            index >= kLanguageCount)
            return false;
        SubLanguage& language = m_languages[size_t(index)];
        language.id = code;
        language.name = language.alternativeName = VobSubLanguageName(code);
        currentId = index;
        // Delays belong to one language, so a new "id" line starts again from zero.
        delay = 0;
    } else if (key == u"alt") {
        if (currentId < 0)
            return false;
        m_languages[size_t(currentId)].alternativeName = value;
    } else if (key == u"delay") {
        // Delays add up: 500 followed by -200 shifts the later timestamps by 300. The limit
        // applies to the sum, not only to the single line.
        const std::optional<int64_t> time = currentId < 0 ? std::nullopt : ReadVobSubTime(value, false);
        if (!time || std::abs(delay + *time) > kMostVobSubTime)
            return false;
        delay += *time;
    } else if (key == u"timestamp") {
        const qsizetype at = lower.indexOf(u"filepos:");
        const std::optional<int64_t> time = currentId < 0 ? std::nullopt : ReadVobSubTime(value, false);
        uint64_t position = 0;
        if (!time || at < 0 || std::sscanf(Latin(lower.mid(at + 8)).constData(), "%" SCNx64, &position) != 1)
            return false;
        SubLanguage& language = m_languages[size_t(currentId)];
        // The position is hexadecimal. Masking off the top bit keeps it from turning negative as a
        // signed number; GetPacket checks it against the stream's size.
        SubEntry entry{.filePosition = int64_t(position & (~uint64_t(0) >> 1)),
                       .start = delay + *time,
                       .vobId = IdOf(vobId),
                       .cellId = IdOf(cellId),
                       .cellTimeStamp = cellTimeStamp,
                       .valid = true};
        // A negative delay could put an entry before its predecessor, and FrameIndexAt relies on
        // ascending starts. With a previous start of 10000, delay -3000 and timestamp 12000, the
        // entry would start at 9000; the delay becomes -2000 and the start 10000, and later
        // entries keep the new delay.
        if (delay < 0 && !language.entries.empty() && language.entries.back().start > entry.start) {
            delay += language.entries.back().start - entry.start;
            entry.start = language.entries.back().start;
        }
        language.entries.push_back(entry);
    } else {
        return false;
    }
    return true;
}

// Follows two big-endian numbers to the palette: a sector at 0xCC, then an offset within that
// sector's data. Sector 1 and offset 16 put the 16 colours at 2048 + 16 + 0xA4 = 2228.
bool CVobSubFile::ReadIfoPalette(ByteSpan ifo)
{
    const auto readAt = [&](uint64_t at, size_t count) -> std::optional<ByteSpan> {
        // Subtracting after the first test avoids a sum that could wrap around.
        if (at > ifo.size() || ifo.size() - at < count)
            return std::nullopt;
        return ifo.subspan(size_t(at), count);
    };
    // A file too short for its palette gives none.
    const std::optional<ByteSpan> sectorField = readAt(0xCC, 4);
    if (!sectorField)
        return false;
    const uint64_t sector = ByteReader(*sectorField).U32BE();
    const std::optional<ByteSpan> offsetField = readAt(sector * 2048 + 12, 4);
    if (!offsetField)
        return false;
    const uint64_t offset = ByteReader(*offsetField).U32BE();
    const std::optional<ByteSpan> entries = readAt(sector * 2048 + offset + 0xA4, 16 * 4);
    if (!entries)
        return false;
    for (size_t i = 0; i < 16; ++i) {
        // Each colour takes four bytes, of which the first is skipped; then come Y, Cr and Cb. Y
        // is stretched from 16..235 to 0..255, so 126 becomes 128, and Cr and Cb are centred on
        // 128.
        const int y = std::clamp(((*entries)[4 * i + 1] - 16) * 255 / 219, 0, 255);
        const int cr = (*entries)[4 * i + 2] - 128;
        const int cb = (*entries)[4 * i + 3] - 128;
        const auto clamp = [](double v) { return uint32_t(std::clamp(int(v), 0, 255)); };
        const uint32_t red = clamp(y + 1.4022 * cr);
        const uint32_t green = clamp(y - 0.3456 * cb - 0.7145 * cr);
        const uint32_t blue = clamp(y + 1.771 * cb);
        dvdPalette[i] = red << 16 | green << 8 | blue;
    }
    return true;
}

// Keeps packs up to the first block without a pack start, or to the end or a read error; a short
// last block stays. It still returns true when no pack was found, so the archive is not tried
// then.
bool CVobSubFile::ReadSubFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMostSubSize)
        return false;
    m_subImage.clear();
    m_subImage.reserve(size_t(file.size()));
    Bytes block(kPackSize);
    for (;;) {
        const qint64 count = file.read(reinterpret_cast<char*>(block.data()), qint64(kPackSize));
        if (count <= 0)
            break;
        const ByteSpan read = ByteSpan(block).first(size_t(count));
        if (!StartsWith(read, kPackStart))
            break;
        m_subImage.insert(m_subImage.end(), read.begin(), read.end());
    }
    return true;
}

// Takes the archive's data whole, without looking for pack starts; GetPacket checks the packs it
// uses.
bool CVobSubFile::ReadSubFromRar(const QString& path)
{
    std::optional<Bytes> sub = ReadSubFromArchive(path);
    if (!sub)
        return false;
    m_subImage = std::move(*sub);
    return true;
}

// Joins the payloads of one entry's packs into a full packet, or gives none if the stream ends too
// early. A language out of range stands for the current one.
std::optional<CVobSubFile::Packet> CVobSubFile::GetPacket(int index, int language) const
{
    if (language < 0 || language >= kLanguageCount)
        language = m_currentLanguage;
    if (language < 0 || language >= kLanguageCount)
        return std::nullopt;
    const std::vector<SubEntry>& entries = m_languages[size_t(language)].entries;
    if (index < 0 || size_t(index) >= entries.size())
        return std::nullopt;
    const int64_t position = entries[size_t(index)].filePosition;
    if (position < 0 || uint64_t(position) + kPackSize > m_subImage.size())
        return std::nullopt;
    // Here `image` is the raw stream and hides the member of that name, which holds the decoded
    // picture.
    const ByteSpan image(m_subImage);
    size_t at = size_t(position);
    ByteSpan pack = image.subspan(at, kPackSize);
    const std::optional<size_t> payload = SubpicturePayload(pack, language, true);
    if (!payload || *payload + 4 > kPackSize)
        return std::nullopt;
    Packet packet;
    // Both sizes are 16-bit big-endian and are themselves part of the packet, so copying starts at
    // them. The bytes 0x0A 0x20 mean 2592 bytes in all.
    packet.packetSize = pack[*payload] << 8 | pack[*payload + 1];
    packet.dataSize = pack[*payload + 2] << 8 | pack[*payload + 3];
    packet.bytes.reserve(size_t(packet.packetSize));
    for (std::optional<size_t> from = payload;;) {
        // Capped at what is still wanted, so padding behind the packet's end is left out.
        const size_t count = std::min(kPackSize - *from, size_t(packet.packetSize) - packet.bytes.size());
        packet.bytes.insert(packet.bytes.end(), pack.begin() + ptrdiff_t(*from),
                            pack.begin() + ptrdiff_t(*from + count));
        if (packet.bytes.size() >= size_t(packet.packetSize))
            break;
        // The rest follows in later packs of the same stream; others are passed over.
        do {
            at += kPackSize;
            if (at + kPackSize > image.size())
                return std::nullopt;
            pack = image.subspan(at, kPackSize);
            from = StartsWith(pack, kPackStart) && StartsWith(pack, kPrivateStream1, 14)
                       ? SubpicturePayload(pack, language, false)
                       : std::nullopt;
        } while (!from);
    }
    return packet;
}

// Makes `image` hold the given entry, decoding only when it does not already. The index may be -1,
// as FrameIndexAt returns it, and then gives false.
bool CVobSubFile::GetFrame(int index, int language)
{
    if (language < 0 || language >= kLanguageCount)
        language = m_currentLanguage;
    if (language < 0 || language >= kLanguageCount)
        return false;
    const std::vector<SubEntry>& entries = m_languages[size_t(language)].entries;
    if (index < 0 || size_t(index) >= entries.size())
        return false;
    if (image.language != language || image.index != index) {
        const std::optional<Packet> packet = GetPacket(index, language);
        if (!packet || packet->packetSize < 1 || packet->dataSize < 1)
            return false;
        const bool hasNext = size_t(index) + 1 < entries.size();
        image.start = entries[size_t(index)].start;
        image.duration = hasNext ? entries[size_t(index) + 1].start - image.start : kLastEntryMilliseconds;
        const bool decoded = image.Decode(packet->bytes, packet->packetSize, packet->dataSize, customPaletteOn,
                                          transparencyMask, dvdPalette, customColours, true);
        // Decoding may change the duration, so the limit of the next start is applied again.
        if (hasNext)
            image.duration = std::min(image.duration, entries[size_t(index) + 1].start - image.start);
        if (!decoded) {
            // Start and duration were already overwritten, so the old language and index must not
            // go on vouching for them.
            image.Invalidate();
            return false;
        }
        image.language = language;
        image.index = index;
    }
    // Tested on each call, also for a picture already decoded, so a change of `forcedOnly` takes
    // effect without decoding again.
    return !forcedOnly || image.forced;
}

// Finds the last entry that has started by `time`, whether or not it has ended; -1 before the
// first one. With starts 1000, 3000 and 5000, time 4000 gives index 1.
int CVobSubFile::FrameIndexAt(int64_t time) const
{
    if (m_currentLanguage < 0 || m_currentLanguage >= kLanguageCount)
        return -1;
    const std::vector<SubEntry>& entries = m_languages[size_t(m_currentLanguage)].entries;
    if (entries.empty())
        return -1;
    const int last = int(entries.size()) - 1;
    const auto start = [&](int i) { return int32_t(entries[size_t(i)].start); };
    // The search below never probes the last entry, as `high` is exclusive, so it is settled here.
    if (int32_t(time) >= start(last))
        return last;
    int low = 0, high = last, found = -1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (start(middle) == int32_t(time))
            return middle;
        if (start(middle) < int32_t(time)) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return found;
}

// Stream numbers count only languages that have entries: if these are 0 and 3, stream 1 is
// language 3. `n` goes down only at such a language, and a negative one finds nothing.
int CVobSubFile::NthLanguageWithEntries(int n) const
{
    for (int i = 0; i < kLanguageCount; ++i) {
        if (!m_languages[size_t(i)].entries.empty() && n-- == 0)
            return i;
    }
    return -1;
}

int CVobSubFile::GetStreamCount()
{
    return int(std::ranges::count_if(m_languages, [](const SubLanguage& l) { return !l.entries.empty(); }));
}

Result<SubStreamInfo> CVobSubFile::GetStreamInfo(int index)
{
    const int language = index < 0 ? -1 : NthLanguageWithEntries(index);
    if (language < 0)
        return Failure{E_FAIL};
    return SubStreamInfo{m_languages[size_t(language)].alternativeName, 0};
}

// The reverse of NthLanguageWithEntries: with entries in languages 0 and 3, current language 3
// gives stream 1. No current language gives 0.
int CVobSubFile::GetStream()
{
    int before = 0;
    for (int i = 0; i < m_currentLanguage && i < kLanguageCount; ++i)
        before += m_languages[size_t(i)].entries.empty() ? 0 : 1;
    return before;
}

// A negative index picks the first language with entries, and is no error when there is none.
HRESULT CVobSubFile::SetStream(int index)
{
    const int language = NthLanguageWithEntries(std::max(index, 0));
    if (language < 0)
        return index < 0 ? S_OK : E_FAIL;
    m_currentLanguage = language;
    image.Invalidate();
    return S_OK;
}

HRESULT CVobSubFile::Reload()
{
    // Tested before Open, which closes the file at once: if the index is gone, the loaded subtitle
    // stays usable.
    if (m_title.isEmpty() || !QFileInfo::exists(VobSubPartPath(m_title, ".idx")))
        return E_FAIL;
    return Open(m_title) ? S_OK : E_FAIL;
}

// Times come in units of 100 ns and entries are in milliseconds. A position is the entry's index
// plus one: if entry 4 has ended by `time`, entry 5 is tried and the result is 6.
SubPosition CVobSubFile::GetStartPosition(REFERENCE_TIME time, double)
{
    const int64_t t = time / 10000;
    int i = FrameIndexAt(t);
    if (!GetFrame(i))
        return kNoSubPosition;
    if (t >= image.start + image.duration) {
        ++i;
        if (!GetFrame(i))
            return kNoSubPosition;
    }
    return SubPosition(i + 1);
}

SubPosition CVobSubFile::GetNextPosition(SubPosition position)
{
    // `position` is already the index of the following entry, since positions run one ahead of
    // indices.
    return position > 0 && position < INT_MAX && GetFrame(int(position)) ? position + 1 : kNoSubPosition;
}

REFERENCE_TIME CVobSubFile::GetStart(SubPosition position, double)
{
    // GetFrame has to run first, as it loads the entry whose start is then read from `image`.
    return position > 0 && position <= INT_MAX && GetFrame(int(position - 1)) ? 10000 * image.start : 0;
}

REFERENCE_TIME CVobSubFile::GetStop(SubPosition position, double)
{
    return position > 0 && position <= INT_MAX && GetFrame(int(position - 1)) ? 10000 * (image.start + image.duration)
                                                                              : 0;
}

HRESULT CVobSubFile::Render(const SubPicBufferDesc& target, REFERENCE_TIME time, double, QRect& bounds)
{
    // Emptied first, so a failed call leaves no old rectangle behind.
    bounds = QRect();
    if (target.pitch != 0 && target.pitch < 4 * target.width)
        return E_INVALIDARG;
    const int64_t t = time / 10000;
    // FrameIndexAt also returns entries that are over, hence the test of the end: a picture from
    // 1000 lasting 2000 ms is no longer drawn at 3000.
    if (!GetFrame(FrameIndexAt(t)) || t >= image.start + image.duration)
        return E_FAIL;
    return CVobSubSettings::Render(target, bounds);
}
