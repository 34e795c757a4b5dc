#include "support/SwfListing.h"

#include <QRect>

#include <array>
#include <optional>
#include <stdexcept>

namespace {

/// A value that its field cannot hold is a fault of the listing: written cut, it would read as another.
void Fits(bool fits, const char* what, int64_t value)
{
    if (!fits)
        throw std::out_of_range(std::string(what) + " cannot hold " + std::to_string(value));
}

} // namespace

SwfListing& SwfListing::UI8(uint32_t value)
{
    Fits(value <= 0xff, "UI8", value);
    Align();
    m_bytes.push_back(uint8_t(value));
    return *this;
}

SwfListing& SwfListing::UI16(uint32_t value)
{
    Fits(value <= 0xffff, "UI16", value);
    return UI8(value & 0xff).UI8(value >> 8 & 0xff);
}

SwfListing& SwfListing::SI16(int value)
{
    Fits(value >= -0x8000 && value < 0x8000, "SI16", value);
    return UI16(uint16_t(value));
}

SwfListing& SwfListing::UI32(uint32_t value)
{
    return UI16(value & 0xffff).UI16(value >> 16);
}

SwfListing& SwfListing::UB(int bits, uint32_t value)
{
    Fits(bits >= 0 && bits <= 32 && (bits == 32 || value >> bits == 0), "UB", value);
    for (int i = bits - 1; i >= 0; --i) {
        m_bitBuffer = m_bitBuffer << 1 | (value >> i & 1);
        if (++m_bitCount == 8) {
            m_bytes.push_back(uint8_t(m_bitBuffer));
            m_bitBuffer = 0;
            m_bitCount = 0;
        }
    }
    return *this;
}

SwfListing& SwfListing::SB(int bits, int value)
{
    Fits(bits > 0 && bits <= 32 &&
             (bits == 32 || (value >= -(int64_t(1) << (bits - 1)) && value < int64_t(1) << (bits - 1))),
         "SB", value);
    return UB(bits, uint32_t(value) & (bits == 32 ? ~0u : (1u << bits) - 1));
}

SwfListing& SwfListing::Align()
{
    if (m_bitCount > 0)
        UB(8 - m_bitCount, 0);
    return *this;
}

