/*
 * Reads the bit-packed records that SWF tags are built from (numbers, rectangles, matrices,
 * colours, fills, lines and shape edges) and does the arithmetic of colour transforms.
 * ReadShapeWithStyle reads a style group and then walks the shape records, while ReadShapeEdges
 * walks them with the groups the caller has put into the shape. Errors travel through the reader:
 * an unknown fill type or a spent budget pushes it past its end, so the loops stop at their next
 * check and callers find out from Overrun. Edges read before that point stay in the shape.
 */
#include "content/swf/SwfRecords.h"

namespace {

/// Keeps a damaged shape from growing without end; a real one has far fewer.
constexpr size_t kMostEdges = 1 << 20;
// Also keeps a group's index within 16 bits: the last group that can be added has index 65535.
constexpr size_t kMostStyles = 1 << 16;

/// A gradient of up to 15 stops.
void ReadGradient(SwfReader& in, SwfShapeVersion version, SwfFill& fill)
{
    fill.spread = SwfSpread(in.UBits(2));
    (void)in.UBits(2); // interpolation: always drawn in RGB
    const int count = int(in.UBits(4));
    for (int i = 0; i < count && in.Spend(sizeof(SwfGradientStop)); ++i) {
        const double ratio = in.U8() / 255.0;
        fill.stops.push_back({ratio, version.HasAlpha() ? in.Rgba() : in.Rgb()});
    }
    // The focal point is stored after the stops, so it can only be read here. It has eight
    // fraction bits: -64 gives -0.25.
    if (fill.type == SwfFillType::FocalGradient)
        fill.focal = std::clamp(in.S16() / 256.0, -1.0, 1.0);
    if (fill.spread > SwfSpread::Repeat)
        fill.spread = SwfSpread::Pad;
}

std::vector<SwfFill> ReadFillArray(SwfReader& in, SwfShapeVersion version)
{
    size_t count = in.U8();
    // From shape version 2 on, 255 announces a 16-bit count; in version 1 it simply means 255
    // fills.
    if (count == 0xff && version.shape >= 2)
        count = in.U16();
    std::vector<SwfFill> fills;
    for (size_t i = 0; i < count && in.Spend(sizeof(SwfFill)); ++i)
        fills.push_back(ReadFill(in, version));
    return fills;
}

SwfLine ReadLine(SwfReader& in, SwfShapeVersion version)
{
    SwfLine line;
    line.width = in.U16();
    // Before version 4 a line is just a width and a colour. Version 4 adds 16 bits of flags, and
    // then a miter limit and a fill where those flags ask for them.
    if (version.shape < 4) {
        line.colour = version.HasAlpha() ? in.Rgba() : in.Rgb();
        return line;
    }
    line.cap = SwfCap(in.UBits(2));
    line.join = SwfJoin(in.UBits(2));
    const bool hasFill = in.UBits(1) != 0;
    (void)in.UBits(3); // horizontal and vertical scaling of the width, pixel hinting
    (void)in.UBits(5);
    (void)in.UBits(1); // no close
    (void)in.UBits(2); // end cap: drawn as the start cap
    if (line.join == SwfJoin::Miter)
        line.miterLimit = in.U16() / 256.0;
    if (hasFill)
        line.fill = ReadFill(in, version);
    else
        line.colour = in.Rgba();
    // Two bits can hold 3, which names no cap or join. It is replaced only after the whole record
    // is read, as the raw join decides whether a miter limit follows.
    if (line.cap > SwfCap::Square)
        line.cap = SwfCap::Round;
    if (line.join > SwfJoin::Miter)
        line.join = SwfJoin::Round;
    return line;
}

std::vector<SwfLine> ReadLineArray(SwfReader& in, SwfShapeVersion version)
{
    size_t count = in.U8();
    if (count == 0xff)
        count = in.U16();
    std::vector<SwfLine> lines;
    for (size_t i = 0; i < count && in.Spend(sizeof(SwfLine)); ++i)
        lines.push_back(ReadLine(in, version));
    return lines;
}

/// Walks the shape records: style changes, moves and edges, until the end record.
bool ReadRecords(SwfReader& in, SwfShapeVersion version, SwfShape& shape, bool stylesInRecords)
{
    // These widths hold for the style indexes below until a new style group brings its own.
    int fillBits = int(in.UBits(4));
    int lineBits = int(in.UBits(4));
    QPointF at;
    uint16_t fill0 = 0, fill1 = 0, line = 0;
    // Starts with the newest group. Edges carry the group along with their fill and line indexes,
    // since the indexes count within that group.
    uint16_t group = uint16_t(shape.groups.empty() ? 0 : shape.groups.size() - 1);
    while (!in.Overrun()) {
        if (in.UBits(1) == 0) {
            const uint32_t flags = in.UBits(5);
            if (flags == 0)
                return true;
            if (flags & 0x01) {
                const int bits = int(in.UBits(5));
                const double x = in.SBits(bits);
                const double y = in.SBits(bits);
                // A move is measured from the shape's origin, not from the current point.
                at = {x, y};
            }
            if (flags & 0x02)
                fill0 = uint16_t(in.UBits(fillBits));
            if (flags & 0x04)
                fill1 = uint16_t(in.UBits(fillBits));
            if (flags & 0x08)
                line = uint16_t(in.UBits(lineBits));
            if (flags & 0x10) {
                // New styles are refused in glyphs, morphs and version 1 shapes. Reading on
                // without them would take their bytes for edges, so the walk ends.
                if (!stylesInRecords || version.shape < 2 || shape.groups.size() >= kMostStyles)
                    return false;
                SwfStyleGroup styles;
                styles.fills = ReadFillArray(in, version);
                styles.lines = ReadLineArray(in, version);
                shape.groups.push_back(std::move(styles));
                group = uint16_t(shape.groups.size() - 1);
                // The new widths apply from the next record on; the indexes of this record were
                // read with the old ones.
                fillBits = int(in.UBits(4));
                lineBits = int(in.UBits(4));
            }
            continue;
        }
        if (shape.edges.size() >= kMostEdges || !in.Spend(sizeof(SwfEdge)))
            return false;
        SwfEdge edge{.from = at, .fill0 = fill0, .fill1 = fill1, .line = line, .group = group};
        const bool straight = in.UBits(1) != 0;
        // The four bits store the width less two, so widths run from 2 to 17.
        const int bits = int(in.UBits(4)) + 2;
        if (straight) {
            double dx = 0, dy = 0;
            // A set bit means that both distances follow. Otherwise one more bit picks the single
            // one stored: set for vertical, clear for horizontal.
            if (in.UBits(1) != 0) {
                dx = in.SBits(bits);
                dy = in.SBits(bits);
            } else if (in.UBits(1) != 0) {
                dy = in.SBits(bits);
            } else {
                dx = in.SBits(bits);
            }
            edge.to = at + QPointF(dx, dy);
            // The midpoint as control point makes a straight edge a valid quadratic curve too.
            edge.control = (edge.from + edge.to) / 2;
        } else {
            const double cx = in.SBits(bits);
            const double cy = in.SBits(bits);
            const double ax = in.SBits(bits);
            const double ay = in.SBits(bits);
            // The control point is relative to the start and the end point relative to the control
            // point. From (100, 100), the pairs (20, 0) and (0, 30) give a control point of (120,
            // 100) and an end of (120, 130).
            edge.control = at + QPointF(cx, cy);
            edge.to = edge.control + QPointF(ax, ay);
            edge.curved = true;
        }
        at = edge.to;
        shape.edges.push_back(edge);
    }
    return false;
}

} // namespace

