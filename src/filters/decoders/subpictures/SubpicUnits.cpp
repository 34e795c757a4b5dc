/*
 * Parses complete sub-pictures of three formats and blends them into video frames. AddData
 * collects bytes until the unit has the size it states, then the format's Parse reads area,
 * colours, times and field bounds once. Each Render decodes the run lengths afresh: Draw takes
 * lines from the two fields in turn, DrawLine turns a line's codes into runs, and a Pen clips and
 * paints them. DVD units stand where they ask and can change colours over time, while the other
 * two are placed as captions.
 */
#include "filters/decoders/subpictures/SubpicUnits.h"

#include "subtitles/vobsub/DvdRunLength.h"

namespace {

// The values also index kArgumentSizes in RunCommand.
enum DvdCommand : uint8_t {
    kForcedStart = 0x00,
    kStart = 0x01,
    kStop = 0x02,
    kSetColours = 0x03,
    kSetContrasts = 0x04,
    kSetArea = 0x05,
    kSetFieldOffsets = 0x06,
    kChangeColours = 0x07,
};

enum CvdCommand : uint8_t {
    kDuration = 0x04,
    kTopLeft = 0x17,
    kBottomRight = 0x1F,
    kFirstColour = 0x24,
    kContrasts = 0x37,
    kFirstField = 0x47,
    kSecondField = 0x4F,
};

// In ticks of the 90 kHz clock, so a date of 1 is about 11.4 ms.
constexpr int kTicksPerDvdDate = 1024;
constexpr size_t kSizeField = 2;
// Indexed by the colour number in the run itself, not by the palette index that the unit assigns
// to it.
constexpr uint8_t kGreysWithoutPalette[] = {0, 224, 128, 32};

/// Counted from the lowest.
int Nibble(uint32_t value, size_t index)
{
    return int(value >> (4 * index) & 0xF);
}

void Blend(uint8_t& video, int colour, int contrast)
{
    // Contrast is at most 15, so a sixteenth of the video remains: 16 under colour 235 becomes
    // 222. The shift rounds down for negative differences too and never overshoots the colour.
    video = uint8_t(video - ((contrast * (video - colour)) >> 4));
}

} // namespace

/// Moves along one line of the image.
class CSubpicInputPin::spu::Pen {
public:
    Pen(mpeg2::Frame& frame, const QRect& line, const QRect& clip, const Inks& inks, const Emphasis* emphasis)
        : m_frame(frame),
          m_inks(inks),
          m_visible(line & clip),
          m_x(line.x()),
          m_end(line.x() + line.width()),
          m_emphasis(emphasis && line.y() >= emphasis->area.top() && line.y() <= emphasis->area.bottom() ? emphasis
                                                                                                         : nullptr)
    {}

    int Remaining() const { return m_end - m_x; }

    void Run(int length, uint32_t inkIndex)
    {
        // The pen moves by the full length even where nothing is visible, so later runs keep their
        // place. A line outside the clip has an empty m_visible, whose right edge of -1 keeps the
        // loop from running.
        const int first = std::max(m_x, m_visible.left());
        m_x += length;
        const int last = std::min(m_x - 1, m_visible.right());
        for (int x = first; x <= last; ++x) {
            const Ink& ink = InksAt(x)[inkIndex];
            if (ink.contrast)
                Paint(x, m_visible.y(), ink);
        }
    }

private:
    const Inks& InksAt(int x) const
    {
        return m_emphasis && x >= m_emphasis->area.left() && x <= m_emphasis->area.right() ? m_emphasis->inks : m_inks;
    }

    void Paint(int x, int y, const Ink& ink)
    {
        Blend(m_frame.Plane(0)[y * m_frame.Pitch(0) + x], ink.colour.Y, ink.contrast);
        const int column = (x + 1) / 2;
        // Chroma has half the rows, so only even ones touch it. Rounding up takes x 719 to column
        // 360, which with a pitch of 360 would be the first sample of the next row.
        if (y % 2 || column >= m_frame.Pitch(1))
            return;
        const int at = y / 2 * m_frame.Pitch(1) + column;
        Blend(m_frame.Plane(1)[at], ink.colour.Cb, ink.contrast);
        Blend(m_frame.Plane(2)[at], ink.colour.Cr, ink.contrast);
    }

    mpeg2::Frame& m_frame;
    const Inks& m_inks;
    const QRect m_visible;
    int m_x;
    const int m_end;
    /// On the rows of a highlighted button only.
    const Emphasis* const m_emphasis;
};

void CSubpicInputPin::spu::AddData(ByteSpan bytes)
{
    if (m_complete)
        return;
    Append(m_data, bytes);
    const size_t size = ByteReader(m_data).U16BE();
    // While only one byte is there the size cannot be read; the lower bound of two keeps the unit
    // waiting, whatever the read gave.
    m_complete = m_data.size() >= std::max(size, kSizeField);
    if (!m_complete)
        return;
    // Bytes beyond the stated size are cut off, since the parsers take the end of the data for the
    // end of the unit.
    m_data.resize(size);
    ByteReader in(m_data);
    in.Skip(kSizeField);
    Parse(in);
}

