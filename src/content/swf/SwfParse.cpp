/*
 * Turns the bytes of an SWF file into a SwfMovie: its header values, its characters and fonts by
 * id, and a timeline whose frames hold placement and removal steps. ParseSwf has ReadBody check
 * and unpack the data, reads the movie header, then hands the tag list to MovieParser::ReadTags,
 * which sends definition tags to their readers and builds the timeline itself. A sprite goes
 * through ReadTags again with a timeline of its own. One memory budget, m_left, runs through all
 * of this; once it is spent the tag loop ends and keeps what it has. Damage inside a tag's body
 * does not stop the list, since each body is first cut to its stated length, but a tag header that
 * does not fit the data ends it.
 */
#include "content/swf/SwfRecords.h"
#include "util/Inflate.h"
#include "util/images/PictureLimits.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// A tag code is ten bits wide. The fixed underlying type lets a code that is not listed be held
// too; such tags fall to the default branches and are passed over.
enum class Tag : uint16_t {
    End = 0,
    ShowFrame = 1,
    DefineShape = 2,
    PlaceObject = 4,
    RemoveObject = 5,
    DefineBits = 6,
    JpegTables = 8,
    SetBackgroundColor = 9,
    DefineFont = 10,
    DefineText = 11,
    DoAction = 12,
    DefineBitsLossless = 20,
    DefineBitsJpeg2 = 21,
    DefineShape2 = 22,
    PlaceObject2 = 26,
    RemoveObject2 = 28,
    DefineShape3 = 32,
    DefineText2 = 33,
    DefineBitsJpeg3 = 35,
    DefineBitsLossless2 = 36,
    DefineSprite = 39,
    DefineMorphShape = 46,
    DefineFont2 = 48,
    DoInitAction = 59,
    PlaceObject3 = 70,
    DefineFont3 = 75,
    DoAbc = 82,
    DefineShape4 = 83,
    DefineMorphShape2 = 84,
    DefineBitsJpeg4 = 90,
};

// Three signature bytes, the version byte and the four-byte length, which counts these eight as
// well.
constexpr size_t kHeaderBytes = 8;
/// Sprites hold no sprites; a tag list that does is damaged.
constexpr int kMostFrames = 1 << 16;
constexpr size_t kMostGlyphs = 1 << 16;

/// The placement bits of the second and third placement tags.
enum PlaceFlag : uint8_t {
    Move = 0x01,
    HasCharacter = 0x02,
    HasMatrix = 0x04,
    HasColourTransform = 0x08,
    HasRatio = 0x10,
    HasName = 0x20,
    HasClipDepth = 0x40,
};
// These bits sit in a second flag byte that only PlaceObject3 has, so they share values with
// PlaceFlag and must not be tested against the first byte.
enum PlaceFlag3 : uint8_t {
    HasClassName = 0x08,
    HasImage = 0x10,
};

struct TagHeader {
    Tag tag;
    ByteSpan body;
};

// The low six bits hold the length and the upper ten the code: 0x0243 is code 9 with a body of 3
// bytes. Gives nothing when the body would reach past the data, so no tag reader is handed a
// shortened body.
std::optional<TagHeader> ReadTagHeader(ByteReader& in)
{
    const uint16_t codeAndLength = in.U16LE();
    uint32_t length = codeAndLength & 0x3f;
    // Six full bits mean that a 32-bit length follows, so a body of exactly 63 bytes needs the
    // long form too.
    if (length == 0x3f)
        length = in.U32LE();
    if (in.Overrun() || length > in.Remaining())
        return std::nullopt;
    return TagHeader{Tag(codeAndLength >> 6), in.Take(length)};
}

// Holds what must last from one tag to the next: the movie, the JPEG tables and the budget. It
// serves one file, as the budget is not refilled.
class MovieParser {
public:
    explicit MovieParser(SwfMovie& movie) : m_movie(movie) {}