bool SwfReader::Spend(size_t bytes)
{
    // A reader made without a budget has no limit.
    if (!m_budget)
        return true;
    // Zeroing the shared budget stops the other readers that draw on it, and skipping past the end
    // stops this one.
    if (*m_budget < bytes) {
        *m_budget = 0;
        m_bits.Skip(m_bits.BitsLeft() + 1);
        return false;
    }
    *m_budget -= bytes;
    return true;
}

ByteSpan SwfReader::Take(size_t count)
{
    Align();
    const size_t at = Position();
    // Comparing with what is left, rather than adding count to the position, keeps a huge count
    // from wrapping round.
    if (at > m_data.size() || count > m_data.size() - at) {
        m_bits.Skip(m_bits.BitsLeft() + 1);
        return {};
    }
    m_bits.Skip(uint64_t(count) * 8);
    return m_data.subspan(at, count);
}

void SwfReader::SkipString()
{
    // Without the overrun test a string that lacks its closing zero would keep the loop going past
    // the data.
    while (!Overrun() && U8() != 0) {
    }
}

int32_t SwfReader::SBits(int count)
{
    // A shift by 32 bits would be undefined, and a field of no bits means zero.
    if (count == 0)
        return 0;
    const uint32_t value = m_bits.Bits(count);
    const int shift = 32 - count;
    // Moves the field's top bit up to the sign bit and back, which copies the sign down: the five
    // bits 11110 give -2. The count must not exceed 32.
    return int32_t(value << shift) >> shift;
}

