// Audio-CD tracks of .cue/.bin images that the tests write: their samples, texts and failures, through graph-probe.

#include "filters/containers/cdda/CDDAReader.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "util/Disc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace {

/// Three tones of 83, 90 and 98 sectors, one after the other.
QString ThreeTrackBin()
{
    // CD audio has 44100 stereo frames of 4 bytes a second, which is 75 sectors of 2352 bytes. The
    // 1.1 s tone gives 194040 bytes, 82.5 sectors, so 1176 zero bytes fill its last one. The outer
    // `% 2352` adds nothing to a tone that already ends on a sector, as the 1.2 s one does with
    // exactly 90.
    return Fixture("three-tracks.bin", R"(
for i in 1 2 3; do
    ffmpeg -v error -f lavfi -i "sine=frequency=$((300 * i)):duration=1.$i" -ac 2 -ar 44100 -f s16le t$i.raw
    size=$(stat -c %s t$i.raw)
    head -c $(( (2352 - size % 2352) % 2352 )) /dev/zero >> t$i.raw
done
cat t1.raw t2.raw t3.raw > "$OUT"
)");
}

// Must agree with the durations in ThreeTrackBin and with the index times in Sheet: 00:01:08 is 75
// + 8 = 83 sectors, and 00:02:23 is 150 + 23 = 173 = 83 + 90.
constexpr int kSectors[] = {83, 90, 98};

/// A copy of the image in a folder of its own, with a sheet whose second track is of `secondKind`.
QString Sheet(const QString& name, const QString& secondKind = "AUDIO", int64_t cutBinTo = -1)
{
    // Each name gets its own folder, because one test shortens disc.bin while a track of it is
    // open, and the others must not see that.
    const QString folder = ScratchPath(name);
    QDir().mkpath(folder);
    Bytes bin = FileContents(ThreeTrackBin());
    // A negative value keeps the whole image. The callers cut at 133 sectors, which lies inside
    // the second track (83 to 173).
    if (cutBinTo >= 0)
        bin.resize(size_t(cutBinTo));
    ScratchFile(name + "/disc.bin", bin);
    // Track 3 has no PERFORMER line on purpose: a test expects the album's in its place. Index
    // times are minutes, seconds and frames of 1/75 s, counted from the start of the bin.
    const QString sheet = QStringLiteral(R"(TITLE "Album Name"
PERFORMER "Album Artist"
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    TITLE "First Song"
    PERFORMER "Singer One"
    INDEX 01 00:00:00
  TRACK 02 %1
    TITLE "Second Song"
    PERFORMER "Singer Two"
    INDEX 01 00:01:08
  TRACK 03 AUDIO
    TITLE "Third Song"
    INDEX 01 00:02:23
)")
                              .arg(secondKind);
    // Both temporaries of toUtf8() live until ScratchFile returns, so the span stays valid for the
    // call. A span stored in a variable first would point at freed bytes.
    return ScratchFile(name + "/disc.cue", ByteSpan(reinterpret_cast<const uint8_t*>(sheet.toUtf8().constData()),
                                                    size_t(sheet.toUtf8().size())));
}

} // namespace

// A track is addressed as a file inside the sheet, as if disc.cue were a folder. The middle track
// is taken because a wrong start or a wrong end would both show in its samples.
TEST(CdAudio, TrackIsTheBinsSamplesWithItsTexts)
{
    const QString cue = Sheet("plain");
    const QString track = cue + "/track02.cda";
    const QString wav = ScratchPath("track02.wav");
    OutputOf({"graph-probe", track, "audio", wav});
    // ffmpeg drops the WAVE header here, so that what is left can be compared with the bin
    // directly.
    const QByteArray pcm = FfmpegOutput("-i " + Quoted(wav) + " -f s16le");
    const Bytes bin = FileContents(ThreeTrackBin());
    // The track starts at byte 83 * 2352 = 195216 and is 90 * 2352 = 211680 bytes long.
    const size_t start = size_t(kSectors[0]) * cdda::kSectorSize;
    const size_t length = size_t(kSectors[1]) * cdda::kSectorSize;
    // Stops the test on a wrong size, since memcmp reads `length` bytes from both buffers.
    ASSERT_EQ(size_t(pcm.size()), length);
    EXPECT_EQ(std::memcmp(pcm.constData(), bin.data() + start, length), 0);

    const std::string tags = OutputOf({"graph-probe", track, "tags"}).toStdString();
    EXPECT_THAT(tags, HasSubstr("title=Second Song\n"));
    EXPECT_THAT(tags, HasSubstr("author=Singer Two\n"));
    // The third track has no performer of its own and takes the album's.
    EXPECT_THAT(OutputOf({"graph-probe", cue + "/track03.cda", "tags"}).toStdString(),
                HasSubstr("author=Album Artist\n"));

    EXPECT_EQ(ClassifyDisc({.device = cue}).files,
              QStringList({cue + "/track01.cda", cue + "/track02.cda", cue + "/track03.cda"}));
}

