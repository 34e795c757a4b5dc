/*
 * Dresses a video frame in place as a karaoke stage, with each moving part worked out from the
 * song position. The first usable frame fixes the size: pictures are scaled to it and stars are
 * scattered over it, and later frames draw only if they match. Curtains and spotlights depend on
 * position and length alone, while stars carry a phase that each drawn frame advances. Draw
 * therefore changes state, and its caller in SongLyrics.cpp holds a lock around it.
 */
#include "karaoke/SceneOverlay.h"

#include "content/frames/Drawing.h"
#include "karaoke/IntroShapes.h"
#include "platform/base/Paths.h"
#include "platform/base/Time.h"
#include "util/ColorSpaces.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

constexpr double kStarSize = 1.5;

bool IsPictureFile(const QString& path)
{
    static const QStringList kKnown{".png", ".bmp", ".jpg", ".jpeg", ".gif", ".tga", ".tif", ".tiff", ".ico"};
    return QFileInfo(path).isFile() && kKnown.contains(LowerCaseExtension(path));
}

/// Bottom row first, premultiplied and with the alpha inverted, so that a blend lays it over a frame by its alpha.
QImage BlendBufferOf(const QImage& picture, bool hasAlpha)
{
    QImage buffer = picture.convertToFormat(QImage::Format_ARGB32).mirrored();
    const int width = buffer.width(), height = buffer.height();
    Frame frame{buffer.bits(), width, height, int(buffer.bytesPerLine())};
    // The alpha bytes must be final before premultiplying, and premultiplying needs the true
    // alpha, so inverting comes last. An opaque pixel ends with 0 there, leaving nothing of the
    // frame beneath it.
    if (!hasAlpha) {
        // A picture without alpha covers what lies under it.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame.Row(y)[x * 4 + 3] = 255;
    }
    PremultiplyAlphaFast(frame);
    InvertAlphaRows(frame);
    return buffer;
}

} // namespace

CKtvSceneOverlay::CKtvSceneOverlay(float frameRate, std::optional<uint32_t> seed)
    : m_random(seed ? *seed : uint32_t(RandomInt30())), m_frameRate(frameRate)
{}

QString CKtvSceneOverlay::ScenePicturePath(const QString& scene, const QString& file)
{
    return FindDataFile(QStringLiteral("Mask/Scene/%1/%2").arg(scene, file));
}

// The opening is tested first, so it wins when a short song makes the two spans overlap. The
// cosine starts the opening slowly and ends it fast: at 11250 ms h is 0.5 and m is about 0.29.
// Clamping h at 0 keeps the curtains shut before the start and through the final hold.
std::optional<double> CKtvSceneOverlay::CurtainOpening(int positionMs, int durationMs)
{
    double h;
    if (positionMs < kCurtainStartMs + kCurtainTravelMs)
        h = std::max(0.0, double(positionMs - kCurtainStartMs) / kCurtainTravelMs);
    else if (positionMs > durationMs - kFinalHoldMs - kCurtainTravelMs)
        h = std::max(0.0, double(durationMs - kFinalHoldMs - positionMs) / kCurtainTravelMs);
    else
        return std::nullopt;
    return 1 - std::cos(h * std::numbers::pi / 2);
}

// Full strength is 64 of 255, held until 7500 ms and then faded out by 10000 ms: at 8750 ms u is
// 0.5 and the alpha 32. In the last second it climbs back from 0 to 64.
int CKtvSceneOverlay::SpotlightAlpha(int positionMs, int durationMs)
{
    if (!(positionMs < kCurtainStartMs || positionMs > durationMs - kFinalHoldMs))
        return 0;
    double u = 1;
    if (positionMs > durationMs - kFinalHoldMs)
        u = double(positionMs + kFinalHoldMs - durationMs) / kFinalHoldMs;
    else if (positionMs > kCurtainStartMs - kCurtainTravelMs)
        u = double(kCurtainStartMs - positionMs) / kCurtainTravelMs;
    return int(u * 64);
}

