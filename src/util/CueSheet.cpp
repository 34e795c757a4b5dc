/*
 * Reads cue sheets line by line and finds where a track's samples lie in its data file.
 * ReadSeparateFileSheet first has CueSheetWithinLimits check the track numbers, then collects
 * titles, files and start offsets into a CueSheet; ReadCueTrackData takes one track of that sheet
 * and works out its byte range. Offsets in the sheet count from the first sample, not from the
 * file's start, so the place of a WAVE file's samples is added only in this last step.
 */
#include "util/CueSheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr qint64 kLargestSheet = 1 << 20;
constexpr int kSectorSize = 2352;
constexpr int kFramesPerSecond = 75;
constexpr int kMostTracks = 99;
constexpr int kWaveChannels = 2;
constexpr int kWaveRate = 44100;
constexpr int kWaveBits = 16;

std::optional<QByteArray> SheetText(const QString& path)
{
    QFile sheet(path);
    if (sheet.size() > kLargestSheet || !sheet.open(QIODevice::ReadOnly))
        return std::nullopt;
    return sheet.readAll();
}

/// A line's keyword, upper case, and the rest of it.
std::pair<QByteArray, QByteArray> Split(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    const qsizetype space = trimmed.indexOf(' ');
    const qsizetype tab = trimmed.indexOf('\t');
    // The nearer of space and tab, or -1 when the line has neither and is all keyword.
    const qsizetype end = space < 0 ? tab : tab < 0 ? space : std::min(space, tab);
    if (end < 0)
        return {trimmed.toUpper(), {}};
    return {trimmed.left(end).toUpper(), trimmed.mid(end + 1).trimmed()};
}

/// A quoted or plain value, and what follows it.
std::pair<QString, QByteArray> Value(const QByteArray& rest)
{
    // A quote that isn't closed takes the rest of the line.
    if (rest.startsWith('"')) {
        const qsizetype close = rest.indexOf('"', 1);
        if (close < 0)
            return {QString::fromUtf8(rest.mid(1)), {}};
        return {QString::fromUtf8(rest.mid(1, close - 1)), rest.mid(close + 1).trimmed()};
    }
    const QList<QByteArray> words = rest.simplified().split(' ');
    // Cutting by the first word's length relies on the rest having no leading white space, as
    // Split returns it.
    return {QString::fromUtf8(words.value(0)), rest.mid(words.value(0).size()).trimmed()};
}

std::optional<int64_t> SectorOf(const QByteArray& time)
{
    static const QRegularExpression kTime(QStringLiteral(R"(^(\d+):(\d{1,2}):(\d{1,2})$)"));
    const QRegularExpressionMatch match = kTime.match(QString::fromLatin1(time));
    if (!match.hasMatch())
        return std::nullopt;
    const int64_t minutes = match.captured(1).toLongLong();
    const int seconds = match.captured(2).toInt();
    const int frames = match.captured(3).toInt();
    if (minutes > 999 || seconds >= 60 || frames >= kFramesPerSecond)
        return std::nullopt;
    // 02:10:30 is (2 * 60 + 10) * 75 + 30, sector 9780.
    return (minutes * 60 + seconds) * kFramesPerSecond + frames;
}

