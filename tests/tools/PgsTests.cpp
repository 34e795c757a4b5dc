// Blu-ray graphics subtitles: a .sup written here (ffmpeg has no encoder for them), drawn by graph-probe's
// `subtitle` from the file and from mkvmerge's Matroska, beside ffmpeg's overlay of the same file.

#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFile>
#include <QImage>

#include <gmock/gmock.h>

namespace {

void Put(QByteArray& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(value >> (8 * i)));
}

void Segment(QByteArray& sup, uint32_t pts, uint8_t type, const QByteArray& data)
{
    sup += "PG";
    Put(sup, pts, 4);
    Put(sup, 0, 4);
    Put(sup, type, 1);
    Put(sup, uint32_t(data.size()), 2);
    sup += data;
}

/// Colour 1 on the left half of each line and colour 2 on the right.
QByteArray Lines(int width, int height)
{
    QByteArray rle;
    for (int y = 0; y < height; ++y) {
        for (const int colour : {1, 2}) {
            rle += char(0);
            Put(rle, 0xC000 | (width / 2), 2);
            rle += char(colour);
        }
        rle += QByteArray(2, 0);
    }
    return rle;
}

/// A display set at `seconds`: one object of `width` by `height` at (x, y), or none to clear the screen.
void DisplaySet(QByteArray& sup, double seconds, int number, std::optional<QRect> object)
{
    const uint32_t pts = uint32_t(seconds * 90000);
    QByteArray pcs;
    Put(pcs, 720, 2);
    Put(pcs, 480, 2);
    Put(pcs, 0x10, 1);
    Put(pcs, uint32_t(number), 2);
    Put(pcs, object ? 0x80 : 0x00, 1); // an epoch starts, or the screen is cleared
    Put(pcs, 0, 1);
    Put(pcs, 0, 1);
    Put(pcs, object ? 1 : 0, 1);
    if (object) {
        Put(pcs, 0, 2);
        Put(pcs, 0, 1);
        Put(pcs, 0, 1);
        Put(pcs, uint32_t(object->x()), 2);
        Put(pcs, uint32_t(object->y()), 2);
    }
    Segment(sup, pts, 0x16, pcs);
    QByteArray wds;
    Put(wds, 1, 1);
    Put(wds, 0, 1);
    const QRect window = object.value_or(QRect(0, 0, 1, 1));
    Put(wds, uint32_t(window.x()), 2);
    Put(wds, uint32_t(window.y()), 2);
    Put(wds, uint32_t(window.width()), 2);
    Put(wds, uint32_t(window.height()), 2);
    Segment(sup, pts, 0x17, wds);
    if (object) {
        QByteArray pds;
        Put(pds, 0, 1);
        Put(pds, 0, 1);
        for (const auto& [id, y, cr, cb, alpha] :
             {std::tuple{1, 235, 128, 128, 255}, std::tuple{2, 81, 240, 90, 255}}) {
            for (const int value : {id, y, cr, cb, alpha})
                Put(pds, uint32_t(value), 1);
        }
        Segment(sup, pts, 0x14, pds);
        const QByteArray rle = Lines(object->width(), object->height());
        QByteArray ods;
        Put(ods, 0, 2);
        Put(ods, 0, 1);
        Put(ods, 0xC0, 1);
        Put(ods, uint32_t(rle.size() + 4), 3);
        Put(ods, uint32_t(object->width()), 2);
        Put(ods, uint32_t(object->height()), 2);
        ods += rle;
        Segment(sup, pts, 0x15, ods);
    }
    Segment(sup, pts, 0x80, {});
}

QString Sup()
{
    const QString path = ScratchPath("pictures.sup");
    if (!QFile::exists(path)) {
        QByteArray sup;
        DisplaySet(sup, 1, 0, QRect(100, 380, 200, 40));
        DisplaySet(sup, 3, 1, std::nullopt);
        DisplaySet(sup, 4, 2, QRect(300, 100, 120, 60));
        DisplaySet(sup, 6, 3, std::nullopt);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(sup);
    }
    return path;
}

QImage Drawn(const QStringList& command, const QString& out)
{
    OutputOf(command + QStringList{out});
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

QImage Ffmpegs(double seconds)
{
    const QString out = ScratchPath(QStringLiteral("ffmpeg-pgs-%1.png").arg(seconds));
    // In the file's own times: without -copyts ffmpeg counts the subtitles from their first.
    OutputOf({"ffmpeg", "-v", "error", "-copyts", "-f", "lavfi", "-i", "color=c=black:s=720x480:r=25:d=7,format=rgb24",
              "-i", Sup(), "-filter_complex", "[0][1:s]overlay=format=rgb", "-ss", QString::number(seconds),
              "-frames:v", "1", "-y", out});
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

int Difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max(
                {most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

} // namespace

TEST(Pgs, SupAndItsMatroskaDrawAsFfmpegOverlaysThem)
{
    const QString mkv = ScratchPath("pictures.mkv");
    // Beside a film that starts at 0, as the splitter counts its times from the first cluster.
    const QString film = ScratchPath("film.mkv");
    // In the file's own times: without -copyts ffmpeg counts the subtitles from their first.
    OutputOf({"ffmpeg", "-v", "error", "-copyts", "-f", "lavfi", "-i", "testsrc2=s=720x480:r=25:d=7", "-c:v", "mpeg4",
              film});
    OutputOf({"mkvmerge", "-q", "-o", mkv, film, Sup()});
    for (const double seconds : {1.5, 3.5, 5.5}) {
        const QImage expected = Ffmpegs(seconds);
        const QString at = QString::number(seconds);
        EXPECT_LE(
            Difference(Drawn({"graph-probe", Sup(), "subtitle", at, "720x480"}, ScratchPath("sup-" + at + ".png")),
                       expected),
            8)
            << seconds;
        EXPECT_LE(Difference(Drawn({"graph-probe", mkv, "subtitle", at, "720x480"}, ScratchPath("mkv-" + at + ".png")),
                             expected),
                  8)
            << seconds;
    }
    EXPECT_NE(Ffmpegs(1.5), Ffmpegs(3.5));
}
