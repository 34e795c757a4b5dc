#pragma once

#include "platform/graph/MediaType.h"
#include "util/frames/Planes.h"

#include <QSize>

struct VideoOutputFormat {
    GUID subtype;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;

    bool IsPlanar() const { return planes > 1; }
    bool IsRgb() const { return compression == BI_RGB || compression == BI_BITFIELDS; }
};

/// In the order in which they are offered. The YUV formats come first.
inline constexpr VideoOutputFormat kVideoOutputFormats[] = {
    {MEDIASUBTYPE_YV12, 3, 12, FourCC("YV12")}, {MEDIASUBTYPE_I420, 3, 12, FourCC("I420")},
    {MEDIASUBTYPE_IYUV, 3, 12, FourCC("IYUV")}, {MEDIASUBTYPE_YUY2, 1, 16, FourCC("YUY2")},
    {MEDIASUBTYPE_ARGB32, 1, 32, BI_RGB},       {MEDIASUBTYPE_RGB32, 1, 32, BI_RGB},
    {MEDIASUBTYPE_RGB24, 1, 24, BI_RGB},        {MEDIASUBTYPE_RGB565, 1, 16, BI_RGB},
    {MEDIASUBTYPE_RGB555, 1, 16, BI_RGB},       {MEDIASUBTYPE_ARGB32, 1, 32, BI_BITFIELDS},
    {MEDIASUBTYPE_RGB32, 1, 32, BI_BITFIELDS},  {MEDIASUBTYPE_RGB24, 1, 24, BI_BITFIELDS},
    {MEDIASUBTYPE_RGB565, 1, 16, BI_BITFIELDS}, {MEDIASUBTYPE_RGB555, 1, 16, BI_BITFIELDS},
};
inline constexpr size_t kYuvOutputFormatCount = 4;

/// Null for a subtype that is not in the table.
const VideoOutputFormat* FindVideoFormat(const GUID& subtype);

/// A picture in one of the table's formats, top row first.
struct SourcePicture {
    GUID subtype;
    QSize size;
    /// In the order of I420 whatever the subtype; a packed picture uses only the first.
    ConstPlanar420 planes;
    bool interlaced = false;
};

/// How the pictures of an output type lie in their samples.
struct VideoOutputLayout {
    VideoOutputFormat format{};
    QSize size; ///< The width includes any padding that the next filter has asked for.
    bool bottomUp = false;

    /// Empty for a type that cannot be written.
    static std::optional<VideoOutputLayout> Of(const CMediaType& type);

    int Pitch() const;
    size_t ByteCount() const;
    /// For a planar format.
    Planar420 PlanesIn(uint8_t* buffer) const;

    bool CanBeMadeFrom(const GUID& sourceSubtype) const;
    /// Converts as much of the picture as fits. `buffer` holds `ByteCount` bytes.
    [[nodiscard]] bool Write(uint8_t* buffer, const SourcePicture& source) const;
};

/// Chroma samples cover two pixels each way, so an odd last row or column is left out.
inline QSize EvenPart(QSize size)
{
    return {size.width() & ~1, size.height() & ~1};
}
