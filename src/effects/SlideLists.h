#pragma once

// What the slide show's lists show: the texts of their rows, the pictures the local list takes, and its recent pictures
// in the profile. A catalogue's slide list holds content packages (effects/ContentPackages.h) of the kind
// "slideshow".

#include "platform/base/Profile.h"

#include <QStringList>

/// The two lines of a row: "N#SIZEKB(STATE)" or in MB from 1 MiB on, then the file name (without ".duv").
QString FormatSlideItemText(int index, int64_t size, const QString& state, const QString& fileName);
/// The same with the download's percentage in place of the state.
QString FormatSlideItemPercent(int index, int64_t size, int percent, const QString& fileName);

/// Whether the file's extension is that of a picture that the local list takes.
bool IsSlideImageFile(const QString& path);

/// The local list's pictures as the profile keeps them: up to the first missing entry, however many "Count" says.
QStringList LoadRecentSlides(const Profile& profile);
/// Replaces the stored list in one write.
HRESULT SaveRecentSlides(Profile& profile, const QStringList& paths);