QRectF SwfReader::Rect()
{
    // Both horizontal values come before the vertical ones, unlike the corner pairs that QRectF
    // takes.
    Align();
    const int bits = int(UBits(5));
    const double left = SBits(bits);
    const double right = SBits(bits);
    const double top = SBits(bits);
    const double bottom = SBits(bits);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QTransform SwfReader::Matrix()
{
    Align();
    // Scale and skew are optional and default to those of the identity; the translation is always
    // stored.
    double scaleX = 1, scaleY = 1, skew0 = 0, skew1 = 0;
    if (UBits(1) != 0) {
        const int bits = int(UBits(5));
        scaleX = FixedBits(bits);
        scaleY = FixedBits(bits);
    }
    if (UBits(1) != 0) {
        const int bits = int(UBits(5));
        skew0 = FixedBits(bits);
        skew1 = FixedBits(bits);
    }
    const int bits = int(UBits(5));
    const double x = SBits(bits);
    const double y = SBits(bits);
    // A matrix is a whole record: what follows it, a gradient's bit fields too, starts on the next byte.
    Align();
    // The first skew value lets x add to y and the second lets y add to x, in the order QTransform
    // takes them.
    return QTransform(scaleX, skew0, skew1, scaleY, x, y);
}

SwfColour SwfReader::Rgb()
{
    const uint8_t r = U8(), g = U8(), b = U8();
    return {r, g, b, 255};
}

SwfColour SwfReader::Rgba()
{
    const uint8_t r = U8(), g = U8(), b = U8(), a = U8();
    return {r, g, b, a};
}

SwfColourTransform SwfReader::ColourTransform(bool withAlpha)
{
    Align();
    SwfColourTransform transform;
    const bool hasAdd = UBits(1) != 0;
    const bool hasMul = UBits(1) != 0;
    const int bits = int(UBits(4));
    // The flag for the added terms comes first, but the multipliers are stored first. A multiplier
    // of 256 means 1.0, and terms that are not stored keep their defaults.
    if (hasMul) {
        transform.mulR = SBits(bits) / 256.0;
        transform.mulG = SBits(bits) / 256.0;
        transform.mulB = SBits(bits) / 256.0;
        if (withAlpha)
            transform.mulA = SBits(bits) / 256.0;
    }
    if (hasAdd) {
        transform.addR = SBits(bits);
        transform.addG = SBits(bits);
        transform.addB = SBits(bits);
        if (withAlpha)
            transform.addA = SBits(bits);
    }
    Align();
    return transform;
}

SwfFill ReadFill(SwfReader& in, SwfShapeVersion version)
{
    SwfFill fill;
    const uint8_t type = in.U8();
    fill.type = SwfFillType(type);
    switch (fill.type) {
    case SwfFillType::Solid:
        fill.colour = version.HasAlpha() ? in.Rgba() : in.Rgb();
        break;
    case SwfFillType::LinearGradient:
    case SwfFillType::RadialGradient:
    case SwfFillType::FocalGradient:
        fill.matrix = in.Matrix();
        ReadGradient(in, version, fill);
        break;
    case SwfFillType::RepeatingBitmap:
    case SwfFillType::ClippedBitmap:
    case SwfFillType::RepeatingHardBitmap:
    case SwfFillType::ClippedHardBitmap:
        fill.bitmap = in.U16();
        fill.matrix = in.Matrix();
        break;
    default:
        // An unknown type has no known length: what follows cannot be read.
        in.Skip(in.Remaining() + 1);
        break;
    }
    return fill;
}

bool ReadShapeWithStyle(SwfReader& in, SwfShapeVersion version, SwfShape& shape)
{
    SwfStyleGroup styles;
    styles.fills = ReadFillArray(in, version);
    styles.lines = ReadLineArray(in, version);
    shape.groups.push_back(std::move(styles));
    // False means that the records did not reach their end mark; the shape then still holds the
    // styles and edges read so far.
    return !in.Overrun() && ReadRecords(in, version, shape, true);
}

bool ReadShapeEdges(SwfReader& in, SwfShapeVersion version, SwfShape& shape)
{
    return ReadRecords(in, version, shape, false);
}

SwfColour SwfColourTransform::Apply(SwfColour colour) const
{
    const auto channel = [](uint8_t value, double mul, double add) {
        // Multiplies, adds, then clamps and drops the fraction: 200 * 0.5 + 50 gives 150.
        return uint8_t(std::clamp(value * mul + add, 0.0, 255.0));
    };
    return {channel(colour.r, mulR, addR), channel(colour.g, mulG, addG), channel(colour.b, mulB, addB),
            channel(colour.a, mulA, addA)};
}

// Folds two transforms into one that applies `inner` first. With inner 0.5 and +10 and this one 2
// and +5, the result is 1 and +25: 100 becomes 125 either way. The folded form does not clamp
// between the two steps.
SwfColourTransform SwfColourTransform::After(const SwfColourTransform& inner) const
{
    return {mulR * inner.mulR,        mulG * inner.mulG,        mulB * inner.mulB,        mulA * inner.mulA,
            inner.addR * mulR + addR, inner.addG * mulG + addG, inner.addB * mulB + addB, inner.addA * mulA + addA};
}

bool SwfColourTransform::IsIdentity() const
{
    // Exact comparison works for values read from a file, as 256 / 256 is exactly 1.
    return mulR == 1 && mulG == 1 && mulB == 1 && mulA == 1 && addR == 0 && addG == 0 && addB == 0 && addA == 0;
}

bool SwfFill::IsGradient() const
{
    return type == SwfFillType::LinearGradient || type == SwfFillType::RadialGradient ||
           type == SwfFillType::FocalGradient;
}

bool SwfFill::IsBitmap() const
{
    // Relies on the order of the enumerators: whatever lies between these two counts as a bitmap.
    return type >= SwfFillType::RepeatingBitmap && type <= SwfFillType::ClippedHardBitmap;
}
