// Where the mini player's controls go, the background it paints under them and the equaliser's curve.

#include "musicbox/player/MusicBoxPlayer.h"

#include "content/ProductContext.h"
#include "skin/AlphaButton.h"
#include "skin/AlphaEqualizationSeekbar.h"
#include "skin/AlphaSeekbar.h"
#include "skin/AlphaSpectrumMeter.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

/// The colour that the background's reflection fades into, where the skin names none.
const QColor kFadeColour(62, 139, 255);

/// Changes the lightness of every pixel of the rectangle by `step` (percent of the full scale, as HSL lightness).
void ShadeRect(QImage& image, QRect r, float step)
{
    // Clipping keeps scanLine inside the image. A rectangle wholly outside becomes empty, its
    // bottom above its top, so the loops do not run.
    r = r.intersected(image.rect());
    // The step is rounded to the 0 to 255 scale once, before the loops: 10 percent gives 25.5 and
    // so 26, -10 gives -26.
    const int delta = int(std::lround(step * 255 / 100));
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            QColor c = QColor::fromRgb(line[x]).toHsl();
            // QColor rejects HSL components out of range, so the sum is held to 0 to 255. Hue and
            // saturation pass through unchanged, including the hue of -1 that a grey has.
            c.setHsl(c.hslHue(), c.hslSaturation(), std::clamp(c.lightness() + delta, 0, 255));
            line[x] = c.rgb();
        }
    }
}

/// The same inside a rounded rectangle only.
void ShadeRoundedRect(QImage& image, const QRect& r, float radius, float step)
{
    QPainterPath path;
    // The path is built from the unclipped rectangle, so the corners keep their place even where
    // the image cuts the shape off.
    path.addRoundedRect(QRectF(r), radius, radius);
    const QRect bounds = r.intersected(image.rect());
    const int delta = int(std::lround(step * 255 / 100));
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            // Each pixel is judged by its centre and is shaded fully or not at all, so the rounded
            // edge is not smoothed.
            if (!path.contains(QPointF(x + 0.5, y + 0.5)))
                continue;
            QColor c = QColor::fromRgb(line[x]).toHsl();
            c.setHsl(c.hslHue(), c.hslSaturation(), std::clamp(c.lightness() + delta, 0, 255));
            line[x] = c.rgb();
        }
    }
}

/// A one-pixel line darkened, with the line below it lightened.
void EtchLine(QImage& image, int y, int width, float lightStep, float darkStep)
{
    // Both steps are doubled here, so callers pass the same values as for flat areas. Rows outside
    // the image are dropped by ShadeRect, so a y near or past an edge needs no check.
    ShadeRect(image, QRect(0, y, width, 1), darkStep * 2);
    ShadeRect(image, QRect(0, y + 1, width, 1), lightStep * 2);
}

/// Mirrors the `n` rows above the bottom band into it, fading into `fade` away from the mirror line.
void Reflect(QImage& image, int n, QColor fade)
{
    const int h = image.height();
    // Also keeps the division by n in the mix from meeting zero, and the source rows from starting
    // above row 0.
    if (n <= 0 || 2 * n > h)
        return;
    const int mirror = h - n;
    for (int i = 0; i < n; ++i) {
        // With a height of 10 and n of 4 the mirror line is row 6: row 5 is copied to row 6, row 4
        // to row 7, and row 2 to row 9.
        const auto* source = reinterpret_cast<const QRgb*>(image.constScanLine(mirror - 1 - i));
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(mirror + i));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = source[x];
            // The weight moves from picture to fade by 1/n a row. With n of 4, row 0 is pure
            // picture, and in row 3 a picture value of 200 and a fade of 40 give (200 + 120) / 4 =
            // 80.
            const auto mix = [&](int picture, int fade) { return (picture * (n - i) + fade * i) / n; };
            target[x] = qRgb(mix(qRed(p), fade.red()), mix(qGreen(p), fade.green()), mix(qBlue(p), fade.blue()));
        }
    }
}

} // namespace

void CChildViewMusicBoxViewRightPlayer::resizeEvent(QResizeEvent* event)
{
    DoLayout();
    QWidget::resizeEvent(event);
}