    /// Reads tags up to the end tag or the end of the data, into `timeline`. Sprites are read here too.
    void ReadTags(ByteSpan data, SwfTimeline& timeline, bool inSprite);

private:
    // The movie's frame count at this moment goes with the character; SwfMovie::Define uses it to
    // tell a new version from a replacement.
    void Define(uint16_t id, SwfCharacter character) { m_movie.Define(id, m_movie.FrameCount(), std::move(character)); }
    void ReadShape(ByteSpan body, int version);
    void ReadMorphShape(ByteSpan body, int version);
    void ReadSprite(ByteSpan body);
    void ReadFont(ByteSpan body);
    void ReadFont2(ByteSpan body, bool font3);
    void ReadText(ByteSpan body, bool withAlpha);
    void ReadJpeg(ByteSpan body, Tag tag);
    void ReadLossless(ByteSpan body, bool withAlpha);
    std::optional<SwfPlacement> ReadPlacement(ByteSpan body, Tag tag);
    /// Charges the model's budget; false once it is spent.
    bool Spend(size_t bytes)
    {
        // A request that is too large also spends the rest, so that ReadTags finds zero at the
        // next tag and stops.
        if (bytes > m_left) {
            m_left = 0;
            return false;
        }
        m_left -= bytes;
        return true;
    }

    SwfMovie& m_movie;
    // The body of the latest JpegTables tag, which DefineBits pictures need to have been read
    // before them.
    Bytes m_jpegTables;
    // Readers made with &m_left draw on this same number, so shapes, texts, glyphs and sprites
    // share one limit.
    size_t m_left = kSwfMostModelBytes;
};

// Placements and removals gather in `frame` until a ShowFrame tag closes it, so a frame holds the
// steps made since the one before, not the whole display list. With `inSprite` set the second
// switch is skipped, which also keeps the recursion through ReadSprite to one level.
void MovieParser::ReadTags(ByteSpan data, SwfTimeline& timeline, bool inSprite)
{
    ByteReader in(data);
    std::vector<SwfPlacement> frame;
    while (!in.AtEnd()) {
        const std::optional<TagHeader> header = ReadTagHeader(in);
        if (!header || header->tag == Tag::End || m_left == 0)
            break;
        const ByteSpan body = header->body;
        switch (header->tag) {
        case Tag::ShowFrame:
            // Returning here drops the steps gathered so far, whereas leaving the loop adds them
            // as a last frame.
            if (timeline.frames.size() >= size_t(kMostFrames) || !Spend(sizeof(frame)))
                return;
            // The exchange leaves `frame` empty for the steps of the next frame.
            timeline.frames.push_back(std::exchange(frame, {}));
            break;
        case Tag::PlaceObject:
        case Tag::PlaceObject2:
        case Tag::PlaceObject3:
            if (std::optional<SwfPlacement> placement = ReadPlacement(body, header->tag);
                placement && Spend(sizeof(SwfPlacement)))
                frame.push_back(*placement);
            break;
        case Tag::RemoveObject:
        case Tag::RemoveObject2: {
            ByteReader fields(body);
            // The older tag puts a character id before the depth. The depth alone is kept to say
            // what goes.
            if (header->tag == Tag::RemoveObject)
                fields.Skip(2);
            const uint16_t depth = fields.U16LE();
            if (!fields.Overrun() && Spend(sizeof(SwfPlacement)))
                frame.push_back({.kind = SwfPlacement::Kind::Remove, .depth = depth});
            break;
        }
        case Tag::DoAction:
        case Tag::DoInitAction:
        case Tag::DoAbc:
            // Scripts are only noted, neither read nor run here.
            m_movie.hasActions = true;
            break;
        default:
            break;
        }
        if (inSprite)
            continue;
        // Definitions belong to the movie, never to a sprite's own list.
        switch (header->tag) {
        case Tag::SetBackgroundColor: {
            SwfReader fields(body);
            const SwfColour colour = fields.Rgb();
            if (!fields.Overrun())
                m_movie.background = colour;
            break;
        }
        case Tag::DefineShape:
            ReadShape(body, 1);
            break;
        case Tag::DefineShape2:
            ReadShape(body, 2);
            break;
        case Tag::DefineShape3:
            ReadShape(body, 3);
            break;
        case Tag::DefineShape4:
            ReadShape(body, 4);
            break;
        case Tag::DefineMorphShape:
            ReadMorphShape(body, 1);
            break;
        case Tag::DefineMorphShape2:
            ReadMorphShape(body, 2);
            break;
        case Tag::DefineSprite:
            ReadSprite(body);
            break;
        case Tag::DefineFont:
            ReadFont(body);
            break;
        case Tag::DefineFont2:
            ReadFont2(body, false);
            break;
        case Tag::DefineFont3:
            ReadFont2(body, true);
            break;
        case Tag::DefineText:
            ReadText(body, false);
            break;
        case Tag::DefineText2:
            ReadText(body, true);
            break;
        case Tag::JpegTables:
            // Kept for the DefineBits tags that follow; a second table tag replaces the first.
            m_jpegTables.assign(body.begin(), body.end());
            break;
        case Tag::DefineBits:
        case Tag::DefineBitsJpeg2:
        case Tag::DefineBitsJpeg3:
        case Tag::DefineBitsJpeg4:
            ReadJpeg(body, header->tag);
            break;
        case Tag::DefineBitsLossless:
            ReadLossless(body, false);
            break;
        case Tag::DefineBitsLossless2:
            ReadLossless(body, true);
            break;
        default:
            break;
        }
    }
    // A last frame without its show tag still shows.
    if (!frame.empty() && timeline.frames.size() < size_t(kMostFrames))
        timeline.frames.push_back(std::move(frame));
}

