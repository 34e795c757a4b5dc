// VobSub pictures made by spumux, muxed by ffmpeg and extracted by mkvextract, drawn by graph-probe's `subtitle`
// beside ffmpeg's overlay of the same index; and the pair that `save` writes, as ffmpeg reads it.

#include "support/Archives.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gmock/gmock.h>

namespace {

/// Two pictures in three colours each, at 1 to 2.5 s and 3 to 5 s, with a palette whose first colour is not black.
QString FilmIndex()
{
    // spumux turns the two PNGs into DVD subpictures, and mkvextract writes them out as an index
    // and a .sub. The sed line puts a size and a palette of known colours into the index. The .sub
    // is renamed so that its base name matches the index, before mkvmerge reads the pair. There -S
    // leaves out film.mkv's own subtitles, so stream.mkv carries just the track with the new
    // palette.
    return Fixture("film.idx", R"(
ffmpeg -v error -f lavfi -i color=c=black:s=720x480:r=25:d=6 -c:v mpeg2video -f dvd film.mpg
inside='between(X,210,309)*between(Y,390,419)'
ffmpeg -v error -f lavfi -i "color=c=black:s=720x480,format=rgba,geq=r=255:g='255*(1-$inside)':b='255*(1-$inside)':a='255*between(X,200,499)*between(Y,380,429)'" -frames:v 1 one.png
inside='between(X,120,179)*between(Y,320,359)'
ffmpeg -v error -f lavfi -i "color=c=black:s=720x480,format=rgba,geq=r='255*(1-$inside)':g='255*(1-$inside)':b='255*$inside':a='255*between(X,100,299)*between(Y,300,379)'" -frames:v 1 two.png
cat > subs.xml <<X
<subpictures><stream>
<spu start="00:00:01.00" end="00:00:02.50" image="one.png"/>
<spu start="00:00:03.00" end="00:00:05.00" image="two.png"/>
</stream></subpictures>
X
spumux -s 0 subs.xml < film.mpg > subtitled.mpg 2> spumux.log
ffmpeg -v error -fflags +genpts -i subtitled.mpg -map 0:v -map 0:s -c copy film.mkv
mkvextract film.mkv tracks 1:extracted.idx > /dev/null
sed 's/^langidx: 0$/size: 720x480\npalette: 00ff00, ffffff, ff0000, ffff00, 0000ff, 808080, 404040, c0c0c0, 800000, 008000, 000080, 808000, 800080, 008080, ff00ff, 000000\nlangidx: 0/' extracted.idx > "$OUT"
mv extracted.sub film.sub
mkvmerge -q -o stream.mkv -S film.mkv "$OUT"
)");
}

QString Sibling(const QString& path, const QString& name)
{
    return QFileInfo(path).dir().filePath(name);
}

QImage Ours(const QString& file, double seconds)
{
    // File name and time are part of the picture's name, so that the pictures of one comparison do
    // not overwrite each other.
    const QString out = ScratchPath(QStringLiteral("ours-%1-%2.png").arg(QFileInfo(file).fileName()).arg(seconds));
    OutputOf({"graph-probe", file, "subtitle", QString::number(seconds), "720x480", out});
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

QImage Ffmpegs(const QString& index, double seconds)
{
    const QString out = ScratchPath(QStringLiteral("ffmpeg-%1-%2.png").arg(QFileInfo(index).fileName()).arg(seconds));
    // As -ss stands after the inputs, ffmpeg decodes from the start and drops frames up to that
    // time, so the overlay has already seen the subtitle packet that is on show. The ground lasts
    // 6 s, longer than the last time asked for.
    OutputOf({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=black:s=720x480:r=25:d=6,format=rgb24", "-i",
              index, "-filter_complex", "[0][1:s]overlay=format=rgb", "-ss", QString::number(seconds), "-frames:v", "1",
              "-y", out});
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// `iou` is the number of pixels drawn in both pictures divided by the number drawn in either.
// `colourDifference` is the largest difference in one channel, and `opaque` counts the pixels
// drawn in either.
struct Agreement {
    double iou = 1;
    int colourDifference = 0;
    int opaque = 0;
};

/// Whether the pixel and its four neighbours are alike: the colours of edges, which the filter blends with their
/// neighbours and with the transparent ground, are not compared.
bool IsInterior(const QImage& image, int x, int y)
{
    // Pixels on the border lack a neighbour, and QImage::pixel() must not be asked for one outside
    // the picture.
    if (x == 0 || y == 0 || x + 1 >= image.width() || y + 1 >= image.height())
        return false;
    const QRgb p = image.pixel(x, y);
    return image.pixel(x - 1, y) == p && image.pixel(x + 1, y) == p && image.pixel(x, y - 1) == p &&
           image.pixel(x, y + 1) == p;
}

/// The opaque pixels are those that are not the black ground.
Agreement Compare(const QImage& a, const QImage& b)
{
    Agreement result;
    // These values fail each of the three checks in ExpectLikeFfmpeg(), so a wrong size cannot
    // pass as likeness.
    if (a.size() != b.size())
        return {0, 255, 0};
    int both = 0, either = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The channels are summed, so a ground that is slightly off black, such as 8 + 8 + 8 =
            // 24, still counts as ground.
            const bool inA = qRed(p) + qGreen(p) + qBlue(p) > 24, inB = qRed(q) + qGreen(q) + qBlue(q) > 24;
            either += inA || inB;
            both += inA && inB;
            // A pixel must be interior in both pictures, since an edge may lie one pixel further
            // in one of them.
            if (inA && inB && IsInterior(a, x, y) && IsInterior(b, x, y)) {
                result.colourDifference = std::max({result.colourDifference, std::abs(qRed(p) - qRed(q)),
                                                    std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            }
        }
    }
    result.opaque = either;
    // Two black pictures agree fully, and the case also avoids a division by zero.
    result.iou = either ? double(both) / either : 1;
    return result;
}

void ExpectLikeFfmpeg(const QString& drawn, const QString& index)
{
    // 1.5 and 2.2 s fall within the first picture, 4 s within the second.
    for (const double seconds : {1.5, 2.2, 4.0}) {
        const Agreement agreement = Compare(Ours(drawn, seconds), Ffmpegs(index, seconds));
        testing::Test::RecordProperty(QStringLiteral("at %1 s").arg(seconds).toStdString(),
                                      QStringLiteral("iou %1, colours within %2")
                                          .arg(agreement.iou)
                                          .arg(agreement.colourDifference)
                                          .toStdString());
        // Needed beside the next check: two pictures that are black or failed to load have an iou
        // of 1 but 0 opaque pixels. The boxes drawn by the fixture cover 300 x 50 = 15000 and 200
        // x 80 = 16000 pixels.
        EXPECT_GT(agreement.opaque, 1000) << seconds;
        EXPECT_GE(agreement.iou, 0.95) << seconds;
        EXPECT_LE(agreement.colourDifference, 8) << seconds;
    }
}

} // namespace

TEST(VobSub, IndexDrawsAsFfmpegOverlaysIt)
{
    ExpectLikeFfmpeg(FilmIndex(), FilmIndex());
}

TEST(VobSub, MatroskaStreamDrawsAsTheInputPinReceivesIt)
{
    // The drawn file is the Matroska one, while ffmpeg still draws the index that it was muxed
    // from.
    ExpectLikeFfmpeg(Sibling(FilmIndex(), "stream.mkv"), FilmIndex());
}

TEST(VobSub, SubInsideAStoredRarArchive)
{
    const QString index = ScratchPath("archived/film.idx");
    QDir().mkpath(QFileInfo(index).path());
    // Just the index is copied. With no film.sub beside it, the pictures have to come from
    // film.rar.
    ASSERT_TRUE(QFile::copy(FilmIndex(), index));
    QFile sub(Sibling(FilmIndex(), "film.sub"));
    ASSERT_TRUE(sub.open(QIODevice::ReadOnly));
    QFile rar(Sibling(index, "film.rar"));
    ASSERT_TRUE(rar.open(QIODevice::WriteOnly));
    rar.write(StoredRar("film.sub", sub.readAll()));
    // Closing writes out what QFile still buffers, before another process reads the archive.
    rar.close();
    ExpectLikeFfmpeg(index, FilmIndex());

    // Without a .sub entry the archive gives nothing to draw.
    ASSERT_TRUE(rar.open(QIODevice::WriteOnly));
    // Opening with WriteOnly has emptied the file, so this archive replaces the first one.
    rar.write(StoredRar("readme.txt", "nothing here"));
    rar.close();
    const ProcessResult refused =
        RunProcess({"graph-probe", index, "subtitle", "1.5", "720x480", ScratchPath("x.png")});
    EXPECT_NE(refused.exitCode, 0);
}

TEST(VobSub, SavedPairReadsBackInFfmpegWithTheSameTimesAndPictures)
{
    const QString saved = ScratchPath("saved/copy");
    QDir().mkpath(QFileInfo(saved).path());
    OutputOf({"graph-probe", FilmIndex(), "save", saved + ".idx"});
    const auto times = [](const QString& index) {
        return OutputOf(
            {"ffprobe", "-v", "error", "-show_entries", "packet=pts_time,duration_time", "-of", "csv", index});
    };
    EXPECT_EQ(times(saved + ".idx"), times(FilmIndex()));
    // Two failed reads would give equal empty texts, which the comparison above would accept.
    EXPECT_FALSE(times(FilmIndex()).isEmpty());
    // ffmpeg draws both sides here, so the pictures must be equal to the pixel, without the
    // tolerances of ExpectLikeFfmpeg().
    for (const double seconds : {1.5, 2.2, 4.0})
        EXPECT_EQ(Ffmpegs(saved + ".idx", seconds), Ffmpegs(FilmIndex(), seconds)) << seconds;
}

TEST(VobSub, BadIndexLineIsNamed)
{
    const QString index = ScratchPath("bad/film.idx");
    QDir().mkpath(QFileInfo(index).path());
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The third line has a word where a number belongs. The message has to give the file, the line
    // counted from 1, and the line's text.
    file.write("# VobSub index file, v7 (do not modify this line!)\nsize: 720x480\nscale: lots\n");
    file.close();
    const ProcessResult result = RunProcess({"graph-probe", index, "subtitle", "1", "720x480", ScratchPath("y.png")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_THAT(result.errors.toStdString(), testing::HasSubstr("film.idx, line 3: scale: lots"));
}
