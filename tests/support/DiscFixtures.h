#pragma once

// A DVD that dvdauthor and spumux write: a root menu (blue) with two buttons, which start title 1 (red) and title 2
// (green), each in three chapters at its thirds, with audio in English (440 Hz) and German (880 Hz), a sub-picture
// stream in English (a white box from 1 to 3 s), and a return to the menu at the end.

#include <QString>

/// How long each title of the disc plays, in whole seconds; a multiple of 3, at least 6 for the sub-pictures.
inline constexpr int kDiscTitleSeconds = 6;

/// The VIDEO_TS folder.
QString DiscFolder(int titleSeconds = kDiscTitleSeconds);
/// The same folder in an ISO 9660 image that xorriso writes.
QString DiscImage(int titleSeconds = kDiscTitleSeconds);

/// The IFO of a title set of 3 s that dvdauthor writes, its VOB cut in two files so that reads cross from one into
/// the next; "all.vob" two folders up is the two in a row.
QString TitleSet();