// The optional fields have a fixed order and no lengths of their own, so even the strings that are
// not kept must be stepped over to reach the next field. A placement that overruns its body is
// dropped whole rather than used with half its values.
std::optional<SwfPlacement> MovieParser::ReadPlacement(ByteSpan body, Tag tag)
{
    SwfReader in(body);
    SwfPlacement placement;
    if (tag == Tag::PlaceObject) {
        placement.character = in.U16();
        placement.depth = in.U16();
        placement.matrix = in.Matrix();
        if (in.Overrun())
            return std::nullopt;
        // This tag has no flag for the colour transform; bytes left over are the only sign of one.
        if (in.Remaining() > 0)
            placement.colourTransform = in.ColourTransform(false);
        return in.Overrun() ? std::nullopt : std::optional(placement);
    }
    const uint8_t flags = in.U8();
    const uint8_t flags3 = tag == Tag::PlaceObject3 ? in.U8() : 0;
    placement.depth = in.U16();
    placement.move = (flags & Move) != 0;
    // The string is there for a class name, and also for an image placed together with a
    // character. Left in place, its letters would be read as the character id.
    if ((flags3 & HasClassName) || ((flags3 & HasImage) && (flags & HasCharacter)))
        in.SkipString();
    if (flags & HasCharacter)
        placement.character = in.U16();
    if (flags & HasMatrix)
        placement.matrix = in.Matrix();
    if (flags & HasColourTransform)
        placement.colourTransform = in.ColourTransform(true);
    if (flags & HasRatio)
        placement.ratio = in.U16();
    if (flags & HasName)
        in.SkipString();
    if (flags & HasClipDepth)
        placement.clipDepth = in.U16();
    // Filters, blend modes and clip actions follow; they are not drawn.
    return in.Overrun() ? std::nullopt : std::optional(placement);
}

void MovieParser::ReadShape(ByteSpan body, int version)
{
    SwfReader in(body, &m_left);
    const uint16_t id = in.U16();
    SwfShape shape;
    shape.bounds = in.Rect();
    // Version 4 puts a second rectangle and a flag byte between the bounds and the styles.
    if (version == 4) {
        (void)in.Rect(); // the edges' bounds
        shape.windingFill = (in.U8() & 0x04) != 0;
    }
    if (in.Overrun())
        return;
    // A damaged shape still shows the edges read before the damage.
    ReadShapeWithStyle(in, {version}, shape);
    Define(id, std::move(shape));
}

