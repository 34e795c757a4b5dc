/*
 * Builds the list of stages that turns one pixel format into another, working on a stack of
 * planes. A running row format `c` says what the stack now holds, and it must be updated along
 * with the stages pushed. PixCompileConversion pushes the source planes, then changes colour
 * family, element kind and chroma siting, resampling chroma while it still lies in separate
 * planes. Three-plane pictures lie as Cr, Y, Cb from bottom to top. A pair of formats with no
 * route gives a null blitter.
 */
#include "pixmap/PixPlanner.h"

#include <array>

namespace {

using Convert = PixPipelineBuilder::Convert;

// Indexed by the value of PixFormat, so the order must follow that enum; 0 marks a format that
// cannot be converted.
constexpr std::array<PixRowFormat, kPixFormatCount> kRowFormats = {
    0,      0x1041, 0x1042, 0x1043, 0x1044, 0x3047, 0x3046, 0x3048, 0x3049, 0x5044, 0x7091, 0x7092,
    0x7049, 0x7050, 0x7090, 0x7110, 0x7210, 0x7250, 0x70D0, 0x7190, 0x708C, 0x7093, 0x8091, 0x7114,
};

// Entries 0 and 1 are alike, with full-resolution chroma, and 1 is the siting asked for when
// chroma must line up with luma. Offsets are in sixteenths of a chroma sample, as Resite divides
// by 16.
constexpr PixChromaSitingRow kSitings[10] = {
    {0, 0, 0, 0, 0},  {0, 0, 0, 0, 0}, {-4, 0, 0, 1, 0}, {0, 0, 0, 1, 0},  {-4, 0, 0, 1, 1},
    {-4, 0, 0, 1, 1}, {0, 0, 0, 1, 1}, {-4, 0, 0, 1, 1}, {-6, 0, 0, 2, 0}, {-6, 0, 0, 2, 2},
};

int Kind(PixRowFormat format)
{
    return PixRowKind(format);
}

int Family(PixRowFormat format)
{
    return PixRowFamily(format);
}

bool Grey(int family)
{
    return family == kPixFamilyGrey || family == kPixFamilyGrey709;
}

bool Ycc(int family)
{
    return family == kPixFamilyYcc601 || family == kPixFamilyYcc709;
}

bool ThreePlanes(int kind)
{
    return kind == kPixRowHalfPlanes || kind == kPixRowFloatPlanes || kind == kPixRowBytePlanes;
}

int ChromaSize(int size, int shift)
{
    // Rounds up, because shifting a negative number right goes towards minus infinity: size 5 with
    // shift 1 gives -5 >> 1 = -3, so 3.
    return -(-size >> shift);
}

/// One stage on each of the three planes, their order kept.
void OnEachPlane(PixPipelineBuilder& builder, Convert conversion)
{
    // From A B C with C on top: C is converted, Swap(1) gives A C B, B is converted, Swap(2) gives
    // B C A, A is converted, and the last two swaps pass through A C B back to A B C.
    builder.PushConvert(conversion);
    builder.Swap(1);
    builder.PushConvert(conversion);
    builder.Swap(2);
    builder.PushConvert(conversion);
    builder.Swap(2);
    builder.Swap(1);
}

/// Packed 4:2:2 pixels, U, V pairs with their luma, or XVYU pixels into the planes Cr, Y, Cb of 8-bit samples.
void Unpack(PixPipelineBuilder& builder, PixRowFormat& current, int w, int h)
{
    const PixChromaSitingRow& siting = PixChromaSiting(current);
    switch (Kind(current)) {
    case kPixRowUyvy:
    case kPixRowYuyv: {
        const bool uyvy = Kind(current) == kPixRowUyvy;
        // With S for the packed source, the stack is S S S. Cr replaces the top and Swap(2) gives
        // Cr S S; luma replaces the top and Swap(1) gives Cr Y S; the last extract turns S into
        // Cb. Chroma widths round up, so 5 pixels have 3 pairs.
        builder.Dup();
        builder.Dup();
        builder.PushExtractByte(uyvy ? 2 : 3, (w + 1) >> 1, h);
        builder.Swap(2);
        builder.PushExtractByteOf2(uyvy ? 1 : 0, w, h);
        builder.Swap(1);
        builder.PushExtractByte(uyvy ? 0 : 1, (w + 1) >> 1, h);
        break;
    }
    case kPixRowPixels:
        builder.Dup();
        builder.Dup();
        builder.PushExtractByte(2, w, h);
        builder.Swap(2);
        builder.PushExtractByte(1, w, h);
        builder.Swap(1);
        builder.PushExtractByte(0, w, h);
        break;
    case kPixRowNv12: {
        const int cw = ChromaSize(w, siting.xShift), ch = ChromaSize(h, siting.yShift);
        // The stack starts as Y, UV. Dup and the first extract give Y, UV, Cr; the swaps turn that
        // into Cr, Y, UV, and the last extract leaves Cb on top.
        builder.Dup();
        builder.PushExtractByteOf2(1, cw, ch);
        builder.Swap(2);
        builder.Swap(1);
        builder.PushExtractByteOf2(0, cw, ch);
        break;
    }
    default:
        return;
    }
    current = PixRowWithKind(current, kPixRowBytePlanes);
}

// Keeps a reference to the builder, which must outlive it, and the luma size from which chroma
// sizes are derived.
class Planner {
public:
    Planner(PixPipelineBuilder& builder, int w, int h) : m_builder(builder), m_w(w), m_h(h) {}

