/*
 * One table of subtypes and their pixel layouts decides both which media types are offered and how
 * a frame's planes are described for drawing.
 */
#include "platform/stock/video/VideoFrame.h"

namespace {

struct DrawableType {
    GUID subtype;
    gfx::PixelLayout layout;
};

constexpr DrawableType kDrawableTypes[] = {
    {MEDIASUBTYPE_YV12, gfx::PixelLayout::Planar420}, {MEDIASUBTYPE_I420, gfx::PixelLayout::Planar420},
    {MEDIASUBTYPE_IYUV, gfx::PixelLayout::Planar420}, {MEDIASUBTYPE_NV12, gfx::PixelLayout::Nv12},
    {MEDIASUBTYPE_YUY2, gfx::PixelLayout::Yuy2},      {MEDIASUBTYPE_RGB32, gfx::PixelLayout::Bgrx},
    {MEDIASUBTYPE_ARGB32, gfx::PixelLayout::Bgra},    {MEDIASUBTYPE_RGB24, gfx::PixelLayout::Bgr},
};

const DrawableType* FindType(const GUID& subtype)
{
    // An unknown subtype yields the table's end, not null, so callers compare with `std::end`
    // before they dereference.
    return std::ranges::find(kDrawableTypes, subtype, &DrawableType::subtype);
}

} // namespace

std::vector<MediaTypePair> VideoFrame::TypePairs()
{
    std::vector<MediaTypePair> pairs = ffmpeg::PictureFormat::TypePairs();
    std::erase_if(pairs, [](const MediaTypePair& pair) { return !IsDrawable(pair.sub); });
    return pairs;
}

bool VideoFrame::IsDrawable(const GUID& subtype)
{
    return FindType(subtype) != std::end(kDrawableTypes);
}

gfx::Pixels VideoFrame::Pixels() const
{
    // Needs a frame with a sample and a subtype from the table, since neither is checked here.
    // `IsDrawable` tells whether the subtype qualifies.
    const ffmpeg::PictureView view = View();
    gfx::Pixels pixels{FindType(format.subtype)->layout, view.size};
    std::copy_n(view.planes.begin(), pixels.planes.size(), pixels.planes.begin());
    std::copy_n(view.pitches.begin(), pixels.pitches.size(), pixels.pitches.begin());
    return pixels;
}