// Reads both ends of a morph fill in step, as the file stores each value as a start and end pair.
// The two fills therefore share their type, and in gradients their number of stops. The start is
// returned and the end written through `end`.
SwfFill ReadMorphFill(SwfReader& in, SwfFill& end)
{
    SwfFill start;
    start.type = end.type = SwfFillType(in.U8());
    switch (start.type) {
    case SwfFillType::Solid:
        start.colour = in.Rgba();
        end.colour = in.Rgba();
        break;
    case SwfFillType::LinearGradient:
    case SwfFillType::RadialGradient:
    case SwfFillType::FocalGradient: {
        start.matrix = in.Matrix();
        end.matrix = in.Matrix();
        // The top two bits are the spread and the low four the number of stops: 0x43 gives spread
        // 1 and three stops.
        const uint8_t count = in.U8();
        start.spread = end.spread = SwfSpread(std::min(count >> 6, 2));
        for (int i = 0; i < (count & 0x0f) && in.Spend(2 * sizeof(SwfGradientStop)); ++i) {
            const double startRatio = in.U8() / 255.0;
            const SwfColour startColour = in.Rgba();
            const double endRatio = in.U8() / 255.0;
            const SwfColour endColour = in.Rgba();
            start.stops.push_back({startRatio, startColour});
            end.stops.push_back({endRatio, endColour});
        }
        if (start.type == SwfFillType::FocalGradient) {
            // The focal point is a fixed-point number with eight fraction bits, so 128 gives 0.5.
            start.focal = std::clamp(in.S16() / 256.0, -1.0, 1.0);
            end.focal = std::clamp(in.S16() / 256.0, -1.0, 1.0);
        }
        break;
    }
    case SwfFillType::RepeatingBitmap:
    case SwfFillType::ClippedBitmap:
    case SwfFillType::RepeatingHardBitmap:
    case SwfFillType::ClippedHardBitmap:
        start.bitmap = end.bitmap = in.U16();
        start.matrix = in.Matrix();
        end.matrix = in.Matrix();
        break;
    default:
        // Skipping one byte too many puts the reader into overrun, which makes ReadMorphShape drop
        // the morph.
        in.Skip(in.Remaining() + 1);
        break;
    }
    return start;
}

// Both outlines draw on one style list stored in pairs, which is split here into a start and an
// end group with matching indexes. The start edges follow the styles; the end edges lie further on
// at a stored offset. Each style is charged twice because it lands in both groups.
void MovieParser::ReadMorphShape(ByteSpan body, int version)
{
    SwfReader in(body, &m_left);
    const uint16_t id = in.U16();
    SwfMorphShape morph;
    morph.start.bounds = in.Rect();
    morph.end.bounds = in.Rect();
    if (version == 2) {
        (void)in.Rect();
        (void)in.Rect();
        (void)in.U8(); // stroke scaling
    }
    const uint32_t endOffset = in.U32();
    // The offset counts from the byte after its own field: a field that ends at byte 30 with an
    // offset of 200 puts the end edges at byte 230.
    const size_t endAt = in.Position() + endOffset;
    SwfStyleGroup start, end;
    size_t fillCount = in.U8();
    if (fillCount == 0xff)
        fillCount = in.U16();
    for (size_t i = 0; i < fillCount && in.Spend(2 * sizeof(SwfFill)); ++i) {
        SwfFill endFill;
        start.fills.push_back(ReadMorphFill(in, endFill));
        end.fills.push_back(endFill);
    }
    size_t lineCount = in.U8();
    if (lineCount == 0xff)
        lineCount = in.U16();
    for (size_t i = 0; i < lineCount && in.Spend(2 * sizeof(SwfLine)); ++i) {
        SwfLine startLine, endLine;
        startLine.width = in.U16();
        endLine.width = in.U16();
        bool hasFill = false;
        // Version 2 adds 16 bits to each line: two for the cap, two for the join, one for the fill
        // flag and 11 that are read only to keep in step.
        if (version == 2) {
            startLine.cap = endLine.cap = SwfCap(std::min<uint32_t>(in.UBits(2), 2));
            startLine.join = endLine.join = SwfJoin(std::min<uint32_t>(in.UBits(2), 2));
            hasFill = in.UBits(1) != 0;
            (void)in.UBits(11);
            if (startLine.join == SwfJoin::Miter)
                startLine.miterLimit = endLine.miterLimit = in.U16() / 256.0;
        }
        if (hasFill) {
            SwfFill endFill;
            startLine.fill = ReadMorphFill(in, endFill);
            endLine.fill = endFill;
        } else {
            startLine.colour = in.Rgba();
            endLine.colour = in.Rgba();
        }
        start.lines.push_back(startLine);
        end.lines.push_back(endLine);
    }
    // Damage among the styles gives up the morph, since the edges after them could not be found.
    // Damage among the edges keeps those already read.
    if (in.Overrun())
        return;
    morph.start.groups.push_back(std::move(start));
    morph.end.groups.push_back(std::move(end));
    ReadShapeEdges(in, {3}, morph.start);
    // An offset past the body leaves the end shape without edges, and the morph is still defined.
    if (endAt < body.size()) {
        SwfReader endEdges(body.subspan(endAt), &m_left);
        ReadShapeEdges(endEdges, {3}, morph.end);
    }
    Define(id, std::move(morph));
}

