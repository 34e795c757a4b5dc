#pragma once

// The document model of a movie file: its dictionary of characters and the timelines that place them. Coordinates are
// in twips (a twentieth of a pixel) unless a field says otherwise.

#include "platform/base/Bytes.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct SwfColour {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const SwfColour&, const SwfColour&) = default;
};

/// A colour transform: each channel times a factor, plus a term of 0 to 255 steps.
struct SwfColourTransform {
    double mulR = 1, mulG = 1, mulB = 1, mulA = 1;
    double addR = 0, addG = 0, addB = 0, addA = 0;

    SwfColour Apply(SwfColour colour) const;
    /// `this` applied after `inner`.
    SwfColourTransform After(const SwfColourTransform& inner) const;
    bool IsIdentity() const;
};

struct SwfGradientStop {
    double ratio = 0; ///< 0 to 1.
    SwfColour colour;
};

enum class SwfFillType : uint8_t {
    Solid = 0x00,
    LinearGradient = 0x10,
    RadialGradient = 0x12,
    FocalGradient = 0x13,
    RepeatingBitmap = 0x40,
    ClippedBitmap = 0x41,
    RepeatingHardBitmap = 0x42,
    ClippedHardBitmap = 0x43,
};

enum class SwfSpread : uint8_t { Pad = 0, Reflect = 1, Repeat = 2 };

struct SwfFill {
    SwfFillType type = SwfFillType::Solid;
    SwfColour colour;
    /// From the gradient's square (-16384 to 16384) or the bitmap's pixels to the shape.
    QTransform matrix;
    std::vector<SwfGradientStop> stops;
    SwfSpread spread = SwfSpread::Pad;
    double focal = 0; ///< -1 to 1, of a focal gradient.
    uint16_t bitmap = 0;

    bool IsGradient() const;
    bool IsBitmap() const;
};

enum class SwfCap : uint8_t { Round = 0, None = 1, Square = 2 };
enum class SwfJoin : uint8_t { Round = 0, Bevel = 1, Miter = 2 };

struct SwfLine {
    double width = 0;
    SwfColour colour;
    std::optional<SwfFill> fill; ///< Lines that are filled take no colour.
    SwfCap cap = SwfCap::Round;
    SwfJoin join = SwfJoin::Round;
    double miterLimit = 3;
};

/// One edge, straight or a quadratic curve. A style index counts from 1 within its style group; 0 is none.
struct SwfEdge {
    QPointF from;
    QPointF control; ///< Of a curve.
    QPointF to;
    bool curved = false;
    uint16_t fill0 = 0; ///< The fill on the left of the edge, as it runs.
    uint16_t fill1 = 0; ///< The fill on its right.
    uint16_t line = 0;
    uint16_t group = 0;
};

struct SwfStyleGroup {
    std::vector<SwfFill> fills;
    std::vector<SwfLine> lines;
};

struct SwfShape {
    QRectF bounds;
    std::vector<SwfStyleGroup> groups;
    std::vector<SwfEdge> edges;
    bool windingFill = false;
};

/// Two shapes of one layout that a placement's ratio blends.
struct SwfMorphShape {
    SwfShape start;
    SwfShape end;
};

/// Glyphs in an em square of 1024 units (of 20480 for the newer font records).
struct SwfFont {
    std::vector<SwfShape> glyphs;
    double emSquare = 1024;
};

struct SwfGlyphRun {
    uint16_t font = 0;
    SwfColour colour;
    double height = 0; ///< Of the em square.
    QPointF origin;
    struct Glyph {
        uint32_t index = 0;
        double advance = 0;
    };
    std::vector<Glyph> glyphs;
};

struct SwfText {
    QRectF bounds;
    QTransform matrix;
    std::vector<SwfGlyphRun> runs;
};

/// A change of the display list.
struct SwfPlacement {
    enum class Kind : uint8_t { Place, Remove } kind = Kind::Place;
    uint16_t depth = 0;
    bool move = false; ///< Changes what is at the depth rather than placing anew.
    std::optional<uint16_t> character;
    std::optional<QTransform> matrix;
    std::optional<SwfColourTransform> colourTransform;
    std::optional<uint16_t> ratio;
    std::optional<uint16_t> clipDepth;
};

struct SwfTimeline {
    /// The changes that each frame makes, in order.
    std::vector<std::vector<SwfPlacement>> frames;
};

struct SwfSprite {
    SwfTimeline timeline;
};

using SwfCharacter = std::variant<SwfShape, SwfMorphShape, SwfSprite, SwfText, QImage>;

class SwfMovie {
public:
    int version = 0;
    QRectF frameRect;
    double frameRate = 0; ///< Per second.
    int declaredFrames = 0;
    SwfColour background{255, 255, 255, 255};
    bool hasActions = false; ///< Scripts are skipped; the movie plays as its timeline says.
    SwfTimeline timeline;
    std::map<uint16_t, SwfFont> fonts;

    /// A character that a later frame defines again, as a stream of pictures does, changes from that frame on.
    void Define(uint16_t id, int frame, SwfCharacter character);
    /// As defined at the frame of the main timeline that `SetFrame` gave last.
    template <class Kind>
    const Kind* Find(uint16_t id) const
    {
        const auto found = m_characters.find(id);
        if (found == m_characters.end())
            return nullptr;
        const std::vector<Definition>& versions = found->second;
        const auto later = std::ranges::upper_bound(versions, m_frame, {}, &Definition::frame);
        const Definition& version = later == versions.begin() ? versions.front() : *std::prev(later);
        return std::get_if<Kind>(&version.character);
    }
    void SetFrame(int frame) const { m_frame = frame; }
    int FrameCount() const { return int(timeline.frames.size()); }

private:
    struct Definition {
        int frame;
        SwfCharacter character;
    };
    std::map<uint16_t, std::vector<Definition>> m_characters;
    mutable int m_frame = 0;
};

/// Parses a plain or zlib-packed movie, which may come from anywhere. Empty when it has no header, no frame size or no
/// frame; a damaged tag ends the movie there. Bitmaps are premultiplied ARGB.
std::unique_ptr<SwfMovie> ParseSwf(ByteSpan file);

/// The most bytes that a movie may unpack to; the most pixels of one bitmap; the most memory that its document model
/// may take, bitmaps included. What lies past the budget is left out, as if the file ended there.
inline constexpr size_t kSwfMostBytes = 24 << 20;
inline constexpr size_t kSwfMostBitmapPixels = 4 << 20;
inline constexpr size_t kSwfMostModelBytes = 32 << 20;