void CKtvSceneOverlay::Load(QSize size)
{
    // Set before anything is read, so a missing picture is not looked for again on every frame.
    m_loaded = true;
    m_size = size;
    const auto load = [&](Picture& picture, const QString& scene, const QString& file) {
        const QString path = ScenePicturePath(scene, file);
        if (!IsPictureFile(path))
            return;
        QImage image(path);
        if (image.isNull())
            return;
        // Asked of the file's own image, because the conversion to ARGB32 below gives every
        // picture an alpha channel.
        picture.hasAlpha = image.hasAlphaChannel();
        picture.image =
            image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
        picture.blendBuffer = BlendBufferOf(picture.image, picture.hasAlpha);
    };
    load(m_overlay, QStringLiteral("KTV Open"), QStringLiteral("image3.png"));
    load(m_leftCurtain, QStringLiteral("KTV Open"), QStringLiteral("image1.png"));
    if (!m_leftCurtain.image.isNull()) {
        m_rightCurtain.hasAlpha = m_leftCurtain.hasAlpha;
        m_rightCurtain.image = m_leftCurtain.image.mirrored(true, false);
        m_rightCurtain.blendBuffer = BlendBufferOf(m_rightCurtain.image, m_rightCurtain.hasAlpha);
    }
    // The closing pictures belong to the stage, though this style does not show them.
    load(m_closing[0], QStringLiteral("KTV Close"), QStringLiteral("image4.png"));
    load(m_closing[1], QStringLiteral("KTV Close"), QStringLiteral("image1.png"));

    m_stars.resize(kStarCount);
    for (int i = 0; i < kStarCount; ++i) {
        Star& star = m_stars[i];
        star.x = m_random.Next30() % std::max(1, size.width());
        star.y = m_random.Next30() % std::max(1, size.height());
        // Only the first 16 stars draw a hue, so the order and number of draws here decide which
        // stars a given seed yields.
        star.colour = i < 16 ? HSVToRGB(float(m_random.Next() % 360), 1, 1) : 0xFFFFFF;
        star.phase = m_random.Next() % 256;
    }
    // At 30 frames a second the step is 8, so a full twinkle of 512 phases takes 64 frames. A rate
    // above 255 gives 0, and the stars stand still.
    m_phaseStep = m_frameRate > 0 ? int(255 / m_frameRate) : 0;
}

void CKtvSceneOverlay::Draw(Frame frame, const OverlayLevels& levels, bool active, int64_t durationHns)
{
    if (frame.pixels && frame.width > 0 && frame.height > 0) {
        if (!m_loaded)
            Load(frame.Size());
        if (frame.Size() == m_size)
            DrawScene(frame, int(levels[30]), int(durationHns / kUnitsPerMillisecond));
    }
    if (!active) {
        m_inProgress = false;
        m_mode = 1;
    }
}

void CKtvSceneOverlay::DrawScene(Frame frame, int positionMs, int durationMs)
{
    const int width = frame.width, height = frame.height;
    const auto blend = [&](const Picture& picture, int x) {
        if (picture.blendBuffer.isNull())
            return;
        const ConstFrame source{picture.blendBuffer.constBits(), picture.blendBuffer.width(),
                                picture.blendBuffer.height(), int(picture.blendBuffer.bytesPerLine())};
        BlendFrameRect(frame, {x, 0}, source, QRect(QPoint(0, 0), picture.blendBuffer.size()));
    };
    if (const std::optional<double> m = CurtainOpening(positionMs, durationMs)) {
        blend(m_leftCurtain, int(width * *m * 0.5));
        blend(m_rightCurtain, int(-width * *m * 0.5));
    }
    // Laid after the curtains, so it covers them where it is opaque.
    blend(m_overlay, 0);

    // Wraps the frame's own memory without a copy. Its rows run bottom first, so the painter is
    // flipped to let y count down from the top, as in the overlay image that the stars look up.
    QImage image(frame.pixels, width, height, frame.pitch, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(0, height);
    painter.scale(1, -1);
    painter.setPen(Qt::NoPen);
    const double s = kStarSize;
    const QPolygonF outline(
        {{5 * s, 0}, {s, s}, {0, 7 * s}, {-s, s}, {-5 * s, 0}, {-s, -s}, {0, -7 * s}, {s, -s}, {5 * s, 0}});
    for (Star& star : m_stars) {
        // A star shows only where the overlay has some substance; with no overlay, or one without
        // alpha, none is hidden.
        const bool hidden =
            m_overlay.hasAlpha && !m_overlay.image.isNull() &&
            qAlpha(m_overlay.image.pixel(std::clamp(star.x, 0, width - 1), std::clamp(star.y, 0, height - 1))) < 16;
        if (!hidden) {
            // Folds the phase into a rise and a fall: 300 gives 44 in an odd half, hence 211. The
            // result sets both the size and the alpha of the star.
            int v = int(star.phase % 256);
            if ((star.phase / 256) % 2 == 1)
                v = 255 - v;
            const double l = v / 255.0;
            if (l > 0) {
                const int alpha = int(l * 255);
                QPolygonF shape;
                for (const QPointF& point : outline)
                    shape << QPointF(star.x, star.y) + point * l;
                painter.setBrush(ColourOf(star.colour, alpha));
                painter.drawPolygon(shape);
                painter.setBrush(QColor(255, 255, 255, alpha));
                const double radius = std::sqrt(2.0) * 1.5 * l;
                painter.drawEllipse(QPointF(star.x, star.y), radius, radius);
            }
        }
        // Hidden stars advance too, and the pace follows the frames drawn, not the song position.
        star.phase += uint64_t(m_phaseStep);
    }
    if (const int alpha = SpotlightAlpha(positionMs, durationMs); alpha > 0) {
        // In a 1920 by 1080 frame the circles are 960 wide, at x 240 and 720 and y 90, so they
        // overlap in the middle.
        const int d = width / 2;
        painter.setBrush(QColor(255, 255, 255, alpha));
        painter.drawEllipse(QRectF((width - d) / 4, (height - d) * 3 / 4, d, d));
        painter.drawEllipse(QRectF((width - d) * 3 / 4, (height - d) * 3 / 4, d, d));
    }
}
