#pragma once

// Places in the main window, as its default size lays them out, that several tests click.

#include <QPoint>

// The music box: its tab in the right bar, the song list's "Add File" button and rows, the mini player's play button
// and time line.
constexpr QPoint kMusicBoxTab{846, 72};
constexpr QPoint kAddFile{969, 692};
constexpr QPoint kFirstRow{950, 135};
constexpr int kRowHeight = 38;
constexpr QPoint kPlayPause{784, 523};
constexpr int kSeekBarLeft = 718;
constexpr int kSeekBarWidth = 132;
constexpr int kSeekBarY = 451;

// The "Ktv Settings" group of the task list, below the groups of the effects, the slide show and the picture in
// picture, its item, and the pane's "Open Song..." button.
constexpr QPoint kKtvGroup{983, 427};
constexpr QPoint kKtvItem{985, 455};
constexpr QPoint kOpenSong{817, 128};
