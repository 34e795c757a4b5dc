/*
 * Translates between video media types, FFmpeg's pixel formats and the bytes of a picture, and
 * converts pictures with libswscale. `VideoBlock::Of` brings four kinds of format block to one
 * header, from which `PictureFormat::Of` makes a description that `ToMediaType` can turn back into
 * a type. `ByteCount` and `ViewOf` both lay out `storedSize`, so a buffer of the one's size fits
 * the other's planes. Apart from `Of`, the methods use the result of `LayoutOf` without a null
 * test, so a `PictureFormat` must hold a subtype from `kLayouts`.
 */
#include "platform/stock/ffmpeg/PictureFormat.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace ffmpeg {
namespace {

// At this limit a picture of 4 bytes a pixel takes 16384 x 16384 x 4 = 2^30 bytes, which an int
// still holds.
constexpr int kLongestSide = 16384;

// Several subtypes may share one pixel format. YV12 and I420 differ only in the order of their
// chroma planes, which `ViewOf` sorts out. `IsRgb` holds for the rows of `kLayouts`, where each
// subtype without a four-character code is RGB.
struct Layout {
    GUID subtype;
    AVPixelFormat format;
    int bitCount;

    bool IsRgb() const { return !IsFourCCGuid(subtype); }
};

/// The cheapest to make of a decoder's pictures first.
constexpr Layout kLayouts[] = {
    {MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, 12},    {MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, 12},
    {MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P, 12},    {MEDIASUBTYPE_NV12, AV_PIX_FMT_NV12, 12},
    {MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16},    {MEDIASUBTYPE_YUYV, AV_PIX_FMT_YUYV422, 16},
    {MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, 16},    {MEDIASUBTYPE_YVYU, AV_PIX_FMT_YVYU422, 16},
    {MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, 32},      {MEDIASUBTYPE_ARGB32, AV_PIX_FMT_BGRA, 32},
    {MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24},     {MEDIASUBTYPE_RGB565, AV_PIX_FMT_RGB565LE, 16},
    {MEDIASUBTYPE_RGB555, AV_PIX_FMT_RGB555LE, 16},
};

const Layout* LayoutOf(const GUID& subtype)
{
    const Layout* found = std::ranges::find(kLayouts, subtype, &Layout::subtype);
    return found != std::end(kLayouts) ? found : nullptr;
}

int RoundedUpToEven(int value)
{
    return value + value % 2;
}

// The aspect fields stay zero, as the smaller header has none.
VIDEOINFOHEADER2 Widened(const VIDEOINFOHEADER& header)
{
    return {.rcSource = header.rcSource, .AvgTimePerFrame = header.AvgTimePerFrame, .bmiHeader = header.bmiHeader};
}

template <class Block>
ByteSpan SequenceHeaderOf(const CMediaType& type)
{
    const ByteSpan rest = type.BytesAfter<Block>();
    // The stated length may exceed what the block holds: 100 stated with 40 bytes present gives
    // 40.
    return rest.first(std::min(rest.size(), size_t(type.Format<Block>()->cbSequenceHeader)));
}

std::optional<VideoBlock> ReadBlock(const CMediaType& type)
{
    if (const auto* header = type.Format<VIDEOINFOHEADER>())
        return VideoBlock{Widened(*header), type.BytesAfter<VIDEOINFOHEADER>()};
    if (const auto* header = type.Format<VIDEOINFOHEADER2>())
        return VideoBlock{*header, type.BytesAfter<VIDEOINFOHEADER2>()};
    if (const auto* info = type.Format<MPEG1VIDEOINFO>())
        return VideoBlock{Widened(info->hdr), SequenceHeaderOf<MPEG1VIDEOINFO>(type)};
    if (const auto* info = type.Format<MPEG2VIDEOINFO>())
        return VideoBlock{info->hdr, SequenceHeaderOf<MPEG2VIDEOINFO>(type)};
    return std::nullopt;
}

} // namespace

// 720 x 576 with pixels of 16:15 gives 11520:8640, reduced to 4:3. A pixel aspect that is unknown
// or not positive counts as square. The limit of 16 bits makes the library approximate a ratio
// that does not reduce far enough.
QSize PictureAspect(QSize size, AVRational pixelAspect)
{
    if (pixelAspect.num <= 0 || pixelAspect.den <= 0)
        pixelAspect = {1, 1};
    QSize aspect;
    av_reduce(&aspect.rwidth(), &aspect.rheight(), int64_t(size.width()) * pixelAspect.num,
              int64_t(size.height()) * pixelAspect.den, std::numeric_limits<uint16_t>::max());
    return aspect;
}

bool HaveSameShape(QSize a, QSize b)
{
    // Multiplying crosswise avoids rounding: 16:9 and 1920 x 1080 both give 17280.
    return int64_t(a.width()) * b.height() == int64_t(a.height()) * b.width();
}