// Covers a data track, a track that the image cuts short, a number that the sheet does not have,
// and a name without a number.
TEST(CdAudio, DataTracksCutImagesAndMissingTracksFail)
{
    const QString data = Sheet("data", "MODE1/2352");
    // The data track is left out of the list, but the one after it keeps its number from the
    // sheet: track03, not track02.
    EXPECT_EQ(ClassifyDisc({.device = data}).files, QStringList({data + "/track01.cda", data + "/track03.cda"}));
    // The bin ends inside the second track.
    const int64_t cut = int64_t(kSectors[0] + 50) * cdda::kSectorSize;
    for (const QString& track : {data + "/track02.cda", Sheet("cut", "AUDIO", cut) + "/track02.cda",
                                 Sheet("missing") + "/track04.cda", Sheet("none") + "/track.cda"}) {
        const ProcessResult result = RunProcess({"graph-probe", track, "audio", ScratchPath("failed.wav")});
        EXPECT_NE(result.exitCode, 0) << track.toStdString();
        // Codes from 128 up are the shell's way to report death by a signal, so this asks for an
        // orderly failure and not a crash.
        EXPECT_LT(result.exitCode, 128) << track.toStdString();
    }
}

// Reads the track without a graph. The stream presents it as a WAVE file: a header, then the
// samples.
TEST(CdAudio, StreamEndsAtItsSizeAndFailsOnASectorItCannotRead)
{
    const QString cue = Sheet("stream");
    CCDDAStream stream;
    ASSERT_TRUE(stream.Open(cue + "/track03.cda"));
    const int64_t size = stream.GetSize().total;
    EXPECT_EQ(size, int64_t(kSectors[2]) * cdda::kSectorSize + cdda::kHeaderSize);
    // Held until the end of the test, over each later change of position and the read that depends
    // on it.
    const std::lock_guard lock(stream.Lock());
    EXPECT_EQ(stream.SetPosition(size), S_OK);
    // The end itself is a valid position, from which nothing is left to read; one byte further is
    // refused with S_FALSE.
    EXPECT_EQ(stream.SetPosition(size + 1), S_FALSE);

    // Header and samples in one read, and a short read at the end.
    Bytes buffer(100);
    ASSERT_EQ(stream.SetPosition(0), S_OK);
    ASSERT_EQ(stream.Read(buffer, false)->count, 100u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4, "RIFF"));
    ASSERT_EQ(stream.SetPosition(size - 10), S_OK);
    // Ten of the 100 bytes asked for are left, and `count` says so: a short read at the end is a
    // success.
    EXPECT_EQ(stream.Read(buffer, false)->count, 10u);

    // The image loses its last track while it plays.
    QFile::resize(cue.section('/', 0, -2) + "/disc.bin", int64_t(kSectors[0] + kSectors[1] + 5) * cdda::kSectorSize);
    // The bin now ends 5 sectors into the third track, and this position is 20 sectors into it.
    // Moving there still succeeds, as the position lies within the size found at opening; it is
    // the read that has to fail, with no result at all instead of a short one.
    ASSERT_EQ(stream.SetPosition(cdda::kHeaderSize + 20 * cdda::kSectorSize), S_OK);
    EXPECT_FALSE(stream.Read(buffer, false));
}

// `copy` writes the stream as it is, so the file must be the header plus 98 * 2352 = 230496 bytes
// of samples.
TEST(CdAudio, TrackIsSavedAsAWaveOfItsLength)
{
    const QString cue = Sheet("saved");
    const QString wav = ScratchPath("saved-track03.wav");
    const ProcessResult result = RunProcess({"graph-probe", cue + "/track03.cda", "copy", wav});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const size_t length = size_t(kSectors[2]) * cdda::kSectorSize;
    EXPECT_EQ(QFileInfo(wav).size(), qint64(length + cdda::kHeaderSize));
    const QByteArray pcm = FfmpegOutput("-i " + Quoted(wav) + " -f s16le");
    const Bytes bin = FileContents(ThreeTrackBin());
    ASSERT_EQ(size_t(pcm.size()), length);
    // The third track begins after 83 + 90 = 173 sectors, at byte 406896.
    EXPECT_EQ(std::memcmp(pcm.constData(), bin.data() + size_t(kSectors[0] + kSectors[1]) * cdda::kSectorSize, length),
              0);

    // A data track, and a track that the image ends inside.
    const int64_t cut = int64_t(kSectors[0] + 50) * cdda::kSectorSize;
    for (const QString& track :
         {Sheet("saved-data", "MODE1/2352") + "/track02.cda", Sheet("saved-cut", "AUDIO", cut) + "/track02.cda"}) {
        const ProcessResult failed = RunProcess({"graph-probe", track, "copy", ScratchPath("failed-copy.wav")});
        // Exactly 1, graph-probe's own failure code, so that a crash does not pass for a refusal.
        EXPECT_EQ(failed.exitCode, 1) << track.toStdString() << failed.errors.toStdString();
    }
}

