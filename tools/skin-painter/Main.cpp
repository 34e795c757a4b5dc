// Draws the default skin: every picture and the skin file that places them, from the measures below. The pictures
// are vector drawings, so the skin can be drawn again at once when a measure changes:
//
//     QT_QPA_PLATFORM=offscreen build/bin/skin-painter res/skins/default

#include "Glyphs.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace {

// The palette: a deep slate body, light text, and a violet-to-rose accent.
const QColor kBodyTop(38, 40, 52);
// WriteWindowSections writes this colour as BackgroundColor in plain digits, so a change here has
// to be repeated there.
const QColor kBodyBottom(26, 27, 36);
const QColor kCaptionTop(32, 33, 44);
const QColor kCaptionBottom(24, 25, 33);
const QColor kLine(52, 55, 70);
const QColor kGlyph(210, 214, 226);
const QColor kGlyphGray(88, 91, 106);
/// The record buttons' dot, grey like every other glyph while the button is disabled.
const QColor kRecordRed(239, 68, 68);
// The same violet is spelled out again in several translucent colours below and as AccentColor in
// the skin file. Those copies don't follow a change here.
const QColor kAccentA(139, 92, 246);
const QColor kAccentB(236, 72, 153);
const QColor kTrack(66, 69, 86);
const QColor kLcdTop(17, 18, 25);
const QColor kLcdBottom(11, 12, 17);
const QColor kLcdRim(64, 68, 88);
const QColor kText(230, 232, 240);
// The skin file names this colour as TransparentColor, again in digits. It has to match the fill
// of corner.png exactly.
const QColor kKey(255, 0, 255);

// The player strip and where its controls lie, in its pixels.
const QSize kStrip(708, 64);
// Built from two corner points, both inclusive: 20 columns and 64 rows, written to the skin file
// as 496,0,516,64. These columns hold only the vertical gradient, the top line and the seek track,
// all even from left to right; keep other details out of them.
const QRect kStripZone(QPoint(496, 0), QPoint(515, 63));
const QRect kSeekLeft(8, 6, 12, 14);
const QRect kSeekRight(688, 6, 12, 14);
// Both thumbs are painted into the strip itself, over the seek track, and the skin file only gives
// their rectangles. They cover columns 100 to 113 and 120 to 133, so they must be kept from
// overlapping each other or the two track ends.
const QRect kThumbGray(100, 6, 14, 14);
const QRect kThumbActive(120, 6, 14, 14);
// The plate painted round this reaches 3 pixels further at the sides and 2 above and below, so it
// covers columns 221 to 486 and stays clear of the dividers at 214 and 494.
const QRect kStatus(224, 28, 260, 32);
const QRect kVolume(626, 36, 74, 16);

struct Button {
    const char* section;
    const char* file;
    QRect pos;
};

// Each rectangle is x, y, width and height. PaintButtons takes the picture's size from it and
// WritePlayerBarSections its place, so a moved or resized button stays consistent in both.
const QRect kPrevious(12, 30, 28, 28);
const QRect kPlay(44, 26, 36, 36);
const QRect kStop(84, 30, 28, 28);
const QRect kNext(116, 30, 28, 28);
const QRect kSlow(152, 32, 24, 24);
const QRect kFast(180, 32, 24, 24);
const QRect kSkin(506, 32, 24, 24);
const QRect kMode(532, 32, 24, 24);
// The channel pictures are painted in the size of kMode, so both rectangles must keep the same
// size.
const QRect kChannel(560, 32, 24, 24);
const QRect kMute(596, 32, 24, 24);

const QSize kCaption(400, 32);
const QRect kCaptionZone(QPoint(60, 0), QPoint(299, 31));
const QRect kMinimize(338, 4, 24, 24);
const QRect kClose(368, 4, 24, 24);
const QSize kTopbar(400, 30);

// The preview: the picture, and the frame round it whose top holds the banner and whose bottom the preview's tool bar.
// The frame takes from the picture's height what a 1366 x 768 screen has no room for beside the caption, top bar,
// strip and edges, so that the window keeps the size it has without a banner.
const QSize kPreview(704, 524);
// The width counts for each side and the height for the top and bottom bands alike. The client
// frame's picture and its zone are both derived from it.
const QSize kPreviewBorder(2, 28);

enum class Look { Normal, Active, Down, Gray };
// The order ties this array to kLookNames, which is read with the same index, and fixes the order
// of the frames in the mini player's strips. The loops over it count to 4, so a new look needs
// changes there too.
const Look kLooks[] = {Look::Normal, Look::Active, Look::Down, Look::Gray};
const char* const kLookNames[] = {"normal", "active", "down", "gray"};

// Set once in main before anything is painted. Every output path is this folder, a slash and a
// bare file name.
QString g_folder;

// Two bands of 28 pixels with 16 rows between them give 64 x 72. Those 16 rows and the columns
// between the sides form the zone below.
QSize ClientFrameSize()
{
    return QSize(64, 2 * kPreviewBorder.height() + 16);
}

/// The part of the preview frame that stretches both ways: everything but its bands and sides.
QRect ClientFrameZone()
{
    // Corner points of a QRect are inclusive, hence the -1: the zone runs from (2, 28) to (61,
    // 43), which is 60 x 16 pixels.
    const QSize size = ClientFrameSize();
    return QRect(QPoint(kPreviewBorder.width(), kPreviewBorder.height()),
                 QPoint(size.width() - 1 - kPreviewBorder.width(), size.height() - 1 - kPreviewBorder.height()));
}

QImage Blank(QSize size)
{
    // A new QImage holds undefined pixels, so the fill is needed before anything translucent or
    // antialiased is painted on it.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The picture format follows from the suffix of `name`. A failed write ends the program through
// qFatal, so callers have no result to check, and files written earlier stay in the folder.
void Save(const QImage& image, const QString& name)
{
    if (!image.save(g_folder + '/' + name))
        qFatal("cannot write %s", qPrintable(name));
}

// The gradient is fixed to the corners of `r` in the painter's coordinates, so pass the rectangle
// that will be filled. On a long flat track it runs practically from left to right.
QLinearGradient Accent(QRectF r)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kAccentA);
    g.setColorAt(1, kAccentB);
    return g;
}

