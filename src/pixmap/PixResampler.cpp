/*
 * Scales a rectangle of one image into a rectangle of another in two steps: Init settles the
 * geometry and builds the blitters, then Process runs them as often as wanted. Filters and
 * sharpness are read during Init, so a change to them takes effect at the next one. XRGB8888 and
 * Y8 need one blitter; the planar YUV formats use a second for their chroma planes, with its own
 * rectangle and offsets. Without a main blitter Process writes nothing, be it before Init, after a
 * refusal or for a rectangle clipped away.
 */
#include "pixmap/PixResampler.h"

#include "pixmap/PixError.h"

#include <cmath>
#include <utility>

namespace {

bool CanResample(PixFormat format)
{
    using enum PixFormat;
    switch (format) {
    case XRGB8888:
    case Y8:
    case YUV444:
    case YUV422:
    case YUV420:
    case YUV411:
    case YUV410:
        return true;
    default:
        return false;
    }
}

/// Exactly the pixels whose centres lie inside.
int PixelEdge(float edge)
{
    // An edge right on a centre takes that pixel in at the low end and leaves it out at the high
    // end, so rectangles sharing an edge neither overlap nor leave a gap. Edge 2.5 gives 2, edge
    // 2.6 gives ceil(2.1) = 3.
    return int(std::ceil(edge - 0.5f));
}

/// The integer rectangle of a destination rectangle and where its first pixel's centre falls in the source.
struct Placement {
    PixRect rect;
    float xOffset;
    float yOffset;
};

Placement Place(const PixRectF& destination, const PixRectF& source, float sx, float sy)
{
    Placement placement;
    placement.rect = {PixelEdge(destination.x0), PixelEdge(destination.y0), PixelEdge(destination.x1),
                      PixelEdge(destination.y1)};
    // Measuring from the unrounded edge keeps a fractional rectangle from shifting the picture.
    // Scaling 0..200 to 0..100 gives 0.5 * 2 + 0 = 1.0, midway between the centres of source
    // elements 0 and 1.
    placement.xOffset = (float(placement.rect.x0) + 0.5f - destination.x0) * sx + source.x0;
    placement.yOffset = (float(placement.rect.y0) + 0.5f - destination.y0) * sy + source.y0;
    return placement;
}

/// A scale that a 16.16 step holds, neither 0 nor past 32767.
bool Representable(float scale)
{
    // The smallest step is 1/65536. Negative scales fail the first comparison, and the infinity or
    // NaN of a division by zero fails isfinite.
    return std::isfinite(scale) && scale * 65536.0 >= 1.0 && scale < 32768.0f;
}

std::unique_ptr<PixBlitter> BuildBlitter(const PixResampleSpec& spec, int sourceWidth, int sourceHeight, bool pixels,
                                         const Placement& placement, float sx, float sy)
{
    PixPipelineBuilder builder;
    // Only XRGB8888 runs as whole pixels; Y8 and the separate YUV planes run as rows of single
    // bytes.
    const PixRowFormat format =
        pixels ? PixRowFormatWith(kPixFamilyRgb, 0, kPixRowPixels) : PixRowFormatWith(kPixFamilyGrey, 0, kPixRowBytes);
    builder.PushSource(0, 0, 0, 0, sourceWidth, sourceHeight, format, size_t(sourceWidth) * size_t(pixels ? 4 : 1));
    spec.Push(builder, placement.rect.x1 - placement.rect.x0, placement.rect.y1 - placement.rect.y0, placement.xOffset,
              placement.yOffset, sx, sy);
    return builder.CreateBlitter();
}

/// A plane of an image as an image of 8-bit samples.
PixImage PlaneAsY8(uint8_t* data, int pitch, int w, int h)
{
    PixImage plane;
    plane.data = data;
    plane.pitch = pitch;
    plane.w = w;
    plane.h = h;
    plane.format = PixFormat::Y8;
    return plane;
}

} // namespace

