#pragma once

// What a request whose first name is a disc's file or image opens. Telling that needs the file read, which may wait as
// long as its mount does: it is decided where the open reads its files anyway, beside the window, never on the
// window's thread.

#include "apps/orvid/frame/OpenMediaData.h"

#include <memory>

struct DiscOpening {
    /// What opens in the given request's place; null when the request opens as it is.
    std::unique_ptr<OpenMediaData> request;
    /// For an audio CD's image: the image, and its audio tracks, which take its place in the playlist.
    QString image;
    QStringList tracks;
    /// For a Blu-ray folder, in place of the request: the clips of its longest playlist, to play from the playlist.
    QStringList clips;
};

/// A file request whose first file is a DVD's image opens as the disc, with what the request carried; one whose first
/// file is an audio CD's image opens the image's first audio track. A disc request whose path is a file that holds no
/// disc's file system, such as a VIDEO_TS.IFO, opens the file's folder; one whose folder holds a Blu-ray playlist plays
/// its clips instead.
DiscOpening OpenDiscOfRequest(const OpenMediaData& request);
