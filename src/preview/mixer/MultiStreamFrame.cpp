/*
 * Turns a source's placement, transition and alpha into a quad whose rectangles are shares of the
 * output and of the picture, 0 to 1 with y running down. The layouts overwrite parts of one shared
 * quad, so what a layout leaves alone survives from the call before. Destination, tint and opacity
 * go through one helper; the part of the picture shown is reset by the fitting step and narrowed
 * by the slide layout.
 */
#include "preview/mixer/MultiStreamFrame.h"

#include "preview/OutputRects.h"

#include <QMarginsF>

namespace {

constexpr QRectF kWhole(0, 0, 1, 1);
constexpr uint8_t kOpaque = 255;

/// Which edges move outwards: left, top, right, bottom.
constexpr QMarginsF kSwellings[] = {{0, 1, 0, 1}, {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 1, 1, 0},
                                    {1, 0, 0, 1}, {1, 1, 0, 0}, {0, 0, 1, 1}};

/// How far the edges of the window on a slide travel.
constexpr double kSlideTravel = 0.15;

/// What that window does along one axis.
enum class Motion { Still, Widen, Narrow, Back, Forward };

struct SlideMotion {
    Motion across;
    Motion down;
};

constexpr SlideMotion kSlideMotions[] = {
    {Motion::Widen, Motion::Widen},   {Motion::Narrow, Motion::Narrow}, {Motion::Back, Motion::Still},
    {Motion::Forward, Motion::Still}, {Motion::Still, Motion::Back},    {Motion::Still, Motion::Forward},
    {Motion::Back, Motion::Back},     {Motion::Forward, Motion::Back},  {Motion::Forward, Motion::Forward},
    {Motion::Back, Motion::Forward},
};

std::pair<double, double> WindowEdges(Motion motion, double progress)
{
    const double moved = kSlideTravel * progress;
    switch (motion) {
    case Motion::Widen:
        return {kSlideTravel - moved, 1 - kSlideTravel + moved};
    case Motion::Narrow:
        return {moved, 1 - moved};
    case Motion::Back:
        return {kSlideTravel - moved, 1 - kSlideTravel - moved};
    case Motion::Forward:
        return {moved, 1 - 2 * kSlideTravel + moved};
    case Motion::Still:
        break;
    }
    return {0, 1};
}

} // namespace

void CMultiStream_Frame::SetAlpha(float alpha)
{
    // The comparison also turns NaN into 0. An alpha of 0.5 becomes opacity 127, as the conversion
    // truncates.
    m_alpha = alpha > 0 ? std::min(alpha, 1.0f) : 0;
    m_quad.tint = EffectSelection::kNoColourAdjust;
    m_quad.opacity = uint8_t(m_alpha * kOpaque);
}

void CMultiStream_Frame::Reload(QSize imageSize, const MixerPreviewParams& output)
{
    m_imageSize = imageSize;
    UpdateDestination(output);
}

void CMultiStream_Frame::UpdateDestination(const MixerPreviewParams& output)
{
    const QSize outputSize(output.width, output.height);
    m_destination = ComputeSourceOutputRects(Kind(), m_imageSize, outputSize, output.effects->aspectMode).picture;
    m_quad.destination = m_destination;
    m_quad.source = kWhole;
}

COLORREF CMultiStream_Frame::Tint() const
{
    const EffectSelection* effects = m_source->pColourAdjust;
    return effects ? effects->colourAdjust.load() : EffectSelection::kNoColourAdjust;
}

void CMultiStream_Frame::Place(const QRectF& destination, uint8_t opacity)
{
    m_quad.destination = destination;
    m_quad.tint = Tint();
    m_quad.opacity = opacity;
}

void CMultiStream_Frame::LayOutAsMainPicture(const MixerPreviewParams& output)
{
    // Resets the source rectangle, which a slide may have narrowed, and keeps the fitted place in
    // m_destination; the zoomed one goes to the quad alone. Opacity is passed back unchanged, so
    // the value from SetAlpha holds.
    UpdateDestination(output);
    Place(MainPictureOutputRect(m_imageSize, QSize(output.width, output.height), output.effects->aspectMode,
                                output.effects->zoom),
          m_quad.opacity);
}

void CMultiStream_Frame::Swell(int64_t cycle, double progress)
{
    // Two cycles share one entry: the even one moves out, the odd one returns, so they meet
    // without a jump. Cycles 0 and 1 move top and bottom; at the peak the quad runs from -1 to 2
    // down the output.
    const QMarginsF& edges = kSwellings[size_t(cycle / 2) % std::size(kSwellings)];
    Place(kWhole + edges * (cycle % 2 == 0 ? progress : 1 - progress), kOpaque);
}

void CMultiStream_Frame::LayOutAsSlide()
{
    const size_t type = size_t(m_source->nTransition.load());
    // A type outside the table yields Still on both axes, which shows the whole picture.
    const SlideMotion motion = type < std::size(kSlideMotions) ? kSlideMotions[type] : SlideMotion();
    const double progress = std::clamp(m_source->fPresentedProgress.load(), 0.0f, 1.0f);
    const auto [left, right] = WindowEdges(motion.across, progress);
    const auto [top, bottom] = WindowEdges(motion.down, progress);
    m_quad.source = {QPointF(left, top), QPointF(right, bottom)};
}

void CMultiStream_Frame::LayOutAsPictureInPicture()
{
    const LayerPlacement layer = m_source->Placement();
    // Halving means an offset of 1 shifts the layer by half the output; a positive y moves it up.
    Place({layer.x / 2, -layer.y / 2, layer.scale, layer.scale}, layer.opacity);
}

void CMultiStream_Frame::LayOutAsPackageLayer()
{
    // Its offset counts from the bottom left corner. An image with windows keeps the output's size.
    const LayerPlacement layer = m_source->Placement();
    const bool hasWindows = Kind() == SourceKind::PackageImage && !m_source->holeRects.Get().empty();
    const double scale = hasWindows ? 1 : layer.scale;
    // Subtracting the scale turns a bottom edge into a top one: y 0 at scale 0.25 gives top 0.75.
    Place({layer.x / 2, 1 - layer.y / 2 - scale, scale, scale}, layer.opacity);
}

void CMultiStream_Frame::LayOutAsTitle()
{
    Place(kWhole, kOpaque);
}

gfx::Quad CMultiStream_Frame::MosaicCell(const RECT& window) const
{
    // The floating-point size keeps the divisions below from truncating to whole numbers. Window
    // rows count from the bottom: 0 to 100 in an image 400 high becomes 0.75 to 1. Reload must
    // have set a non-empty size first.
    const QSizeF image = m_imageSize;
    return {.destination = {QPointF(window.left / image.width(), 1 - window.bottom / image.height()),
                            QPointF(window.right / image.width(), 1 - window.top / image.height())},
            .tint = Tint(),
            .opacity = m_source->Placement().opacity};
}