void FillBody(QPainter& p, QRect r, QColor top = kBodyTop, QColor bottom = kBodyBottom)
{
    // QRect::bottom() is the last row inside the rectangle, so a height of 64 puts the end colours
    // at rows 0 and 63.
    QLinearGradient g(0, r.top(), 0, r.bottom());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

/// A round button without a plate: the glyph, and a soft disc behind it when hovered or pressed.
QImage FlatButton(QSize size, const Glyph& glyph, Look look, QColor hoverDisc = QColor(255, 255, 255, 26))
{
    QImage image = Blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel stays free on each side for the antialiased edge. A 24 pixel button thus gives its
    // glyph a side of 22, centred on (12, 12).
    const QRectF r = QRectF(image.rect()).adjusted(1, 1, -1, -1);
    if (look == Look::Active) {
        p.setPen(Qt::NoPen);
        p.setBrush(hoverDisc);
        p.drawEllipse(r);
    } else if (look == Look::Down) {
        p.setPen(Qt::NoPen);
        // A strong disc colour, such as those of the close and remove buttons with alpha 230 and
        // 200, is darkened when pressed. The default disc has alpha 26 and would hardly show a
        // difference, so it changes to translucent violet.
        QColor down = hoverDisc.alpha() > 100 ? hoverDisc.darker(125) : QColor(139, 92, 246, 110);
        p.setBrush(down);
        p.drawEllipse(r);
    }
    // For Normal and Gray neither branch above has run, and a fresh painter has a black pen that
    // would outline every filled glyph.
    p.setPen(Qt::NoPen);
    p.setBrush(look == Look::Gray ? kGlyphGray : look == Look::Normal ? kGlyph : QColor(255, 255, 255));
    glyph(p, r.center(), r.width());
    return image;
}

/// The big round play and pause buttons on an accent plate.
QImage PlateButton(QSize size, const Glyph& glyph, Look look)
{
    QImage image = Blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A 36 pixel button leaves a plate 33 pixels across. The glyph gets nine tenths of that, a
    // side of 29.7.
    const QRectF r = QRectF(image.rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(Qt::NoPen);
    if (look == Look::Gray) {
        p.setBrush(QColor(56, 58, 72));
    } else {
        QLinearGradient g = Accent(r);
        if (look == Look::Active) {
            // setColorAt replaces a stop that already exists at the same position, so the gradient
            // keeps its two stops and only changes their colours.
            g.setColorAt(0, kAccentA.lighter(118));
            g.setColorAt(1, kAccentB.lighter(118));
        } else if (look == Look::Down) {
            g.setColorAt(0, kAccentA.darker(125));
            g.setColorAt(1, kAccentB.darker(125));
        }
        p.setBrush(g);
    }
    p.drawEllipse(r);
    if (look != Look::Gray) {
        // A thin highlight along the top edge gives the plate some depth.
        QLinearGradient shine(0, r.top(), 0, r.center().y());
        shine.setColorAt(0, QColor(255, 255, 255, 60));
        shine.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(shine);
        // This ellipse covers the upper half only. For a 36 pixel button it ends at y = 18, the
        // plate's centre, where the gradient has reached alpha 0, so no lower edge shows.
        p.drawEllipse(r.adjusted(2, 1, -2, -r.height() / 2));
    }
    p.setBrush(look == Look::Gray ? kGlyphGray : QColor(255, 255, 255));
    glyph(p, r.center(), r.width() * 0.9);
    return image;
}

// Calls `make` once for each look and appends the look's name: "play" becomes play_normal.png,
// play_active.png, play_down.png and play_gray.png. WriteButton builds the same four names, so
// both must be given the same base name.
void WriteButtonSet(const QString& name, const std::function<QImage(Look)>& make)
{
    for (int i = 0; i < 4; ++i)
        Save(make(kLooks[i]), QStringLiteral("%1_%2.png").arg(name, kLookNames[i]));
}

void DrawTrack(QPainter& p, QRectF r, QColor colour, bool roundLeft, bool roundRight)
{
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    // Starting from a shape round at both ends, a rectangle over one half squares off that end.
    // United merges the two outlines; simply adding the rectangle to the path would leave a hole
    // where they overlap, because of the odd-even fill.
    if (!roundLeft)
        path = path.united([&] {
            QPainterPath q;
            q.addRect(r.adjusted(0, 0, -r.width() / 2, 0));
            return q;
        }());
    if (!roundRight)
        path = path.united([&] {
            QPainterPath q;
            q.addRect(r.adjusted(r.width() / 2, 0, 0, 0));
            return q;
        }());
    p.fillPath(path, colour);
}

void DrawThumb(QPainter& p, QRect box, bool active)
{
    // For a box at y = 6 and 14 high this is 13, the same centre PaintStrip computes from
    // kSeekLeft. The bands meet the track only while the thumbs and the track ends share their y
    // and height.
    const double cy = box.y() + box.height() / 2.0;
    // The track continues behind the thumb: played on the left, still to play on the right.
    p.fillRect(QRectF(box.x(), cy - 2, box.width() / 2.0, 4), kAccentB);
    p.fillRect(QRectF(box.x() + box.width() / 2.0, cy - 2, box.width() / 2.0, 4), kTrack);
    // In a 14 pixel box the active thumb is a white disc 12 across with an accent dot 5 across.
    // The inactive one is 10 across, so the thumb seems to grow when it becomes active.
    const QRectF disc = QRectF(box).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    if (active) {
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(disc);
        p.setBrush(Accent(disc));
        p.drawEllipse(disc.adjusted(3.5, 3.5, -3.5, -3.5));
    } else {
        p.setBrush(QColor(120, 124, 140));
        p.drawEllipse(disc.adjusted(1, 1, -1, -1));
    }
}

void PaintStrip()
{
    // The pixels start undefined. FillBody covers the whole image with opaque colours first, so no
    // transparent fill is needed.
    QImage image(kStrip, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    FillBody(p, image.rect());
    p.fillRect(QRect(0, 0, kStrip.width(), 1), kLine);
    // The seek track: both ends, and the still-to-play track between them, which the seek bar covers.
    const double cy = kSeekLeft.y() + kSeekLeft.height() / 2.0;
    // Reaches kAccentB at x = 20, where the left end stops. DrawThumb paints its played half in
    // that same colour, so the pieces can join without a step.
    QLinearGradient played(kSeekLeft.x(), 0, kSeekLeft.x() + kSeekLeft.width(), 0);
    played.setColorAt(0, kAccentA);
    played.setColorAt(1, kAccentB);
    DrawTrack(p, QRectF(kSeekLeft.x(), cy - 2, kSeekLeft.width(), 4), kAccentB, true, false);
    // Begins 2 pixels in, which is the corner radius of a track 4 pixels high. Started at the
    // edge, this plain rectangle would square off the rounded end painted just before.
    p.fillRect(QRectF(kSeekLeft.x() + 2, cy - 2, kSeekLeft.width() - 2, 4), played);
    // Runs from x = 20 to x = 700, the outer edge of kSeekRight, so a single call paints both the
    // middle and the right end. The left side is square to meet the played end.
    DrawTrack(p,
              QRectF(kSeekLeft.x() + kSeekLeft.width(), cy - 2,
                     kSeekRight.x() + kSeekRight.width() - kSeekLeft.x() - kSeekLeft.width(), 4),
              kTrack, false, true);
    // The thumbs come after the track because they are painted over it.
    DrawThumb(p, kThumbGray, false);
    DrawThumb(p, kThumbActive, true);
    // The status display: a plate darker than the strip, under the skin's light text, whose inside is even from left to
    // right, since its lines repeat its columns.
    const QRectF plate = QRectF(kStatus).adjusted(-3, -2, 3, 2);
    p.setPen(QPen(kLcdRim, 1));
    QLinearGradient lcd(0, plate.top(), 0, plate.bottom());
    lcd.setColorAt(0, kLcdTop);
    lcd.setColorAt(1, kLcdBottom);
    p.setBrush(lcd);
    // The half pixel puts the 1 pixel pen on pixel centres, which keeps the straight sides of the
    // rim sharp.
    p.drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(Qt::NoPen);
    // The gradient is fixed to the strip's coordinates, so this fill repeats the plate's colours
    // row by row and leaves no seam. It lies far enough inside the plate to miss the rounded rim.
    p.fillRect(kStatus, lcd);
    // A faint divider between the button groups.
    p.fillRect(QRect(214, 34, 1, 20), kLine);
    // Column 494 lies just left of kStripZone, which starts at 496 and has to stay even.
    p.fillRect(QRect(494, 34, 1, 20), kLine);
    Save(image, "player_strip.png");
}

void PaintVolume()
{
    for (const bool active : {false, true}) {
        QImage image = Blank(kVolume.size());
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Both pictures use the same track, 72 x 4 pixels in the middle of 74 x 16, so they differ
        // in colour only and can replace each other without a shift.
        const QRectF track(1, kVolume.height() / 2.0 - 2, kVolume.width() - 2, 4);
        QPainterPath path;
        path.addRoundedRect(track, 2, 2);
        if (active)
            p.fillPath(path, Accent(track));
        else
            p.fillPath(path, kTrack);
        Save(image, active ? "volume_active.png" : "volume_normal.png");
    }
    for (const bool active : {false, true}) {
        QImage image = Blank(QSize(12, 12));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(active ? QColor(255, 255, 255) : QColor(222, 225, 235));
        p.drawEllipse(QRectF(1, 1, 10, 10));
        if (active) {
            p.setBrush(kAccentA);
            p.drawEllipse(QRectF(4, 4, 4, 4));
        }
        Save(image, active ? "volume_thumb_active.png" : "volume_thumb.png");
    }
}

void PaintCaptionParts()
{
    QImage caption(kCaption, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before Save reads the image. The other blocks of this
        // kind in the function work the same way.
        QPainter p(&caption);
        FillBody(p, caption.rect(), kCaptionTop, kCaptionBottom);
        // The accent hairline along the top edge.
        QLinearGradient line(0, 0, kCaption.width(), 0);
        line.setColorAt(0, kAccentA);
        line.setColorAt(1, kAccentB);
        p.fillRect(QRect(0, 0, kCaption.width(), 2), line);
    }
    Save(caption, "caption.png");
    QImage topbar(kTopbar, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&topbar);
        FillBody(p, topbar.rect(), kCaptionBottom, QColor(22, 23, 30));
        p.fillRect(QRect(0, kTopbar.height() - 1, kTopbar.width(), 1), kLine);
    }
    Save(topbar, "topbar.png");
    // The edges share one flat colour, the one the top bar's gradient ends in. The side edges are
    // 3 pixels wide and the bottom edge 3 pixels high; their other length is 64.
    for (const auto& [name, size] :
         {std::pair{"edge_left.png", QSize(3, 64)}, std::pair{"edge_right.png", QSize(3, 64)},
          std::pair{"edge_bottom.png", QSize(64, 3)}}) {
        QImage edge(size, QImage::Format_ARGB32_Premultiplied);
        edge.fill(QColor(22, 23, 30));
        Save(edge, name);
    }
    // Nine parts: a banner band above, the tool bar's band below, thin sides; the middle lies under the picture.
    QImage client(ClientFrameSize(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&client);
        const int band = kPreviewBorder.height();
        FillBody(p, QRect(0, 0, client.width(), band), kCaptionTop, kCaptionBottom);
        // With bands of 28 and a height of 72 this fills rows 28 to 43, exactly the rows of
        // ClientFrameZone.
        p.fillRect(QRect(0, band, client.width(), client.height() - 2 * band), QColor(12, 12, 16));
        FillBody(p, QRect(0, client.height() - band, client.width(), band), kCaptionBottom, kBodyBottom);
        // Row 27 here and row 44 below belong to the bands, just outside the zone. Inside it they
        // would be stretched upright together with the middle.
        p.fillRect(QRect(0, band - 1, client.width(), 1), kLine);
        p.fillRect(QRect(0, client.height() - band, client.width(), 1), kLine);
        // The accent runs along the banner's foot, fading at both ends.
        QLinearGradient accent(0, 0, client.width(), 0);
        accent.setColorAt(0, QColor(139, 92, 246, 0));
        accent.setColorAt(0.5, QColor(139, 92, 246, 160));
        accent.setColorAt(1, QColor(236, 72, 153, 0));
        p.fillRect(QRect(0, band - 2, client.width(), 1), accent);
    }
    Save(client, "client_frame.png");
    // The window's rounded corner: magenta is cut away.
    QImage corner(QSize(8, 8), QImage::Format_RGB32);
    corner.fill(kKey);
    {
        QPainter p(&corner);
        // Smoothing would mix white and magenta along the curve, and such pixels would no longer
        // equal the transparent colour.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The circle is 16 across but the image only 8 x 8, so just its top left quarter lands in
        // the picture. The magenta left over is what lies outside a top left corner.
        p.drawEllipse(QRectF(0, 0, 16, 16));
    }
    Save(corner, "corner.png");
}

void PaintLogo(QPainter& p, QPointF c, double size)
{
    // A note on an accent disc: the program's mark.
    const QRectF disc(c.x() - size / 2, c.y() - size / 2, size, size);
    p.setPen(Qt::NoPen);
    p.setBrush(Accent(disc));
    p.drawEllipse(disc);
    p.setBrush(QColor(255, 255, 255));
    // The note is laid out on a grid of 16 units across the disc. The caption icon, with a size of
    // 19.2, gets units of 1.2 pixels.
    const double u = size / 16;
    p.drawEllipse(QRectF(c.x() - 4.6 * u, c.y() + 1.2 * u, 4.2 * u, 3.4 * u));
    p.drawEllipse(QRectF(c.x() + 1.0 * u, c.y() + 0.2 * u, 4.2 * u, 3.4 * u));
    QPainterPath beam;
    // The outline climbs the left stem, follows the slanting beam, goes down the right stem and
    // returns along the beam's lower side. Both stems end within the height of their note heads,
    // so the parts join.
    beam.moveTo(c.x() - 0.8 * u, c.y() + 2.6 * u);
    beam.lineTo(c.x() - 0.8 * u, c.y() - 4.6 * u);
    beam.lineTo(c.x() + 4.8 * u, c.y() - 5.8 * u);
    beam.lineTo(c.x() + 4.8 * u, c.y() + 1.6 * u);
    beam.lineTo(c.x() + 3.9 * u, c.y() + 1.6 * u);
    beam.lineTo(c.x() + 3.9 * u, c.y() - 3.6 * u);
    beam.lineTo(c.x() + 0.1 * u, c.y() - 2.8 * u);
    beam.lineTo(c.x() + 0.1 * u, c.y() + 2.6 * u);
    beam.closeSubpath();
    p.drawPath(beam);
}

void PaintIconsAndPictures()
{
    // The skin file shows the small icon at 10,6,30,26, which is 20 x 20, so it is drawn in that
    // size instead of being scaled down. The name below depends on the size being 256 or not; a
    // third size would overwrite caption_icon.png.
    for (const int size : {256, 20}) {
        QImage icon = Blank(QSize(size, size));
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        PaintLogo(p, QPointF(size / 2.0, size / 2.0), size * 0.96);
        Save(icon, size == 256 ? "app_icon.png" : "caption_icon.png");
    }
    // Paints the idle picture and the splash from the same proportions. `title` selects a logo and
    // lettering that are larger relative to the height, for the small splash.
    const auto backdrop = [](QSize size, const QString& name, bool title) {
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The glow shares its centre with the logo, at 42 percent of the height. For 704 x 524 its
        // radius is 528, so the darkest colour is hardly reached within the picture.
        QRadialGradient glow(QPointF(size.width() * 0.5, size.height() * 0.42), size.width() * 0.75);
        glow.setColorAt(0, QColor(44, 36, 78));
        glow.setColorAt(0.6, QColor(20, 19, 32));
        glow.setColorAt(1, QColor(10, 10, 16));
        p.fillRect(image.rect(), glow);
        const double logo = size.height() * (title ? 0.34 : 0.22);
        PaintLogo(p, QPointF(size.width() / 2.0, size.height() * 0.42), logo);
        QFont font("Liberation Sans");
        // Cut to whole pixels: the splash, 180 high, gets 21 and the idle picture, 524 high, gets
        // 31.
        font.setPixelSize(int(size.height() * (title ? 0.12 : 0.06)));
        font.setWeight(QFont::DemiBold);
        font.setLetterSpacing(QFont::PercentageSpacing, 108);
        p.setFont(font);
        p.setPen(QColor(236, 236, 244));
        // The logo ends half its size below its centre and the text box starts at 0.62 of its
        // size, so the gap follows the logo: about 7 pixels on the splash.
        p.drawText(QRectF(0, size.height() * 0.42 + logo * 0.62, size.width(), font.pixelSize() * 1.6), Qt::AlignCenter,
                   "Melodra");
        Save(image, name);
    };
    backdrop(kPreview, "idle_background.png", false);
    // The splash is as wide as its progress line, which runs along its bottom edge.
    backdrop(QSize(240, 180), "splash.png", true);
    // The flare of the intro cards: a soft four-pointed star.
    QImage flare = Blank(QSize(64, 64));
    {
        QPainter p(&flare);
        p.setRenderHint(QPainter::Antialiasing);
        // Gradient and ellipse share the centre and the radius of 30, so the glow has faded to
        // alpha 0 where the ellipse ends and no rim shows.
        QRadialGradient g(QPointF(32, 32), 30);
        g.setColorAt(0, QColor(255, 255, 255, 255));
        g.setColorAt(0.25, QColor(255, 220, 250, 140));
        g.setColorAt(1, QColor(255, 200, 240, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(2, 2, 60, 60));
        for (const bool vertical : {false, true}) {
            QPainterPath ray;
            ray.addEllipse(vertical ? QRectF(30, 0, 4, 64) : QRectF(0, 30, 64, 4));
            p.fillPath(ray, QColor(255, 255, 255, 200));
        }
    }
    Save(flare, "flare_star.png");
}

/// The rows of a list in its three looks.
void PaintListRows(const QString& prefix, QSize size)
{
    // The suffixes match the ItemNormal, ItemHot and ItemSelected names that WriteList builds from
    // the same prefix. The index also selects the colours below.
    const char* names[] = {"normal", "hot", "selected"};
    for (int look = 0; look < 3; ++look) {
        QImage image = Blank(size);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(image.rect()).adjusted(2, 1.5, -2, -1.5);
        // A normal row has no plate of its own, only a hairline along its foot that stops 8 pixels
        // short of both ends.
        if (look == 0) {
            p.fillRect(QRect(8, size.height() - 1, size.width() - 16, 1), QColor(48, 50, 64));
        } else {
            QColor fill = look == 1 ? QColor(255, 255, 255, 20) : QColor(139, 92, 246, 90);
            // Only the selected row gets a border; the hovered one is a faint white plate.
            p.setPen(look == 2 ? QPen(QColor(236, 72, 153, 160), 1) : Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(r, 6, 6);
        }
        // The box that holds the thumbnail.
        p.setPen(QPen(QColor(70, 73, 92), 1));
        p.setBrush(QColor(14, 14, 20));
        // At a height of 64 nothing is taken off and the border runs through columns 5 and 78 and
        // rows 3 and 61. The IconRect of 6,4,78,60 from WriteList therefore lies inside it. A
        // lower row shrinks the box by the same amount.
        p.drawRoundedRect(QRectF(5.5, 3.5, 73, 58).adjusted(0, 0, 0, -(64 - size.height())), 3, 3);
        Save(image, QStringLiteral("%1_%2.png").arg(prefix, names[look]));
    }
}

void PaintSmallButtons()
{
    // The red disc has alpha 200, which is above FlatButton's limit of 100, so the pressed look is
    // a darker red and not the violet.
    WriteButtonSet("remove",
                   [](Look look) { return FlatButton(QSize(18, 18), CloseGlyph, look, QColor(239, 68, 68, 200)); });
    WriteButtonSet("music_play", [](Look look) { return FlatButton(QSize(24, 24), PlayGlyph, look); });
    WriteButtonSet("music_search", [](Look look) {
        return FlatButton(
            QSize(24, 24),
            [](QPainter& p, QPointF c, double s) {
                p.save();
                QPen pen(p.brush().color(), s * 0.08, Qt::SolidLine, Qt::RoundCap);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                // The lens is centred up and left of `c`, with a radius of 0.18 s. The handle
                // begins at 0.08 s on the diagonal, right where the ring passes.
                p.drawEllipse(QRectF(c.x() - s * 0.24, c.y() - s * 0.24, s * 0.36, s * 0.36));
                p.drawLine(c + QPointF(s * 0.08, s * 0.08), c + QPointF(s * 0.24, s * 0.24));
                p.restore();
            },
            look);
    });
    WriteButtonSet("music_record", [](Look look) {
        return FlatButton(
            QSize(24, 24),
            [look](QPainter& p, QPointF c, double s) {
                // Replaces the brush FlatButton has just set, so the dot stays red when hovered or
                // pressed. The lambda has to capture `look`, since a glyph isn't told it. Nothing
                // is painted after the glyph, so the brush needn't be restored.
                p.setBrush(look == Look::Gray ? kGlyphGray : kRecordRed);
                p.drawEllipse(c, s * 0.2, s * 0.2);
            },
            look);
    });
}

/// A strip of the four looks side by side, as the mini player's buttons take them.
void WriteButtonStrip(const QString& name, const std::function<QImage(Look)>& make)
{
    // The first look is painted ahead of the loop to learn the frame size, then used again as
    // frame 0. Every look has to come out in this same size.
    const QImage first = make(kLooks[0]);
    QImage strip = Blank(QSize(first.width() * 4, first.height()));
    QPainter p(&strip);
    // Frames lie at multiples of the width in the order of kLooks. A 36 pixel button gives a strip
    // of 144 x 36, with the pressed look starting at x = 72.
    for (int i = 0; i < 4; ++i)
        p.drawImage(first.width() * i, 0, i == 0 ? first : make(kLooks[i]));
    p.end();
    Save(strip, name + QStringLiteral(".png"));
}

/// A horizontal track, its filled twin and a round handle.
void PaintMiniSlider(const QString& name, QSize track, int handle)
{
    // The plain and the filled picture have the same size and outline. Their names, and that of
    // the handle below, are `name` with nothing, _fill or _handle added, as WriteControlSections
    // lists them.
    for (const bool filled : {false, true}) {
        QImage image = Blank(track);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0, track.height() / 2.0 - 2, track.width(), 4);
        QPainterPath path;
        path.addRoundedRect(r, 2, 2);
        if (filled)
            p.fillPath(path, Accent(r));
        else
            p.fillPath(path, kTrack);
        Save(image, name + (filled ? QStringLiteral("_fill.png") : QStringLiteral(".png")));
    }
    QImage knob = Blank(QSize(handle, handle));
    QPainter p(&knob);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 242, 250));
    // One pixel of margin on each side: a handle of 14 becomes a disc 12 across, with a violet dot
    // of 4 in its middle.
    p.drawEllipse(QRectF(1, 1, handle - 2, handle - 2));
    p.setBrush(kAccentA);
    p.drawEllipse(QRectF(handle / 2.0 - 2, handle / 2.0 - 2, 4, 4));
    p.end();
    Save(knob, name + QStringLiteral("_handle.png"));
}

/// The band sliders stand upright: a narrow track, its fill and a flat handle.
void PaintBandSlider()
{
    const QSize track(12, 120);
    for (const bool filled : {false, true}) {
        QImage image = Blank(track);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(track.width() / 2.0 - 2, 0, 4, track.height());
        QPainterPath path;
        path.addRoundedRect(r, 2, 2);
        if (filled) {
            // Rose at the top and violet at the foot, so the violet end that lies left on the
            // horizontal sliders is at the bottom here.
            QLinearGradient g(0, 0, 0, track.height());
            g.setColorAt(0, kAccentB);
            g.setColorAt(1, kAccentA);
            p.fillPath(path, g);
        } else {
            p.fillPath(path, kTrack);
        }
        Save(image, filled ? "mini_eq_fill.png" : "mini_eq.png");
    }
    QImage knob = Blank(QSize(12, 8));
    QPainter p(&knob);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 242, 250));
    p.drawRoundedRect(QRectF(0.5, 0.5, 11, 7), 2, 2);
    p.end();
    Save(knob, "mini_eq_handle.png");
}