void MovieParser::ReadSprite(ByteSpan body)
{
    ByteReader in(body);
    const uint16_t id = in.U16LE();
    (void)in.U16LE(); // the frame count, which the tags give again
    if (in.Overrun())
        return;
    SwfSprite sprite;
    // The nested call spends this parser's budget, so many sprites cannot each claim a full one.
    ReadTags(in.Rest(), sprite.timeline, true);
    Define(id, std::move(sprite));
}

/// Reads glyph shapes from a table of offsets, each from the start of `table`.
std::vector<SwfShape> ReadGlyphs(ByteSpan table, const std::vector<uint32_t>& offsets, size_t& budget)
{
    std::vector<SwfShape> glyphs;
    for (const uint32_t offset : offsets) {
        // Stopping early cuts glyphs off the end only, so the indexes of those already read stay
        // right.
        if (budget < sizeof(SwfShape) + sizeof(SwfFill))
            break;
        budget -= sizeof(SwfShape) + sizeof(SwfFill);
        SwfShape glyph;
        // Glyph records bring no styles, so one default fill stands ready for their fill index, in
        // group 0 where ReadRecords starts.
        glyph.groups.push_back({.fills = {SwfFill{}}, .lines = {}});
        // A bad offset still yields an empty glyph. Leaving it out would shift the index of each
        // glyph after it.
        if (offset < table.size()) {
            SwfReader in(table.subspan(offset), &budget);
            ReadShapeEdges(in, {1}, glyph);
        }
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

void MovieParser::ReadFont(ByteSpan body)
{
    ByteReader in(body);
    const uint16_t id = in.U16LE();
    const ByteSpan table = in.Rest();
    ByteReader offsetsIn(table);
    // No count is stored. The glyphs start right after the offset table, so the first offset is
    // also the table's size: 20 means ten offsets of two bytes.
    const size_t count = std::min<size_t>(offsetsIn.U16LE() / 2, kMostGlyphs);
    std::vector<uint32_t> offsets;
    // The value just read is also the offset of the first glyph, so the loop has to read it again.
    offsetsIn.Seek(0);
    for (size_t i = 0; i < count && !offsetsIn.Overrun(); ++i)
        offsets.push_back(offsetsIn.U16LE());
    if (in.Overrun() || offsetsIn.Overrun())
        return;
    m_movie.fonts.insert_or_assign(id, SwfFont{ReadGlyphs(table, offsets, m_left), 1024});
}

void MovieParser::ReadFont2(ByteSpan body, bool font3)
{
    ByteReader in(body);
    const uint16_t id = in.U16LE();
    const uint8_t flags = in.U8();
    (void)in.U8(); // language
    // The font's name, led by its length in one byte.
    in.Skip(in.U8());
    const size_t count = std::min<size_t>(in.U16LE(), kMostGlyphs);
    // Taken before the offsets are read, since they count from the start of the offset table
    // itself.
    const ByteSpan table = in.Rest();
    const bool wideOffsets = (flags & 0x08) != 0;
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < count && !in.Overrun(); ++i)
        offsets.push_back(wideOffsets ? in.U32LE() : in.U16LE());
    if (in.Overrun())
        return;
    // DefineFont3 draws its glyphs on an em square 20 times finer: 20 * 1024 = 20480.
    m_movie.fonts.insert_or_assign(id, SwfFont{ReadGlyphs(table, offsets, m_left), font3 ? 20480.0 : 1024.0});
}

// A text record states only what changes, so `style` carries font, colour, height and position
// from one record to the next. Runs read before any damage are kept, and the text is defined with
// them.
void MovieParser::ReadText(ByteSpan body, bool withAlpha)
{
    SwfReader in(body, &m_left);
    const uint16_t id = in.U16();
    SwfText text;
    text.bounds = in.Rect();
    text.matrix = in.Matrix();
    const int glyphBits = in.U8();
    const int advanceBits = in.U8();
    // A wider field would make the shift in SwfReader::SBits negative.
    if (glyphBits > 32 || advanceBits > 32)
        return;
    SwfGlyphRun style;
    while (!in.Overrun()) {
        const uint8_t flags = in.U8();
        if (flags == 0)
            break;
        if (flags & 0x08)
            style.font = in.U16();
        if (flags & 0x04)
            style.colour = withAlpha ? in.Rgba() : in.Rgb();
        if (flags & 0x01)
            style.origin.setX(in.S16());
        if (flags & 0x02)
            style.origin.setY(in.S16());
        // The height belongs to the font flag but is stored after the offsets, hence the second
        // test of the same bit.
        if (flags & 0x08)
            style.height = in.U16();
        const int count = in.U8();
        // The copy is made before the advances are added, so the run keeps its starting point.
        // From x = 100, advances of 40 and 50 let a next record without an x of its own start at
        // 190.
        SwfGlyphRun run = style;
        run.glyphs.clear();
        if (!in.Spend(sizeof(SwfGlyphRun) + size_t(count) * sizeof(SwfGlyphRun::Glyph)))
            break;
        for (int i = 0; i < count; ++i) {
            const uint32_t index = in.UBits(glyphBits);
            const double advance = in.SBits(advanceBits);
            run.glyphs.push_back({index, advance});
            style.origin.rx() += advance;
        }
        // The glyph entries are packed bits, while the next record starts on a whole byte.
        in.Align();
        text.runs.push_back(std::move(run));
    }
    Define(id, std::move(text));
}

/// A picture's data may hold its JPEG tables as a stream of their own before it: an end marker and a start marker
/// among the segments before the first scan part the two. Drops each such pair, so that one stream remains.
void JoinJpegStreams(QByteArray& data)
{
    constexpr uint8_t kMarker = 0xff, kStart = 0xd8, kEnd = 0xd9, kScan = 0xda;
    const auto at = [&](qsizetype i) { return uint8_t(data[i]); };
    // Starts behind the stream's own two-byte start marker.
    qsizetype i = 2;
    while (i + 4 <= data.size() && at(i) == kMarker) {
        const uint8_t marker = at(i + 1);
        if (marker == kEnd && at(i + 2) == kMarker && at(i + 3) == kStart) {
            // The position stays as it is, because the next segment has moved up to it.
            data.remove(i, 4);
            continue;
        }
        // Behind a scan marker comes coded picture data rather than segments with lengths, so the
        // walk must end there.
        if (marker == kScan || marker == kEnd)
            return;
        // A segment's length counts its own two bytes but not the marker: length 67 at position 2
        // leads to position 71.
        i += 2 + (qsizetype(at(i + 2)) << 8 | at(i + 3));
    }
}

/// Decodes a JPEG, PNG or GIF that is no larger than a bitmap may be.
QImage DecodePicture(ByteSpan bytes)
{
    if (HasChunkLongerThanItsFile(bytes))
        return {};
    // Wraps the bytes without copying them, so they must stay alive until the picture is read.
    // Cutting or joining below works on a copy and leaves the caller's data unchanged.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    // Older writers put an end marker and a start marker before the picture.
    if (data.startsWith("\xff\xd9\xff\xd8") || data.startsWith("\xff\xd8\xff\xd9"))
        data = data.mid(4);
    if (data.startsWith("\xff\xd8"))
        JoinJpegStreams(data);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the picture's header, so one that is too large is refused before its
    // pixels are decoded. An unreadable header gives an invalid size, which counts as empty.
    const QSize size = reader.size();
    if (size.isEmpty() || size_t(size.width()) * size_t(size.height()) > kSwfMostBitmapPixels)
        return {};
    QImage image = reader.read();
    return image.convertToFormat(QImage::Format_ARGB32);
}

/// A colour of a bitmap with alpha, which the file keeps premultiplied; a channel above its alpha is damage and is cut
/// to it.
QRgb PremultipliedPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    // Red 180 under alpha 100 becomes 100.
    return qRgba(std::min(red, alpha), std::min(green, alpha), std::min(blue, alpha), alpha);
}