std::optional<VideoBlock> VideoBlock::Of(const CMediaType& type)
{
    const std::optional<VideoBlock> block = ReadBlock(type);
    if (!block || type.majortype != MEDIATYPE_Video)
        return std::nullopt;
    const BITMAPINFOHEADER& bitmap = block->header.bmiHeader;
    // A negative height means rows from the top down. It is widened before `std::abs`, since the
    // smallest 32-bit value has no positive counterpart. Zero passes here and is refused by
    // `PictureFormat::Of`.
    const bool sane =
        bitmap.biWidth >= 0 && bitmap.biWidth <= kLongestSide && std::abs(int64_t(bitmap.biHeight)) <= kLongestSide;
    return sane ? block : std::nullopt;
}

// The view borrows the frame's planes, so the frame must outlive it.
PictureView PictureView::Of(const AVFrame& frame)
{
    PictureView view{AVPixelFormat(frame.format), {frame.width, frame.height}};
    std::copy_n(frame.data, view.planes.size(), view.planes.begin());
    std::copy_n(frame.linesize, view.pitches.size(), view.pitches.begin());
    return view;
}

std::vector<MediaTypePair> PictureFormat::TypePairs()
{
    std::vector<MediaTypePair> pairs;
    for (const Layout& layout : kLayouts)
        pairs.push_back({MEDIATYPE_Video, layout.subtype});
    return pairs;
}

std::optional<PictureFormat> PictureFormat::Of(const CMediaType& type)
{
    const std::optional<VideoBlock> block = VideoBlock::Of(type);
    const Layout* layout = LayoutOf(type.subtype);
    if (!block || !layout || block->StoredSize().isEmpty())
        return std::nullopt;

    const QSize stored = block->StoredSize();
    const RECT source = block->header.rcSource;
    // The source rectangle cuts away padding: 1920 x 1088 stored with a source of 1920 x 1080
    // gives a picture of 1920 x 1080. It can never exceed what is stored.
    const QSize size = source.IsEmpty() ? stored : QSize(source.right, source.bottom).boundedTo(stored);
    if (size.isEmpty())
        return std::nullopt;
    return PictureFormat{
        .subtype = type.subtype,
        .size = size,
        .storedSize = stored,
        .bottomUp = layout->IsRgb() && block->header.bmiHeader.biHeight > 0,
        .aspect = block->Aspect().isEmpty() ? PictureAspect(size, {}) : block->Aspect(),
        .frameTime = block->header.AvgTimePerFrame,
        .statesAspect = type.formattype == FORMAT_VideoInfo2,
    };
}

// YUV layouts share chroma between neighbouring pixels, so their stored sides are made even: 853 x
// 480 is stored as 854 x 480 while `size` stays 853 x 480. RGB needs no such padding and becomes
// bottom-up.
PictureFormat PictureFormat::As(const GUID& newSubtype, QSize newSize) const
{
    PictureFormat format = *this;
    format.subtype = newSubtype;
    format.size = newSize;
    format.bottomUp = LayoutOf(newSubtype)->IsRgb();
    format.storedSize =
        format.bottomUp ? newSize : QSize(RoundedUpToEven(newSize.width()), RoundedUpToEven(newSize.height()));
    return format;
}

std::optional<CMediaType> PictureFormat::ChangedTo(QSize newSize, QSize newAspect) const
{
    const bool tooLarge = std::max(newSize.width(), newSize.height()) > kLongestSide;
    // A new aspect alone matters only if the type can state it. Going from 4:3 to 16:9 at the same
    // size gives a new type with a `VIDEOINFOHEADER2` and nothing with a `VIDEOINFOHEADER`.
    if (tooLarge || (newSize == size && (!statesAspect || HaveSameShape(newAspect, aspect))))
        return std::nullopt;
    PictureFormat format = As(subtype, newSize);
    format.aspect = newAspect;
    return format.ToMediaType();
}

std::vector<CMediaType> PictureFormat::AllMediaTypes(AVPixelFormat first) const
{
    std::vector<Layout> layouts(std::begin(kLayouts), std::end(kLayouts));
    // The partition must be stable to keep the table's order of cost within both groups. With NV12
    // as `first`, NV12 leads and YV12 follows.
    std::ranges::stable_partition(layouts, [&](const Layout& layout) { return layout.format == first; });
    std::vector<CMediaType> types;
    for (const Layout& layout : layouts) {
        PictureFormat format = As(layout.subtype, size);
        // Each subtype is offered twice, first with the block that states the aspect, so the 13
        // rows give 26 types.
        for (const bool withAspect : {true, false}) {
            format.statesAspect = withAspect;
            types.push_back(format.ToMediaType());
        }
    }
    return types;
}