void CChildViewMusicBoxViewRightPlayer::DoLayout()
{
    const int W = width();
    const int H = height();
    // A resize can arrive before there is a size or before these buttons exist. The row height
    // below is computed from them, so nothing is placed until then.
    if (W <= 0 || H <= 0 || !m_playButton || !m_pauseButton || !m_repeatButton)
        return;
    // The bar's height plus a 3 pixel margin. Without a bar the row keeps the value it already
    // had, and the same goes for the seek row.
    if (m_volumeBar)
        m_volumeRow = m_volumeBar->height() + 3;
    if (m_seekBar)
        m_seekRow = m_seekBar->height() + 3;
    // Play buttons 48 high, a volume row of 15 and a repeat button of 24 give 48 + 24 * 2 + 1 =
    // 97, so a row is 48 and the corner radius 6. Both divisions are between integers and drop the
    // remainder.
    const int sum = std::max(m_pauseButton->height(), m_playButton->height()) +
                    std::max(m_volumeRow, m_repeatButton->height()) * 2 + 1;
    m_row = sum / 2;
    m_radius = float(sum / 16);

    // Centres a button on the border between the two bottom rows. With H of 400, a row of 48 and a
    // button of 40 the top is 400 - 72 + 4 = 332, so its middle falls on 352, one row above the
    // bottom.
    const auto transportTop = [&](int h) { return int(H - m_row * 1.5 + (m_row - h) / 2.0); };
    // The span is the share of the width between the outer edges of the previous and next buttons.
    // At 0.5 and a width of 300 they reach from 75 to 225, and BuildBackground rounds its panel to
    // the same limits.
    if (m_lastButton)
        m_lastButton->move(int((W - W * m_buttonSpan) * 0.5), transportTop(m_lastButton->height()));
    if (m_nextButton)
        m_nextButton->move(int((W + W * m_buttonSpan) * 0.5) - m_nextButton->width(),
                           transportTop(m_nextButton->height()));
    // Play and pause are centred on the same point, so they overlap if both are shown.
    for (AlphaButton* button : {m_playButton, m_pauseButton})
        button->move((W - button->width()) / 2, transportTop(button->height()));
    m_repeatButton->move(0, H - m_repeatButton->height());
    if (m_channelButton)
        m_channelButton->move(W - m_channelButton->width(), H - m_channelButton->height());
    // The three record buttons are spaced by their own widths around the middle: with a width of
    // 300 and buttons of 20 they start at 110, 142 and 170.
    if (m_recordButton)
        m_recordButton->move(W / 2 - 2 * m_recordButton->width(), H - m_recordButton->height());
    if (m_recordPauseButton)
        m_recordPauseButton->move(int(W / 2 - m_recordPauseButton->width() / 2.5), H - m_recordPauseButton->height());
    if (m_recordStopButton)
        m_recordStopButton->move(W / 2 + m_recordStopButton->width(), H - m_recordStopButton->height());
    if (m_muteButton)
        m_muteButton->move(0, H - 2 * m_row);
    if (m_equalizerButton)
        m_equalizerButton->move(W - m_equalizerButton->width(), H - 2 * m_row);

    // Stops 2 pixels short of the seek bar. BuildBackground repeats this expression for its etched
    // line, so the two must change together. In a very small layout it can be zero or less, and
    // the title is then hidden.
    const int titleBottom = int(m_row * m_titleScale) - 2;
    m_title->setGeometry(0, 0, W, std::max(titleBottom, 0));
    m_title->setVisible(titleBottom > 0);
    const int seekTop = int(m_row * m_titleScale);
    // Without a seek bar this stays at the seek row's top, and the meter area moves up into the
    // free space.
    int seekBottom = seekTop;
    if (m_seekBar) {
        m_seekBar->setGeometry(0, seekTop, W, m_seekBar->height());
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the first
        // free row.
        seekBottom = m_seekBar->geometry().bottom() + 1;
    }
    // Built from corner points, which QRect counts as inside. With H of 400 and a row of 48 the
    // last meter row is 301, leaving 2 free rows above the buttons at 304. BuildBackground and
    // paintEvent read this area too, so it must be set before they run.
    m_meterArea = QRect(QPoint(0, seekBottom + 2), QPoint(W - 1, H - 2 * m_row - 2 - 1));
    // The width is cut to a whole number of pixels per band, with at least 2 each but never more
    // than the panel. If there were 20 bands, a width of 310 would give 300, centred with 5 pixels
    // over on each side.
    const int meterWidth = std::min(W, std::max(2, W / kMeterBands) * kMeterBands);
    const QRect meter(QPoint((W - meterWidth) / 2, m_meterArea.top()), QSize(meterWidth, m_meterArea.height()));
    const bool equalizer = m_equalizerButton && m_equalizerButton->isChecked();
    m_meter->setGeometry(meter);
    // The sliders and the curve take over the meter's area while the equaliser button is checked.
    m_meter->setVisible(!meter.isEmpty() && !equalizer);
    if (m_volumeBar) {
        // The volume bar fills what the repeat and channel buttons leave between them, and is
        // hidden when nothing is left.
        const int left = m_repeatButton->geometry().right() + 1;
        const int right = m_channelButton ? m_channelButton->x() : W;
        const QRect r(left, H - 2 * m_row + m_barGap, right - left, m_volumeBar->height());
        m_volumeBar->setGeometry(r);
        m_volumeBar->setVisible(!r.isEmpty());
    }
    for (int band = 0; band < kBandCount; ++band) {
        AlphaEqualizationSeekbar* bar = m_bandBars[size_t(band)];
        if (!bar)
            continue;
        const int w = bar->ImageWidth();
        // Leaves a strip above the sliders, sized by the row height, in which paintEvent draws the
        // curve.
        const int top = int(m_meterArea.top() + 2 + m_row * m_curveScale);
        // Bands are placed from the right edge, 4 pixels apart. With a width of 300 and sliders of
        // 12, band 0 starts at 220 and band 4 at 284. The labels in paintEvent rely on this
        // spacing.
        bar->setGeometry(W - (5 - band) * (w + 4), top, w, std::max(m_meterArea.bottom() - 2 - top, 0));
        bar->setVisible(equalizer);
    }
    // In a lower panel the previous picture stays and paintEvent centres it. With a seek row of 15
    // and rows of 48 the height must exceed 207. This comes last because the background is cut up
    // by the geometry set above.
    if (H > m_seekRow + 4 * m_row)
        BuildBackground();
}

