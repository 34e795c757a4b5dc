/*
 * Blends, whitens and prepares 32-bit pixels in memory, and rotates points. BlendFrameRect clips
 * once and then runs one row routine, scalar or SSE2; both must give the same bytes. A source with
 * ordinary alpha needs PremultiplyAlphaFast before InvertAlphaRows, since in the other order its
 * colours would be weighted by their transparency.
 */
#include "content/frames/Drawing.h"

#include <cmath>
#include <emmintrin.h>

namespace {

constexpr int kAlpha = 3;

constexpr int Attenuate(int value, int alpha)
{
    // The 127 rounds to the nearest value: 100 x 130 = 13000 gives 51, where plain division would
    // give 50.
    return (value * alpha + 127) / 255;
}

void BlendRow(uint8_t* out, const uint8_t* in, int pixels)
{
    for (int x = 0; x < pixels; ++x, out += kFramePixelBytes, in += kFramePixelBytes) {
        for (int c = 0; c < kFramePixelBytes; ++c)
            out[c] = uint8_t(std::min(255, in[c] + Attenuate(out[c], in[kAlpha])));
    }
}

/// `Attenuate` for two pixels of 16-bit channels, by the fourth channel of two others.
__m128i AttenuatePair(__m128i pixels, __m128i by)
{
    constexpr int kSpread = _MM_SHUFFLE(kAlpha, kAlpha, kAlpha, kAlpha);
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(by, kSpread), kSpread);
    // (v + 128) x 257 >> 16 equals the quotient of `Attenuate`: 13000 gives 51 here too. The
    // largest sum, 255 x 255 + 128 = 65153, still fits an unsigned 16-bit lane.
    return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(pixels, alpha), _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

void BlendRowSse2(uint8_t* out, const uint8_t* in, int pixels)
{
    const __m128i zero = _mm_setzero_si128();
    for (; pixels >= 4; pixels -= 4, out += sizeof(__m128i), in += sizeof(__m128i)) {
        const __m128i over = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
        const __m128i kept =
            _mm_packus_epi16(AttenuatePair(_mm_unpacklo_epi8(under, zero), _mm_unpacklo_epi8(over, zero)),
                             AttenuatePair(_mm_unpackhi_epi8(under, zero), _mm_unpackhi_epi8(over, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_adds_epu8(over, kept));
    }
    BlendRow(out, in, pixels);
}

void ForEachPixel(Frame frame, std::invocable<uint8_t*> auto change)
{
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x)
            change(frame.Row(y) + x * kFramePixelBytes);
    }
}

} // namespace

void BlendFrameRect(Frame destination, QPoint position, ConstFrame source, QRect area, CpuFeatures cpu)
{
    if (area.isEmpty())
        return;
    const QPoint shift = position - area.topLeft();
    // Both rectangles are in source coordinates. A position 5 pixels left of the destination gives
    // a shift of -5, so the second one starts at x = 5 and the first five source columns are
    // dropped. Without overlap the loop below does not run.
    area &= QRect(QPoint(), source.Size()) & QRect(-shift, destination.Size());
    const auto blend = cpu.Has(CPU_SSE2) ? BlendRowSse2 : BlendRow;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        blend(destination.RowsFromTop().Row(y + shift.y()) + (area.x() + shift.x()) * kFramePixelBytes,
              source.RowsFromTop().Row(y) + area.x() * kFramePixelBytes, area.width());
    }
}

void PremultiplyAlphaFast(Frame frame)
{
    ForEachPixel(frame, [](uint8_t* pixel) {
        for (int c = 0; c < kAlpha; ++c)
            pixel[c] = uint8_t(Attenuate(pixel[c], pixel[kAlpha]));
    });
}

void InvertAlphaRows(Frame frame)
{
    ForEachPixel(frame, [](uint8_t* pixel) { pixel[kAlpha] ^= 0xFF; });
}

void DrawBitmapFrameBorder(Frame frame, int bitCount)
{
    const int pixelBytes = bitCount / 8;
    const int rowBytes = frame.width * pixelBytes;
    // Without the rowBytes test, a frame of no width would still get a pixel written.
    for (int y = 0; y < frame.height && rowBytes > 0; ++y) {
        std::fill_n(frame.Row(y), y == 0 || y == frame.height - 1 ? rowBytes : pixelBytes, 0xFF);
        std::fill_n(frame.Row(y) + rowBytes - pixelBytes, pixelBytes, 0xFF);
    }
}

QPointF RotatePoint(QPointF point, double angle)
{
    const double sine = std::sin(angle);
    const double cosine = std::cos(angle);
    // For example (1, 0) turned by a quarter circle becomes (0, -1).
    return {point.y() * sine + point.x() * cosine, point.y() * cosine - point.x() * sine};
}
