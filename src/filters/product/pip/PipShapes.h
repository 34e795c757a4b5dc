#pragma once

// The shapes that give the picture in picture its edge: a grey picture of the picture's size, 255 where it shows.

#include <QImage>
#include <QString>

/// Which of the generated soft shapes a mask file's name asks for: 0 to 5 for "aCircle00" to "aCircle05" (the base
/// name, in any case), else -1.
int GeneratedShapeOf(const QString& path);

/// The generated shape of that number, 8-bit grey, its top row first.
QImage MakeGeneratedShape(int shape, QSize size);

/// The mask of a file, resampled to `size`, grey, blurred by `smoothing` when that is not 0. Null for a missing,
/// empty, unreadable file or one whose extension names no picture format.
QImage LoadMaskImage(const QString& path, QSize size, int smoothing);
