#pragma once

#include "platform/base/Color.h"

#include <QImage>

#include <vector>

/// The picture that the effects' thumbnails show: a landscape drawn here, at any size.
QImage EffectSamplePicture(QSize size);

/// The sample picture through each of the 45 effects, by effect number less one, as the mixer draws them with their
/// default constants. Empty where no picture could be drawn.
std::vector<QImage> MakeEffectThumbnails(QSize size);
/// The sample picture under each colour adjustment.
std::vector<QImage> MakeTintThumbnails(QSize size, const std::vector<COLORREF>& tints);