void CSubpicInputPin::spu::Draw(mpeg2::Frame& frame, const QRect& place, const QRect& clip, const Inks& inks,
                                const Emphasis* emphasis) const
{
    // An unparsed unit still has an empty m_area and ends here.
    if (place.isEmpty() || clip.isEmpty())
        return;
    const auto field = [&](size_t index) {
        // Bounds come from the stream. One beyond the data, or a start behind its end, gives a
        // shorter or empty field instead of a read outside m_data.
        const size_t end = std::min(m_fieldBounds[index + 1], m_data.size());
        return BitReader(ByteSpan(m_data).first(end).subspan(std::min(m_fieldBounds[index], end)));
    };
    BitReader fields[] = {field(0), field(1)};
    const QRect visible = clip & QRect({}, frame.Size());
    // Lines above the visible part are decoded as well, because only reading a line's runs shows
    // where the next one begins.
    for (int line = 0; place.y() + line <= visible.bottom() && fields[line % 2].BitsLeft(); ++line) {
        Pen pen(frame, {place.x(), place.y() + line, place.width(), 1}, visible, inks, emphasis);
        DrawLine(fields[line % 2], pen);
        fields[line % 2].AlignToByte();
    }
}

void CSubpicInputPin::spu::DrawAsCaption(mpeg2::Frame& frame, const Inks& inks) const
{
    const QSize size = frame.Size();
    // An image of 600x96 in a frame of 720x576 lands at 60, 408.
    const QPoint corner((size.width() - m_area.width()) / 2, (3 * size.height() - m_area.height()) / 4);
    Draw(frame, {corner, m_area.size()}, {{}, size}, inks);
}

// DVD

void CSubpicInputPin::dvdspu::Parse(ByteReader in)
{
    const size_t first = in.U16BE();
    // The control sequences follow the image data, so the offset of the first also ends the second
    // field.
    m_fieldBounds[2] = first;
    // The last sequence names itself as the next.
    for (size_t next = first; next >= in.Position() && !in.AtEnd();) {
        in.Seek(next);
        const REFERENCE_TIME time = AddTimes(start, FromTicks(in.U16BE()) * kTicksPerDvdDate);
        next = in.U16BE();
        // A next sequence may not point back into the image data. With the loop's own test, which
        // wants it at or past the reading position, parsing only moves forward and must end.
        if (in.Overrun() || next < first)
            return;
        while (RunCommand(in, time)) {
        }
        // Colours carry over, so a sequence that sets only contrasts is stored with the earlier
        // colours.
        m_sequences.push_back({time, m_colours});
    }
}

/// False at the end of the sequence.
bool CSubpicInputPin::dvdspu::RunCommand(ByteReader& in, REFERENCE_TIME time)
{
    constexpr size_t kArgumentSizes[] = {0, 0, 0, 2, 2, 6, 4, 0};
    const uint8_t command = in.U8();
    // Ends at a code above the known ones, and also unless at least one byte follows the
    // arguments: setting colours needs three bytes left, not two.
    if (command > kChangeColours || in.Remaining() <= kArgumentSizes[command])
        return false;

    switch (command) {
    case kForcedStart:
    case kStart:
        forced = command == kForcedStart;
        break;
    case kStop:
        stop = time;
        break;
    case kSetColours:
        // Braces fix the order of the reads from left to right, which function arguments would
        // not.
        m_colours.colours = {in.U8(), in.U8()};
        break;
    case kSetContrasts:
        m_colours.contrasts = {in.U8(), in.U8()};
        break;
    case kSetArea: {
        // Two 12-bit edges share three bytes: 0x0002CF is columns 0 to 719, both included.
        const int columns = int(in.U24BE());
        const int rows = int(in.U24BE());
        m_area.setCoords(columns >> 12, rows >> 12, columns & 0xFFF, rows & 0xFFF);
        break;
    }
    case kSetFieldOffsets:
        m_fieldBounds[0] = in.U16BE();
        m_fieldBounds[1] = in.U16BE();
        break;
    }
    return true;
}

AM_COLCON CSubpicInputPin::dvdspu::ColoursAt(REFERENCE_TIME time) const
{
    AM_COLCON colours = m_colours;
    // No early exit: the last sequence in stored order that has come due wins.
    for (const ControlSequence& sequence : m_sequences) {
        if (sequence.time <= time)
            colours = sequence.colours;
    }
    return colours;
}

