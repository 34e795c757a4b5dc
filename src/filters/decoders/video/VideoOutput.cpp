/*
 * Works out how an output media type lays its pixels out in a buffer and writes decoded pictures
 * into that layout. `Of` turns a media type into a checked layout, `CanBeMadeFrom` tells which
 * source formats can reach it, and `Write` picks the matching copy or conversion. Planes are
 * handled in I420 order throughout; `PlanesOf` hides that YV12 stores its chroma the other way
 * round.
 */
#include "filters/decoders/video/VideoOutput.h"

#include "util/MediaTypes.h"
#include "util/frames/FrameConvert.h"
#include "util/frames/FrameCopy.h"

namespace {

constexpr int kLongestSide = 16384;

// The chroma planes follow the luma at half its pitch and half its rows. With pitch 16 and 8 rows
// they start at bytes 128 and 160; for YV12 the two pointers are swapped, so the caller still gets
// them in I420 order.
template <class Byte>
BasicPlanar420<Byte> PlanesOf(const GUID& subtype, Byte* data, int pitch, int rows)
{
    Byte* first = data + ptrdiff_t(pitch) * rows;
    Byte* second = first + ptrdiff_t(pitch / 2) * (rows / 2);
    const bool swapped = subtype == MEDIASUBTYPE_YV12;
    return {data, swapped ? second : first, swapped ? first : second, pitch};
}

// Moves red and green down one bit and drops the lowest green bit, in place: 0xFFFF becomes 0x7FFF
// and pure green 0x07E0 becomes 0x03E0.
void Rgb565To555(Plane plane, QSize size)
{
    for (int y = 0; y < size.height(); ++y) {
        for (uint16_t& pixel : std::span(reinterpret_cast<uint16_t*>(plane.Row(y)), size_t(size.width())))
            pixel = uint16_t((pixel >> 1 & 0x7FE0) | (pixel & 0x001F));
    }
}

} // namespace

// The first entry of a subtype wins, so an RGB subtype gives its BI_RGB entry, not the
// BI_BITFIELDS one further down.
const VideoOutputFormat* FindVideoFormat(const GUID& subtype)
{
    const auto* found = std::ranges::find(kVideoOutputFormats, subtype, &VideoOutputFormat::subtype);
    return found == std::end(kVideoOutputFormats) ? nullptr : found;
}

std::optional<VideoOutputLayout> VideoOutputLayout::Of(const CMediaType& type)
{
    const VideoOutputFormat* format = FindVideoFormat(type.subtype);
    const bool plainBlock = type.Format<VIDEOINFOHEADER>() || type.Format<VIDEOINFOHEADER2>();
    if (type.majortype != MEDIATYPE_Video || !format || !plainBlock)
        return std::nullopt;

    const BITMAPINFOHEADER bitmap = *GetVideoBitmapHeader(type);
    // The height is widened before `abs`, since the lowest 32-bit value has no positive
    // counterpart. This test also has to come before the 32-bit `abs` below. Zero and negative
    // widths are caught by `isEmpty`.
    if (bitmap.biWidth > kLongestSide || std::abs(int64_t(bitmap.biHeight)) > kLongestSide)
        return std::nullopt;
    const QSize size(bitmap.biWidth, std::abs(bitmap.biHeight));
    if (size.isEmpty() || (!format->IsRgb() && size != EvenPart(size)))
        return std::nullopt;
    // A positive height means bottom-up rows for RGB only; YUV pictures are top-down whatever the
    // sign.
    return VideoOutputLayout{*format, size, format->IsRgb() && bitmap.biHeight > 0};
}

int VideoOutputLayout::Pitch() const
{
    return format.IsPlanar() ? size.width() : int(DibPitch(size.width(), format.bitCount));
}

size_t VideoOutputLayout::ByteCount() const
{
    const size_t firstPlane = size_t(Pitch()) * size_t(size.height());
    return format.IsPlanar() ? firstPlane * 3 / 2 : firstPlane;
}

Planar420 VideoOutputLayout::PlanesIn(uint8_t* buffer) const
{
    return PlanesOf(format.subtype, buffer, Pitch(), size.height());
}

bool VideoOutputLayout::CanBeMadeFrom(const GUID& sourceSubtype) const
{
    const VideoOutputFormat* source = FindVideoFormat(sourceSubtype);
    if (!source || sourceSubtype == MEDIASUBTYPE_RGB555)
        return false;
    if (source->IsPlanar())
        return true;
    if (source->IsRgb())
        return format.IsRgb();
    // A YUY2 source reaches YUY2 and the 24 and 32-bit RGB formats, but neither the 16-bit RGB
    // ones nor the planar ones, whose bit count is 12.
    return format.subtype == MEDIASUBTYPE_YUY2 || format.bitCount > 16;
}

bool VideoOutputLayout::Write(uint8_t* buffer, const SourcePicture& source) const
{
    if (!CanBeMadeFrom(source.subtype))
        return false;
    const VideoOutputFormat& from = *FindVideoFormat(source.subtype);
    // The common part of both sizes, made even: a 721x481 picture in a 736x480 layout writes
    // 720x480 and leaves the rest of the buffer as it was.
    const QSize part = EvenPart(source.size.boundedTo(size));
    const int width = part.width();
    const int height = part.height();
    if (format.IsPlanar())
        return CopyPlanar420(width, height, PlanesIn(buffer), source.planes);

    const Plane stored{buffer, Pitch()};
    // Flipped by the layout's full height, not the written part's, so that the picture's top row
    // lands in the buffer's last row.
    const Plane to = bottomUp ? stored.Flipped(size.height()) : stored;
    bool written;
    if (from.IsPlanar() && format.IsRgb())
        written = ConvertPlanar420ToRgb(width, height, to, format.bitCount, source.planes);
    else if (from.IsPlanar())
        written = ConvertPlanar420ToYuy2(width, height, to, source.planes, source.interlaced);
    else if (from.IsRgb() == format.IsRgb())
        written = ConvertRgbDepth(width, height, to, format.bitCount, source.planes.Y(), from.bitCount);
    else
        written = ConvertYuy2ToRgb(width, height, to, format.bitCount, source.planes.Y());

    // Both 16-bit RGB formats ask the converters for the same depth, so the 555 layout is made
    // from the 565 one afterwards.
    if (written && format.subtype == MEDIASUBTYPE_RGB555)
        Rgb565To555(to, part);
    return written;
}