void CChildViewMusicBoxViewRightPlayer::BuildBackground(const QString& imagePath)
{
    const CAutoLock hold(lock);
    // A picture of the current size is kept whatever path is passed, so a new file or skin shows
    // only once m_background has been cleared or the size has changed.
    if (!m_background.isNull() && m_background.size() == size())
        return;
    const QString path =
        !imagePath.isEmpty() && QFileInfo(imagePath).isFile()
            ? imagePath
            : GetSkinFilePath(Skin().SkinName(), QStringLiteral("Ctrl.MusicBox"), QStringLiteral("Background"));
    QImage picture(path);
    const int W = width();
    const int H = height();
    if (picture.isNull()) {
        // A skin without the picture gets a plain fill, so that the shading still shows the panel's parts.
        picture = QImage(size(), QImage::Format_RGB32);
        picture.fill(Skin().BackgroundColour());
    }
    // ShadeRect, ShadeRoundedRect and Reflect walk the rows as QRgb, so the image must hold 32
    // bits per pixel.
    picture = picture.convertToFormat(QImage::Format_RGB32);
    // Covers the panel keeping its proportions, centred.
    const QImage scaled = int64_t(W) * picture.height() < int64_t(H) * picture.width()
                              ? picture.scaledToHeight(H, Qt::SmoothTransformation)
                              : picture.scaledToWidth(W, Qt::SmoothTransformation);
    // For a panel of 300 by 400 and a picture of 600 by 400, the picture is fitted by height and
    // the crop starts at x = 150. Fitting by width would leave it only 200 high.
    QImage image = scaled.copy((scaled.width() - W) / 2, (scaled.height() - H) / 2, W, H);

    // A dark skin fades its reflection into a colour of its own palette rather than the bright default.
    const QColor fade = ReadSkinColour(Skin().SkinPath(), QStringLiteral("Ctrl.MusicBox"),
                                       QStringLiteral("ReflectionColor"), kFadeColour);
    // The cap at just under half the height keeps Reflect from returning without doing anything in
    // a low panel. The reflection comes before the shading, so that etched lines are not mirrored.
    Reflect(image, std::min(2 * m_row, image.height() / 2 - 1), fade);
    const int titleBottom = int(m_row * m_titleScale) - 2;
    EtchLine(image, titleBottom - 2, W, m_lightStep, m_darkStep);
    EtchLine(image, m_meterArea.top(), W, m_lightStep, m_darkStep);
    EtchLine(image, m_meterArea.bottom() - 2, W, m_lightStep, m_darkStep);
    ShadeRect(image, m_meterArea.adjusted(0, 1, 0, -1), m_darkStep * 8 / 100 * 10);
    ShadeRect(image, QRect(0, H - m_row, W, m_row), m_darkStep);
    ShadeRect(image, QRect(0, H - 2 * m_row, W, m_row), m_lightStep);
    const int inset = int((1 - m_buttonSpan) * W * 0.5);
    // Covers the lower half of the upper button row and the upper half of the lower one, behind
    // the transport buttons. Its shade adds to what the two rows have already received.
    ShadeRoundedRect(image, QRect(QPoint(inset, int(H - 1.5 * m_row)), QPoint(W - inset - 1, int(H - 0.5 * m_row))),
                     m_radius, m_darkStep);
    m_background = image;

    // Each control gets the part of the picture lying under it. Its geometry is relative to this
    // widget, which is why only direct children are visited below.
    const auto backgroundOf = [&](QWidget* control) { return m_background.copy(control->geometry()); };
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* bar = qobject_cast<AlphaSeekbar*>(control))
            bar->SetBackground(backgroundOf(bar));
        else if (auto* band = qobject_cast<AlphaEqualizationSeekbar*>(control))
            band->SetBackground(backgroundOf(band));
        else if (auto* title = qobject_cast<AlphaTitle*>(control))
            title->SetBackground(backgroundOf(title));
        else if (auto* meter = qobject_cast<AlphaSpectrumMeter*>(control))
            meter->SetBackground(backgroundOf(meter));
    }
    update();
}

