// Blu-ray graphics subtitles: a .sup written here (ffmpeg has no encoder for them), drawn by graph-probe's
// `subtitle` from the file and from mkvmerge's Matroska, beside ffmpeg's overlay of the same file; and one that crops,
// forces and recolours its objects, or clips them to their windows, beside ffmpeg's overlay of a file that shows the
// same parts plainly.

#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFile>
#include <QFileInfo>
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

/// The colour index of a test picture's pixel: 1 on the left half and 2 on the right, and 3 in the bottom quarter
/// when `banded`.
int ColourAt(QPoint pixel, QSize size, bool banded)
{
    if (banded && pixel.y() >= size.height() * 3 / 4)
        return 3;
    return pixel.x() < size.width() / 2 ? 1 : 2;
}

/// The run-length code of the `part` of a test picture of `size`.
QByteArray Lines(QSize size, bool banded, QRect part)
{
    QByteArray rle;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right();) {
            const int colour = ColourAt({x, y}, size, banded);
            int run = 1;
            while (x + run <= part.right() && ColourAt({x + run, y}, size, banded) == colour)
                ++run;
            rle += char(0);
            Put(rle, 0xC000 | uint32_t(run), 2);
            rle += char(colour);
            x += run;
        }
        rle += QByteArray(2, 0);
    }
    return rle;
}

QByteArray Lines(int width, int height)
{
    return Lines({width, height}, false, QRect(0, 0, width, height));
}

/// One object that a composition shows.
struct Shown {
    int id = 0;
    QPoint at;
    std::optional<QRect> crop;
    bool forced = false;
    int window = 0;
};

/// A presentation composition segment of a 720 x 480 stream. An epoch starts with `state` 0x80; 0 with a palette
/// update shows the same objects in the palette's new colours.
void Composition(QByteArray& sup, uint32_t pts, int number, int state, bool paletteUpdate,
                 const std::vector<Shown>& objects)
{
    QByteArray pcs;
    Put(pcs, 720, 2);
    Put(pcs, 480, 2);
    Put(pcs, 0x10, 1);
    Put(pcs, uint32_t(number), 2);
    Put(pcs, uint32_t(state), 1);
    Put(pcs, paletteUpdate ? 0x80 : 0, 1);
    Put(pcs, 0, 1);
    Put(pcs, uint32_t(objects.size()), 1);
    for (const Shown& object : objects) {
        Put(pcs, uint32_t(object.id), 2);
        Put(pcs, uint32_t(object.window), 1);
        Put(pcs, (object.crop ? 0x80 : 0) | (object.forced ? 0x40 : 0), 1);
        Put(pcs, uint32_t(object.at.x()), 2);
        Put(pcs, uint32_t(object.at.y()), 2);
        if (object.crop)
            for (const int value : {object.crop->x(), object.crop->y(), object.crop->width(), object.crop->height()})
                Put(pcs, uint32_t(value), 2);
    }
    Segment(sup, pts, 0x16, pcs);
}

/// A window definition segment: window i is `windows[i]`.
void Windows(QByteArray& sup, uint32_t pts, const std::vector<QRect>& windows)
{
    QByteArray wds;
    Put(wds, uint32_t(windows.size()), 1);
    for (size_t id = 0; id < windows.size(); ++id) {
        Put(wds, uint32_t(id), 1);
        const QRect& window = windows[id];
        for (const int value : {window.x(), window.y(), window.width(), window.height()})
            Put(wds, uint32_t(value), 2);
    }
    Segment(sup, pts, 0x17, wds);
}

void Window(QByteArray& sup, uint32_t pts, QRect window)
{
    Windows(sup, pts, {window});
}

/// Colours 1, 2 and 3 as Y, Cr, Cb and alpha.
using Colours = std::array<std::array<int, 4>, 3>;
constexpr Colours kColours = {{{235, 128, 128, 255}, {81, 240, 90, 255}, {145, 34, 54, 255}}};
constexpr Colours kOtherColours = {{{40, 110, 200, 255}, {170, 30, 160, 255}, {110, 200, 200, 160}}};