/// The mini player's background: a night stage, light falling from above.
void PaintMiniBackground()
{
    const QSize size(320, 400);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    FillBody(p, image.rect(), QColor(30, 32, 48), QColor(16, 17, 26));
    // The centre lies 40 pixels above the picture and the radius is 288, so along the middle the
    // light fades out at y = 248. Its colours are translucent, so the body has to be painted
    // first.
    QRadialGradient glow(QPointF(size.width() * 0.5, -40), size.width() * 0.9);
    glow.setColorAt(0, QColor(139, 92, 246, 120));
    glow.setColorAt(1, QColor(139, 92, 246, 0));
    p.fillRect(image.rect(), glow);
    p.end();
    Save(image, "mini_background.png");
}

void PaintMiniPlayer()
{
    // The mini player has fixed sizes of its own: 36 for the plate buttons, 28 for last and next,
    // and 22 for the others.
    WriteButtonStrip("mini_play", [](Look look) { return PlateButton(QSize(36, 36), PlayGlyph, look); });
    WriteButtonStrip("mini_pause", [](Look look) { return PlateButton(QSize(36, 36), PauseGlyph, look); });
    WriteButtonStrip("mini_last", [](Look look) {
        return FlatButton(
            QSize(28, 28), [](QPainter& p, QPointF c, double s) { SkipGlyph(p, c, s, false); }, look);
    });
    WriteButtonStrip("mini_next", [](Look look) {
        return FlatButton(
            QSize(28, 28), [](QPainter& p, QPointF c, double s) { SkipGlyph(p, c, s, true); }, look);
    });
    WriteButtonStrip("mini_equalizer", [](Look look) { return FlatButton(QSize(22, 22), EqualizerGlyph, look); });
    // An empty label makes StrokeArrowLoop draw the bare loop, without text inside.
    WriteButtonStrip("mini_repeat", [](Look look) {
        return FlatButton(
            QSize(22, 22), [](QPainter& p, QPointF c, double s) { StrokeArrowLoop(p, c, s, {}); }, look);
    });
    WriteButtonStrip("mini_channel", [](Look look) { return FlatButton(QSize(22, 22), ChannelGlyph, look); });
    WriteButtonStrip("mini_mute", [](Look look) {
        // Pressed is muted.
        return FlatButton(
            QSize(22, 22), [look](QPainter& p, QPointF c, double s) { SpeakerGlyph(p, c, s, look == Look::Down); },
            look);
    });
    WriteButtonStrip("mini_record", [](Look look) {
        return FlatButton(
            QSize(22, 22),
            [look](QPainter& p, QPointF c, double s) {
                p.setBrush(look == Look::Gray ? kGlyphGray : kRecordRed);
                p.drawEllipse(c, s * 0.2, s * 0.2);
            },
            look);
    });
    WriteButtonStrip("mini_record_pause", [](Look look) { return FlatButton(QSize(22, 22), PauseGlyph, look); });
    WriteButtonStrip("mini_record_stop", [](Look look) { return FlatButton(QSize(22, 22), StopGlyph, look); });
    // The handle is as large as the track picture is high, so their centre lines agree.
    PaintMiniSlider("mini_seek", QSize(64, 14), 14);
    PaintMiniSlider("mini_volume", QSize(64, 12), 12);
    PaintBandSlider();
    PaintMiniBackground();
}