void CChildViewMusicBoxViewRightPlayer::paintEvent(QPaintEvent*)
{
    const CAutoLock hold(lock);
    QPainter painter(this);
    // The picture may be missing, or may still have an earlier size, in which case it is centred
    // rather than stretched.
    if (m_background.isNull())
        painter.fillRect(rect(), Skin().BackgroundColour());
    else
        painter.drawImage(QPoint((width() - m_background.width()) / 2, (height() - m_background.height()) / 2),
                          m_background);
    if (!m_equalizerButton || !m_equalizerButton->isChecked() || !m_bandBars[0])
        return;

    const QRect first = m_bandBars[0]->geometry();
    const int sliderWidth = first.width();
    const int blockLeft = first.left();
    // The last slider's right edge is found from the widget itself, so the block's width follows
    // the gaps set in DoLayout.
    const int blockWidth = m_bandBars[kBandCount - 1]->geometry().right() + 1 - blockLeft;
    painter.setFont(font());
    painter.setPen(Qt::white);
    // The right edge lies 4 pixels left of band 0: with a width of 300 and sliders of 12 it is 300
    // - 24 - 60 = 216, while the slider starts at 220. Sharing the sliders' height lines the three
    // texts up with their top, middle and bottom.
    const QRect labels(0, first.top(), width() - 24 - 5 * sliderWidth, first.height());
    painter.drawText(labels, Qt::AlignRight | Qt::AlignTop, QStringLiteral("+15db"));
    painter.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0db"));
    painter.drawText(labels, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("-15db"));
    // drawText at a point takes the baseline, so the font's ascent is added to keep the text
    // inside the area.
    painter.drawText(m_meterArea.topLeft() + QPoint(2, 1 + painter.fontMetrics().ascent()),
                     Tr(kMusicPlayerEqualizerText));

    // The curve through the five values, above the sliders.
    const QRectF band(QPointF(blockLeft - 3, m_meterArea.top()), QPointF(width(), first.top()));
    // A strip this low has no room for a readable curve or grid.
    if (band.height() < 4)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 0x20), 1));
    for (int i = 1; i <= 3; ++i) {
        painter.drawLine(QPointF(band.left(), band.top() + band.height() * i / 4),
                         QPointF(band.right(), band.top() + band.height() * i / 4));
        painter.drawLine(QPointF(band.left() + band.width() * i / 4, band.top()),
                         QPointF(band.left() + band.width() * i / 4, band.bottom()));
    }
    std::array<QPointF, kBandCount> points;
    // A value of +15 lies at the top of the strip, 0 in the middle and -15 at the bottom. In a
    // strip 40 high, -6 gives 21 * 40 / 30 = 28. The points are spread by quarters over the
    // sliders' width, not over the wider grid.
    for (int i = 0; i < kBandCount; ++i)
        points[size_t(i)] = QPointF(band.left() + blockWidth * i / 4.0,
                                    band.top() + (15 - m_bandValues[size_t(i)]) * band.height() / 30.0);
    // A cardinal spline of tension 0.5, as cubic pieces.
    QPainterPath curve(points[0]);
    // At both ends the missing neighbour is replaced by the end point itself, which keeps the
    // indices in range.
    for (int i = 0; i + 1 < kBandCount; ++i) {
        const QPointF p0 = points[size_t(std::max(i - 1, 0))];
        const QPointF p1 = points[size_t(i)];
        const QPointF p2 = points[size_t(i + 1)];
        const QPointF p3 = points[size_t(std::min(i + 2, kBandCount - 1))];
        // Each control point lies a sixth of the distance between the neighbours away from its own
        // point. Adjoining pieces use the same direction at their shared point, so the curve has
        // no corner there.
        curve.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    painter.setBrush(Qt::NoBrush);
    // Two wide, faint strokes with alphas of 18 and 21 make a glow, and the solid thin line is
    // drawn last so that it lies on top.
    for (const auto& [width, alpha] : {std::pair{7, 128 / 7}, std::pair{6, 128 / 6}, std::pair{1, 255}}) {
        QPen pen(QColor(0, 255, 0, alpha), width);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawPath(curve);
    }
}
