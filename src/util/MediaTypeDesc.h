#pragma once

#include "platform/graph/MediaType.h"

#include <QStringList>

struct IUnknown;

/// Media types as text for people.
struct CMediaTypeDesc {
    /// Empty for a compression of 0.
    static QString GetVideoCodecName(const GUID& subtype, uint32_t compression);
    static QString GetAudioCodecName(const GUID& subtype, uint16_t formatTag);
    /// Empty when unknown.
    static QString GetSubtitleCodecName(const GUID& subtype);

    /// One line, such as "Audio: PCM 44100Hz stereo 1411Kbps", with the duration of `stream` when that can tell it.
    static QString ToString(const CMediaType& type, IUnknown* stream = nullptr);
    /// A line for each field of the records that the block holds whole, then the block in hexadecimal.
    static QStringList Dump(const CMediaType& type);
};