SwfListing& SwfListing::Raw(const Bytes& bytes)
{
    Align();
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes SwfListing::Done() const
{
    SwfListing copy = *this;
    copy.Align();
    return copy.m_bytes;
}

Bytes SwfTag(int code, const Bytes& body)
{
    SwfListing tag;
    if (body.size() < 0x3f) {
        tag.UI16(uint32_t(code) << 6 | uint32_t(body.size())); // TagCodeAndLength
    } else {
        tag.UI16(uint32_t(code) << 6 | 0x3f); // TagCodeAndLength, long form
        tag.UI32(uint32_t(body.size()));      // Length SI32: never negative here
    }
    return tag.Raw(body).Done();
}

namespace {

constexpr int kTwips = 20;
/// Every coordinate field below is 16 bits wide, which holds the stage in twips with its sign.
constexpr int kCoordBits = 16;

enum TagCode {
    End = 0,
    ShowFrame = 1,
    DefineShape = 2,
    DefineBits = 6,
    JpegTables = 8,
    SetBackgroundColor = 9,
    DefineFont = 10,
    DefineText = 11,
    DoAction = 12,
    DefineBitsLossless = 20,
    DefineBitsLossless2 = 36,
    DefineBitsJpeg2 = 21,
    DefineShape2 = 22,
    PlaceObject2 = 26,
    RemoveObject2 = 28,
    DefineShape3 = 32,
    DefineBitsJpeg3 = 35,
    DefineSprite = 39,
    DefineMorphShape = 46,
    DefineMorphShape2 = 84,
    FileAttributes = 69,
    PlaceObject3 = 70,
    DefineShape4 = 83,
};

/// RECT: Nbits UB[5], Xmin, Xmax, Ymin, Ymax SB[Nbits], in twips.
void Rect(SwfListing& out, QRect pixels)
{
    out.UB(5, kCoordBits);                              // Nbits
    out.SB(kCoordBits, pixels.left() * kTwips);         // Xmin
    out.SB(kCoordBits, (pixels.right() + 1) * kTwips);  // Xmax
    out.SB(kCoordBits, pixels.top() * kTwips);          // Ymin
    out.SB(kCoordBits, (pixels.bottom() + 1) * kTwips); // Ymax
    out.Align();
}

/// MATRIX with a translation only: HasScale UB[1] = 0, HasRotate UB[1] = 0, NTranslateBits UB[5], TranslateX,
/// TranslateY SB[NTranslateBits].
void Translation(SwfListing& out, QPoint pixels)
{
    out.UB(1, 0);                            // HasScale
    out.UB(1, 0);                            // HasRotate
    out.UB(5, kCoordBits);                   // NTranslateBits
    out.SB(kCoordBits, pixels.x() * kTwips); // TranslateX
    out.SB(kCoordBits, pixels.y() * kTwips); // TranslateY
    out.Align();
}

void Rgb(SwfListing& out, uint32_t colour)
{
    out.UI8(colour >> 16 & 0xff).UI8(colour >> 8 & 0xff).UI8(colour & 0xff); // Red, Green, Blue
}

void Rgba(SwfListing& out, uint32_t colour)
{
    Rgb(out, colour);
    out.UI8(255); // Alpha
}

/// STYLECHANGERECORD with a move: TypeFlag UB[1] = 0, StateNewStyles, StateLineStyle, StateFillStyle1,
/// StateFillStyle0, StateMoveTo UB[1] each, MoveBits UB[5], MoveDeltaX, MoveDeltaY SB[MoveBits], FillStyle1
/// UB[FillBits] when its flag is set.
void MoveTo(SwfListing& out, QPoint pixels, int fillBits, bool setFill1)
{
    out.UB(1, 0);                            // TypeFlag: not an edge
    out.UB(1, 0);                            // StateNewStyles
    out.UB(1, 0);                            // StateLineStyle
    out.UB(1, setFill1 ? 1 : 0);             // StateFillStyle1
    out.UB(1, 0);                            // StateFillStyle0
    out.UB(1, 1);                            // StateMoveTo
    out.UB(5, kCoordBits);                   // MoveBits
    out.SB(kCoordBits, pixels.x() * kTwips); // MoveDeltaX, from the shape's origin
    out.SB(kCoordBits, pixels.y() * kTwips); // MoveDeltaY
    if (setFill1)
        out.UB(fillBits, 1); // FillStyle1: the first fill style
}

/// STRAIGHTEDGERECORD, horizontal or vertical: TypeFlag UB[1] = 1, StraightFlag UB[1] = 1, NumBits UB[4] (the width
/// less 2), GeneralLineFlag UB[1] = 0, VertLineFlag SB[1] (typed signed in the layout, read as a flag: the one bit
/// set is vertical), DeltaX or DeltaY SB[NumBits + 2].
void Line(SwfListing& out, int dx, int dy)
{
    out.UB(1, 1);                                     // TypeFlag: an edge
    out.UB(1, 1);                                     // StraightFlag
    out.UB(4, kCoordBits - 2);                        // NumBits
    out.UB(1, 0);                                     // GeneralLineFlag
    out.UB(1, dx == 0 ? 1 : 0);                       // VertLineFlag
    out.SB(kCoordBits, (dx == 0 ? dy : dx) * kTwips); // DeltaY or DeltaX
}

/// CURVEDEDGERECORD: TypeFlag UB[1] = 1, StraightFlag UB[1] = 0, NumBits UB[4], ControlDeltaX, ControlDeltaY,
/// AnchorDeltaX, AnchorDeltaY SB[NumBits + 2].
void Curve(SwfListing& out, QPoint control, QPoint anchor)
{
    out.UB(1, 1);                             // TypeFlag
    out.UB(1, 0);                             // StraightFlag
    out.UB(4, kCoordBits - 2);                // NumBits
    out.SB(kCoordBits, control.x() * kTwips); // ControlDeltaX
    out.SB(kCoordBits, control.y() * kTwips); // ControlDeltaY
    out.SB(kCoordBits, anchor.x() * kTwips);  // AnchorDeltaX
    out.SB(kCoordBits, anchor.y() * kTwips);  // AnchorDeltaY
}

/// ENDSHAPERECORD: TypeFlag UB[1] = 0, EndOfShape UB[5] = 0.
void EndShape(SwfListing& out)
{
    out.UB(1, 0); // TypeFlag
    out.UB(5, 0); // EndOfShape
    out.Align();
}

/// The records of a box: a move to its top left corner, then its four sides clockwise on the screen.
void BoxRecords(SwfListing& out, QRect box, int fillBits, bool setFill1)
{
    MoveTo(out, box.topLeft(), fillBits, setFill1);
    Line(out, box.width(), 0);
    Line(out, 0, box.height());
    Line(out, -box.width(), 0);
    Line(out, 0, -box.height());
    EndShape(out);
}

/// DefineShape to DefineShape4 of one box: ShapeId UI16, ShapeBounds RECT, in DefineShape4 EdgeBounds RECT, Reserved
/// UB[5], UsesFillWindingRule, UsesNonScalingStrokes, UsesScalingStrokes UB[1] each (all 0: no line), then
/// SHAPEWITHSTYLE {FillStyles FILLSTYLEARRAY, LineStyles LINESTYLEARRAY, NumFillBits UB[4], NumLineBits UB[4],
/// ShapeRecords}. `fillStyle` writes the one FILLSTYLE.
Bytes BoxShape(int code, int id, QRect box, const std::function<void(SwfListing&)>& fillStyle)
{
    SwfListing out;
    out.UI16(uint32_t(id)); // ShapeId
    Rect(out, box);         // ShapeBounds
    if (code == DefineShape4) {
        Rect(out, box); // EdgeBounds: without a line, the shape's bounds
        out.UI8(0);     // Reserved, UsesFillWindingRule, UsesNonScalingStrokes, UsesScalingStrokes
    }
    out.UI8(1);     // FillStyleCount
    fillStyle(out); // FillStyles[0]
    out.UI8(0);     // LineStyleCount
    out.UB(4, 1);   // NumFillBits
    out.UB(4, 0);   // NumLineBits
    BoxRecords(out, box, 1, true);
    return SwfTag(code, out.Done());
}

/// FILLSTYLE of a solid colour: FillStyleType UI8 = 0x00, Color RGB (RGBA in DefineShape3).
std::function<void(SwfListing&)> Solid(uint32_t colour, bool alpha = false)
{
    return [=](SwfListing& out) {
        out.UI8(0x00); // FillStyleType: solid
        if (alpha)
            Rgba(out, colour);
        else
            Rgb(out, colour);
    };
}

/// DefineBitsLossless, format 5: CharacterId UI16, BitmapFormat UI8 = 5, BitmapWidth UI16, BitmapHeight UI16,
/// ZlibBitmapData: zlib of PIX24 {Pix24Reserved UI8 = 0, Pix24Red, Pix24Green, Pix24Blue UI8} per pixel. The reserved
/// byte is no alpha: an opaque pixel of the alpha form would begin with 0xff, and a reader that took it for one
/// would draw this bitmap clear.
Bytes GreenBitmap(int id)
{
    QByteArray pixels;
    for (int i = 0; i < 16; ++i)
        pixels.append("\x00\x00\xff\x00", 4); // Reserved 0, Red 0, Green 255, Blue 0
    // qCompress puts the unpacked size in 4 bytes before the zlib stream.
    const QByteArray packed = qCompress(pixels).mid(4);
    SwfListing out;
    out.UI16(uint32_t(id));                       // CharacterId
    out.UI8(5);                                   // BitmapFormat: 24-bit RGB, each pixel in 4 bytes
    out.UI16(4);                                  // BitmapWidth
    out.UI16(4);                                  // BitmapHeight
    out.Raw(Bytes(packed.begin(), packed.end())); // ZlibBitmapData
    return SwfTag(DefineBitsLossless, out.Done());
}

/// FILLSTYLE of a bitmap that is not smoothed: FillStyleType UI8 = 0x43, BitmapId UI16, BitmapMatrix MATRIX {HasScale
/// UB[1] = 1, NScaleBits UB[5], ScaleX, ScaleY FB[NScaleBits], HasRotate UB[1] = 0, NTranslateBits UB[5], TranslateX,
/// TranslateY SB}. The matrix takes the bitmap's pixels to twips: 20 screen pixels a texel.
std::function<void(SwfListing&)> BitmapFill(int bitmap, QPoint origin)
{
    return [=](SwfListing& out) {
        out.UI8(0x43);                           // FillStyleType: clipped, not smoothed
        out.UI16(uint32_t(bitmap));              // BitmapId
        out.UB(1, 1);                            // HasScale
        out.UB(5, 28);                           // NScaleBits
        out.FB(28, 20.0 * kTwips);               // ScaleX
        out.FB(28, 20.0 * kTwips);               // ScaleY
        out.UB(1, 0);                            // HasRotate
        out.UB(5, kCoordBits);                   // NTranslateBits
        out.SB(kCoordBits, origin.x() * kTwips); // TranslateX
        out.SB(kCoordBits, origin.y() * kTwips); // TranslateY
        out.Align();
    };
}

/// The rest of a morph of a box, after its fill styles `styles`: Offset UI32 (from the end of this field to EndEdges),
/// the fill styles, MorphLineStyles {LineStyleCount UI8 = 0}, StartEdges SHAPE, whose box sets fill style 1, and
/// EndEdges SHAPE. A SHAPE is NumFillBits UB[4], NumLineBits UB[4], ShapeRecords.
void MorphBoxEdges(SwfListing& out, SwfListing styles, QRect start, QRect end)
{
    styles.UI8(0);   // LineStyleCount
    styles.UB(4, 1); // StartEdges: NumFillBits
    styles.UB(4, 0); // StartEdges: NumLineBits
    BoxRecords(styles, start, 1, true);
    SwfListing endEdges;
    endEdges.UB(4, 0); // EndEdges: NumFillBits
    endEdges.UB(4, 0); // EndEdges: NumLineBits
    BoxRecords(endEdges, end, 0, false);
    out.UI32(uint32_t(styles.Done().size())); // Offset
    out.Append(styles).Append(endEdges);
}

/// DefineMorphShape of a box that moves: CharacterId UI16, StartBounds RECT, EndBounds RECT, then Offset UI32,
/// MorphFillStyles {FillStyleCount UI8, MORPHFILLSTYLE {FillStyleType UI8 = 0x00, StartColor RGBA, EndColor RGBA}},
/// MorphLineStyles, StartEdges, EndEdges as above.
Bytes MorphBox(int id, QRect start, QRect end, uint32_t colour)
{
    SwfListing styles;
    styles.UI8(1);        // FillStyleCount
    styles.UI8(0x00);     // FillStyleType: solid
    Rgba(styles, colour); // StartColor
    Rgba(styles, colour); // EndColor

    SwfListing out;
    out.UI16(uint32_t(id)); // CharacterId
    Rect(out, start);       // StartBounds
    Rect(out, end);         // EndBounds
    MorphBoxEdges(out, styles, start, end);
    return SwfTag(DefineMorphShape, out.Done());
}

/// CXFORMWITHALPHA: HasAddTerms UB[1], HasMultTerms UB[1], Nbits UB[4], RedMultTerm, GreenMultTerm, BlueMultTerm,
/// AlphaMultTerm SB[Nbits] (8.8 fixed point) when it has them, then RedAddTerm, GreenAddTerm, BlueAddTerm,
/// AlphaAddTerm SB[Nbits] when it has those. The add flag comes first, the multiply terms do.
struct Tint {
    std::optional<std::array<int, 4>> multiply; ///< Red, green, blue, alpha; 256 keeps a channel.
    std::optional<std::array<int, 4>> add;
};

void ColourTransform(SwfListing& out, const Tint& tint)
{
    constexpr int kTermBits = 10;     // -512 to 511: a factor of up to 2, a term of up to 255 either way
    out.UB(1, tint.add ? 1 : 0);      // HasAddTerms
    out.UB(1, tint.multiply ? 1 : 0); // HasMultTerms
    out.UB(4, kTermBits);             // Nbits
    if (tint.multiply)
        for (const int term : *tint.multiply)
            out.SB(kTermBits, term); // RedMultTerm, GreenMultTerm, BlueMultTerm, AlphaMultTerm
    if (tint.add)
        for (const int term : *tint.add)
            out.SB(kTermBits, term); // RedAddTerm, GreenAddTerm, BlueAddTerm, AlphaAddTerm
    out.Align();
}

/// PlaceObject2: PlaceFlagHasClipActions, PlaceFlagHasClipDepth, PlaceFlagHasName, PlaceFlagHasRatio,
/// PlaceFlagHasColorTransform, PlaceFlagHasMatrix, PlaceFlagHasCharacter, PlaceFlagMove UB[1] each, Depth UI16,
/// CharacterId UI16, Matrix MATRIX, ColorTransform CXFORMWITHALPHA, Ratio UI16, Name STRING, ClipDepth UI16, each
/// only when its flag is set; no name and no clip actions here. PlaceObject3 has a second flag byte between the
/// first and Depth: Reserved UB[1], PlaceFlagOpaqueBackground, PlaceFlagHasVisible, PlaceFlagHasImage,
/// PlaceFlagHasClassName, PlaceFlagHasCacheAsBitmap, PlaceFlagHasBlendMode, PlaceFlagHasFilterList UB[1] each, all 0
/// here, so that no class name, filter, blend mode or cache follows.
struct Place {
    int depth = 0;
    std::optional<int> character;
    std::optional<QPoint> translation;
    std::optional<Tint> colours;
    std::optional<int> ratio;
    std::optional<int> clipDepth;
    bool move = false;
    bool third = false; ///< PlaceObject3.
};

Bytes PlaceTag(const Place& place)
{
    SwfListing out;
    out.UB(1, 0);                         // PlaceFlagHasClipActions
    out.UB(1, place.clipDepth ? 1 : 0);   // PlaceFlagHasClipDepth
    out.UB(1, 0);                         // PlaceFlagHasName
    out.UB(1, place.ratio ? 1 : 0);       // PlaceFlagHasRatio
    out.UB(1, place.colours ? 1 : 0);     // PlaceFlagHasColorTransform
    out.UB(1, place.translation ? 1 : 0); // PlaceFlagHasMatrix
    out.UB(1, place.character ? 1 : 0);   // PlaceFlagHasCharacter
    out.UB(1, place.move ? 1 : 0);        // PlaceFlagMove
    if (place.third)
        out.UI8(0);                  // PlaceObject3's flags: none
    out.UI16(uint32_t(place.depth)); // Depth
    if (place.character)
        out.UI16(uint32_t(*place.character)); // CharacterId
    if (place.translation)
        Translation(out, *place.translation); // Matrix
    if (place.colours)
        ColourTransform(out, *place.colours); // ColorTransform
    if (place.ratio)
        out.UI16(uint32_t(*place.ratio)); // Ratio
    if (place.clipDepth)
        out.UI16(uint32_t(*place.clipDepth)); // ClipDepth
    return SwfTag(place.third ? PlaceObject3 : PlaceObject2, out.Done());
}

/// DefineSprite: SpriteID UI16, FrameCount UI16, ControlTags: a square that moves right by a step each frame.
Bytes MovingSprite(int id, int square)
{
    SwfListing out;
    out.UI16(uint32_t(id));                      // SpriteID
    out.UI16(uint32_t(SwfScene::kSpriteFrames)); // FrameCount
    for (int frame = 0; frame < SwfScene::kSpriteFrames; ++frame) {
        const QPoint at = SwfScene::kSpriteBox.topLeft() + QPoint(frame * SwfScene::kSpriteStep, 0);
        out.Raw(frame == 0 ? PlaceTag({.depth = 1, .character = square, .translation = at})
                           : PlaceTag({.depth = 1, .translation = at, .move = true}));
        out.Raw(SwfTag(ShowFrame, {}));
    }
    out.Raw(SwfTag(End, {}));
    return SwfTag(DefineSprite, out.Done());
}

/// DefineShape of a round shape in `box`: from the top centre, four curves, each with its control point at a corner.
Bytes RoundShape(int id, QRect box, uint32_t colour)
{
    const int r = box.width() / 2;
    SwfListing out;
    out.UI16(uint32_t(id)); // ShapeId
    Rect(out, box);         // ShapeBounds
    out.UI8(1);             // FillStyleCount
    Solid(colour)(out);     // FillStyles[0]
    out.UI8(0);             // LineStyleCount
    out.UB(4, 1);           // NumFillBits
    out.UB(4, 0);           // NumLineBits
    MoveTo(out, QPoint(box.left() + r, box.top()), 1, true);
    Curve(out, {r, 0}, {0, r});
    Curve(out, {0, r}, {-r, 0});
    Curve(out, {-r, 0}, {0, -r});
    Curve(out, {0, -r}, {r, 0});
    EndShape(out);
    return SwfTag(DefineShape, out.Done());
}

void Add(Bytes& tags, const Bytes& tag)
{
    tags.insert(tags.end(), tag.begin(), tag.end());
}

/// STYLECHANGERECORD with a move that sets both the fill on the right of the edges and the line: TypeFlag UB[1] = 0,
/// StateNewStyles UB[1] = 0, StateLineStyle, StateFillStyle1 UB[1] = 1, StateFillStyle0 UB[1] = 0, StateMoveTo UB[1] =
/// 1, MoveBits UB[5], MoveDeltaX, MoveDeltaY SB[MoveBits], FillStyle1 UB[FillBits], LineStyle UB[LineBits].
void MoveToWithLine(SwfListing& out, QPoint pixels, int fillBits, int fill, int lineBits)
{
    out.UB(1, 0);                            // TypeFlag: not an edge
    out.UB(1, 0);                            // StateNewStyles
    out.UB(1, 1);                            // StateLineStyle
    out.UB(1, 1);                            // StateFillStyle1
    out.UB(1, 0);                            // StateFillStyle0
    out.UB(1, 1);                            // StateMoveTo
    out.UB(5, kCoordBits);                   // MoveBits
    out.SB(kCoordBits, pixels.x() * kTwips); // MoveDeltaX
    out.SB(kCoordBits, pixels.y() * kTwips); // MoveDeltaY
    out.UB(fillBits, uint32_t(fill));        // FillStyle1: 0 is none
    out.UB(lineBits, 1);                     // LineStyle: the first line style
}

/// The four sides of a box, clockwise on the screen, and the end of the shape.
void BoxSides(SwfListing& out, QRect box)
{
    Line(out, box.width(), 0);
    Line(out, 0, box.height());
    Line(out, -box.width(), 0);
    Line(out, 0, -box.height());
    EndShape(out);
}

/// DefineShape of a box with no fill and one line: LINESTYLEARRAY {LineStyleCount UI8 = 1, LINESTYLE {Width UI16 in
/// twips, Color RGB}}. The line is centred on the edges, so the shape's bounds grow by half its width.
Bytes OutlinedBox(int id, QRect box, int width, uint32_t colour)
{
    SwfListing out;
    out.UI16(uint32_t(id));                                                // ShapeId
    Rect(out, box.adjusted(-width / 2, -width / 2, width / 2, width / 2)); // ShapeBounds
    out.UI8(0);                                                            // FillStyleCount
    out.UI8(1);                                                            // LineStyleCount
    out.UI16(uint32_t(width * kTwips));                                    // LineStyles[0]: Width
    Rgb(out, colour);                                                      // LineStyles[0]: Color
    out.UB(4, 0);                                                          // NumFillBits
    out.UB(4, 1);                                                          // NumLineBits
    MoveToWithLine(out, box.topLeft(), 0, 0, 1);
    BoxSides(out, box);
    return SwfTag(DefineShape, out.Done());
}

/// DefineShape4 of a filled box with a line: ShapeId UI16, ShapeBounds RECT, EdgeBounds RECT, Reserved UB[5] = 0,
/// UsesFillWindingRule, UsesNonScalingStrokes, UsesScalingStrokes UB[1] each, then SHAPEWITHSTYLE whose line styles
/// are LINESTYLE2 {Width UI16, StartCapStyle UB[2], JoinStyle UB[2], HasFillFlag, NoHScaleFlag, NoVScaleFlag,
/// PixelHintingFlag UB[1] each, Reserved UB[5], NoClose UB[1], EndCapStyle UB[2], MiterLimitFactor UI16 (8.8 fixed
/// point, only for a mitred join), Color RGBA (without HasFillFlag)}.
Bytes StrokedBox(int id, QRect box, int width, uint32_t fill, uint32_t line)
{
    SwfListing out;
    out.UI16(uint32_t(id));                                                // ShapeId
    Rect(out, box.adjusted(-width / 2, -width / 2, width / 2, width / 2)); // ShapeBounds
    Rect(out, box);                                                        // EdgeBounds
    out.UB(5, 0);                                                          // Reserved
    out.UB(1, 0);                                                          // UsesFillWindingRule
    out.UB(1, 0);                                                          // UsesNonScalingStrokes
    out.UB(1, 1);                                                          // UsesScalingStrokes
    out.UI8(1);                                                            // FillStyleCount
    Solid(fill, true)(out);                                                // FillStyles[0]
    out.UI8(1);                                                            // LineStyleCount
    out.UI16(uint32_t(width * kTwips));                                    // LineStyles[0]: Width
    out.UB(2, 2);                                                          // StartCapStyle: square
    out.UB(2, 2);                                                          // JoinStyle: miter
    out.UB(1, 0);                                                          // HasFillFlag
    out.UB(1, 0);                                                          // NoHScaleFlag
    out.UB(1, 0);                                                          // NoVScaleFlag
    out.UB(1, 0);                                                          // PixelHintingFlag
    out.UB(5, 0);                                                          // Reserved
    out.UB(1, 0);                                                          // NoClose
    out.UB(2, 2);                                                          // EndCapStyle: square
    out.UI16(3 << 8);                                                      // MiterLimitFactor: 3.0
    Rgba(out, line);                                                       // Color
    out.UB(4, 1);                                                          // NumFillBits
    out.UB(4, 1);                                                          // NumLineBits
    MoveToWithLine(out, box.topLeft(), 1, 1, 1);
    BoxSides(out, box);
    return SwfTag(DefineShape4, out.Done());
}

/// A gradient's MATRIX, which takes its square of -16384 to 16384 onto the box: HasScale UB[1] = 1, NScaleBits UB[5],
/// ScaleX, ScaleY FB, HasRotate UB[1] = 0, NTranslateBits UB[5], TranslateX, TranslateY SB.
void GradientMatrix(SwfListing& out, QRect box)
{
    out.UB(1, 1);                                                    // HasScale
    out.UB(5, 28);                                                   // NScaleBits
    out.FB(28, box.width() * kTwips / 32768.0);                      // ScaleX
    out.FB(28, box.height() * kTwips / 32768.0);                     // ScaleY
    out.UB(1, 0);                                                    // HasRotate
    out.UB(5, kCoordBits);                                           // NTranslateBits
    out.SB(kCoordBits, (box.left() * 2 + box.width()) * kTwips / 2); // TranslateX: the box's middle
    out.SB(kCoordBits, (box.top() * 2 + box.height()) * kTwips / 2); // TranslateY
    out.Align();
}

/// FILLSTYLE of a gradient: FillStyleType UI8 (0x10 linear, 0x12 radial, 0x13 focal), GradientMatrix MATRIX, Gradient
/// GRADIENT {SpreadMode UB[2] = 0 (pad), InterpolationMode UB[2] = 0 (normal RGB), NumGradients UB[4],
/// GradientRecords GRADRECORD {Ratio UI8, Color RGB (RGBA in DefineShape3 and 4)}}, or for the focal one
/// FOCALGRADIENT, the same fields and then FocalPoint FIXED8 (SI16, 8.8 fixed point: -1 to 1 along the gradient's
/// x axis), which only DefineShape4 may hold. The matrix takes the gradient's square of -16384 to 16384 onto the box.
std::function<void(SwfListing&)> GradientFill(int type, QRect box, uint32_t from, uint32_t to, bool alpha,
                                              double focal = 0)
{
    return [=](SwfListing& out) {
        out.UI8(uint32_t(type)); // FillStyleType
        GradientMatrix(out, box);
        out.UB(2, 0); // SpreadMode: pad
        out.UB(2, 0); // InterpolationMode: normal RGB
        out.UB(4, 2); // NumGradients
        for (const auto& [ratio, colour] : {std::pair(0u, from), {255u, to}}) {
            out.UI8(ratio); // Ratio
            if (alpha)
                Rgba(out, colour); // Color
            else
                Rgb(out, colour);
        }
        if (type == 0x13)
            out.SI16(int(std::lround(focal * 256))); // FocalPoint
    };
}

/// DefineMorphShape2 of a box that stands still while its focal gradient moves: CharacterId UI16, StartBounds,
/// EndBounds, StartEdgeBounds, EndEdgeBounds RECT, Reserved UB[6] = 0, UsesNonScalingStrokes UB[1] = 0,
/// UsesScalingStrokes UB[1] = 0, then Offset UI32, MorphFillStyles {FillStyleCount UI8 = 1, MORPHFILLSTYLE
/// {FillStyleType UI8 = 0x13, StartGradientMatrix MATRIX, EndGradientMatrix MATRIX, Gradient MORPHFOCALGRADIENT
/// {SpreadMode UB[2] = 0, InterpolationMode UB[2] = 0, NumGradients UB[4], GradientRecords MORPHGRADRECORD
/// {StartRatio UI8, StartColor RGBA, EndRatio UI8, EndColor RGBA}, StartFocalPoint FIXED8, EndFocalPoint FIXED8}}},
/// MorphLineStyles, StartEdges, EndEdges as above. The box lies at the shape's origin; its placements move it.
/// The record layouts list only linear and radial gradients for a morph, whose MORPHGRADIENT is NumGradients UI8 and
/// its records: the focal form is that of the movies that use one, the UI8 read as the gradient's first byte and a
/// focal point for each end after the records. With spread and interpolation 0 that byte is the same in both.
Bytes MorphFocalBox(int id, QSize size)
{
    using namespace SwfScene;
    const QRect box(QPoint(0, 0), size);
    SwfListing styles;
    styles.UI8(1);                                         // FillStyleCount
    styles.UI8(0x13);                                      // FillStyleType: focal gradient
    GradientMatrix(styles, box);                           // StartGradientMatrix
    GradientMatrix(styles, box);                           // EndGradientMatrix
    styles.UB(2, 0);                                       // SpreadMode: pad
    styles.UB(2, 0);                                       // InterpolationMode: normal RGB
    styles.UB(4, 2);                                       // NumGradients
    styles.UI8(0);                                         // GradientRecords[0]: StartRatio
    Rgba(styles, 0xffffff);                                // StartColor
    styles.UI8(0);                                         // EndRatio
    Rgba(styles, 0xffff00);                                // EndColor
    styles.UI8(255);                                       // GradientRecords[1]: StartRatio
    Rgba(styles, 0x000000);                                // StartColor
    styles.UI8(255);                                       // EndRatio
    Rgba(styles, 0x000000);                                // EndColor
    styles.SI16(int(std::lround(kMorphFocalStart * 256))); // StartFocalPoint
    styles.SI16(int(std::lround(kMorphFocalEnd * 256)));   // EndFocalPoint

    SwfListing out;
    out.UI16(uint32_t(id)); // CharacterId
    for (int i = 0; i < 4; ++i)
        Rect(out, box); // StartBounds, EndBounds, StartEdgeBounds, EndEdgeBounds
    out.UB(6, 0);       // Reserved
    out.UB(1, 0);       // UsesNonScalingStrokes
    out.UB(1, 0);       // UsesScalingStrokes
    MorphBoxEdges(out, styles, box, box);
    return SwfTag(DefineMorphShape2, out.Done());
}

/// The two halves of a JPEG file: its encoding tables (SOI, the DQT and DHT segments, EOI) and its picture (SOI, the
/// other segments, the scan, EOI). A segment is a marker 0xFF nn and a UI16 big-endian length that counts itself.
std::pair<Bytes, Bytes> SplitJpeg(const Bytes& jpeg)
{
    const uint8_t* data = jpeg.data();
    const size_t size = jpeg.size();
    Bytes tables{0xff, 0xd8};
    Bytes picture{0xff, 0xd8};
    size_t at = 2;
    while (at + 4 <= size && data[at] == 0xff && data[at + 1] != 0xda) {
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        Bytes& half = data[at + 1] == 0xdb || data[at + 1] == 0xc4 ? tables : picture;
        half.insert(half.end(), data + at, data + std::min(size, at + 2 + length));
        at += 2 + length;
    }
    picture.insert(picture.end(), data + std::min(at, size), data + size); // the scan and its EOI
    tables.insert(tables.end(), {0xff, 0xd9});
    return {tables, picture};
}

Bytes Concatenated(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

/// FILLSTYLE of a clipped, smoothed bitmap at 1 screen pixel a texel: FillStyleType UI8 = 0x41, BitmapId UI16,
/// BitmapMatrix MATRIX {HasScale UB[1] = 1, NScaleBits UB[5], ScaleX, ScaleY FB, HasRotate UB[1] = 0, NTranslateBits
/// UB[5], TranslateX, TranslateY SB}.
std::function<void(SwfListing&)> PictureFill(int bitmap, QPoint origin)
{
    return [=](SwfListing& out) {
        out.UI8(0x41);                           // FillStyleType: clipped, smoothed
        out.UI16(uint32_t(bitmap));              // BitmapId
        out.UB(1, 1);                            // HasScale
        out.UB(5, 24);                           // NScaleBits
        out.FB(24, kTwips);                      // ScaleX
        out.FB(24, kTwips);                      // ScaleY
        out.UB(1, 0);                            // HasRotate
        out.UB(5, kCoordBits);                   // NTranslateBits
        out.SB(kCoordBits, origin.x() * kTwips); // TranslateX
        out.SB(kCoordBits, origin.y() * kTwips); // TranslateY
        out.Align();
    };
}

/// The JPEG tags: JPEGTables {JPEGData UI8[]}; DefineBits {CharacterID UI16, JPEGData UI8[]: the picture without the
/// tables}; DefineBitsJPEG2 {CharacterID UI16, ImageData UI8[]: here the tables, then the picture}; DefineBitsJPEG3
/// {CharacterID UI16, AlphaDataOffset UI32 (the size of ImageData), ImageData UI8[], BitmapAlphaData: zlib of one
/// byte a pixel}. The picture's colours are premultiplied by that alpha, as those of a bitmap with alpha always are:
/// its dark blue columns, at half alpha, are full blue.
Bytes JpegTags(int firstId, const Bytes& whole)
{
    using namespace SwfScene;
    const auto [tables, image] = SplitJpeg(whole);

    Bytes tags;
    const auto add = [&](const Bytes& tag) { tags.insert(tags.end(), tag.begin(), tag.end()); };
    add(SwfTag(JpegTables, tables));
    SwfListing bits;
    bits.UI16(uint32_t(firstId)); // CharacterID
    bits.Raw(image);              // JPEGData
    add(SwfTag(DefineBits, bits.Done()));

    SwfListing bits2;
    bits2.UI16(uint32_t(firstId + 1)); // CharacterID
    bits2.Raw(Concatenated({tables, image}));
    add(SwfTag(DefineBitsJpeg2, bits2.Done()));

    QByteArray alpha;
    for (int y = 0; y < kJpegBoxes[0].height(); ++y)
        for (int x = 0; x < kJpegBoxes[0].width(); ++x)
            alpha.append(char(x < kJpegRedColumns ? 0 : x < kJpegDarkColumn ? 255 : kJpegDarkAlpha));
    const QByteArray packedAlpha = qCompress(alpha).mid(4);
    SwfListing bits3;
    bits3.UI16(uint32_t(firstId + 2));                        // CharacterID
    bits3.UI32(uint32_t(whole.size()));                       // AlphaDataOffset
    bits3.Raw(whole);                                         // ImageData
    bits3.Raw(Bytes(packedAlpha.begin(), packedAlpha.end())); // BitmapAlphaData
    add(SwfTag(DefineBitsJpeg3, bits3.Done()));
    return tags;
}

} // namespace

QByteArray SwfFile(bool packed, int version, QSize pixels, double rate, int frameCount, const Bytes& tags)
{
    SwfListing body;
    Rect(body, QRect(QPoint(0, 0), pixels));      // FrameSize
    body.UI16(uint32_t(std::lround(rate * 256))); // FrameRate: 8.8 fixed point
    body.UI16(uint32_t(frameCount));              // FrameCount
    if (version >= 8) {
        // FileAttributes, the first tag from version 8 on: Reserved UB[1], UseDirectBlit UB[1], UseGPU UB[1],
        // HasMetadata UB[1], ActionScript3 UB[1], Reserved UB[2], UseNetwork UB[1], Reserved UB[24]; all 0.
        body.Raw(SwfTag(FileAttributes, {0, 0, 0, 0}));
    }
    body.Raw(tags);
    const Bytes rest = body.Done();
    const uint32_t fileLength = uint32_t(8 + rest.size());

    QByteArray file(packed ? "CWS" : "FWS"); // Signature
    file.append(char(version));              // Version
    for (int shift = 0; shift < 32; shift += 8)
        file.append(char(fileLength >> shift)); // FileLength, unpacked
    const QByteArray plain(reinterpret_cast<const char*>(rest.data()), qsizetype(rest.size()));
    // Packed: everything after FileLength is one zlib stream.
    file.append(packed ? qCompress(plain).mid(4) : plain);
    return file;
}

std::vector<std::pair<uint32_t, QRect>> SceneShapes(int frame)
{
    using namespace SwfScene;
    const int morphShift = int(std::lround(kMorphShift * frame / double(kSpriteFrames - 1)));
    return {{0xff0000, kRedBox},
            {0x00ff00, kBitmapBox},
            {0xff8000, kRoundBox},
            {0xffff00, kMaskedBox},
            {0x0000ff, kMorphStart.translated(morphShift, 0)},
            {0x00ffff, kSpriteBox.translated(frame * kSpriteStep, 0)}};
}

QByteArray SceneMovie(bool packed, bool withActions)
{
    using namespace SwfScene;
    enum Id { Red = 1, Bitmap, BitmapBox, Yellow, Mask, Morph, Square, Sprite, Round };
    const QRect yellowBox(kMaskedBox.topLeft(), QSize(200, 100));

    Bytes tags;
    SwfListing background;
    Rgb(background, 0x202020); // BackgroundColor RGB
    Add(tags, SwfTag(SetBackgroundColor, background.Done()));
    Add(tags, BoxShape(DefineShape, Red, kRedBox, Solid(0xff0000)));
    Add(tags, GreenBitmap(Bitmap));
    Add(tags, BoxShape(DefineShape2, BitmapBox, kBitmapBox, BitmapFill(Bitmap, kBitmapBox.topLeft())));
    Add(tags, BoxShape(DefineShape3, Yellow, yellowBox, Solid(0xffff00, true)));
    // The mask reaches past the yellow box to the left and above it, where it would show if it were drawn.
    Add(tags, BoxShape(DefineShape, Mask, kMaskedBox.adjusted(-kMaskReach, -kMaskReach, 0, 0), Solid(kMaskColour)));
    Add(tags, MorphBox(Morph, kMorphStart, kMorphStart.translated(kMorphShift, 0), 0x0000ff));
    // The sprite's square lies at the origin; its placements move it.
    Add(tags, BoxShape(DefineShape, Square, QRect(QPoint(0, 0), kSpriteBox.size()), Solid(0x00ffff)));
    Add(tags, MovingSprite(Sprite, Square));
    Add(tags, RoundShape(Round, kRoundBox, 0xff8000));
    if (withActions) {
        // DoAction: ActionStop (0x07), ActionEndFlag (0x00). A player that ran it would hold the first frame.
        Add(tags, SwfTag(DoAction, {0x07, 0x00}));
    }
    Add(tags, PlaceTag({.depth = 1, .character = Red}));
    Add(tags, PlaceTag({.depth = 2, .character = BitmapBox}));
    Add(tags, PlaceTag({.depth = 3, .character = Mask, .clipDepth = 4}));
    Add(tags, PlaceTag({.depth = 4, .character = Yellow}));
    Add(tags, PlaceTag({.depth = 5, .character = Morph, .ratio = 0}));
    Add(tags, PlaceTag({.depth = 6, .character = Sprite}));
    Add(tags, PlaceTag({.depth = 7, .character = Round}));
    Add(tags, SwfTag(ShowFrame, {}));
    for (int frame = 1; frame < kSpriteFrames; ++frame) {
        Add(tags, PlaceTag({.depth = 5, .ratio = 65535 * frame / (kSpriteFrames - 1), .move = true}));
        Add(tags, SwfTag(ShowFrame, {}));
    }
    Add(tags, SwfTag(End, {}));
    return SwfFile(packed, 8, kStage, 20, kSpriteFrames, tags);
}

QByteArray SpriteMovie(int mainFrames)
{
    using namespace SwfScene;
    enum Id { Square = 1, Sprite };
    Bytes tags;
    Add(tags, BoxShape(DefineShape, Square, QRect(QPoint(0, 0), kSpriteBox.size()), Solid(0x00ffff)));
    Add(tags, MovingSprite(Sprite, Square));
    Add(tags, PlaceTag({.depth = 1, .character = Sprite}));
    // The main timeline's later frames change nothing: the sprite stands on all of them from the first.
    for (int frame = 0; frame < mainFrames; ++frame)
        Add(tags, SwfTag(ShowFrame, {}));
    Add(tags, SwfTag(End, {}));
    return SwfFile(false, 8, kStage, 20, mainFrames, tags);
}

QByteArray ClippedBitmapMovie()
{
    using namespace SwfScene;
    enum Id { Bitmap = 1, Box };
    QByteArray pixels;
    pixels.append("\x00\xff\x00\x00", 4); // Reserved 0, Red 255, Green 0, Blue 0
    pixels.append("\x00\x00\x00\xff", 4); // Reserved 0, Red 0, Green 0, Blue 255
    const QByteArray packed = qCompress(pixels).mid(4);
    SwfListing bitmap;
    bitmap.UI16(Bitmap);                             // CharacterId
    bitmap.UI8(5);                                   // BitmapFormat: 24-bit RGB, each pixel in 4 bytes
    bitmap.UI16(2);                                  // BitmapWidth
    bitmap.UI16(1);                                  // BitmapHeight
    bitmap.Raw(Bytes(packed.begin(), packed.end())); // ZlibBitmapData
    Bytes tags;
    Add(tags, SwfTag(DefineBitsLossless, bitmap.Done()));
    // The bitmap covers the box's first 40 x 20 pixels; the box reaches four times as far to the right.
    Add(tags, BoxShape(DefineShape2, Box, kClippedBox, BitmapFill(Bitmap, kClippedBox.topLeft())));
    Add(tags, PlaceTag({.depth = 1, .character = Box}));
    Add(tags, SwfTag(ShowFrame, {}));
    Add(tags, SwfTag(End, {}));
    return SwfFile(false, 8, kStage, 20, 1, tags);
}

QByteArray TextMovie()
{
    // DefineFont: FontID UI16, OffsetTable UI16[nGlyphs], GlyphShapeTable SHAPE[nGlyphs]. The one glyph is a square
    // of the em (1024 units), standing on the baseline. A glyph's first style change sets FillStyle0 to 1, the fill
    // on the left of each edge, so the square runs anticlockwise on the screen: down, right, up, left.
    SwfListing glyph;
    glyph.UB(4, 1);                                                  // NumFillBits
    glyph.UB(4, 0);                                                  // NumLineBits
    glyph.UB(1, 0).UB(1, 0).UB(1, 0).UB(1, 0).UB(1, 1).UB(1, 1);     // style change: FillStyle0, MoveTo
    glyph.UB(5, kCoordBits).SB(kCoordBits, 0).SB(kCoordBits, -1024); // MoveBits, MoveDeltaX, MoveDeltaY
    glyph.UB(1, 1);                                                  // FillStyle0
    for (const auto& [dx, dy] : {std::pair(0, 1024), {1024, 0}, {0, -1024}, {-1024, 0}}) {
        glyph.UB(1, 1).UB(1, 1).UB(4, kCoordBits - 2).UB(1, 0).UB(1, dx == 0 ? 1 : 0); // straight, vertical or not
        glyph.SB(kCoordBits, dx == 0 ? dy : dx);                                       // DeltaY or DeltaX, em units
    }
    EndShape(glyph);
    SwfListing font;
    font.UI16(1); // FontID
    font.UI16(2); // OffsetTable[0]: the glyph follows the table
    font.Append(glyph);

    // DefineText: CharacterID UI16, TextBounds RECT, TextMatrix MATRIX, GlyphBits UI8, AdvanceBits UI8, TextRecords,
    // EndOfRecordsFlag UI8 = 0. TEXTRECORD: TextRecordType UB[1] = 1, StyleFlagsReserved UB[3], StyleFlagsHasFont,
    // StyleFlagsHasColor, StyleFlagsHasYOffset, StyleFlagsHasXOffset UB[1] each, FontID UI16, TextColor RGB, XOffset
    // SI16, YOffset SI16, TextHeight UI16, GlyphCount UI8, GlyphEntries {GlyphIndex UB[GlyphBits], GlyphAdvance
    // SB[AdvanceBits]}.
    SwfListing text;
    text.UI16(2);                                               // CharacterID
    Rect(text, QRect(100, 110, 100, 40));                       // TextBounds
    Translation(text, {0, 0});                                  // TextMatrix
    text.UI8(1);                                                // GlyphBits
    text.UI8(16);                                               // AdvanceBits
    text.UB(1, 1).UB(3, 0).UB(1, 1).UB(1, 1).UB(1, 1).UB(1, 1); // TextRecordType, flags: font, colour, y, x
    text.UI16(1);                                               // FontID
    Rgb(text, 0x00ff00);                                        // TextColor
    text.SI16(100 * kTwips);                                    // XOffset
    text.SI16(150 * kTwips);                                    // YOffset: the baseline
    text.UI16(40 * kTwips);                                     // TextHeight
    text.UI8(2);                                                // GlyphCount
    text.UB(1, 0).SB(16, 60 * kTwips);                          // GlyphEntries[0]: GlyphIndex, GlyphAdvance
    text.UB(1, 0).SB(16, 60 * kTwips);                          // GlyphEntries[1]
    text.Align();
    text.UI8(0); // EndOfRecordsFlag

    Bytes tags;
    Add(tags, SwfTag(DefineFont, font.Done()));
    Add(tags, SwfTag(DefineText, text.Done()));
    Add(tags, PlaceTag({.depth = 1, .character = 2}));
    Add(tags, SwfTag(ShowFrame, {}));
    Add(tags, SwfTag(End, {}));
    return SwfFile(false, 6, SwfScene::kStage, 12, 1, tags);
}

QByteArray StyledMovie(const Bytes& jpeg)
{
    using namespace SwfScene;
    enum Id { Outlined = 1, Stroked, Linear, Radial, Jpeg, JpegBox = Jpeg + 3, Focal = JpegBox + 3, MorphFocal };
    Bytes tags;
    SwfListing background;
    Rgb(background, 0x202020); // BackgroundColor RGB
    Add(tags, SwfTag(SetBackgroundColor, background.Done()));
    Add(tags, OutlinedBox(Outlined, kOutlinedBox, kLineWidth, 0xff00ff));
    Add(tags, StrokedBox(Stroked, kStrokedBox, kLineWidth, 0x00ff00, 0xffffff));
    Add(tags, BoxShape(DefineShape3, Linear, kLinearBox, GradientFill(0x10, kLinearBox, 0xff0000, 0x0000ff, true)));
    // The radial gradient's square is the box: its circle touches the box's sides.
    Add(tags, BoxShape(DefineShape2, Radial, kRadialBox, GradientFill(0x12, kRadialBox, 0xffffff, 0x000000, false)));
    Add(tags,
        BoxShape(DefineShape4, Focal, kFocalBox, GradientFill(0x13, kFocalBox, 0xffffff, 0x000000, true, kFocalPoint)));
    Add(tags, JpegTags(Jpeg, jpeg));
    for (int i = 0; i < 3; ++i)
        Add(tags, BoxShape(DefineShape, JpegBox + i, kJpegBoxes[i], PictureFill(Jpeg + i, kJpegBoxes[i].topLeft())));
    int depth = 1;
    for (const int id :
         {int(Outlined), int(Stroked), int(Linear), int(Radial), int(JpegBox), JpegBox + 1, JpegBox + 2, int(Focal)})
        Add(tags, PlaceTag({.depth = depth++, .character = id}));
    Add(tags, MorphFocalBox(MorphFocal, kMorphFocalBoxes[0].size()));
    for (int i = 0; i < 3; ++i)
        Add(tags, PlaceTag({.depth = depth++,
                            .character = MorphFocal,
                            .translation = kMorphFocalBoxes[i].topLeft(),
                            .ratio = kMorphFocalRatios[i]}));
    Add(tags, SwfTag(ShowFrame, {}));
    Add(tags, SwfTag(End, {}));
    return SwfFile(false, 8, kStage, 20, 1, tags);
}

/// DefineBitsLossless or DefineBitsLossless2, format 3, of 3 x 2 texels: CharacterId UI16, BitmapFormat UI8 = 3,
/// BitmapWidth UI16, BitmapHeight UI16, BitmapColorTableSize UI8 (the colours less one), ZlibBitmapData: zlib of
/// COLORMAPDATA {ColorTableRGB RGB[colours], ColormapPixelData UI8[]} or, in the second tag, ALPHACOLORMAPDATA
/// {ColorTableRGB RGBA[colours], ColormapPixelData UI8[]}, whose colours are premultiplied by their alpha as all the
/// colours of the second tag are. Each row of indices is padded to 4 bytes.
Bytes MappedBitmap(int id, bool alpha)
{
    QByteArray data;
    if (alpha) {
        data.append("\xff\x00\x00\xff", 4); // Red, Green, Blue, Alpha: opaque red
        data.append("\x00\xff\x00\xff", 4); // opaque green
        data.append("\x00\x00\x80\x80", 4); // premultiplied, as every colour here: full blue at half alpha
    } else {
        for (const char* colour : {"\xff\x00\x00", "\x00\xff\x00", "\x00\x00\xff"})
            data.append(colour, 3); // Red, Green, Blue
    }
    const int rows[2][3] = {{0, 1, 2}, {2, 1, 0}};
    for (const auto& row : rows) {
        for (const int index : row)
            data.append(char(index));
        data.append('\0'); // padding: 3 indices to 4 bytes
    }
    const QByteArray packed = qCompress(data).mid(4);
    SwfListing out;
    out.UI16(uint32_t(id));                       // CharacterId
    out.UI8(3);                                   // BitmapFormat: colour-mapped
    out.UI16(3);                                  // BitmapWidth
    out.UI16(2);                                  // BitmapHeight
    out.UI8(2);                                   // BitmapColorTableSize: 3 colours
    out.Raw(Bytes(packed.begin(), packed.end())); // ZlibBitmapData
    return SwfTag(alpha ? DefineBitsLossless2 : DefineBitsLossless, out.Done());
}

QByteArray TransformMovie()
{
    using namespace SwfScene;
    enum Id { Box = 1, Bitmap, BitmapBox, Mapped, MappedBox = Mapped + 2 };
    // DefineBitsLossless2, format 5: CharacterId UI16, BitmapFormat UI8 = 5, BitmapWidth UI16, BitmapHeight UI16,
    // ZlibBitmapData: zlib of ARGB {Alpha, Red, Green, Blue UI8} per pixel, the colours premultiplied by the alpha.
    QByteArray pixels;
    pixels.append("\xff\xff\x00\x00", 4); // Alpha 255, Red 255, Green 0, Blue 0
    pixels.append("\x80\x00\x80\x00", 4); // Alpha 128, Red 0, Green 128: full green at half alpha, Blue 0
    const QByteArray packed = qCompress(pixels).mid(4);
    SwfListing bitmap;
    bitmap.UI16(Bitmap);                             // CharacterId
    bitmap.UI8(5);                                   // BitmapFormat: 32-bit ARGB
    bitmap.UI16(2);                                  // BitmapWidth
    bitmap.UI16(1);                                  // BitmapHeight
    bitmap.Raw(Bytes(packed.begin(), packed.end())); // ZlibBitmapData

    Bytes tags;
    SwfListing background;
    Rgb(background, 0x202020); // BackgroundColor RGB
    Add(tags, SwfTag(SetBackgroundColor, background.Done()));
    // One white box at the origin, placed three times.
    Add(tags, BoxShape(DefineShape3, Box, QRect(QPoint(0, 0), kMultipliedBox.size()), Solid(0xffffff, true)));
    Add(tags, SwfTag(DefineBitsLossless2, bitmap.Done()));
    Add(tags, BoxShape(DefineShape3, BitmapBox, kPremultipliedBox, BitmapFill(Bitmap, kPremultipliedBox.topLeft())));
    Add(tags, PlaceTag({.depth = 1,
                        .character = Box,
                        .translation = kMultipliedBox.topLeft(),
                        .colours = Tint{.multiply = std::array{256, 128, 64, 128}}}));
    Add(tags, PlaceTag({.depth = 2,
                        .character = Box,
                        .translation = kAddedBox.topLeft(),
                        .colours = Tint{.add = std::array{-128, 0, 0, 0}}}));
    Add(tags, PlaceTag({.depth = 3, .character = Box, .translation = kThirdBox.topLeft(), .third = true}));
    Add(tags, PlaceTag({.depth = 4, .character = BitmapBox}));
    for (int i = 0; i < 2; ++i) {
        Add(tags, MappedBitmap(Mapped + i, i == 1));
        Add(tags,
            BoxShape(DefineShape3, MappedBox + i, kMappedBoxes[i], BitmapFill(Mapped + i, kMappedBoxes[i].topLeft())));
        Add(tags, PlaceTag({.depth = 5 + i, .character = MappedBox + i}));
    }
    Add(tags, SwfTag(ShowFrame, {}));
    SwfListing remove;
    remove.UI16(2); // RemoveObject2: Depth UI16
    Add(tags, SwfTag(RemoveObject2, remove.Done()));
    Add(tags, SwfTag(ShowFrame, {}));
    Add(tags, SwfTag(End, {}));
    return SwfFile(false, 8, kStage, 20, 2, tags);
}