TEST(CdAudio, SheetWithAFilePerTrackPlaysEachTrackFromItsFile)
{
    // The three tones, one file each, as rippers write them: raw files, and WAVE files whose lengths are not whole
    // sectors; the second sheet names a data track too.
    const QString folder = ScratchPath("per-track");
    QDir().mkpath(folder);
    const Bytes bin = FileContents(ThreeTrackBin());
    size_t start = 0;
    std::vector<Bytes> tones;
    for (int i = 0; i < 3; ++i) {
        // The second tone loses 1000 bytes and ends inside its 90th sector: 210680 bytes are about
        // 89.6 sectors. 1000 is a multiple of 4, so no stereo frame is split.
        const size_t length = size_t(kSectors[i]) * cdda::kSectorSize - (i == 1 ? 1000 : 0);
        tones.emplace_back(bin.begin() + ptrdiff_t(start), bin.begin() + ptrdiff_t(start + length));
        // Moves on by the full length even after the shortened tone, or the third would start 1000
        // bytes early.
        start += size_t(kSectors[i]) * cdda::kSectorSize;
        const QString raw = ScratchFile(QString("per-track/%1.raw").arg(i + 1), tones.back());
        RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ac", "2", "-ar", "44100", "-i", raw,
                    folder + QString("/%1 song.wav").arg(i + 1)});
    }
    // Writes a sheet in which track i plays from the file "i" + `suffix`. Each index is 00:00:00,
    // as it counts from the start of the track's own file. `second` is the kind of track 2; the
    // other two are audio.
    const auto write = [&](const QString& name, const QString& kind, const QString& suffix, const QString& second) {
        QString text = "TITLE \"Album Name\"\nPERFORMER \"Album Artist\"\n";
        for (int i = 1; i <= 3; ++i) {
            // Each arg() fills the lowest place markers left: first both %1, then %2 and %3
            // together, then %4 with the number padded to two digits, such as 02, and %5 last. The
            // order of the calls therefore matters.
            text += QString("FILE \"%1%2\" %3\n  TRACK %4 %5\n    TITLE \"Song %1\"\n    INDEX 01 00:00:00\n")
                        .arg(i)
                        .arg(suffix, kind)
                        .arg(i, 2, 10, QChar(u'0'))
                        .arg(i == 2 ? second : QString("AUDIO"));
        }
        const QByteArray utf8 = text.toUtf8();
        return ScratchFile("per-track/" + name,
                           ByteSpan(reinterpret_cast<const uint8_t*>(utf8.constData()), size_t(utf8.size())));
    };
    // The same expectations hold for both sheets, so the header of a WAVE file must not turn up
    // among the samples.
    for (const QString& cue :
         {write("raw.cue", "BINARY", ".raw", "AUDIO"), write("wave.cue", "WAVE", " song.wav", "AUDIO")}) {
        SCOPED_TRACE(cue.toStdString());
        EXPECT_EQ(ClassifyDisc({.device = cue}).files,
                  QStringList({cue + "/track01.cda", cue + "/track02.cda", cue + "/track03.cda"}));
        const QString wav = ScratchPath("per-track-02.wav");
        ASSERT_EQ(RunProcess({"graph-probe", cue + "/track02.cda", "audio", wav}).exitCode, 0);
        const QByteArray pcm = FfmpegOutput("-i " + Quoted(wav) + " -f s16le");
        // 210680 bytes: the last, partial sector is neither dropped nor filled up.
        ASSERT_EQ(size_t(pcm.size()), tones[1].size());
        EXPECT_EQ(std::memcmp(pcm.constData(), tones[1].data(), tones[1].size()), 0);
        const std::string tags = OutputOf({"graph-probe", cue + "/track02.cda", "tags"}).toStdString();
        EXPECT_THAT(tags, HasSubstr("title=Song 2\n"));
        EXPECT_THAT(tags, HasSubstr("author=Album Artist\n"));
        const QString copy = ScratchPath("per-track-03.wav");
        ASSERT_EQ(RunProcess({"graph-probe", cue + "/track03.cda", "copy", copy}).exitCode, 0);
        EXPECT_EQ(QFileInfo(copy).size(), qint64(tones[2].size() + cdda::kHeaderSize));
    }

    // A data track, a track whose file is missing, and a WAVE file that is not CD audio.
    const QString data = write("data.cue", "BINARY", ".raw", "MODE1/2352");
    EXPECT_EQ(ClassifyDisc({.device = data}).files, QStringList({data + "/track01.cda", data + "/track03.cda"}));
    const QString missing = write("missing.cue", "BINARY", ".absent", "AUDIO");
    // With no track's file present the list is empty.
    EXPECT_TRUE(ClassifyDisc({.device = missing}).files.isEmpty());
    // One channel at 48000 Hz, where CD audio has two at 44100. The name fits track 2 of mono.cue,
    // the one track of that sheet that is tried below.
    RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-ar", "48000",
                folder + "/2 mono.wav"});
    const QString mono = write("mono.cue", "WAVE", " mono.wav", "AUDIO");
    for (const QString& track : {data + "/track02.cda", missing + "/track01.cda", mono + "/track02.cda"}) {
        const ProcessResult result = RunProcess({"graph-probe", track, "audio", ScratchPath("failed.wav")});
        EXPECT_EQ(result.exitCode, 1) << track.toStdString() << result.errors.toStdString();
    }
}