// Reads little-endian, from the highest byte down: 44 AC 00 00 gives 0xAC44, which is 44100. The
// caller makes sure that the bytes are there.
uint32_t Le(const QByteArray& bytes, qsizetype at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

/// Where the samples of a WAVE file of CD audio lie: after its "fmt " chunk, its "data" chunk.
std::optional<std::pair<int64_t, int64_t>> WaveSamples(QFile& file)
{
    constexpr int kChunkHead = 8;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    bool format = false;
    for (int64_t at = 12; at + kChunkHead <= file.size();) {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray chunk = file.read(kChunkHead);
        if (chunk.size() < kChunkHead)
            return std::nullopt;
        const int64_t size = Le(chunk, 4, 4);
        if (chunk.startsWith("fmt ")) {
            // Reads just the 16 bytes that a PCM format needs; a longer chunk is skipped by its
            // size.
            const QByteArray fmt = file.read(16);
            format = fmt.size() == 16 && Le(fmt, 0, 2) == 1 && Le(fmt, 2, 2) == kWaveChannels &&
                     Le(fmt, 4, 4) == kWaveRate && Le(fmt, 14, 2) == kWaveBits;
            if (!format)
                return std::nullopt;
        } else if (chunk.startsWith("data")) {
            if (!format)
                return std::nullopt;
            // A writer that could not seek back leaves the length unknown; the samples run to the file's end.
            const int64_t rest = file.size() - at - kChunkHead;
            return std::pair{at + kChunkHead, size == 0 || size == 0xFFFFFFFF ? rest : std::min(size, rest)};
        }
        // Chunks are padded to even lengths: one at 12 with 25 bytes puts the next at 12 + 8 + 25
        // + 1 = 46. The head alone moves the loop on, so a size of 0 can't stall it.
        at += kChunkHead + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace

bool CueSheetWithinLimits(const QString& path)
{
    const std::optional<QByteArray> text = SheetText(path);
    if (!text)
        return false;
    bool file = false;
    int last = 0;
    for (const QByteArray& line : text->split('\n')) {
        const QList<QByteArray> words = line.simplified().toUpper().split(' ');
        if (words.front() == "FILE")
            file = true;
        if (!words.front().startsWith("TRACK"))
            continue;
        // The first track may have any number from 1 to 99, and a later one must be one higher
        // than the track before: 5, 6, 7 passes, 1, 3 does not. A last of 0 means no track yet.
        bool ok = false;
        const int number = words.value(1).toInt(&ok);
        if (!file || words.front() != "TRACK" || !ok || number < 1 || number > kMostTracks ||
            (last && number != last + 1))
            return false;
        last = number;
    }
    return true;
}

std::optional<CueSheet> ReadSeparateFileSheet(const QString& path)
{
    // Must come first: the track numbers below are converted without a check of their own.
    if (!CueSheetWithinLimits(path))
        return std::nullopt;
    const std::optional<QByteArray> text = SheetText(path);
    const QDir folder = QFileInfo(path).absoluteDir();
    CueSheet sheet;
    QString file;
    bool wave = false;
    QStringList files;
    for (const QByteArray& line : text->split('\n')) {
        const auto [keyword, rest] = Split(line);
        if (keyword == "FILE") {
            const auto [name, kind] = Value(rest);
            file = QDir::cleanPath(folder.absoluteFilePath(name));
            wave = kind.trimmed().toUpper() == "WAVE";
            if (!files.contains(file))
                files += file;
        } else if (keyword == "TRACK") {
            // A track takes the latest FILE, and -1 marks that no index has set its start yet.
            const QList<QByteArray> words = rest.simplified().toUpper().split(' ');
            sheet.tracks.push_back({.number = words.value(0).toInt(),
                                    .audio = words.value(1) == "AUDIO",
                                    .file = file,
                                    .wave = wave,
                                    .start = -1});
        } else if (keyword == "INDEX" && !sheet.tracks.empty()) {
            // Indexes above 1 leave the track's start alone, though their time must still parse. A
            // start of 00:02:00 is sector 150, byte 352800.
            const QList<QByteArray> words = rest.simplified().split(' ');
            const std::optional<int64_t> sector = SectorOf(words.value(1));
            const int index = words.value(0).toInt();
            if (!sector)
                return std::nullopt;
            // The track starts at its first index, or at its pre-gap's when it has none.
            if (index == 1 || (index == 0 && sheet.tracks.back().start < 0))
                sheet.tracks.back().start = *sector * kSectorSize;
        } else if (keyword == "TITLE" || keyword == "PERFORMER") {
            const QString value = Value(rest).first;
            // Before the first track these lines describe the whole sheet, after it the latest
            // track.
            QString& field = sheet.tracks.empty()
                                 ? (keyword == "TITLE" ? sheet.title : sheet.performer)
                                 : (keyword == "TITLE" ? sheet.tracks.back().title : sheet.tracks.back().performer);
            field = value;
        }
    }
    // For disc.cue this is disc.bin in the same folder. A sheet that names only that file, and not
    // as WAVE, is left to the CD library.
    const QString namesake = QDir::cleanPath(folder.absoluteFilePath(QFileInfo(path).completeBaseName() + ".bin"));
    if (sheet.tracks.empty() || (files.size() == 1 && files.front() == namesake && !wave))
        return std::nullopt;
    for (CueTrack& track : sheet.tracks) {
        if (track.start < 0)
            return std::nullopt;
    }
    return sheet;
}

std::optional<CueTrackData> ReadCueTrackData(const CueSheet& sheet, int number)
{
    const auto track = std::ranges::find(sheet.tracks, number, &CueTrack::number);
    if (track == sheet.tracks.end())
        return std::nullopt;
    QFile file(track->file);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::pair<int64_t, int64_t> samples{0, file.size()};
    if (track->wave) {
        const auto found = WaveSamples(file);
        if (!found)
            return std::nullopt;
        samples = *found;
    }
    // Both ends count from the first sample. With tracks at 0 and 352800 in one WAVE file whose
    // samples begin at byte 44, track 1 gets offset 44 and length 352800, and track 2 gets offset
    // 352844 and the rest.
    int64_t end = samples.second;
    if (const auto next = std::next(track); next != sheet.tracks.end() && next->file == track->file)
        end = std::min(end, next->start);
    if (track->start >= end)
        return std::nullopt;
    return CueTrackData{samples.first + track->start, end - track->start};
}