    bool Route(PixRowFormat& current, PixRowFormat target, int depth = 0);
    void Resite(PixRowFormat& current, PixRowFormat target);
    bool ChangeFamily(PixRowFormat& current, PixRowFormat target);

private:
    PixPipelineBuilder& m_builder;
    int m_w;
    int m_h;
};

// Works back from the target kind: each pass either pushes a stage or, through `via`, first routes
// to an intermediate kind and then looks again. The loop ends on equal kinds, whatever the family
// and siting. V210 to pixels, for example, passes through float planes and byte planes, which are
// resited if needed. On false, stages already pushed stay in the builder and `c` has moved with
// them.
bool Planner::Route(PixRowFormat& c, PixRowFormat t, int depth)
{
    // Every route in the tables ends within a few steps; a longer one is a pair that they do not cover.
    if (depth > 8)
        return false;
    const auto via = [&](int kind) { return Route(c, PixRowWithKind(t, kind), depth + 1); };
    const auto become = [&](int kind) { c = PixRowWithKind(c, kind); };
    while (Kind(c) != Kind(t)) {
        const int from = Kind(c);
        bool ok = true;
        switch (Kind(t)) {
        case kPixRowBytes:
            if (from == kPixRowFloats) {
                m_builder.PushConvert(Convert::FloatsToBytes);
                become(kPixRowBytes);
            } else if (from == kPixRowHalves) {
                ok = via(kPixRowFloats);
            } else if (from == kPixRowBytePlanes) {
                // From Cr, Y, Cb: Cb goes, the swap lifts Cr above Y, and Cr goes, leaving luma
                // alone.
                m_builder.Pop();
                m_builder.Swap(1);
                m_builder.Pop();
                become(kPixRowBytes);
            } else {
                ok = via(kPixRowBytePlanes);
            }
            break;
        case kPixRowRgb565:
        case kPixRowXrgb1555: {
            const bool to565 = Kind(t) == kPixRowRgb565;
            const int other = to565 ? kPixRowXrgb1555 : kPixRowRgb565;
            if (from == other) {
                m_builder.PushConvert(to565 ? Convert::Xrgb1555ToRgb565 : Convert::Rgb565ToXrgb1555);
                become(Kind(t));
            } else if (from == kPixRowPixels) {
                m_builder.PushConvert(to565 ? Convert::PixelsToRgb565 : Convert::PixelsToXrgb1555);
                become(Kind(t));
            } else if (from == kPixRowUyvy || from == kPixRowYuyv) {
                ok = via(kPixRowBytePlanes);
            } else {
                ok = via(kPixRowPixels);
            }
            break;
        }
        case kPixRowRgb888:
            if (from == kPixRowPixels) {
                m_builder.PushConvert(Convert::PixelsToRgb888);
                become(kPixRowRgb888);
            } else {
                ok = via(kPixRowPixels);
            }
            break;
        case kPixRowPixels:
            if (from == kPixRowRgb565 || from == kPixRowXrgb1555 || from == kPixRowRgb888) {
                m_builder.PushConvert(from == kPixRowRgb565     ? Convert::Rgb565ToPixels
                                      : from == kPixRowXrgb1555 ? Convert::Xrgb1555ToPixels
                                                                : Convert::Rgb888ToPixels);
                become(kPixRowPixels);
            } else if (from == kPixRowFloat4) {
                m_builder.PushConvert(Convert::Float4ToPixels);
                become(kPixRowPixels);
            } else if (from == kPixRowBytePlanes) {
                if (PixRowSiting(c) != 1)
                    Resite(c, PixRowWithSiting(c, 1));
                m_builder.PushConvert(Convert::PlanesToPixels);
                become(kPixRowPixels);
            } else if (from == kPixRowUyvy || from == kPixRowYuyv || from == kPixRowV210 || from == kPixRowHalfPlanes ||
                       from == kPixRowNv12 || from == kPixRowFloatPlanes) {
                ok = via(kPixRowBytePlanes);
            } else {
                ok = false;
            }
            break;
        case kPixRowHalfPlanes:
            if (from == kPixRowFloatPlanes) {
                OnEachPlane(m_builder, Convert::FloatsToHalves);
                become(kPixRowHalfPlanes);
            } else {
                ok = via(kPixRowFloatPlanes);
            }
            break;
        case kPixRowFloats:
            m_builder.PushConvert(from == kPixRowBytes ? Convert::BytesToFloats : Convert::HalvesToFloats);
            become(kPixRowFloats);
            break;
        case kPixRowFloatPlanes:
            if (from == kPixRowHalfPlanes || from == kPixRowBytePlanes) {
                OnEachPlane(m_builder, from == kPixRowHalfPlanes ? Convert::HalvesToFloats : Convert::BytesToFloats);
                become(kPixRowFloatPlanes);
            } else if (from == kPixRowV210) {
                m_builder.PushConvert(Convert::V210ToFloatPlanes);
                become(kPixRowFloatPlanes);
            } else if (from == kPixRowUyvy || from == kPixRowYuyv || from == kPixRowNv12) {
                ok = via(kPixRowBytePlanes);
            } else {
                ok = false;
            }
            break;
        case kPixRowBytePlanes:
            if (from == kPixRowHalfPlanes || from == kPixRowV210) {
                ok = via(kPixRowFloatPlanes);
            } else if (from == kPixRowFloatPlanes) {
                OnEachPlane(m_builder, Convert::FloatsToBytes);
                become(kPixRowBytePlanes);
            } else if (from == kPixRowUyvy || from == kPixRowYuyv || from == kPixRowNv12) {
                Unpack(m_builder, c, m_w, m_h);
            } else {
                ok = false;
            }
            break;
        case kPixRowUyvy:
        case kPixRowYuyv: {
            const bool uyvy = Kind(t) == kPixRowUyvy;
            if (from == kPixRowBytePlanes) {
                // Chroma has to be in the target's siting before it is packed, since Resite works
                // only on separate planes.
                if (PixRowSiting(c) != PixRowSiting(t))
                    Resite(c, t);
                m_builder.PushConvert(uyvy ? Convert::PlanesToUyvy : Convert::PlanesToYuyv);
                become(Kind(t));
            } else if (from == (uyvy ? kPixRowYuyv : kPixRowUyvy)) {
                m_builder.PushSwapBytePairs(m_w, m_h, PixRowBytesOf(c, m_w));
                become(Kind(t));
            } else {
                ok = via(kPixRowBytePlanes);
            }
            break;
        }
        case kPixRowV210:
            if (from == kPixRowFloatPlanes || from == kPixRowBytePlanes) {
                if (PixRowSiting(c) != 2)
                    Resite(c, PixRowWithSiting(c, 2));
                if (from == kPixRowFloatPlanes) {
                    m_builder.PushConvert(Convert::FloatPlanesToV210);
                    become(kPixRowV210);
                } else {
                    ok = via(kPixRowFloatPlanes);
                }
            } else if (from == kPixRowHalfPlanes) {
                ok = via(kPixRowFloatPlanes);
            } else if (from == kPixRowUyvy || from == kPixRowYuyv || from == kPixRowNv12) {
                ok = via(kPixRowBytePlanes);
            } else {
                ok = false;
            }
            break;
        case kPixRowNv12:
            if (from == kPixRowBytePlanes) {
                // Cr, Y, Cb becomes Cr, Cb, Y and then Y, Cb, Cr, so Interleave finds both chroma
                // planes on top of the luma. Siting is not looked at here; PixCompileConversion
                // settles it before this step.
                m_builder.Swap(1);
                m_builder.Swap(2);
                m_builder.PushConvert(Convert::Interleave);
                become(kPixRowNv12);
            } else {
                ok = false;
            }
            break;
        default:
            ok = false;
        }
        if (!ok)
            return false;
    }
    return true;
}

// Resamples Cr and Cb from the siting of `c` to that of `t`, swapping each to the top in turn and
// leaving luma in the middle. The stack must hold three separate planes. Half-float planes come
// back as float planes, so a caller that wants halves must route again.
void Planner::Resite(PixRowFormat& c, PixRowFormat t)
{
    if (Kind(c) == kPixRowHalfPlanes) {
        OnEachPlane(m_builder, Convert::HalvesToFloats);
        c = PixRowWithKind(c, kPixRowFloatPlanes);
    }
    const PixChromaSitingRow& s = PixChromaSiting(c);
    const PixChromaSitingRow& d = PixChromaSiting(t);
    // Where the first output sample falls in the source, whose first sample has its centre at 0.5.
    // From x -4 and xShift 1 to x 0 and xShift 0: (8 << 0 >> 1) + 4 - 8 = 0, so the offset is 0.5,
    // and the scale is 8 / 16 = 0.5. Shifting left before right loses no bits with the values in
    // kSitings.
    const float xOffset = float(((d.x + 8) << d.xShift >> s.xShift) - s.x - 8) / 16.0f + 0.5f;
    const float xScale = float(16 << d.xShift >> s.xShift) / 16.0f;
    const float yScale = float(16 << d.yShift >> s.yShift) / 16.0f;
    const auto yOffset = [&](int dy, int sy) {
        return float(((dy + 8) << d.yShift >> s.yShift) - sy - 8) / 16.0f + 0.5f;
    };
    const int cw = ChromaSize(m_w, d.xShift), ch = ChromaSize(m_h, d.yShift);
    m_builder.Swap(2);
    m_builder.PushResampleLinear(xOffset, xScale, cw, yOffset(d.yCr, s.yCr), yScale, ch, false);
    m_builder.Swap(2);
    m_builder.PushResampleLinear(xOffset, xScale, cw, yOffset(d.yCb, s.yCb), yScale, ch, false);
    c = PixRowWithSiting(c, PixRowSiting(t));
}

// Steps `c` from family to family until it matches `d`. The kind of `d` is never read, so the
// caller must route to the final kind afterwards. Packed YCC must already be unpacked, with its
// chroma at full resolution unless the target is grey. Some pairs take a detour: palettes go
// through RGB, and grey and RGB meet in YCC 601.
bool Planner::ChangeFamily(PixRowFormat& c, PixRowFormat d)
{
    for (int steps = 0; Family(c) != Family(d); ++steps) {
        if (steps > 8)
            return false;
        const int from = Family(c), to = Family(d);
        // The siting of `d` is passed on because grey input gets its chroma planes in that size.
        const auto toYcc601 = [&] { return ChangeFamily(c, PixRowFormatWith(kPixFamilyYcc601, PixRowSiting(d), 0)); };
        if (from == kPixFamilyPalette) {
            if (to != kPixFamilyRgb) {
                if (!ChangeFamily(c, PixRowFormatWith(kPixFamilyRgb, 1, kPixRowPixels)))
                    return false;
                continue;
            }
            // Indexed by the kind itself, so the kinds from Pal1 to Bytes must keep the values 1
            // to 4; the check below keeps other kinds out of the array.
            static constexpr int kBits[] = {0, 1, 2, 4, 8};
            if (Kind(c) < kPixRowPal1 || Kind(c) > kPixRowBytes)
                return false;
            m_builder.PushExpandPalette(0, kBits[Kind(c)]);
            c = PixRowFormatWith(kPixFamilyRgb, PixRowSiting(c), kPixRowPixels);
        } else if (Grey(from) && to == kPixFamilyRgb) {
            if (!toYcc601())
                return false;
        } else if (Ycc(from) && to == kPixFamilyRgb) {
            const bool bt709 = from == kPixFamilyYcc709;
            if (Kind(c) == kPixRowHalfPlanes && !Route(c, PixRowWithKind(c, kPixRowFloatPlanes)))
                return false;
            if (Kind(c) == kPixRowBytePlanes) {
                m_builder.PushConvert(bt709 ? Convert::Ycc709ToRgb : Convert::Ycc601ToRgb);
                c = PixRowFormatWith(kPixFamilyRgb, PixRowSiting(c), kPixRowPixels);
            } else if (Kind(c) == kPixRowFloatPlanes) {
                m_builder.PushConvert(bt709 ? Convert::FloatYcc709ToRgb : Convert::FloatYcc601ToRgb);
                c = PixRowFormatWith(kPixFamilyRgb, PixRowSiting(c), kPixRowFloat4);
            } else {
                return false;
            }
        } else if (from == kPixFamilyRgb && Ycc(to)) {
            if (!Route(c, PixRowWithKind(c, kPixRowPixels)))
                return false;
            m_builder.PushConvert(to == kPixFamilyYcc709 ? Convert::RgbToYcc709 : Convert::RgbToYcc601);
            c = PixRowFormatWith(to, PixRowSiting(c), kPixRowBytePlanes);
        } else if (Grey(from) && Ycc(to)) {
            if (Kind(c) != kPixRowBytes)
                return false;
            // Taking the siting from `d` makes the neutral planes in the target's chroma size,
            // with no resampling later: a 5 x 5 picture with both shifts 1 gets 3 x 3 planes.
            const PixChromaSitingRow& siting = PixChromaSiting(d);
            const int cw = ChromaSize(m_w, siting.xShift), ch = ChromaSize(m_h, siting.yShift);
            m_builder.PushConstant(128, size_t(cw), cw, ch, PixRowFormatWith(to, PixRowSiting(d), kPixRowBytes));
            // With K for the constant, Y, K becomes Y, K, K, then K, K, Y, then K, Y, K: the usual
            // plane order, with K as both Cr and Cb.
            m_builder.Dup();
            m_builder.Swap(2);
            m_builder.Swap(1);
            c = PixRowFormatWith(to, PixRowSiting(d), kPixRowBytePlanes);
        } else if (Ycc(from) && Ycc(to)) {
            if (!ThreePlanes(Kind(c)) || Kind(c) == kPixRowHalfPlanes)
                return false;
            m_builder.PushConvert(to == kPixFamilyYcc709 ? Convert::Ycc601To709 : Convert::Ycc709To601);
            c = PixRowWithFamily(c, to);
        } else if (from == kPixFamilyRgb && Grey(to)) {
            if (!toYcc601())
                return false;
        } else if (Ycc(from) && Grey(to)) {
            if (!ThreePlanes(Kind(c)))
                return false;
            // Drops both chroma planes and keeps the luma. Luma from YCC 709 is labelled Grey709,
            // and if Grey was asked for, the next pass takes it on through YCC 601.
            m_builder.Pop();
            m_builder.Swap(1);
            m_builder.Pop();
            const int kind = Kind(c) == kPixRowHalfPlanes    ? kPixRowHalves
                             : Kind(c) == kPixRowFloatPlanes ? kPixRowFloats
                                                             : kPixRowBytes;
            c = PixRowFormatWith(from == kPixFamilyYcc709 ? kPixFamilyGrey709 : kPixFamilyGrey, PixRowSiting(c), kind);
            if (!Route(c, PixRowWithKind(c, kPixRowBytes)))
                return false;
        } else if (from == kPixFamilyGrey709 && to == kPixFamilyGrey) {
            // Neutral chroma is added here and dropped on the next pass, so the luma samples stay
            // as they are and only the family changes.
            if (!toYcc601())
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

PixRowFormat PixRowFormatOf(PixFormat format)
{
    return size_t(format) < kPixFormatCount ? kRowFormats[size_t(format)] : 0;
}

const PixChromaSitingRow& PixChromaSiting(PixRowFormat format)
{
    const int index = PixRowSiting(format);
    // An index beyond the table falls back to entry 0, full-resolution chroma.
    return kSitings[index < 10 ? index : 0];
}

bool PixRouteElements(PixPipelineBuilder& builder, PixRowFormat& current, PixRowFormat target, int w, int h)
{
    return Planner(builder, w, h).Route(current, target);
}

void PixResiteChroma(PixPipelineBuilder& builder, PixRowFormat& current, PixRowFormat target, int w, int h)
{
    Planner(builder, w, h).Resite(current, target);
}

// Equal formats need only a copy. Null is returned when either format has no row format, when the
// destination has a palette, or when no route is found. The size comes from the source alone.
std::unique_ptr<PixBlitter> PixCompileConversion(const PixImage& destination, const PixImage& source)
{
    if (destination.format == source.format)
        return std::make_unique<PixCopyBlitter>();
    PixRowFormat c = PixRowFormatOf(source.format);
    const PixRowFormat d = PixRowFormatOf(destination.format);
    if (!c || !d || Family(d) == kPixFamilyPalette)
        return nullptr;
    const int w = source.w, h = source.h;
    PixPipelineBuilder builder;
    Planner planner(builder, w, h);

    const PixChromaSitingRow& siting = PixChromaSiting(c);
    const int cw = ChromaSize(w, siting.xShift), ch = ChromaSize(h, siting.yShift);
    const auto push = [&](int plane, int width, int height, PixRowFormat format, size_t rowBytes) {
        builder.PushSource(0, plane, 0, 0, width, height, format, rowBytes);
    };
    switch (Kind(c)) {
    case kPixRowBytePlanes:
    case kPixRowHalfPlanes:
    case kPixRowFloatPlanes: {
        const int chromaKind = Kind(c) == kPixRowBytePlanes   ? kPixRowBytes
                               : Kind(c) == kPixRowHalfPlanes ? kPixRowHalves
                                                              : kPixRowFloats;
        const PixRowFormat chroma = PixRowWithKind(c, chromaKind);
        // Pushed as Cr, Y, Cb, the order that the swaps elsewhere count on. Luma takes its row
        // bytes from the single-plane format, as `c` stands for all three planes.
        push(2, cw, ch, chroma, PixRowBytesOf(chroma, cw));
        push(0, w, h, c, PixRowBytesOf(chroma, w));
        push(1, cw, ch, chroma, PixRowBytesOf(chroma, cw));
        break;
    }
    case kPixRowNv12:
        push(0, w, h, c, size_t(w));
        push(1, cw, ch, PixRowWithKind(c, kPixRowUvPairs), 2 * size_t(cw));
        break;
    default:
        push(0, w, h, c, PixRowBytesOf(c, w));
    }
    // XVYU pixels are three planes of full-resolution chroma to every step below.
    if (source.format == PixFormat::XVYU)
        Unpack(builder, c, w, h);

    if (Family(c) != Family(d)) {
        if (Kind(c) == kPixRowUyvy || Kind(c) == kPixRowYuyv || Kind(c) == kPixRowNv12) {
            Unpack(builder, c, w, h);
        } else if (Kind(c) == kPixRowV210) {
            builder.PushConvert(Convert::V210ToFloatPlanes);
            c = PixRowWithKind(c, kPixRowFloatPlanes);
        }
        // The colour conversions combine the three samples of a pixel, so chroma is brought to
        // siting 1 first. For a grey target chroma is about to be dropped, and resampling it would
        // be wasted work.
        if (!Grey(Family(d)) && PixChromaSiting(c).Moved())
            planner.Resite(c, PixRowWithSiting(c, 1));
        if (!planner.ChangeFamily(c, d))
            return nullptr;
    }
    if (Kind(c) != Kind(d)) {
        // Half planes and NV12 are put off while the siting still differs: Resite would widen
        // halves again, and it cannot work on interleaved chroma. Byte planes bound for NV12 thus
        // stay as they are here, are resited below and interleaved last.
        int kind = Kind(d);
        if (PixRowSiting(c) != PixRowSiting(d)) {
            if (kind == kPixRowHalfPlanes)
                kind = kPixRowFloatPlanes;
            else if (kind == kPixRowNv12)
                kind = kPixRowBytePlanes;
        }
        if (!planner.Route(c, PixRowWithKind(d, kind)))
            return nullptr;
    }
    // Packed targets were resited inside Route, so this is for targets that keep separate planes
    // and for those put off above.
    if (ThreePlanes(Kind(c)) && PixRowSiting(c) != PixRowSiting(d))
        planner.Resite(c, d);
    // Finishes the kinds put off above, and turns back into halves any planes that Resite widened;
    // it pushes nothing if the kinds already agree.
    if (!planner.Route(c, d))
        return nullptr;
    return builder.CreateBlitter();
}
