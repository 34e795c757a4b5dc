#pragma once

#include "content/SourceGraphParam.h"

#include <QRectF>

struct OutputRects {
    /// In fractions of the output, from its top left corner.
    QRectF picture;
    /// What the picture leaves free on either side, in pixels.
    std::array<RECT, 2> bars;
};

/// Where a source lies in the output. Only a main picture follows the aspect mode; every other fills the output.
OutputRects ComputeSourceOutputRects(SourceKind kind, QSize source, QSize output, AspectMode mode);

/// Where the mixer lays a main picture, in fractions of the output: fitted as `mode` says, or else centred at `zoom`
/// of the output's size.
QRectF MainPictureOutputRect(QSize source, QSize output, AspectMode mode, double zoom);