void PaintSounds()
{
    // Two short ticks for the playlist: mono 16-bit PCM at 22050 Hz.
    for (const auto& [name, frequency, milliseconds] :
         {std::tuple{"select.wav", 1200.0, 30}, std::tuple{"hover.wav", 2400.0, 12}}) {
        // `count` is cut to whole samples: 30 milliseconds give 661 and 12 give 264.
        const int rate = 22050;
        const int count = rate * milliseconds / 1000;
        QByteArray samples;
        for (int i = 0; i < count; ++i) {
            // Falls from 1 towards 0 over the tick, and is squared below. The wave thus starts at
            // zero, stays within 6000 of the 32767 a sample can hold, and ends almost silent,
            // without a click.
            const double fade = 1.0 - double(i) / count;
            const auto value = int16_t(std::sin(2 * M_PI * frequency * i / rate) * 6000 * fade * fade);
            // Writes the low byte first, as WAV requires, whatever the byte order of the machine.
            // The shift binds tighter than the mask.
            samples.append(char(value & 0xFF)).append(char(value >> 8 & 0xFF));
        }
        QByteArray wav;
        // This and u16 append to `wav`, so the order of the calls below is the layout of the
        // header.
        const auto u32 = [&](uint32_t v) {
            for (int b = 0; b < 4; ++b)
                wav.append(char(v >> (8 * b) & 0xFF));
        };
        const auto u16 = [&](uint16_t v) { wav.append(char(v & 0xFF)).append(char(v >> 8)); };
        wav.append("RIFF");
        // The size that follows the RIFF tag leaves out the first 8 bytes of the file: 36
        // remaining header bytes plus the samples. The 661 samples of select.wav take 1322 bytes,
        // so it holds 1358.
        u32(36 + samples.size());
        wav.append("WAVEfmt ");
        // The next six values describe the format in 16 bytes: PCM, one channel, the rate, bytes
        // per second, bytes per sample and bits per sample. They depend on each other and on the
        // loop above, so stereo or another depth means changing them together.
        u32(16);
        u16(1);
        u16(1);
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        wav.append("data");
        u32(samples.size());
        wav.append(samples);
        QFile file(g_folder + '/' + name);
        // A short write counts as a failure too, so a full disk doesn't pass for success.
        if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
            qFatal("cannot write %s", name);
    }
}