CMediaType PictureFormat::ToMediaType() const
{
    const Layout& layout = *LayoutOf(subtype);
    const RECT picture{0, 0, size.width(), size.height()};
    // Only RGB marks top-down rows by a negative height. For the others the compression is the
    // four-character code, which is the first field of the subtype's GUID.
    const BITMAPINFOHEADER bitmap{
        .biWidth = storedSize.width(),
        .biHeight = layout.IsRgb() && !bottomUp ? -storedSize.height() : storedSize.height(),
        .biPlanes = 1,
        .biBitCount = uint16_t(layout.bitCount),
        .biCompression = layout.IsRgb() ? BI_RGB : subtype.Data1,
        .biSizeImage = uint32_t(ByteCount()),
    };
    CMediaType type{MEDIATYPE_Video, subtype};
    type.SetSampleSize(bitmap.biSizeImage);
    if (statesAspect) {
        type.SetFormat(VIDEOINFOHEADER2{.rcSource = picture,
                                        .rcTarget = picture,
                                        .AvgTimePerFrame = frameTime,
                                        .dwPictAspectRatioX = uint32_t(aspect.width()),
                                        .dwPictAspectRatioY = uint32_t(aspect.height()),
                                        .bmiHeader = bitmap});
    } else {
        type.SetFormat(VIDEOINFOHEADER{
            .rcSource = picture, .rcTarget = picture, .AvgTimePerFrame = frameTime, .bmiHeader = bitmap});
    }
    return type;
}

size_t PictureFormat::ByteCount() const
{
    const Layout& layout = *LayoutOf(subtype);
    if (layout.IsRgb())
        return size_t(DibPitch(storedSize.width(), layout.bitCount) * storedSize.height());
    // With an alignment of 1 the planes follow each other without gaps: 6 x 4 in YUV420P takes 24
    // + 6 + 6 = 36 bytes.
    return size_t(av_image_get_buffer_size(layout.format, storedSize.width(), storedSize.height(), 1));
}

PictureView PictureFormat::ViewOf(MutableByteSpan bytes) const
{
    const Layout& layout = *LayoutOf(subtype);
    PictureView view{layout.format, size};
    if (layout.IsRgb()) {
        const int64_t pitch = DibPitch(storedSize.width(), layout.bitCount);
        // For bottom-up rows the view starts at the last row in memory and steps backwards. With a
        // pitch of 16 and 4 rows, it starts at byte 48 with a pitch of -16, so users still see the
        // top row first.
        view.planes[0] = bytes.data() + (bottomUp ? pitch * (storedSize.height() - 1) : 0);
        view.pitches[0] = int(bottomUp ? -pitch : pitch);
        return view;
    }
    // The planes are laid out by the stored size while the view keeps the visible one, so padding
    // is stepped over and not counted as picture.
    av_image_fill_arrays(view.planes.data(), view.pitches.data(), bytes.data(), layout.format, storedSize.width(),
                         storedSize.height(), 1);
    // The library places U before V, but YV12 stores V first. Both planes have the same pitch, so
    // only the pointers change places.
    if (subtype == MEDIASUBTYPE_YV12)
        std::swap(view.planes[1], view.planes[2]);
    return view;
}

HRESULT PictureConverter::Convert(const PictureView& from, const PictureView& to)
{
    // The scaler is kept while formats and sizes stay the same, as making one is costly. If making
    // it failed, `m_scaler` is null and the next call tries again, even for the same job.
    if (const std::tuple job(from.format, from.size, to.format, to.size); !m_scaler || job != m_scalerJob) {
        // The library's fastest routines write whole groups of pixels, and spoil the neighbouring row or skip the last
        // columns when a row does not end with one.
        constexpr int kPixelGroup = 16;
        const int care = to.size.width() % kPixelGroup != 0 ? SWS_ACCURATE_RND | SWS_BITEXACT : 0;
        SilenceLog();
        m_scalerJob = job;
        m_scaler.reset(sws_getContext(from.size.width(), from.size.height(), from.format, to.size.width(),
                                      to.size.height(), to.format, SWS_BICUBIC | care, nullptr, nullptr, nullptr));
    }
    if (!m_scaler)
        return VFW_E_UNSUPPORTED_VIDEO;
    const int rows = sws_scale(m_scaler.get(), from.planes.data(), from.pitches.data(), 0, from.size.height(),
                               to.planes.data(), to.pitches.data());
    return rows < 0 ? E_FAIL : S_OK;
}

HRESULT PictureConverter::Convert(const PictureView& from, const PictureFormat& format, IMediaSample& sample)
{
    // The sample is resized first because the view points into its bytes.
    return Convert(from, format.ViewOf(sample.Resize(format.ByteCount())));
}

} // namespace ffmpeg
