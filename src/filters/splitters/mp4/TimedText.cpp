/*
 * Turns a text sample into a plain text and a styled SSA event line, with a second line for the
 * background where one is wanted. ConvertTextSample splits the sample into its text and the
 * modifier boxes behind it, and ConvertTx3gToSsa feeds those to a Markup. Markup gathers override
 * tags by character position, and TaggedText weaves them into the text once all are in. Line
 * breaks are replaced only at the very end, because the modifiers count characters of the
 * unchanged text.
 */
#include "filters/splitters/mp4/TimedText.h"

#include "util/Text.h"

#include <map>

namespace mp4 {
namespace {

// The values are the digits of the SSA tags \1c, \2c and \3c, and ColorTags prints them as they
// are.
enum class ColorRole { Fill = 1, Unsung = 2, Outline = 3 };

// SSA counts karaoke times in hundredths of a second.
constexpr int kMillisecondsPerKaraokeUnit = 10;

QString ColorTags(ColorRole role, Rgba color)
{
    // SSA puts blue first and states transparency, not opacity: opaque red as the fill gives
    // \1c0000ff\1a00. The braces are left to the caller, since BackgroundLine has its own round
    // them.
    return QString::asprintf(R"(\%dc%02x%02x%02x\%da%02x)", int(role), color.blue, color.green, color.red, int(role),
                             255 - color.alpha);
}

QString Color(ColorRole role, Rgba color)
{
    return u'{' + ColorTags(role, color) + u'}';
}

QString Size(const TextStyle& style)
{
    return QString::asprintf(R"({\fs%d})", style.size);
}

QString Face(const TextStyle& style)
{
    return QString::asprintf(R"({\b%d\i%d\u%d})", style.face & 1, style.face >> 1 & 1, style.face >> 2 & 1);
}

QString FontName(const QString& font)
{
    constexpr std::pair<QStringView, QStringView> kGenericFonts[] = {
        {u"serif", u"Times New Roman"}, {u"sans-serif", u"Arial"}, {u"monospace", u"Courier New"}};
    for (const auto& [generic, name] : kGenericFonts) {
        if (font.compare(generic, Qt::CaseInsensitive) == 0)
            return name.toString();
    }
    return font;
}

/// As on a numeric keypad.
int Alignment(const TimedTextEntry& entry)
{
    // Zero means left and top, a positive number the centre, and a negative one right and bottom.
    // Horizontal 1 with vertical -1 gives 3 * 0 + 2 = 2, the bottom centre.
    const int column = entry.horizontalJustification == 0 ? 1 : entry.horizontalJustification > 0 ? 2 : 3;
    const int row = entry.verticalJustification == 0 ? 2 : entry.verticalJustification > 0 ? 1 : 0;
    return 3 * row + column;
}

/// Gathers the tags that go round the characters of one text.
class Markup {
public:
    Markup(const QString& text, const TimedTextEntry& entry, int64_t milliseconds)
        : m_text(text), m_entry(entry), m_milliseconds(milliseconds), m_highlight(entry.background), m_box(entry.box)
    {}

    void Apply(uint32_t type, ByteReader in);
    void AddKaraokeByLine();

    RECT TextBox() const { return m_box; }
    QString TaggedText() const;

private:
    struct Tags {
        QString before;
        QString after;
    };

    void Wrap(TextRange range, const QString& before, const QString& after);
    QString DefaultColor() const { return Color(ColorRole::Fill, m_entry.style.color); }
    void AddStyles(ByteReader& in);
    void AddBlinking(TextRange range);
    void AddKaraoke(ByteReader& in);