void CSubpicInputPin::dvdspu::Render(mpeg2::Frame& frame, REFERENCE_TIME time, const Palette& palette) const
{
    const auto inksOf = [&](const AM_COLCON& colours) {
        const uint32_t indices = ByteReader(colours.colours).U16BE();
        const uint32_t contrasts = ByteReader(colours.contrasts).U16BE();
        Inks inks;
        for (size_t i = 0; i < inks.size(); ++i)
            inks[i] = {Nibble(contrasts, i),
                       palette ? (*palette)[size_t(Nibble(indices, i))] : AM_DVD_YUV{.Y = kGreysWithoutPalette[i]}};
        return inks;
    };
    // A menu's buttons lie in one picture: each shows as the picture draws it, the highlighted one in the
    // highlight's colours.
    std::optional<Emphasis> button;
    // The stop edges are exclusive, unlike QRect's corners: 100 to 200 covers columns 100 to 199.
    if (highlight)
        button = Emphasis{
            QRect(QPoint(highlight->StartX, highlight->StartY), QPoint(highlight->StopX - 1, highlight->StopY - 1)),
            inksOf(highlight->ColCon)};
    Draw(frame, m_area, m_area, inksOf(ColoursAt(time)), button ? &*button : nullptr);
}

void CSubpicInputPin::dvdspu::DrawLine(BitReader& field, Pen& pen) const
{
    while (pen.Remaining() > 0 && field.BitsLeft()) {
        const DvdRun run = ReadDvdRun(field);
        // A length of 0 fills the rest of the line.
        pen.Run(run.length ? run.length : pen.Remaining(), run.colour);
    }
}

// CVD

void CSubpicInputPin::cvdspu::Parse(ByteReader in)
{
    constexpr size_t kCommandSize = 4;
    // This offset both ends the second field and starts the commands, each a code byte with a
    // 24-bit value.
    m_fieldBounds[2] = in.U16BE();
    in.Seek(m_fieldBounds[2]);

    QPoint topLeft, bottomRight;
    while (in.Remaining() >= kCommandSize) {
        const uint8_t command = in.U8();
        const uint32_t value = in.U24BE();
        switch (command) {
        case kDuration:
            stop = AddTimes(start, FromTicks(value));
            break;
        // Ten bits each, x above y: 0x10190 is the point 64, 400.
        case kTopLeft:
        case kBottomRight:
            (command == kTopLeft ? topLeft : bottomRight) = QPoint(int(value >> 10 & 0x3FF), int(value & 0x3FF));
            break;
        case kContrasts:
            for (size_t i = 0; i < m_inks.size(); ++i)
                m_inks[i].contrast = Nibble(value, i);
            break;
        case kFirstField:
        case kSecondField:
            m_fieldBounds[command == kSecondField] = uint16_t(value);
            break;
        default:
            // Codes 0x24 to 0x27 set inks 0 to 3. A lower code wraps to a huge index and is
            // ignored like other unknown ones.
            if (const size_t index = size_t(command - kFirstColour); index < m_inks.size())
                m_inks[index].colour = {.Y = uint8_t(value >> 16), .Cr = uint8_t(value >> 8), .Cb = uint8_t(value)};
        }
    }
    m_area = QRect(topLeft, bottomRight - QPoint(1, 1));
}

void CSubpicInputPin::cvdspu::DrawLine(BitReader& field, Pen& pen) const
{
    // The upper two bits are a length of 1 to 3, the lower two the ink: 0xD is three pixels of ink
    // 1. A length of 0 ends the loop, and the next nibble names the ink for the rest of the line,
    // so 0x0 0x2 fills it with ink 2.
    for (uint32_t code; (code = field.Bits(4)) >= 4;)
        pen.Run(int(code >> 2), code & 3);
    pen.Run(pen.Remaining(), field.Bits(4) & 3);
}

// SVCD

void CSubpicInputPin::svcdspu::Parse(ByteReader in)
{
    constexpr uint8_t kHasDuration = 0x04;
    constexpr uint8_t kLeastShiftCommand = 0x40;
    const uint8_t options = in.U8();
    in.Skip(1);
    if (options & kHasDuration)
        stop = AddTimes(start, FromTicks(in.U32BE()));
    const QRect area{in.U16BE(), in.U16BE(), in.U16BE(), in.U16BE()};
    for (Ink& ink : m_inks) {
        ink.colour = {.Y = in.U8(), .Cr = in.U8(), .Cb = in.U8()};
        ink.contrast = in.U8() >> 4;
    }
    // From 0x40 up, four more bytes follow; they must be passed over to reach the size of the
    // first field.
    if (in.U8() >= kLeastShiftCommand)
        in.Skip(4);
    const size_t firstFieldSize = in.U16BE();
    // Area and bounds are stored only after the whole header was read, so a truncated unit keeps
    // its empty area and draws nothing.
    if (in.Overrun())
        return;
    m_area = area;
    m_fieldBounds = {in.Position(), in.Position() + firstFieldSize, in.Position() + in.Remaining()};
}

void CSubpicInputPin::svcdspu::DrawLine(BitReader& field, Pen& pen) const
{
    while (pen.Remaining() > 0 && field.BitsLeft()) {
        const uint32_t colour = field.Bits(2);
        // Ink 0 is followed by two bits of length less one, so 00 11 is four pixels; any other
        // ink, such as 10, is a single pixel.
        pen.Run(colour ? 1 : int(field.Bits(2)) + 1, colour);
    }
}
