// A Matroska file remuxed to DSM, read back and written out stream by stream, judged by ffmpeg.

#include "filters/splitters/dsm/DSMSplitterFilter.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QDir>

#include <gmock/gmock.h>

namespace {

/// H.264, AAC, PCM and SRT, with a title, two chapters and an attached font.
QString Source()
{
    return Fixture("film.mkv", R"(
printf '1\n00:00:00,500 --> 00:00:01,500\nHello\n\n2\n00:00:02,000 --> 00:00:03,000\nWorld\n\n' > s.srt
printf ';FFMETADATA1\ntitle=The film\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=Start\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=4000\ntitle=Later\n' > meta.txt
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf font.ttf
ffmpeg -v error -f lavfi -i testsrc2=s=160x120:r=25:d=4 -f lavfi -i sine=440:r=48000:d=4 -f lavfi -i sine=880:r=48000:d=4 \
    -i s.srt -i meta.txt -map 0 -map 1 -map 2 -map 3 -map_metadata 4 -map_chapters 4 \
    -attach font.ttf -metadata:s:t mimetype=application/x-truetype-font \
    -c:v libx264 -g 25 -bf 2 -c:a:0 aac -c:a:1 pcm_s16le -c:s srt "$OUT"
)");
}

QString Remuxed()
{
    const QString path = ScratchPath("film.dsm");
    if (!QFile::exists(path)) {
        const ProcessResult result = RunProcess({"graph-probe", Source(), "remux", path});
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    }
    return path;
}

/// The stream's packets as `ffmpeg -c copy -f data` gives them, after `options`.
QByteArray CopiedData(const QString& path, int stream, const QString& options = {})
{
    return FfmpegOutput(
        QStringLiteral("-i %1 -map 0:%2 -c copy %3 -f data").arg(Quoted(path)).arg(stream).arg(options));
}

/// The checksums of the decoded frames, without their times.
QStringList FrameHashes(const QString& path, const QString& stream)
{
    QStringList hashes;
    for (const QByteArray& line :
         FfmpegOutput(QStringLiteral("-i %1 -map 0:%2 -f framemd5").arg(Quoted(path), stream)).split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            hashes.push_back(QString::fromLatin1(line).section(u',', -1).trimmed());
    }
    return hashes;
}

} // namespace

TEST(DsmRemux, EachStreamKeepsTheSourcesPackets)
{
    const QString dump = ScratchPath("dump");
    const ProcessResult result = RunProcess({"graph-probe", Remuxed(), "packets", "--dump", dump});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const std::pair<const char*, int> streams[] = {{"video0", 0}, {"audio0", 1}, {"audio1", 2}, {"subtitle0", 3}};
    for (const auto& [name, index] : streams) {
        QFile file(QDir(dump).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray ours = file.readAll();
        EXPECT_FALSE(ours.isEmpty()) << name;
        EXPECT_TRUE(ours == CopiedData(Source(), index)) << name;
    }
}

TEST(DsmRemux, ExtractedStreamsAreWhatFfmpegReadsFromTheSource)
{
    const QString folder = ScratchPath("streams");
    const ProcessResult result = RunProcess({"graph-probe", Remuxed(), "extract", folder});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QDir out(folder);
    EXPECT_THAT(out.entryList(QDir::Files), testing::ElementsAre("0.h264", "1.aac", "2.wav", "3.srt"));

    const QStringList frames = FrameHashes(Source(), "0");
    EXPECT_EQ(frames.size(), 100);
    EXPECT_EQ(FrameHashes(out.filePath("0.h264"), "0"), frames);
    // ffmpeg keeps the ADTS headers in the packets it reads.
    EXPECT_TRUE(CopiedData(out.filePath("1.aac"), 0, "-bsf:a aac_adtstoasc") == CopiedData(Source(), 1));
    EXPECT_TRUE(CopiedData(out.filePath("2.wav"), 0) == CopiedData(Source(), 2));
    EXPECT_TRUE(CopiedData(out.filePath("3.srt"), 0) == CopiedData(Source(), 3));
    EXPECT_EQ(FfmpegOutput("-v error -i " + Quoted(out.filePath("2.wav")) + " -f null"), "");
}

TEST(DsmRemux, SeeksLandOnAKeyFrameAtOrBeforeTheTarget)
{
    // Pictures before the key frame may come first, as they lie in the file; the key frame is the one to show.
    for (const char* target : {"0.3", "1.0", "2.5", "3.9"}) {
        const QByteArray lines = OutputOf({"graph-probe", Remuxed(), "packets", "--seek", target});
        std::optional<REFERENCE_TIME> keyFrame;
        for (const QByteArray& line : lines.split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 5 && fields[0] == "video" && fields[4] == "1") {
                keyFrame = fields[2].toLongLong();
                break;
            }
        }
        ASSERT_TRUE(keyFrame) << target;
        EXPECT_LE(*keyFrame, 0) << target;
        EXPECT_GT(*keyFrame, -kUnitsPerSecond) << target << ": more than a key frame's span before";
    }
}

TEST(DsmRemux, PropertiesChaptersAndTheFontSurvive)
{
    const auto splitter = MakeCom<CDSMSourceFilter>();
    DemuxRun run(splitter, Remuxed());
    EXPECT_EQ(splitter->GetProperty("TITL"), "The film");
    ASSERT_EQ(splitter->GetChapterCount(), 2);
    EXPECT_EQ(splitter->GetChapter(1)->name, "Later");
    // Less the 21 ms by which the source's first picture comes late, as the Matroska splitter gives it.
    EXPECT_NEAR(double(splitter->GetChapter(1)->start), double(2 * kUnitsPerSecond), 250000);
    ASSERT_EQ(splitter->GetResourceCount(), 1);
    const CDSMResource font = *splitter->GetResource(0);
    EXPECT_EQ(font.mime, "application/x-truetype-font");
    EXPECT_EQ(font.data, FileContents("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
}
