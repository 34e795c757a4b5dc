#pragma once

#include <QString>

enum class MediaContainerKind {
    Unknown = 0,
    Asf = 1,
    Avi = 2,
    Wave = 3,
    Cdxa = 4,
    Matroska = 5,
    Mp4 = 6,
    QuickTime = 7,
    Pmp = 8,
    Ogg = 9,
    Flv = 10,
    RealMedia = 11,
    MpegTransportStream = 12,
    MpegProgramStream = 13,
};

/// The container of a local file, by its first bytes or else by its extension. MPEG streams are known by extension
/// only. Callable from any thread.
MediaContainerKind SniffMediaContainer(const QString& path);
