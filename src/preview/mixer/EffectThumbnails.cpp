/*
 * Renders a painted landscape through the mixing engine, once for each setting, and hands the
 * results over as small pictures. One helper sets up the engine, a single source and the effect
 * selection, then loops; the public functions differ in the callback that changes the selection
 * before a frame. Everything runs on the calling thread, the receiver's callback included, and the
 * objects last for one call.
 */
#include "preview/mixer/EffectThumbnails.h"

#include "preview/Preview.h"
#include "preview/mixer/EffectParams.h"
#include "preview/mixer/MultiStreamRenderEngine.h"
#include "preview/mixer/StillPictureTextures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <functional>

namespace {

/// Drawn larger than a thumbnail, so that the effects' own detail shows, then scaled down.
constexpr QSize kDrawnSize{240, 196};

/// Mixes the sample picture once for each setting, with the 3D effects' constants of `params`.
void MixSample(QSize size, int count, Effect3DParamTable& params,
               const std::function<void(EffectSelection&, MixerPreviewParams&, int)>& set, const ThumbnailDrawn& drawn)
{
    // `output` and the source both point at this object, which is how a change made by `set`
    // reaches the next frame. It is declared before the engine so that it is destroyed after it.
    EffectSelection effects;
    MixerPreviewParams output{kDrawnSize.width(), kDrawnSize.height(), 25, &effects};
    output.effectParams = &params;
    StillPictureTextures textures(EffectSamplePicture(kDrawnSize));
    CMultiStreamRenderEngine engine(textures, output);
    // A failed set-up ends the call without a thumbnail and without a report to the caller.
    if (Failed(engine.ResetDevice()))
        return;
    auto source = std::make_shared<SOURCE_GRAPH_PARAM>();
    source->pColourAdjust = &effects;
    source->nPresentedFrames = 1;
    if (Failed(engine.GetMixerControl().AddVideoSource(source, 1, kDrawnSize)))
        return;
    for (int i = 0; i < count; ++i) {
        set(effects, output, i);
        QImage frame(kDrawnSize, QImage::Format_RGB32);
        // A failed frame leaves a gap in the numbers; the later pictures keep theirs.
        if (Failed(engine.Render({frame.bits(), size_t(frame.sizeInBytes())})))
            continue;
        // The mixed rows run from the bottom up, so the picture is flipped before it is scaled.
        if (!drawn(i, frame.mirrored().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)))
            return;
    }
}

} // namespace

QImage EffectSamplePicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const double w = size.width();
    const double h = size.height();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, QColor(38, 92, 178));
    sky.setColorAt(1, QColor(250, 178, 104));
    painter.fillRect(image.rect(), sky);
    QRadialGradient sun(w * 0.7, h * 0.3, h * 0.16);
    sun.setColorAt(0, QColor(255, 250, 220));
    sun.setColorAt(0.6, QColor(255, 216, 96));
    sun.setColorAt(1, QColor(255, 216, 96, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(QPointF(w * 0.7, h * 0.3), h * 0.16, h * 0.16);
    // `top` is the ridge's mean height as a share of the picture, measured from above. With 0.58
    // and a phase of 0.5 the left edge starts at 0.58 + 0.09 * sin(0.5), about 0.623 of the
    // height.
    const auto hill = [&](double top, double phase, QColor colour) {
        QPainterPath path(QPointF(0, h));
        for (int x = 0; x <= 40; ++x) {
            const double fx = x / 40.0;
            path.lineTo(fx * w, h * (top + 0.06 * std::sin(fx * 6.3 + phase) + 0.03 * std::sin(fx * 17 + phase)));
        }
        path.lineTo(w, h);
        painter.setBrush(colour);
        painter.drawPath(path);
    };
    // The farther hill goes first, since the nearer one is painted over its foot.
    hill(0.58, 0.5, QColor(60, 110, 70));
    hill(0.72, 2.0, QColor(34, 84, 44));
    painter.setBrush(QColor(200, 40, 48));
    painter.drawRect(QRectF(w * 0.18, h * 0.62, w * 0.12, h * 0.14));
    painter.setBrush(QColor(120, 24, 30));
    painter.drawPolygon(
        QPolygonF({QPointF(w * 0.16, h * 0.62), QPointF(w * 0.24, h * 0.52), QPointF(w * 0.32, h * 0.62)}));
    return image;
}

void MakeEffectThumbnails(QSize size, const ThumbnailDrawn& drawn)
{
    Effect3DParamTable defaults;
    defaults.BuildDefaults(kDrawnSize);
    // Effect 0 is none, so picture 0 shows effect 1 and picture 44 shows effect 45.
    MixSample(
        size, 45, defaults,
        [](EffectSelection& effects, MixerPreviewParams& params, int i) {
            effects.postProcessingKind = i + 1;
            params.postProcessingId = PostProcessingIdOfIndex(i + 1);
        },
        drawn);
}

void MakeTintThumbnails(QSize size, const std::vector<COLORREF>& tints, const ThumbnailDrawn& drawn)
{
    // No 3D effect is drawn, so its constants are not read.
    Effect3DParamTable none;
    // An empty list sets the engine up but hands nothing over.
    MixSample(
        size, int(tints.size()), none,
        [&](EffectSelection& effects, MixerPreviewParams&, int i) { effects.colourAdjust = tints[size_t(i)]; }, drawn);
}