void PixResampleSpec::Push(PixPipelineBuilder& builder, int width, int height, float xOffset, float yOffset, float sx,
                           float sy) const
{
    // Only linear and cubic are handed the prefilter flag, and only cubic the parameter A. A kind
    // outside 0 to 3 would end up as Lanczos-3 here, which is why Init refuses it beforehand.
    const auto push = [&](PixAxis axis, int kind, float offset, float scale, int size) {
        switch (kind) {
        case 0:
            return builder.PushResamplePoint(axis, offset, scale, size);
        case 1:
            return builder.PushResampleLinear(axis, offset, scale, size, noPrefilter != 0);
        case 2:
            return builder.PushResampleCubic(axis, offset, scale, size, float(a), noPrefilter != 0);
        default:
            return builder.PushResampleLanczos3(axis, offset, scale, size);
        }
    };
    push(PixAxis::Horizontal, horizontalKind, xOffset, sx, width);
    push(PixAxis::Vertical, verticalKind, yOffset, sy, height);
}

void PixResampler::SetFilters(int horizontalKind, int verticalKind, bool noPrefilter)
{
    m_spec.horizontalKind = horizontalKind;
    m_spec.verticalKind = verticalKind;
    m_spec.noPrefilter = noPrefilter;
}

bool PixResampler::Init(const PixRectF& destinationRect, int destinationWidth, int destinationHeight,
                        PixFormat destinationFormat, const PixRectF& sourceRect, int sourceWidth, int sourceHeight,
                        PixFormat sourceFormat)
{
    // Clearing first keeps a refused Init from leaving an earlier blitter for Process to run. The
    // filter choice in m_spec survives.
    Shutdown();
    if (destinationFormat != sourceFormat || !CanResample(destinationFormat))
        return false;
    if (destinationWidth <= 0 || destinationHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return false;
    if (m_spec.horizontalKind < 0 || m_spec.horizontalKind > 3 || m_spec.verticalKind < 0 || m_spec.verticalKind > 3)
        return false;
    PixRectF destination = destinationRect;
    PixRectF source = sourceRect;
    // Swapping both sides together keeps the mapping. A rectangle mirrored on both sides becomes a
    // plain one; one mirrored on a single side ends with a negative scale, which Representable
    // refuses.
    if (destination.x1 < destination.x0) {
        std::swap(destination.x0, destination.x1);
        std::swap(source.x0, source.x1);
    }
    if (destination.y1 < destination.y0) {
        std::swap(destination.y0, destination.y1);
        std::swap(source.y0, source.y1);
    }
    // An empty rectangle either side makes the step 0 or endless.
    const float sx = (source.x1 - source.x0) / (destination.x1 - destination.x0);
    const float sy = (source.y1 - source.y0) / (destination.y1 - destination.y0);
    // The negated comparisons also catch NaN edges, for which a plain "less or equal" would be
    // false.
    if (!(destination.x1 > destination.x0) || !(destination.y1 > destination.y0) || !Representable(sx) ||
        !Representable(sy))
        return false;

    // Cuts off what overhangs and moves the source edge by the same distance times the scale, so
    // the step computed above stays valid. With a step of 2 and a limit of 50, destination -10..90
    // from source 0..200 becomes 0..50 from 20..120.
    const auto clip = [](float& low, float& high, float limit, float& sourceLow, float& sourceHigh, float scale) {
        if (low < 0) {
            sourceLow -= low * scale;
            low = 0;
        }
        if (high > limit) {
            sourceHigh -= (high - limit) * scale;
            high = limit;
        }
    };
    clip(destination.x0, destination.x1, float(destinationWidth), source.x0, source.x1, sx);
    clip(destination.y0, destination.y1, float(destinationHeight), source.y0, source.y1, sy);

    const Placement main = Place(destination, source, sx, sy);
    m_rect = main.rect;
    m_format = destinationFormat;
    if (m_rect.x1 <= m_rect.x0 || m_rect.y1 <= m_rect.y0) {
        // Nothing of the destination is covered: there is nothing to write.
        m_rect = {};
        // m_main stays null, so Process returns at once although Init succeeded.
        return true;
    }
    const PixFormatInfo& info = PixInfoOf(destinationFormat);
    try {
        m_main =
            BuildBlitter(m_spec, sourceWidth, sourceHeight, destinationFormat == PixFormat::XRGB8888, main, sx, sy);
        if (info.auxPlanes == 2) {
            const float kx = 1.0f / float(1 << info.chromaShiftX);
            const float ky = 1.0f / float(1 << info.chromaShiftY);
            using enum PixFormat;
            // Puts the first chroma centre level with the first luma centre: 0.5 * 0.5 + 0.25 =
            // 0.5 at half width, 0.5 * 0.25 + 0.375 = 0.5 at a quarter. With a shift of 0 the
            // chroma sample sits in the middle of the pixels it covers, as it does vertically for
            // each of these formats.
            const float shift = destinationFormat == YUV422 || destinationFormat == YUV420 ? 0.25f
                                : destinationFormat == YUV411                              ? 0.375f
                                                                                           : 0.0f;
            const auto chroma = [&](const PixRectF& r) {
                return PixRectF{r.x0 * kx + shift, r.y0 * ky, r.x1 * kx + shift, r.y1 * ky};
            };
            // The luma steps hold for chroma too, since source and destination shrink by the same
            // factors.
            Placement placement = Place(chroma(destination), chroma(source), sx, sy);
            // A chroma sample whose centre lies on the picture's far edge still belongs to it: at an odd size the
            // last chroma column or row would else stay unwritten.
            const PixPlaneSize chromaPlane = info.ChromaPlane(destinationWidth, destinationHeight);
            // A height of 5 at half resolution ends at 2.5, which PixelEdge turns into 2 rows,
            // leaving out the third. Only the far edges move, so the offsets from Place remain
            // right.
            if (destination.x1 >= float(destinationWidth))
                placement.rect.x1 = chromaPlane.rowBytes;
            if (destination.y1 >= float(destinationHeight))
                placement.rect.y1 = chromaPlane.rows;
            m_chromaRect = placement.rect;
            const PixPlaneSize plane = info.ChromaPlane(sourceWidth, sourceHeight);
            // A small rectangle can miss the chroma centres altogether; m_chroma then stays null
            // and Process writes luma alone.
            if (m_chromaRect.x1 > m_chromaRect.x0 && m_chromaRect.y1 > m_chromaRect.y0)
                m_chroma = BuildBlitter(m_spec, plane.rowBytes, plane.rows, false, placement, sx, sy);
        }
    } catch (const MyMemoryError&) {
        // A lack of memory reaches the caller as an exception, apart from the false for
        // unsupported filters. Clearing first drops a main blitter whose chroma partner failed.
        Shutdown();
        throw;
    } catch (const MyError&) {
        // No filter serves these rows.
        Shutdown();
        return false;
    }
    return m_main != nullptr;
}

bool PixResampler::InitSimple(int destinationWidth, int destinationHeight, PixFormat destinationFormat, int sourceWidth,
                              int sourceHeight, PixFormat sourceFormat)
{
    return Init({0, 0, float(destinationWidth), float(destinationHeight)}, destinationWidth, destinationHeight,
                destinationFormat, {0, 0, float(sourceWidth), float(sourceHeight)}, sourceWidth, sourceHeight,
                sourceFormat);
}

void PixResampler::Process(const PixImage& destination, const PixImage& source)
{
    if (!m_main || destination.format != m_format || source.format != m_format)
        return;
    if (m_format == PixFormat::XRGB8888 || m_format == PixFormat::Y8) {
        m_main->Blit(destination, &m_rect, source);
        return;
    }
    const PixFormatInfo& info = PixInfoOf(m_format);
    if (info.auxPlanes != 2)
        return;
    m_main->Blit(PlaneAsY8(destination.data, destination.pitch, destination.w, destination.h), &m_rect,
                 PlaneAsY8(source.data, source.pitch, source.w, source.h));
    if (!m_chroma)
        return;
    const PixPlaneSize to = info.ChromaPlane(destination.w, destination.h);
    const PixPlaneSize from = info.ChromaPlane(source.w, source.h);
    // One blitter serves both chroma planes, which share their size, rectangle and offsets.
    m_chroma->Blit(PlaneAsY8(destination.data2, destination.pitch2, to.rowBytes, to.rows), &m_chromaRect,
                   PlaneAsY8(source.data2, source.pitch2, from.rowBytes, from.rows));
    m_chroma->Blit(PlaneAsY8(destination.data3, destination.pitch3, to.rowBytes, to.rows), &m_chromaRect,
                   PlaneAsY8(source.data3, source.pitch3, from.rowBytes, from.rows));
}

void PixResampler::Shutdown()
{
    m_main.reset();
    m_chroma.reset();
    m_rect = {};
    m_chromaRect = {};
    m_format = PixFormat::Null;
}
