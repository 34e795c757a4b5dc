#pragma once

#include "platform/base/Time.h"

#include <QStringList>

#include <variant>

/// What the player is to open: files, a disc or a capture device, each with a title and subtitle files.
struct OpenFileData {
    QString title;
    QStringList subtitleNames;
    QStringList fileNames;
    REFERENCE_TIME start = 0;
};

struct OpenDVDData {
    QString title;
    QStringList subtitleNames;
    QString path;
};

struct OpenDeviceData {
    QString title;
    QStringList subtitleNames;
    QString videoDevice;
    QString audioDevice;
    int32_t videoInput = -1;
    int32_t videoChannel = -1;
    int32_t audioInput = -1;
};

using OpenMediaData = std::variant<OpenFileData, OpenDVDData, OpenDeviceData>;