/// Gives the decoded picture its alpha plane, one byte a pixel. The picture's colours were premultiplied by that alpha
/// before they were encoded, so the picture takes them as they stand. A plane of another size leaves it opaque.
void ApplyAlphaPlane(ByteSpan packedPlane, QImage& image)
{
    const size_t pixels = size_t(image.width()) * size_t(image.height());
    const std::optional<Bytes> plane = Inflate(packedPlane, pixels);
    // The size must match exactly: a picture of 10 by 4 needs 40 bytes.
    if (!plane || plane->size() != pixels)
        return;
    // Relabels the pixels without changing them. This needs 32 bits a pixel in both formats, which
    // DecodePicture provides by converting to ARGB32.
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uint8_t alpha = (*plane)[size_t(y) * size_t(image.width()) + size_t(x)];
            row[x] = PremultipliedPixel(uint8_t(qRed(row[x])), uint8_t(qGreen(row[x])), uint8_t(qBlue(row[x])), alpha);
        }
    }
}

void MovieParser::ReadJpeg(ByteSpan body, Tag tag)
{
    ByteReader in(body);
    const uint16_t id = in.U16LE();
    // Stays zero for the tags without an alpha offset, and zero means that all the data is
    // picture.
    uint32_t alphaAt = 0;
    if (tag == Tag::DefineBitsJpeg3 || tag == Tag::DefineBitsJpeg4)
        alphaAt = in.U32LE();
    if (tag == Tag::DefineBitsJpeg4)
        (void)in.U16LE(); // deblocking
    if (in.Overrun())
        return;
    ByteSpan picture = in.Rest();
    ByteSpan alpha;
    if (alphaAt != 0) {
        if (alphaAt > picture.size())
            return;
        // The offset counts from the start of the picture data: 5000 makes the first 5000 bytes
        // the picture and the rest its alpha plane.
        alpha = picture.subspan(alphaAt);
        picture = picture.first(alphaAt);
    }
    QImage image;
    if (tag == Tag::DefineBits) {
        // The tables and the picture are one stream: the tables' end marker and the picture's start are dropped.
        if (m_jpegTables.size() < 4 || picture.size() < 2)
            return;
        Bytes joined(m_jpegTables.begin(), m_jpegTables.end() - 2);
        joined.insert(joined.end(), picture.begin() + 2, picture.end());
        image = DecodePicture(joined);
    } else {
        image = DecodePicture(picture);
    }
    // Charged by the decoded size, as a small file can unfold into a large picture.
    if (image.isNull() || !Spend(size_t(image.sizeInBytes())))
        return;
    // The alpha plane belongs to JPEG data; a PNG or GIF in the same tag keeps its own transparency.
    if (!alpha.empty() && picture.size() >= 2 && picture[0] == 0xff && (picture[1] == 0xd8 || picture[1] == 0xd9))
        ApplyAlphaPlane(alpha, image);
    // Leaves a picture with an applied alpha plane as it is and multiplies the colours of others,
    // so the bitmaps defined here share the format ReadLossless uses.
    Define(id, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Format 3 holds palette indexes, format 4 has 15-bit colours in two bytes and format 5 has four
// bytes a pixel. The palette and the rows are packed together as one stream.
void MovieParser::ReadLossless(ByteSpan body, bool withAlpha)
{
    ByteReader in(body);
    const uint16_t id = in.U16LE();
    const uint8_t format = in.U8();
    const int width = in.U16LE();
    const int height = in.U16LE();
    // The byte stores the number of colours less one, so 255 means 256.
    const size_t colours = format == 3 ? size_t(in.U8()) + 1 : 0;
    if (in.Overrun() || width == 0 || height == 0 || size_t(width) * size_t(height) > kSwfMostBitmapPixels)
        return;
    const size_t paletteBytes = colours * (withAlpha ? 4 : 3);
    // Rows are padded to a multiple of four bytes: five palette pixels take 8 bytes, and three
    // 16-bit pixels take 8 instead of 6. Four-byte pixels need no padding.
    const size_t pitch = format == 3   ? (size_t(width) + 3) & ~size_t(3)
                         : format == 4 ? (size_t(width) * 2 + 3) & ~size_t(3)
                                       : size_t(width) * 4;
    if (format != 3 && format != 4 && format != 5)
        return;
    // Five by two pixels with four opaque colours need 4 * 3 + 8 * 2 = 28 bytes.
    const size_t expected = paletteBytes + pitch * size_t(height);
    // Charged before unpacking, at four bytes for each pixel of the finished image.
    if (!Spend(size_t(width) * size_t(height) * 4))
        return;
    const std::optional<Bytes> data = Inflate(in.Rest(), expected);
    // Extra bytes do no harm, but with fewer the loops below would read past the end.
    if (!data || data->size() < expected)
        return;

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    const uint8_t* rows = data->data() + paletteBytes;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rows + size_t(y) * pitch;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (format == 3) {
                const size_t index = row[x];
                // An index beyond the palette gives a transparent pixel, since its entry would lie
                // in the pixel rows or past them.
                if (index >= colours) {
                    out[x] = 0;
                    continue;
                }
                const uint8_t* entry = data->data() + index * (withAlpha ? 4 : 3);
                out[x] = PremultipliedPixel(entry[0], entry[1], entry[2], withAlpha ? entry[3] : 255);
            } else if (format == 4) {
                const uint16_t pixel = uint16_t(row[2 * x] << 8 | row[2 * x + 1]);
                // Widens five bits to eight by repeating the top bits below, so that 31 becomes
                // 255 and not 248; 16 becomes 132.
                const auto five = [](int v) { return (v << 3) | (v >> 2); };
                out[x] = qRgb(five(pixel >> 10 & 31), five(pixel >> 5 & 31), five(pixel & 31));
            } else {
                // Alpha comes first here, unlike in the palette, where it comes last. Without
                // alpha that first byte is ignored.
                const uint8_t* pixel = row + 4 * x;
                out[x] = PremultipliedPixel(pixel[1], pixel[2], pixel[3], withAlpha ? pixel[0] : 255);
            }
        }
    }
    Define(id, std::move(image));
}