void PaintButtons()
{
    // Capturing by reference works here because WriteButtonSet calls the function before it
    // returns and doesn't keep it.
    const auto flat = [](const QString& name, QSize size, Glyph glyph) {
        WriteButtonSet(name, [&](Look look) { return FlatButton(size, glyph, look); });
    };
    // Play and pause share the size of kPlay, as they share its place in the skin file. The two
    // volume buttons do the same with kMute.
    WriteButtonSet("play", [](Look look) { return PlateButton(kPlay.size(), PlayGlyph, look); });
    WriteButtonSet("pause", [](Look look) { return PlateButton(kPlay.size(), PauseGlyph, look); });
    flat("stop", kStop.size(), StopGlyph);
    flat("previous", kPrevious.size(), [](QPainter& p, QPointF c, double s) { SkipGlyph(p, c, s, false); });
    flat("next", kNext.size(), [](QPainter& p, QPointF c, double s) { SkipGlyph(p, c, s, true); });
    flat("slower", kSlow.size(), [](QPainter& p, QPointF c, double s) { SpeedGlyph(p, c, s, false); });
    flat("faster", kFast.size(), [](QPainter& p, QPointF c, double s) { SpeedGlyph(p, c, s, true); });
    flat("skin", kSkin.size(), SkinGlyph);
    flat("volume_on", kMute.size(), [](QPainter& p, QPointF c, double s) { SpeakerGlyph(p, c, s, false); });
    flat("volume_off", kMute.size(), [](QPainter& p, QPointF c, double s) { SpeakerGlyph(p, c, s, true); });
    WriteButtonSet("minimize", [](Look look) { return FlatButton(kMinimize.size(), MinimizeGlyph, look); });
    WriteButtonSet("close",
                   [](Look look) { return FlatButton(kClose.size(), CloseGlyph, look, QColor(232, 17, 35, 230)); });
    // The mode buttons show their mode; their active picture is the hovered and pressed look.
    const std::pair<const char*, Glyph> modes[] = {
        {"mode_once", OnceGlyph},
        {"mode_repeat_one", [](QPainter& p, QPointF c, double s) { StrokeArrowLoop(p, c, s, "1"); }},
        {"mode_random", ShuffleGlyph},
        {"mode_repeat_all", [](QPainter& p, QPointF c, double s) { StrokeArrowLoop(p, c, s, ""); }},
        {"channel_stereo", [](QPainter& p, QPointF c, double s) { LetterGlyph(p, c, s, "LR"); }},
        {"channel_left", [](QPainter& p, QPointF c, double s) { LetterGlyph(p, c, s, "L"); }},
        {"channel_right", [](QPainter& p, QPointF c, double s) { LetterGlyph(p, c, s, "R"); }},
        {"channel_vocal", VocalGlyph},
    };
    // Only two pictures are written for each mode, so these names suit the sections that spell
    // them out in WritePlayerBarSections and not WriteButton, which lists four.
    for (const auto& [name, glyph] : modes) {
        Save(FlatButton(kMode.size(), glyph, Look::Normal), QStringLiteral("%1_normal.png").arg(name));
        Save(FlatButton(kMode.size(), glyph, Look::Active), QStringLiteral("%1_active.png").arg(name));
    }
}