void Palette(QByteArray& sup, uint32_t pts, int version, const Colours& colours)
{
    QByteArray pds;
    Put(pds, 0, 1);
    Put(pds, uint32_t(version), 1);
    for (int id = 1; id <= 3; ++id) {
        Put(pds, uint32_t(id), 1);
        for (const int value : colours[size_t(id - 1)])
            Put(pds, uint32_t(value), 1);
    }
    Segment(sup, pts, 0x14, pds);
}

void Object(QByteArray& sup, uint32_t pts, int id, QSize size, const QByteArray& rle)
{
    QByteArray ods;
    Put(ods, uint32_t(id), 2);
    Put(ods, 0, 1);
    Put(ods, 0xC0, 1);
    Put(ods, uint32_t(rle.size() + 4), 3);
    Put(ods, uint32_t(size.width()), 2);
    Put(ods, uint32_t(size.height()), 2);
    ods += rle;
    Segment(sup, pts, 0x15, ods);
}

uint32_t Pts(double seconds)
{
    return uint32_t(seconds * 90000);
}

/// A display set at `seconds`: one object of `width` by `height` at (x, y), or none to clear the screen.
void DisplaySet(QByteArray& sup, double seconds, int number, std::optional<QRect> object)
{
    const uint32_t pts = Pts(seconds);
    Composition(sup, pts, number, object ? 0x80 : 0x00, false,
                object ? std::vector{Shown{.at = object->topLeft()}} : std::vector<Shown>{});
    Window(sup, pts, object.value_or(QRect(0, 0, 1, 1)));
    if (object) {
        Palette(sup, pts, 0, kColours);
        Object(sup, pts, 0, object->size(), Lines(object->width(), object->height()));
    }
    Segment(sup, pts, 0x80, {});
}

