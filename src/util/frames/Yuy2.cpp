/*
 * Packs planar 4:2:0 pictures into YUY2 and converts YUY2 to RGB. For each output row,
 * ChromaRowsOf names the two chroma rows to average. PackVector then does as many whole vectors as
 * fit and returns where it stopped, and PackPlain completes the row from there.
 */
#include "pixmap/PixCpu.h"
#include "pixmap/PixYuy2ToRgb.h"
#include "util/frames/FrameConvert.h"
#include "util/frames/RowAverage.h"

#include <algorithm>

namespace {

/// An output row's chroma is the mean of two rows, which may be the same one.
struct SourceRows {
    const uint8_t* y;
    const uint8_t* u[2];
    const uint8_t* v[2];
    Rounding rounding;
};

// Even rows of a field use their own chroma row alone, and odd ones average it with the field's
// next. With 8 chroma rows, progressive row 5 uses 2 and 3, and interlaced row 6 uses 2 and 4.
std::pair<int, int> ChromaRowsOf(int row, int chromaRows, bool interlaced)
{
    const int fields = interlaced ? 2 : 1;
    const int rowInField = row / fields;
    // The limit matters for interlaced pictures with an odd number of chroma rows: with 3 of them,
    // row 5 would ask for row 3 and gets 2.
    const int own = std::min(rowInField / 2 * fields + row % fields, chromaRows - 1);
    const int next = own + fields;
    return {own, rowInField % 2 && next < chromaRows ? next : own};
}

void PackPlain(uint8_t* to, const SourceRows& rows, int firstPixel, int width)
{
    for (int x = firstPixel; x < width; x += 2) {
        to[2 * x] = rows.y[x];
        to[2 * x + 1] = Average(rows.u[0][x / 2], rows.u[1][x / 2], rows.rounding);
        to[2 * x + 2] = rows.y[x + 1];
        to[2 * x + 3] = Average(rows.v[0][x / 2], rows.v[1][x / 2], rows.rounding);
    }
}

/// Gives the number of pixels done.
template <auto Write>
int PackVector(uint8_t* to, SourceRows rows, int width)
{
    int x = 0;
    for (; x + pix::kVectorBytes <= width; x += pix::kVectorBytes) {
        const auto chromaOf = [&](int i) {
            return _mm_unpacklo_epi8(_mm_loadu_si64(rows.u[i] + x / 2), _mm_loadu_si64(rows.v[i] + x / 2));
        };
        // The chroma is already interleaved as U V, so interleaving it with luma gives Y U Y V.
        const __m128i chroma = Average(chromaOf(0), chromaOf(1), rows.rounding);
        const __m128i luma = pix::Load(rows.y + x);
        Write(to + 2 * x, _mm_unpacklo_epi8(luma, chroma));
        Write(to + 2 * x + pix::kVectorBytes, _mm_unpackhi_epi8(luma, chroma));
    }
    return x;
}

bool AreRowsAligned(Plane destination, ConstPlanar420 source)
{
    // Chroma rows are half a luma pitch apart, so the luma pitch must fit two vectors: 48 would
    // put them 24 bytes apart.
    const bool pitchesFit = destination.pitch % pix::kVectorBytes == 0 && source.pitch % (2 * pix::kVectorBytes) == 0;
    return pitchesFit && pix::IsAligned(destination.data) && pix::IsAligned(source.y) && pix::IsAligned(source.u) &&
           pix::IsAligned(source.v);
}

} // namespace

bool ConvertPlanar420ToYuy2(int width, int height, Plane destination, ConstPlanar420 source, bool interlaced,
                            CpuFeatures cpu)
{
    if (width <= 0 || height <= 0 || width % 2 || height % 2)
        return false;
    // Has to precede the alignment test, which reads the pitch. The caller's copy is unchanged.
    if (source.pitch == 0)
        source.pitch = width;

    const bool sse2 = cpu.Has(CPU_SSE2) && AreRowsAligned(destination, source);
    const auto packVector = sse2 ? PackVector<pix::Stream> : PackVector<pix::Store>;
    for (int y = 0; y < height; ++y) {
        const auto [own, other] = ChromaRowsOf(y, height / 2, interlaced);
        const SourceRows rows{source.Y().Row(y),
                              {source.U().Row(own), source.U().Row(other)},
                              {source.V().Row(own), source.V().Row(other)},
                              sse2 || interlaced ? Rounding::Up : Rounding::Down};
        // With 0 pixels done, PackPlain makes the whole row.
        const int done = sse2 || cpu.Has(CPU_MMX) ? packVector(destination.Row(y), rows, width) : 0;
        PackPlain(destination.Row(y), rows, done, width);
    }
    PixFinishSimd();
    return true;
}

bool ConvertYuy2ToRgb(int width, int height, Plane destination, int bits, ConstPlane source)
{
    if (bits != 24 && bits != 32)
        return false;
    const auto convert = bits == 32 ? PixYuy2ToRgb32Row : PixYuy2ToRgb24Row;
    const int rowBytes = 2 * width;
    // An empty size writes nothing and still counts as success.
    for (int y = 0; y < height && width > 0; ++y)
        convert(source.Row(y), destination.Row(y), source.Row(y) + rowBytes, rowBytes, rowBytes, PixColorMatrix::Bt601);
    return true;
}