    // The text and the entry are only referred to, so both must outlive the Markup.
    const QString& m_text;
    const TimedTextEntry& m_entry;
    const int64_t m_milliseconds;
    // The entry's background until an "hclr" box replaces it, which affects the highlights applied
    // after that box.
    Rgba m_highlight;
    RECT m_box;
    // Keyed by the index of a UTF-16 unit in the text.
    std::map<qsizetype, Tags> m_tags;
    int m_blinksLeft = 4800; ///< An hour's worth: a damaged duration must not fill the memory.
};

void Markup::Apply(uint32_t type, ByteReader in)
{
    switch (type) {
    case FourCCBE("styl"):
        return AddStyles(in);
    case FourCCBE("hlit"):
        // The style in SsaHeader has an outline of width 0, so a thin border is needed for the
        // outline colour to show. A \bord without a number returns to the style's width.
        return Wrap(ReadTextRange(in), Color(ColorRole::Outline, m_highlight) + R"({\bord0.1})",
                    DefaultColor() + R"({\bord})");
    case FourCCBE("blnk"):
        return AddBlinking(ReadTextRange(in));
    case FourCCBE("krok"):
        // Karaoke by line makes its own timing from the lengths of the lines, so the listed times
        // are passed over.
        if (!m_entry.isKaraokeByLine)
            AddKaraoke(in);
        return;
    case FourCCBE("hclr"):
        if (const auto color = in.Read<Rgba>(); !in.Overrun())
            m_highlight = color;
        return;
    case FourCCBE("tbox"):
        if (const RECT box = ReadTextBox(in); !in.Overrun())
            m_box = box;
        return;
    }
}

void Markup::Wrap(TextRange range, const QString& before, const QString& after)
{
    // The closing tags go behind the last character of the range, since `end` itself may lie past
    // the text, where TaggedText never looks. In "Hello", the range 1 to 3 opens before index 1
    // and closes after index 2. Empty and reversed ranges add nothing.
    const qsizetype end = std::min<qsizetype>(range.end, m_text.size());
    if (range.start >= end)
        return;
    m_tags[range.start].before += before;
    m_tags[end - 1].after += after;
}

void Markup::AddStyles(ByteReader& in)
{
    for (int count = in.U16BE(); count > 0; --count) {
        const TextStyle style = ReadTextStyle(in);
        // A cut record ends the list, but the styles before it stay.
        if (in.Overrun())
            return;
        // The closing tags return to the entry's own style, not to that of another range around
        // this one.
        Wrap(style.range, Color(ColorRole::Fill, style.color) + Size(style) + Face(style),
             DefaultColor() + Size(m_entry.style) + Face(m_entry.style));
    }
}

void Markup::AddBlinking(TextRange range)
{
    constexpr int kFadeTime = 750;
    QString fades;
    // A text of 2000 ms gets fades at 0, 750 and 1500, to transparent, opaque and transparent
    // again. The allowance of 4800, times 750 ms, is an hour, and all "blnk" boxes of the sample
    // share it.
    for (int time = 0, alpha = 255; time < m_milliseconds && m_blinksLeft > 0; time += kFadeTime, --m_blinksLeft) {
        fades += QString::asprintf(R"({\t(%d, %d, \alpha&H%02x&)})", time, time + kFadeTime, alpha);
        alpha = 255 - alpha;
    }
    Wrap(range, fades, R"({\alpha})");
}

void Markup::AddKaraoke(ByteReader& in)
{
    // Only the first start is stored; after that, each part starts where the one before ended. A
    // part from 500 to 1200 ms gives \kt50\kf70.
    uint32_t start = in.U32BE();
    for (int count = in.U16BE(); count > 0; --count) {
        const uint32_t end = in.U32BE();
        const TextRange range = ReadTextRange(in);
        if (in.Overrun())
            return;
        const QString sweep = QString::asprintf(R"({\kt%u\kf%u})", start / kMillisecondsPerKaraokeUnit,
                                                (end - start) / kMillisecondsPerKaraokeUnit);
        Wrap(range, sweep + Color(ColorRole::Fill, m_highlight), R"({\kt})" + DefaultColor());
        start = end;
    }
}

/// The lines share the time by their lengths.
void Markup::AddKaraokeByLine()
{
    constexpr int64_t kRestAtEnd = 500;
    // Line breaks take no singing time. A text of nothing else would make the division below one
    // by zero.
    const qsizetype sung = m_text.size() - m_text.count(u'\n');
    if (sung == 0)
        return;
    // A text of 500 ms or less gets sweeps of no length.
    const float units =
        float(std::clamp<int64_t>(m_milliseconds - kRestAtEnd, 0, INT32_MAX)) / kMillisecondsPerKaraokeUnit;
    qsizetype start = 0;
    for (const QStringView line : QStringView(m_text).split(u'\n')) {
        // For "ab" and "cdef" over 2500 ms there are 200 units for 6 characters, so the lines get
        // 66 and 133. The tag of an empty last line falls past the text and is not written.
        m_tags[start].before += QString::asprintf(R"({\kf%d})", int(float(line.size()) * units / float(sung)));
        start += line.size() + 1;
    }
}

QString Markup::TaggedText() const
{
    // The defaults stand before the first character, so that the tags of the modifiers override
    // them.
    QString line = Face(m_entry.style) + Size(m_entry.style) + DefaultColor() + R"({\fn)" + FontName(m_entry.font) +
                   QString::asprintf(R"(}{\an%d})", Alignment(m_entry)) + Color(ColorRole::Unsung, m_entry.style.color);
    // A sweep turns the unsung colour into the fill colour, so the fill becomes the highlight here
    // while the unsung colour stays the default.
    if (m_entry.isKaraokeByLine)
        line += Color(ColorRole::Fill, m_highlight);
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        const auto found = m_tags.find(i);
        const Tags tags = found != m_tags.end() ? found->second : Tags();
        // Vertical text is one character to a line. A break after a high surrogate would tear its
        // pair apart.
        const bool breaks = m_entry.isVertical && !m_text[i].isHighSurrogate();
        line += tags.before + m_text[i] + (breaks ? R"(\N)" : "") + tags.after;
    }
    return line;
}

/// The margins on both sides of a box that reaches from `low` to `high`.
std::pair<int, int> Margins(int low, int high, int frameExtent)
{
    constexpr int kPadding = 2;
    // A box from 100 to 400 in a frame of 640 gives 102 and 640 - 398 = 242. One too small for the
    // padding gives no margins.
    return high - low > 2 * kPadding ? std::pair(low + kPadding, frameExtent - (high - kPadding)) : std::pair(0, 0);
}

QString BackgroundLine(const RECT& box, Rgba color)
{
    // Layer -1 puts the rectangle under the text, whose line has layer 0. With \an7 and \pos, the
    // drawing's origin is the top left corner of the box.
    return QString(R"(0,-1,Text,,0,0,0,0,,{\an7\pos(%1,%2)%3\bord0\shad0}{\p1}m 0 0 l %4 0 l %4 %5 l 0 %5 {\p0})")
        .arg(box.left)
        .arg(box.top)
        .arg(ColorTags(ColorRole::Fill, color))
        .arg(box.right - box.left)
        .arg(box.bottom - box.top);
}

/// The mark stays, since the ranges of the modifiers count it.
std::optional<QString> DecodeMarkedUtf16(ByteSpan bytes)
{
    if (!AsText(bytes).starts_with("\xFE\xFF"))
        return std::nullopt;
    QString text;
    // An odd byte at the end is left out.
    for (ByteReader in(bytes); in.Remaining() >= sizeof(char16_t);)
        text += QChar(in.U16BE());
    return text;
}

} // namespace