// Writes left, top, right and bottom, with the last two just outside the rectangle: kPlay at 44,26
// with 36 x 36 becomes 44,26,80,62. QRect::right() and bottom() would each give one less.
QString RectText(const QRect& r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.x() + r.width()).arg(r.y() + r.height());
}

void WritePart(QTextStream& out, const char* section, const char* image, const QRect& zone)
{
    out << '[' << section << "]\nImage=" << image << '\n';
    // An empty rectangle, passed as {}, leaves the key out. The left and right edges are written
    // that way.
    if (!zone.isEmpty())
        out << "ImagePos=" << RectText(zone) << '\n';
    out << '\n';
}

/// A button's section: its place and its four pictures, named after `file`.
void WriteButton(QTextStream& out, const char* section, const QString& file, const QRect& pos)
{
    // Only names are written; nothing checks that the pictures exist. `file` must be a base name
    // that was given to WriteButtonSet.
    out << '[' << section << "]\nImagePos=" << RectText(pos) << "\nImageNormal=" << file << "_normal.png\n"
        << "ImageActive=" << file << "_active.png\nImageDown=" << file << "_down.png\nImageGray=" << file
        << "_gray.png\n\n";
}

/// A list's section, whose rows are `height` pixels high; left open for the list's own keys.
void WriteList(QTextStream& out, const char* section, const char* prefix, int height)
{
    // The width of 300 is fixed here and has to match the size given to PaintListRows. Text begins
    // at 86, to the right of the picture that ends at 78. For a height of 64, picture and text
    // both end at 60.
    out << '[' << section << "]\nItemNormal=" << prefix << "_normal.png\nItemHot=" << prefix
        << "_hot.png\nItemSelected=" << prefix << "_selected.png\nItemRect=0,0,300," << height << "\nIconRect=6,4,78,"
        << height - 4 << "\nIconRectActive=6,4,78," << height - 4 << "\nTextRect=86,4,296," << height - 4
        << "\nShadowColor=8,8,12\nTextColor=214,218,230\nHighlightTextColor=255,255,255\n"
           "BusyTextColor=250,204,21\nCurrentColor=244,114,182\nSelectedColor=139,92,246\nHotColor=60,58,84\n";
}

