#pragma once

#include "platform/base/Color.h"

#include <QImage>

#include <functional>
#include <vector>

/// The picture that the effects' thumbnails show: a landscape drawn here, at any size.
QImage EffectSamplePicture(QSize size);

/// Takes each thumbnail as it is drawn, with its number from 0; the drawing stops when it answers false. A picture that
/// could not be drawn is not handed over.
using ThumbnailDrawn = std::function<bool(int, QImage)>;

/// The sample picture through each of the 45 effects, by effect number less one, as the mixer draws them with their
/// default constants, in a table of their own: the constants that the user set, and the animations' state, are left
/// alone. This takes seconds, and is for a thread beside the window's.
void MakeEffectThumbnails(QSize size, const ThumbnailDrawn& drawn);
/// The sample picture under each colour adjustment, as `MakeEffectThumbnails` draws.
void MakeTintThumbnails(QSize size, const std::vector<COLORREF>& tints, const ThumbnailDrawn& drawn);
