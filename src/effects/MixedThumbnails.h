#pragma once

#include "preview/mixer/EffectThumbnails.h"

#include <QListWidget>

#include <functional>

/// Runs `draw` on a thread beside the window's and sets each thumbnail that it hands over as the icon of the list's
/// row of that number, as it comes; until then each row shows a blank one. The list's end asks the drawing to stop at
/// its next picture and waits for it.
void DrawListThumbnails(QListWidget& list, std::function<void(const ThumbnailDrawn&)> draw);