void WriteWindowSections(QTextStream& out)
{
    // Sizes come from the constants above, but the colours are plain digits that repeat the
    // palette and must be kept in step by hand.
    out << "[Globals]\nPlayerPreviewWidth=" << kPreview.width() << "\nPlayerPreviewHeight=" << kPreview.height()
        << "\nPlayerPreviewBorderWidth=" << kPreviewBorder.width()
        << "\nPlayerPreviewBorderHeight=" << kPreviewBorder.height()
        << "\nRightToolbarWidth=200\nTextColor=230,232,240\nBackgroundColor=26,27,36\n"
           "AccentColor=139,92,246\nTransparentColor=255,0,255\nAppIcon=app_icon.png\n\n";
    WritePart(out, "Window.FramePlayer", "player_strip.png", kStripZone);
    WritePart(out, "Window.FrameClient", "client_frame.png", ClientFrameZone());
    // Written by hand because this section has icon and text keys besides the two that WritePart
    // knows.
    out << "[Window.FrameCaption]\nImage=caption.png\nImagePos=" << RectText(kCaptionZone)
        << "\nIcon=caption_icon.png\nIconPos=10,6,30,26\nTextPos=38,0,300,32\n\n";
    WritePart(out, "Window.FrameTopbar", "topbar.png", QRect(8, 0, 384, 30));
    WritePart(out, "Window.FrameLeft", "edge_left.png", {});
    WritePart(out, "Window.FrameRight", "edge_right.png", {});
    WritePart(out, "Window.FrameBottom", "edge_bottom.png", QRect(8, 0, 48, 3));
    out << "[Window.Shape]\nCorner=corner.png\n\n";
}

void WritePlayerBarSections(QTextStream& out)
{
    WriteButton(out, "FrameCaption.MinButton", "minimize", kMinimize);
    WriteButton(out, "FrameCaption.CloseButton", "close", kClose);
    WriteButton(out, "FrameBottom.SlowButton", "slower", kSlow);
    WriteButton(out, "FrameBottom.FastButton", "faster", kFast);
    WriteButton(out, "FrameBottom.PreviousButton", "previous", kPrevious);
    WriteButton(out, "FrameBottom.NextButton", "next", kNext);
    // Play and pause are given the same rectangle, and so are the two volume buttons below, so
    // each pair occupies one place.
    WriteButton(out, "FrameBottom.PlayButton", "play", kPlay);
    WriteButton(out, "FrameBottom.PauseButton", "pause", kPlay);
    WriteButton(out, "FrameBottom.StopButton", "stop", kStop);
    WriteButton(out, "FrameBottom.SkinButton", "skin", kSkin);
    WriteButton(out, "FrameBottom.VolOnButton", "volume_on", kMute);
    WriteButton(out, "FrameBottom.VolOffButton", "volume_off", kMute);
    // The file names must agree with the `modes` table in PaintButtons. ImageNormal and
    // ImageActive repeat the pair for repeating one title.
    out << "[FrameBottom.VideoRepeatRect]\nImagePos=" << RectText(kMode)
        << "\nImageNormal=mode_repeat_one_normal.png\nImageActive=mode_repeat_one_active.png\n"
           "OnlyOnceNormal=mode_once_normal.png\nOnlyOnceActive=mode_once_active.png\n"
           "RepeatCurrentNormal=mode_repeat_one_normal.png\nRepeatCurrentActive=mode_repeat_one_active.png\n"
           "RandomNormal=mode_random_normal.png\nRandomActive=mode_random_active.png\n"
           "AllNormal=mode_repeat_all_normal.png\nAllActive=mode_repeat_all_active.png\n\n";
    out << "[FrameBottom.AudioChannelRect]\nImagePos=" << RectText(kChannel)
        << "\nImageNormal=channel_stereo_normal.png\nImageActive=channel_stereo_active.png\n"
           "StereoNormal=channel_stereo_normal.png\nStereoActive=channel_stereo_active.png\n"
           "LeftNormal=channel_left_normal.png\nLeftActive=channel_left_active.png\n"
           "RightNormal=channel_right_normal.png\nRightActive=channel_right_active.png\n"
           "RemoveVocalNormal=channel_vocal_normal.png\nRemoveVocalActive=channel_vocal_active.png\n\n";
    out << "[FrameBottom.VolMeterRect]\nvolmeter_rect=" << RectText(kVolume)
        << "\nvolmeter_thumb_margin_rect=1,0,1,0\nBackNormal=volume_normal.png\nBackActive=volume_active.png\n"
           "ThumbNormal=volume_thumb.png\nThumbActive=volume_thumb_active.png\n\n";
    // No pictures are named here: the thumbs and track ends are given as rectangles in the player
    // strip, where PaintStrip has drawn them.
    out << "[FrameBottom.SlideRect]\nslide_thumb_gray_rect=" << RectText(kThumbGray)
        << "\nslide_thumb_active_rect=" << RectText(kThumbActive) << "\nslide_left_rect=" << RectText(kSeekLeft)
        << "\nslide_right_rect=" << RectText(kSeekRight) << "\n\n";
    out << "[FrameBottom.StatusRect]\nstatus_rect=" << RectText(kStatus) << "\n\n";
}

