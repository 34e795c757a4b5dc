/*
 * Smooths or rebuilds rows of a plane from the rows above and below them. A family is picked from
 * the processor flags and the alignment of the rows, and it fixes both whether vectors are used
 * and how the means round. Row work runs through CombineRows, which takes whole vectors first and
 * single bytes for the rest. CopyFieldLines builds on BlendLinesInPlace, which reads and writes
 * the same plane.
 */
#include "util/frames/Deinterlace.h"

#include "util/frames/FrameCopy.h"
#include "util/frames/RowAverage.h"

#include <cstdlib>

namespace {

enum class Family { Plain, Mmx, Sse2 };

Family ChooseFamily(CpuFeatures cpu, bool aligned)
{
    // Unaligned rows on an SSE2 processor fall through to Mmx where that flag is set, which still
    // uses vectors but rounds differently.
    if (cpu.Has(CPU_SSE2) && aligned)
        return Family::Sse2;
    return cpu.Has(CPU_MMX) ? Family::Mmx : Family::Plain;
}

bool AreRowsAligned(ConstPlane plane)
{
    return pix::IsAligned(plane.data) && plane.pitch % pix::kVectorBytes == 0;
}

/// Makes a row from the bytes at the same places in others. `combine` takes and gives either bytes or vectors.
void CombineRows(Family family, uint8_t* to, int bytes, auto combine, auto... rows)
{
    int x = 0;
    if (family != Family::Plain) {
        for (; x + pix::kVectorBytes <= bytes; x += pix::kVectorBytes)
            pix::Store(to + x, combine(pix::Load(rows + x)...));
    }
    for (; x < bytes; ++x)
        to[x] = combine(rows[x]...);
}

void AverageRows(Family family, uint8_t* to, const uint8_t* a, const uint8_t* b, int bytes, Rounding rounding)
{
    const auto average = [rounding](auto first, auto second) { return Average(first, second, rounding); };
    CombineRows(family, to, bytes, average, a, b);
}

/// Equal to (above + 2 x middle + below + 2) / 4.
constexpr auto kExactBlend = [](auto above, auto middle, auto below) {
    // The inner mean must round down for this to be exact: 0, 0 and 1 give 0, while rounding it up
    // would give 1.
    return Average(Average(above, below, Rounding::Down), middle, Rounding::Up);
};

/// The mean of the two rounded means.
struct QuickBlend {
    uint8_t operator()(uint8_t above, uint8_t middle, uint8_t below) const
    {
        return Average(Average(above, middle, Rounding::Up), Average(middle, below, Rounding::Up), Rounding::Down);
    }

    __m128i operator()(__m128i above, __m128i middle, __m128i below) const
    {
        // The outer average rounds up, so 1 is first taken from one mean to cancel that: means 10
        // and 13 give (9 + 13 + 1) / 2 = 11. The subtraction saturates, so a mean of 0 does not
        // wrap to 255.
        return _mm_avg_epu8(_mm_subs_epu8(_mm_avg_epu8(above, middle), _mm_set1_epi8(1)), _mm_avg_epu8(middle, below));
    }
};

} // namespace

void BlendLines(Plane destination, ConstPlane source, int rowBytes, int rows, CpuFeatures cpu)
{
    if (rows < 2)
        return;
    const Family family = ChooseFamily(cpu, pix::IsAligned(destination.data) && AreRowsAligned(source));
    const int last = rows - 1;
    const auto blendMiddleRows = [&](auto blend) {
        for (int y = 1; y < last; ++y)
            CombineRows(family, destination.Row(y), rowBytes, blend, source.Row(y - 1), source.Row(y),
                        source.Row(y + 1));
    };

    AverageRows(family, destination.Row(0), source.Row(0), source.Row(1), rowBytes, Rounding::Up);
    if (family == Family::Sse2)
        blendMiddleRows(QuickBlend());
    else
        blendMiddleRows(kExactBlend);
    AverageRows(family, destination.Row(last), source.Row(last - 1), source.Row(last), rowBytes, Rounding::Up);
}

void BlendLinesInPlace(Plane plane, int rows, CpuFeatures cpu)
{
    const Family family = ChooseFamily(cpu, AreRowsAligned(plane));
    const int bytes = std::abs(plane.pitch);
    // Only the Mmx family splits a row: with a pitch of 20, bytes 0 to 15 round down and 16 to 19
    // round up. For the others the first call gets 0 bytes.
    const int truncated = family == Family::Mmx ? bytes - bytes % 8 : 0;
    for (int y = 1; y + 1 < rows; y += 2) {
        const uint8_t* above = plane.Row(y - 1);
        const uint8_t* below = plane.Row(y + 1);
        AverageRows(family, plane.Row(y), above, below, truncated, Rounding::Down);
        AverageRows(family, plane.Row(y) + truncated, above + truncated, below + truncated, bytes - truncated,
                    Rounding::Up);
    }
    // With an even count the last row has no row below it, so it repeats the one above.
    if (rows >= 2 && rows % 2 == 0)
        FastCopyMemory(plane.Row(rows - 1), plane.Row(rows - 2), size_t(bytes));
}

void CopyFieldLines(Plane destination, ConstPlane source, int rowBytes, int rows, bool topField, CpuFeatures cpu)
{
    const int first = topField || rows < 2 ? 0 : 1;
    for (int y = first; y < rows; y += 2)
        FastCopyMemory(destination.Row(y), source.Row(y), size_t(rowBytes));
    // The plane passed on starts at the first copied row, so that the missing rows become its odd
    // ones. For the bottom field of 5 rows, 1 and 3 are copied, 2 is their mean, 4 repeats 3, and
    // row 0 is then taken from row 1.
    BlendLinesInPlace({destination.Row(first), destination.pitch}, rows - first, cpu);
    if (first == 1)
        FastCopyMemory(destination.Row(0), destination.Row(1), size_t(rowBytes));
}