/// The file after its first 8 header bytes, unpacked when it is packed.
struct MovieBody {
    uint8_t version = 0;
    Bytes unpacked; ///< Of a packed file.
    // Views either `unpacked` or the file itself, so the body must outlive its readers; ParseSwf
    // holds it until the tags are read.
    ByteSpan bytes;
};

std::optional<MovieBody> ReadBody(ByteSpan file)
{
    ByteReader in(file);
    const ByteSpan signature = in.Take(3);
    MovieBody body;
    body.version = in.U8();
    const uint32_t length = in.U32LE();
    // A smaller length would wrap round in the subtraction below.
    if (in.Overrun() || length < kHeaderBytes)
        return std::nullopt;
    // The stated length is that of the unpacked file, header included, so it also serves as the
    // size handed to Inflate.
    const size_t bodyLength = std::min<size_t>(length, kSwfMostBytes) - kHeaderBytes;
    if (signature[0] == 'F' && signature[1] == 'W' && signature[2] == 'S') {
        // A length beyond the data is common in cut files; what there is plays.
        body.bytes = in.Rest().first(std::min(bodyLength, in.Remaining()));
        return body;
    }
    if (signature[0] == 'C' && signature[1] == 'W' && signature[2] == 'S') {
        std::optional<Bytes> unpacked = Inflate(in.Rest(), bodyLength);
        if (!unpacked)
            return std::nullopt;
        body.unpacked = *std::move(unpacked);
        body.bytes = body.unpacked;
        return body;
    }
    return std::nullopt;
}

} // namespace