void WriteControlSections(QTextStream& out)
{
    out << "[Ctrl.Preview]\nflash=splash.png\nBackground=idle_background.png\n\n";
    // WriteList ends without an empty line, so the keys written next still belong to this section.
    // The other two lists add only the empty line. All three use the same row pictures.
    WriteList(out, "Ctrl.Playlist", "playlist_row", 64);
    out << "Background=list_background.png\nSoundItemSelected=select.wav\nSoundItemMouseOver=hover.wav\n\n";
    WriteList(out, "Ctrl.ThumbList", "playlist_row", 64);
    out << '\n';
    WriteList(out, "Ctrl.MusicList", "playlist_row", 64);
    out << '\n';
    // The button files are strips of four looks, and each slider names a track, a fill and a
    // handle. The names repeat those passed in PaintMiniPlayer and need the same change when one
    // is renamed.
    out << "[Ctrl.MusicBox]\nFlareStar=flare_star.png\nBackground=mini_background.png\nReflectionColor=40,34,72\n"
           "MusicPlayerButtonPlay=mini_play.png\nMusicPlayerButtonPause=mini_pause.png\n"
           "MusicPlayerButtonLast=mini_last.png\nMusicPlayerButtonNext=mini_next.png\n"
           "MusicPlayerButtonEqualizer=mini_equalizer.png\nMusicPlayerButtonAudioRepeat=mini_repeat.png\n"
           "MusicPlayerButtonAudioChannel=mini_channel.png\nMusicPlayerButtonMute=mini_mute.png\n"
           "MusicPlayerButtonRecord=mini_record.png\nMusicPlayerButtonRecordPause=mini_record_pause.png\n"
           "MusicPlayerButtonRecordStop=mini_record_stop.png\n"
           "MusicPlayerSeekbar=mini_seek.png\nMusicPlayerSeekbarFill=mini_seek_fill.png\n"
           "MusicPlayerSeekbarHandle=mini_seek_handle.png\n"
           "MusicPlayerVolSeekbar=mini_volume.png\nMusicPlayerVolSeekbarFill=mini_volume_fill.png\n"
           "MusicPlayerVolSeekbarHandle=mini_volume_handle.png\n"
           "MusicPlayerEQSeekbar=mini_eq.png\nMusicPlayerEQSeekbarFill=mini_eq_fill.png\n"
           "MusicPlayerEQSeekbarHandle=mini_eq_handle.png\n\n";
    // The rectangles start at 0,0 and carry only the size, which equals the 24 x 24 of the
    // pictures from PaintSmallButtons.
    WriteButton(out, "Ctrl.MusicButtonPlay", "music_play", QRect(0, 0, 24, 24));
    WriteButton(out, "Ctrl.MusicButtonSearch", "music_search", QRect(0, 0, 24, 24));
    WriteButton(out, "Ctrl.MusicButtonRecord", "music_record", QRect(0, 0, 24, 24));
    // The playlist's buttons stand in its 300 x 64 row picture, 4 pixels in from the right and centred.
    for (const char* section : {"Ctrl.PlaylistRemoveButtonMouseover", "Ctrl.PlaylistRemoveButtonSelected"})
        WriteButton(out, section, "remove", QRect(274, 23, 26, 18));
    for (const char* section : {"Ctrl.EffectlistRemoveButtonMouseover", "Ctrl.EffectlistRemoveButtonSelected"})
        WriteButton(out, section, "remove", QRect(0, 0, 26, 18));
}

void WriteSkinFile()
{
    QFile file(g_folder + "/default.ini");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write default.ini");
    // Declared after `file` and therefore destroyed before it, so the buffered text is flushed
    // while the file is still open.
    QTextStream out(&file);
    out << "; The default skin. Drawn by tools/skin-painter, which writes this file too.\n\n";
    WriteWindowSections(out);
    WritePlayerBarSections(out);
    WriteControlSections(out);
}

void PaintListBackground()
{
    QImage image(QSize(64, 64), QImage::Format_RGB32);
    image.fill(QColor(20, 21, 28));
    Save(image, "list_background.png");
}

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before any text is painted, since Qt's fonts need the application object.
    QGuiApplication app(argc, argv);
    // Checked after the application is built because Qt removes the options it recognises from
    // argc and argv. What is left should be the program's name and the folder.
    if (argc != 2) {
        fprintf(stderr, "usage: skin-painter FOLDER\n");
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too and accepts a folder that is already there. If it can't
    // be made, the first Save ends the program.
    QDir().mkpath(g_folder);
    // The steps from here on share only g_folder, and none reads what another has written, so
    // their order is free. The return below is reached only when no step has ended the program
    // through qFatal.
    PaintStrip();
    PaintVolume();
    PaintButtons();
    PaintCaptionParts();
    PaintIconsAndPictures();
    PaintListRows("playlist_row", QSize(300, 64));
    PaintListBackground();
    PaintSmallButtons();
    PaintMiniPlayer();
    PaintSounds();
    WriteSkinFile();
    return 0;
}
