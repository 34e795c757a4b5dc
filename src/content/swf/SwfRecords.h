#pragma once

// The small records that the tags of a movie share: rectangles, matrices, colours, colour transforms, and the styles
// and edges of shapes.

#include "content/swf/SwfMovie.h"
#include "platform/base/BitReader.h"
#include "platform/base/ByteReader.h"

/// Reads records that mix whole bytes and bit fields. Bit fields start on a byte; a byte read after them moves to the
/// next whole byte. Reads past the end give zeros and set `Overrun`.
class SwfReader {
public:
    /// What the records read are charged to, in bytes of the document model; none when null.
    explicit SwfReader(ByteSpan data, size_t* budget = nullptr) : m_data(data), m_bits(data), m_budget(budget) {}

    [[nodiscard]] bool Overrun() const { return m_bits.Overrun(); }
    size_t Position() { return size_t((m_bits.BitPosition() + 7) / 8); }
    size_t Remaining() { return m_data.size() - std::min(Position(), m_data.size()); }
    ByteSpan Rest() { return m_data.subspan(std::min(Position(), m_data.size())); }

    uint8_t U8() { return uint8_t(Aligned(8)); }
    uint16_t U16()
    {
        const uint32_t low = Aligned(8);
        return uint16_t(low | Aligned(8) << 8);
    }
    int16_t S16() { return int16_t(U16()); }
    uint32_t U32()
    {
        const uint32_t low = U16();
        return low | uint32_t(U16()) << 16;
    }
    ByteSpan Take(size_t count);
    void Skip(size_t count) { (void)Take(count); }
    /// Charges the budget; when it is spent the reader stops as at its end.
    bool Spend(size_t bytes);
    /// A text that ends at a zero byte, which is skipped.
    void SkipString();

    uint32_t UBits(int count) { return m_bits.Bits(count); }
    int32_t SBits(int count);
    /// A 16.16 fixed-point field of `count` bits.
    double FixedBits(int count) { return SBits(count) / 65536.0; }
    void Align() { m_bits.AlignToByte(); }

    QRectF Rect();
    QTransform Matrix();
    SwfColour Rgb();
    SwfColour Rgba();
    /// With alpha terms for the newer placements.
    SwfColourTransform ColourTransform(bool withAlpha);

private:
    uint32_t Aligned(int count)
    {
        m_bits.AlignToByte();
        return m_bits.Bits(count);
    }

    ByteSpan m_data;
    BitReader m_bits;
    size_t* m_budget;
};

/// The revision of a shape tag, which decides its colours and style counts: 1 to 4.
struct SwfShapeVersion {
    int shape = 1;
    bool HasAlpha() const { return shape >= 3; }
};

/// A shape's styles and edges. False when the records are damaged; what was read stays.
bool ReadShapeWithStyle(SwfReader& in, SwfShapeVersion version, SwfShape& shape);
/// Edges only, with one fill and no line style given by the records (fonts), or the styles of another shape (morphs).
bool ReadShapeEdges(SwfReader& in, SwfShapeVersion version, SwfShape& shape);
SwfFill ReadFill(SwfReader& in, SwfShapeVersion version);