QString Written(const QString& name, const QByteArray& sup)
{
    const QString path = ScratchPath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(sup);
    return path;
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

QImage Ffmpegs(double seconds, const QString& sup = Sup())
{
    const QString out = ScratchPath(QStringLiteral("ffmpeg-%1-%2.png").arg(QFileInfo(sup).baseName()).arg(seconds));
    // In the file's own times: without -copyts ffmpeg counts the subtitles from their first.
    OutputOf({"ffmpeg", "-v", "error", "-copyts", "-f", "lavfi", "-i", "color=c=black:s=720x480:r=25:d=7,format=rgb24",
              "-i", sup, "-filter_complex", "[0][1:s]overlay=format=rgb", "-ss", QString::number(seconds), "-frames:v",
              "1", "-y", out});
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

namespace {

constexpr QSize kBanner(200, 40);
constexpr QSize kBox(120, 60);
constexpr QRect kCrop(50, 8, 80, 30); // across the banner's two halves and into its band

/// A forced banner cropped across its colours, beside an object that is not forced, shown at 1 s and recoloured by a
/// palette update alone at 2 s, then cleared.
QString ComposedSup()
{
    const std::vector<Shown> shown = {{.id = 0, .at = {100, 380}, .crop = kCrop, .forced = true},
                                      {.id = 1, .at = {300, 100}}};
    QByteArray sup;
    Composition(sup, Pts(1), 0, 0x80, false, shown);
    Window(sup, Pts(1), QRect(0, 0, 720, 480));
    Palette(sup, Pts(1), 0, kColours);
    Object(sup, Pts(1), 0, kBanner, Lines(kBanner, true, QRect(QPoint(), kBanner)));
    Object(sup, Pts(1), 1, kBox, Lines(kBox, true, QRect(QPoint(), kBox)));
    Segment(sup, Pts(1), 0x80, {});
    Composition(sup, Pts(2), 1, 0x00, true, shown);
    Palette(sup, Pts(2), 1, kOtherColours);
    Segment(sup, Pts(2), 0x80, {});
    DisplaySet(sup, 3, 2, std::nullopt);
    return Written("composed.sup", sup);
}

/// What the composed stream shows, written out: the banner's part as an object of its own, and each colouring as an
/// epoch of its own.
QString ShownSup()
{
    QByteArray sup;
    for (const auto& [seconds, colours] : {std::pair{1.0, kColours}, std::pair{2.0, kOtherColours}}) {
        const uint32_t pts = Pts(seconds);
        Composition(sup, pts, int(seconds), 0x80, false, {{.id = 0, .at = {100, 380}}, {.id = 1, .at = {300, 100}}});
        Window(sup, pts, QRect(0, 0, 720, 480));
        Palette(sup, pts, 0, colours);
        Object(sup, pts, 0, kCrop.size(), Lines(kBanner, true, kCrop));
        Object(sup, pts, 1, kBox, Lines(kBox, true, QRect(QPoint(), kBox)));
        Segment(sup, pts, 0x80, {});
    }
    DisplaySet(sup, 3, 2, std::nullopt);
    return Written("shown.sup", sup);
}

} // namespace

TEST(Pgs, CroppedForcedAndRecolouredObjectsDrawAsTheirShownPartsDo)
{
    const QString composed = ComposedSup();
    const QString shown = ShownSup();
    for (const double seconds : {1.5, 2.5, 3.5}) {
        const QString at = QString::number(seconds);
        EXPECT_LE(Difference(Drawn({"graph-probe", composed, "subtitle", at, "720x480"},
                                   ScratchPath("composed-" + at + ".png")),
                             Ffmpegs(seconds, shown)),
                  8)
            << seconds;
    }
    // ffmpeg shows the whole banner, so the crop is ours to make; the update's colours show.
    EXPECT_NE(Ffmpegs(1.5, composed), Ffmpegs(1.5, shown));
    EXPECT_NE(Ffmpegs(1.5, shown), Ffmpegs(2.5, shown));
}

TEST(Pgs, ObjectsShowOnlyInsideTheirWindows)
{
    // The banner is larger than its window every way; the box passes its window's left edge.
    const QRect bannerWindow(150, 390, 80, 20), boxWindow(330, 50, 390, 200);
    QByteArray sup;
    Composition(sup, Pts(1), 0, 0x80, false, {{.id = 0, .at = {100, 380}}, {.id = 1, .at = {300, 100}, .window = 1}});
    Windows(sup, Pts(1), {bannerWindow, boxWindow});
    Palette(sup, Pts(1), 0, kColours);
    Object(sup, Pts(1), 0, kBanner, Lines(kBanner, true, QRect(QPoint(), kBanner)));
    Object(sup, Pts(1), 1, kBox, Lines(kBox, true, QRect(QPoint(), kBox)));
    Segment(sup, Pts(1), 0x80, {});
    DisplaySet(sup, 3, 1, std::nullopt);
    const QString windowed = Written("windowed.sup", sup);

    // The same parts as objects of their own, in one window over the frame.
    const QRect bannerPart(50, 10, 80, 20), boxPart(30, 0, 90, 60);
    QByteArray parts;
    Composition(parts, Pts(1), 0, 0x80, false, {{.id = 0, .at = {150, 390}}, {.id = 1, .at = {330, 100}}});
    Window(parts, Pts(1), QRect(0, 0, 720, 480));
    Palette(parts, Pts(1), 0, kColours);
    Object(parts, Pts(1), 0, bannerPart.size(), Lines(kBanner, true, bannerPart));
    Object(parts, Pts(1), 1, boxPart.size(), Lines(kBox, true, boxPart));
    Segment(parts, Pts(1), 0x80, {});
    DisplaySet(parts, 3, 1, std::nullopt);
    const QString shown = Written("window-parts.sup", parts);

    EXPECT_LE(Difference(Drawn({"graph-probe", windowed, "subtitle", "1.5", "720x480"}, ScratchPath("windowed.png")),
                         Ffmpegs(1.5, shown)),
              8);
    // ffmpeg draws each object whole, so the clipping is ours to make.
    EXPECT_NE(Ffmpegs(1.5, windowed), Ffmpegs(1.5, shown));
}
