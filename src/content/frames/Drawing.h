#pragma once

#include "content/frames/Frame.h"
#include "util/frames/CpuFeatures.h"

#include <QRect>

/// Lays `area` of the source over the destination at `position`, clipped to both; y counts from the top. Each byte
/// becomes source + destination x the source's fourth byte / 255, rounded and saturated. So a source that went through
/// `PremultiplyAlphaFast` and `InvertAlphaRows` is composed, and one whose fourth byte is 255 is added.
void BlendFrameRect(Frame destination, QPoint position, ConstFrame source, QRect area, CpuFeatures cpu = g_cpuFeatures);

void PremultiplyAlphaFast(Frame frame);
void InvertAlphaRows(Frame frame);

/// Whitens the outermost pixels of a frame of 24 or 32 bits.
void DrawBitmapFrameBorder(Frame frame, int bitCount = 32);

/// About the origin, by radians; clockwise where y points up.
QPointF RotatePoint(QPointF point, double angle);