void SwfMovie::Define(uint16_t id, int frame, SwfCharacter character)
{
    // Only the newest version is compared, so definitions must arrive in frame order. An id
    // defined twice at frame 0 keeps the second; defined again at frame 3, it gains another
    // version beside that one.
    std::vector<Definition>& versions = m_characters[id];
    // The same frame keeps one version: the last.
    if (!versions.empty() && versions.back().frame == frame)
        versions.back().character = std::move(character);
    else
        versions.push_back({frame, std::move(character)});
}

// Gives null when the body cannot be read, the header is cut short, the frame rectangle has no
// area or the tags yield no frame. Damage further on still gives a movie with what was read.
std::unique_ptr<SwfMovie> ParseSwf(ByteSpan file)
{
    const std::optional<MovieBody> body = ReadBody(file);
    if (!body)
        return nullptr;
    auto movie = std::make_unique<SwfMovie>();
    movie->version = body->version;
    SwfReader header(body->bytes);
    movie->frameRect = header.Rect();
    const uint16_t rate = header.U16();
    // The rate has eight fraction bits: 6144 / 256 = 24 frames a second.
    movie->frameRate = rate / 256.0;
    // Recorded only; the timeline's real length comes from the tags.
    movie->declaredFrames = header.U16();
    if (header.Overrun() || movie->frameRect.width() <= 0 || movie->frameRect.height() <= 0)
        return nullptr;
    MovieParser(*movie).ReadTags(header.Rest(), movie->timeline, false);
    if (movie->timeline.frames.empty())
        return nullptr;
    return movie;
}