SsaEvent ConvertTx3gToSsa(const QString& text, const TimedTextEntry& entry, ByteSpan modifiers, const TextStage& stage)
{
    Markup markup(text, entry, stage.milliseconds);
    for (ByteReader in(modifiers); in.Remaining() > kBoxHeaderSize;) {
        const uint32_t size = in.U32BE();
        const uint32_t type = in.U32BE();
        // A stated size below that of the header wraps to a huge one, so Take overruns and the box
        // is not applied.
        const ByteSpan body = in.Take(uint64_t(size) - kBoxHeaderSize);
        if (!in.Overrun())
            markup.Apply(type, ByteReader(body));
    }
    // Follows the modifiers, so that each line's sweep is written after their opening tags at the
    // same character.
    if (entry.isKaraokeByLine)
        markup.AddKaraokeByLine();

    // An empty box means the whole frame. The last field of the result tells the caller which of
    // the two it was.
    const RECT stated =
        markup.TextBox().IsEmpty() ? RECT{0, 0, stage.frame.width(), stage.frame.height()} : markup.TextBox();
    const int x = stage.translation.x();
    const int y = stage.translation.y();
    const RECT box{stated.left + x, stated.top + y, stated.right + x, stated.bottom + y};
    const auto [left, right] = Margins(box.left, box.right, stage.frame.width());
    const auto [top, bottom] = Margins(box.top, box.bottom, stage.frame.height());
    // The v4.00++ format has separate top and bottom margins, hence four numbers.
    return {QString::asprintf(R"(0,0,Text,,%d,%d,%d,%d,,{\clip(%d,%d,%d,%d)})", left, right, top, bottom, box.left,
                              box.top, box.right, box.bottom) +
                markup.TaggedText(),
            box, !markup.TextBox().IsEmpty()};
}

TextPackets ConvertTextSample(ByteSpan sample, const TimedTextEntry* entry, const TextStage& stage)
{
    ByteReader in(sample);
    const ByteSpan bytes = in.Take(in.U16BE());
    // A sample that is nothing but its length field gives empty packets, while an empty text with
    // modifiers goes on.
    if (in.Overrun() || sample.size() == sizeof(uint16_t))
        return {};

    const std::optional<QString> wide = DecodeMarkedUtf16(bytes);
    const QString text = wide ? *wide : DecodeUtf8(bytes);
    TextPackets packets{.plain = wide ? EncodeUtf8(text) : ToByteArray(bytes)};
    if (entry) {
        const SsaEvent event = ConvertTx3gToSsa(text, *entry, in.Rest(), stage);
        packets.styled = EncodeUtf8(event.line);
        // A background fills the box that the file gives. ffmpeg gives none, with an opaque black background, and
        // the whole frame would hide the picture.
        if (entry->background.alpha != 0 && event.boxGiven)
            packets.background = EncodeUtf8(BackgroundLine(event.box, entry->background));
    } else {
        packets.styled = "0,0,Text,,0000,0000,0000,0000,," + packets.plain;
    }
    packets.styled.replace('\r', "").replace('\n', R"(\N)");
    return packets;
}

QByteArray SsaHeader(QSize frame)
{
    // PlayResX and PlayResY are the frame's size, so the margins, clips and positions in the event
    // lines count in its pixels.
    return QString::asprintf("[Script Info]\n"
                             "ScriptType: v4.00++\n"
                             "ScaledBorderAndShadow: yes\n"
                             "PlayResX: %d\n"
                             "PlayResY: %d\n"
                             "[V4++ Styles]\n"
                             "Style: Text,Arial,12,&H00ffffff,&H0000ffff,&H00000000,&H80000000,"
                             "0,0,0,0,100,100,0,0.00,3,0,0,2,0,0,0,0,1,1\n",
                             frame.width(), frame.height())
        .toLatin1();
}

} // namespace mp4
