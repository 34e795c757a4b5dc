#include "preview/OutputRects.h"

namespace {

/// From `AspectMode::Ratio2x4` on.
constexpr QSize kFixedRatios[] = {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {4, 3}, {16, 11}, {16, 10}, {16, 9}, {16, 8}};

QSize ContentAspect(QSize source, QSize output, AspectMode mode)
{
    if (mode == AspectMode::Source && !source.isEmpty())
        return source;
    const size_t fixed = size_t(mode) - size_t(AspectMode::Ratio2x4);
    return fixed < std::size(kFixedRatios) ? kFixedRatios[fixed] : output;
}

} // namespace

OutputRects ComputeSourceOutputRects(SourceKind kind, QSize source, QSize output, AspectMode mode)
{
    if (output.isEmpty())
        return {};
    const QSizeF aspect = IsMainPicture(kind) ? ContentAspect(source, output, mode) : output;
    const int width = output.width();
    const int height = output.height();

    if (width * aspect.height() > height * aspect.width()) {
        const double used = height * aspect.width() / aspect.height();
        const double bar = (width - used) / 2;
        return {{bar / width, 0, used / width, 1}, {{{0, 0, int(bar), height}, {int(bar + used), 0, width, height}}}};
    }
    const double used = width * aspect.height() / aspect.width();
    const double bar = (height - used) / 2;
    return {{0, bar / height, 1, used / height}, {{{0, 0, width, int(bar)}, {0, int(bar + used), width, height}}}};
}

QRectF MainPictureOutputRect(QSize source, QSize output, AspectMode mode, double zoom)
{
    if (zoom == 1)
        return ComputeSourceOutputRects(SourceKind::Player, source, output, mode).picture;
    const double margin = (1 - zoom) / 2;
    return {margin, margin, zoom, zoom};
}
