#pragma once

#include "platform/base/Time.h"
#include "platform/graph/Dvd.h"

#include <QStringList>

/// What to open. Whoever makes a request hands it on whole; the one that acts on it deletes it.
struct OpenMediaData {
    virtual ~OpenMediaData() = default;

    QString title; ///< A file request gets its first file's path once that rendered.
    QStringList subtitleFiles;
};

struct OpenFileData : OpenMediaData {
    QStringList files; ///< The main file, then each one dubbed over it.
    REFERENCE_TIME startTime = 0;
};

struct OpenDVDData : OpenMediaData {
    QString path; ///< Empty to let the navigator find a disc.
    /// Where to resume the disc; null to start it as it starts.
    ComPtr<IDvdState> state;
};

struct OpenDeviceData : OpenMediaData {
    std::array<QString, 2> displayNames; ///< Of the video and the audio device; either may be empty.
    int videoInput = -1;
    int videoChannel = -1;
    int audioInput = -1;
};
