#pragma once

// The work folders in the user's data folder, where the player keeps pictures, downloads, caches and its output.

#include <QStringList>

inline const QStringList kWorkFolders = {"ADS",   "LRC",   "Mask", "Slideshow", "Thumb",
                                         "Audio", "Video", "MTV",  "Output",    "Cache"};
/// The work folders whose files the player can make again, and so cleans of what has long gone unread.
inline const QStringList kRemakeableWorkFolders = {"Thumb", "Cache"};

void CreateWorkFolders();
/// Deletes the files of a work folder that are not empty, or only the file `name`; with `oldOnly`, only those last read
/// more than seven days ago.
void CleanWorkFolder(const QString& subfolder, bool oldOnly, const QString& name = {});
