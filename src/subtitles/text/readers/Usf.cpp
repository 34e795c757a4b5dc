/*
 * Reads an XML document into styles and entries of its own, and hands them to the subtitle only
 * after the whole document has parsed without error. CUSFSubtitles::Read walks the elements and
 * gives styles and subtitles to ReadStyle and ReadSubtitle, which consume them to their end tags.
 * ReadText makes an entry, whose content ReadMarkup turns into override tags by comparing the look
 * of each run of words with the last one written. Styles and the resolution are looked up as they
 * stand at that moment, so they take effect only on elements that come after them.
 */
#include "subtitles/text/readers/Usf.h"

#include "subtitles/text/EntryText.h"
#include "subtitles/text/HtmlColors.h"
#include "subtitles/text/readers/Lines.h"
#include "subtitles/text/readers/Readers.h"
#include "util/TextScanner.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

constexpr QStringView kRootName = u"USFSubtitles";

void ReadNumber(QStringView value, double& number)
{
    // A missing attribute arrives as an empty view, which holds no number, so the inherited value
    // stays.
    number = TextScanner(value).Float().value_or(number);
}

void ReadSwitch(QStringView value, bool& on)
{
    // A missing attribute keeps the inherited setting; any value but "yes" turns it off.
    if (!value.empty())
        on = value == u"yes";
}

/// A name, "#RRGGBB", or "#AARRGGBB" with AA the transparency.
void ReadColor(QStringView value, STSStyle::ColorRole role, STSStyle& style)
{
    if (!value.empty())
        style.colors[role] = ParseHtmlColor(value);
    // Only the nine-character form carries a transparency: "#80FF0000" sets the alpha to 0x80, and
    // shorter forms leave it as it was.
    if (value.startsWith(u'#') && value.size() == QStringView(u"#AARRGGBB").size())
        style.alphas[role] = uint8_t(TextScanner(value.sliced(1, 2)).Hex().value_or(0));
}

void ApplyFont(const QXmlStreamAttributes& attributes, STSStyle& style)
{
    if (attributes.hasAttribute("face"))
        style.fontName = attributes.value("face").toString();

    // A signed size counts in tenths of the current one.
    const QStringView size = attributes.value("size");
    // At a current size of 20, "+5" gives 20 * 1.5 = 30 and "-2" gives 20 * 0.8 = 16. A sign
    // without a number changes nothing.
    if (size.startsWith(u'+') || size.startsWith(u'-'))
        style.fontSize *= 1 + TextScanner(size).Float().value_or(0) / 10.0;
    else
        ReadNumber(size, style.fontSize);

    if (const QStringView weight = attributes.value("weight"); !weight.empty()) {
        const int named = weight.startsWith(u"bold") ? STSStyle::kBoldWeight : STSStyle::kNormalWeight;
        // A number goes before the name; a word that does not start with "bold" means normal
        // weight.
        style.weight = TextScanner(weight).Int().value_or(named);
    }
    ReadSwitch(attributes.value("italic"), style.italic);
    ReadSwitch(attributes.value("underline"), style.underline);
    ReadColor(attributes.value("color"), STSStyle::kPrimary, style);
    ReadColor(attributes.value("back-color"), STSStyle::kSecondary, style);
    ReadColor(attributes.value("outline-color"), STSStyle::kOutline, style);
    ReadColor(attributes.value("shadow-color"), STSStyle::kShadow, style);
    if (const auto percent = TextScanner(attributes.value("alpha")).Int()) {
        // Moves each alpha the given part of the way to 0xFF, so it cannot overflow: 55 at 50
        // percent gains 100 and becomes 155. It must follow the colors above, which may set the
        // alphas that it starts from.
        for (uint8_t& alpha : style.alphas)
            alpha += uint8_t((0xFF - alpha) * std::clamp(*percent, 0, 100) / 100);
    }
    ReadNumber(attributes.value("outline-level"), style.outlineWidthX);
    ReadNumber(attributes.value("shadow-level"), style.shadowDepthX);
    // The attributes give one width for both directions, so Y follows X even when neither
    // attribute is present.
    style.outlineWidthY = style.outlineWidthX;
    style.shadowDepthY = style.shadowDepthX;
}

/// In pixels, or in percent of `whole`.
std::optional<int> ReadLength(QStringView value, int whole)
{
    const auto length = TextScanner(value).Int();
    // 10% of 640 is 64. The product is formed in 64 bits, so a large percentage saturates and does
    // not overflow.
    return length && value.endsWith(u'%') ? SaturateToInt(int64_t(*length) * whole / 100) : length;
}

/// The override block that turns one look into another; empty when they are alike.
QString OverridesBetween(const STSStyle& from, const STSStyle& to)
{
    // Margins are not compared, since ReadText puts them into the entry itself.
    QString tags;
    // Takes a pointer to a member, so one lambda serves numbers and switches; a bool is written as
    // 0 or 1.
    const auto addNumber = [&](const char* tag, auto member) {
        if (from.*member != to.*member)
            tags += tag + QString::number(to.*member);
    };
    if (from.fontName != to.fontName)
        tags += "\\fn" + to.fontName;
    if (from.weight != to.weight)
        tags += to.weight > STSStyle::kNormalWeight ? "\\b1" : "\\b0";
    addNumber("\\fs", &STSStyle::fontSize);
    addNumber("\\i", &STSStyle::italic);
    addNumber("\\u", &STSStyle::underline);
    addNumber("\\bord", &STSStyle::outlineWidthX);
    addNumber("\\shad", &STSStyle::shadowDepthX);
    addNumber("\\an", &STSStyle::alignment);
    addNumber("\\frx", &STSStyle::angleX);
    addNumber("\\fry", &STSStyle::angleY);
    addNumber("\\frz", &STSStyle::angleZ);
    for (int role = 0; role < STSStyle::kColorCount; ++role) {
        // The tags count colors from 1 and the roles from 0, hence role + 1.
        if (from.colors[role] != to.colors[role])
            tags += QString::asprintf("\\%dc&H%06x&", role + 1, to.colors[role]);
        if (from.alphas[role] != to.alphas[role])
            tags += QString::asprintf("\\%da&H%02x&", role + 1, to.alphas[role]);
    }
    return tags.isEmpty() ? tags : '{' + tags + '}';
}

/// Elements nested deeper than this take the look of the deepest that is kept.
constexpr size_t kMostNesting = 64;
/// A document nested deeper than any text can need is refused, before the parser's own stack grows by the megabyte.
constexpr size_t kMostDepth = 4096;

/// Converts the content of a <text> or <karaoke> element, which begins in `look` and is drawn with `style`.
QString ReadMarkup(QXmlStreamReader& xml, const STSStyle& style, const STSStyle& look)
{
    static const QRegularExpression whiteSpace("[ \t\r\n]+");
    // The \kf tag counts in hundredths of a second, so a t of 500 becomes \kf50.
    constexpr int kMsPerKaraokeUnit = 10;

    QString text;
    // The look in force at the end of the text so far. It starts as the style, so whatever the
    // element itself changes is written before the first words.
    STSStyle shown = style;
    // Holds the look of each open element, with the text element at the bottom. When its end tag
    // empties the stack, the loop stops and the reader stands where ReadSubtitle expects it.
    std::vector<STSStyle> nesting{look};
    size_t deeper = 0;
    while (!nesting.empty() && !xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            // Elements beyond kMostNesting were only counted, so their end tags must be counted
            // off before a kept look may be popped.
            if (deeper > 0)
                --deeper;
            else
                nesting.pop_back();
        } else if (xml.isCharacters()) {
            QString words = xml.text().toString().replace(whiteSpace, " ");
            // A blank at the start, or after a blank or line feed, is dropped, so indentation in
            // the document does not show.
            if (words.startsWith(u' ') && (text.isEmpty() || text.back().isSpace()))
                words.remove(0, 1);
            // Tags are written only when words follow, so an element without words leaves no trace
            // and several changes in a row make one block.
            if (!words.isEmpty())
                text += OverridesBetween(std::exchange(shown, nesting.back()), nesting.back()) + words;
        } else if (xml.isStartElement()) {
            // A copy of the enclosing look, so popping it at the end tag brings the former look
            // back.
            STSStyle inner = nesting.back();
            const QStringView name = xml.name();
            inner.weight = name == u"b" ? STSStyle::kBoldWeight : inner.weight;
            inner.italic |= name == u"i";
            inner.underline |= name == u"u";
            if (name == u"font")
                ApplyFont(xml.attributes(), inner);
            else if (name == u"br")
                text += u'\n';
            else if (name == u"k")
                text += QString("{\\kf%1}").arg(xml.attributes().value("t").toInt() / kMsPerKaraokeUnit);
            // Each start tag is either pushed or counted, never both, which keeps the end tags in
            // step. An error raised here makes atEnd() true, so all loops end and Read gives
            // false.
            if (nesting.size() < kMostNesting)
                nesting.push_back(std::move(inner));
            else if (++deeper > kMostDepth)
                xml.raiseError(QStringLiteral("Too deeply nested"));
        }
    }
    return text;
}

} // namespace

bool CUSFSubtitles::Read(const QString& document)
{
    QXmlStreamReader xml(document);
    if (!xml.readNextStartElement() || xml.name() != kRootName)
        return false;

    // Elements that are not read themselves, open around the one at hand.
    size_t depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // The styles and subtitles consume their own end tags, so only other elements are counted
        // here. The root's end tag arrives at depth 0 and must not be subtracted.
        if (token == QXmlStreamReader::EndElement && depth > 0)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"style") {
            ReadStyle(xml);
        } else if (xml.name() == u"subtitle") {
            ReadSubtitle(xml);
        } else if (xml.name() == u"resolution") {
            const QSize resolution(xml.attributes().value("x").toInt(), xml.attributes().value("y").toInt());
            // A missing or unreadable side counts as 0, which makes the size empty, and the former
            // resolution stays.
            m_resolution = resolution.isEmpty() ? m_resolution : resolution;
            // The element is not consumed here, so its end tag will come through this loop and
            // must find itself counted.
            ++depth;
        } else if (++depth > kMostDepth) {
            xml.raiseError(QStringLiteral("Too deeply nested"));
        }
    }
    // A document that breaks off early also counts as an error.
    return !xml.hasError();
}

bool CUSFSubtitles::FillSubtitle(CSimpleTextSubtitle& subtitle) const
{
    subtitle.screenSize = m_resolution;
    subtitle.CopyStylesFrom(m_styles, true);
    for (const STSEntry& entry : m_entries)
        subtitle.Append(entry);
    return !subtitle.entries.empty();
}

/// What a style leaves open, it takes from "Default".
STSStyle CUSFSubtitles::StyleNamed(const QString& name) const
{
    for (const QString& candidate : {name, kDefaultStyleName}) {
        if (const auto style = m_styles.find(candidate); style != m_styles.end())
            return style->second;
    }
    return {};
}

void CUSFSubtitles::ReadStyle(QXmlStreamReader& xml)
{
    const QString name = xml.attributes().value("name").toString();
    // A name that was defined before builds on its earlier definition, and a new one on the
    // default style.
    STSStyle style = StyleNamed(name);
    // Each child is skipped to its end tag before the next is sought, so the loop stops at the end
    // of the style itself.
    for (; xml.readNextStartElement(); xml.skipCurrentElement()) {
        if (xml.name() == u"fontstyle")
            ApplyFont(xml.attributes(), style);
        else if (xml.name() == u"position")
            ApplyPosition(xml.attributes(), style);
    }
    m_styles[name.isEmpty() ? kDefaultStyleName : name] = style;
}

void CUSFSubtitles::ReadSubtitle(QXmlStreamReader& xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const auto start = ParseClockTime(attributes.value("start"));
    auto stop = ParseClockTime(attributes.value("stop"));
    // A written stop goes before a duration; otherwise a start of 1000 and a duration of 2500 give
    // a stop of 3500.
    if (const auto duration = ParseClockTime(attributes.value("duration")); start && duration && !stop)
        stop = SaturateToInt(int64_t(*start) + *duration);

    while (xml.readNextStartElement()) {
        // Each text or karaoke child becomes an entry of its own with the same times. Without both
        // times, the children are skipped but still consumed.
        if (start && stop && (xml.name() == u"text" || xml.name() == u"karaoke"))
            ReadText(xml, {.start = *start, .end = *stop});
        else
            xml.skipCurrentElement();
    }
}

void CUSFSubtitles::ReadText(QXmlStreamReader& xml, STSEntry entry)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    entry.style = attributes.value("style").toString();
    entry.actor = attributes.value("speaker").toString();

    // The style is what the entry is drawn with, and the look adds the element's own position.
    // Differing margins go into the entry; alignment and angles reach the text as tags through
    // ReadMarkup.
    const STSStyle style = StyleNamed(entry.style);
    STSStyle look = style;
    ApplyPosition(attributes, look);
    if (look.margins != style.margins)
        entry.margins = look.margins;
    entry.text = ReadMarkup(xml, style, look);
    m_entries.push_back(std::move(entry));
}

void CUSFSubtitles::ApplyPosition(const QXmlStreamAttributes& attributes, STSStyle& style) const
{
    static const QStringList keypad = {"BottomLeft",  "BottomCenter", "BottomRight", "MiddleLeft", "MiddleCenter",
                                       "MiddleRight", "TopLeft",      "TopCenter",   "TopRight"};
    // The list is in keypad order from 0, so "TopCenter" at index 7 becomes 8. An unknown name
    // gives -1 and changes nothing.
    if (const qsizetype key = keypad.indexOf(attributes.value("alignment")); key >= 0)
        style.alignment = int(key + 1);
    if (const auto margin = ReadLength(attributes.value("horizontal-margin"), m_resolution.width())) {
        style.margins.setLeft(*margin);
        style.margins.setRight(*margin);
    }
    if (const auto margin = ReadLength(attributes.value("vertical-margin"), m_resolution.height())) {
        style.margins.setTop(*margin);
        style.margins.setBottom(*margin);
    }
    if (const QStringView frame = attributes.value("relative-to"); !frame.empty())
        style.relativeTo = frame == u"Video" ? STSStyle::kRelativeToVideo : STSStyle::kRelativeToPicture;
    ReadNumber(attributes.value("rotate-x"), style.angleX);
    ReadNumber(attributes.value("rotate-y"), style.angleY);
    ReadNumber(attributes.value("rotate-z"), style.angleZ);
}

bool ReadUsf(CTextFile& file, CSimpleTextSubtitle& subtitle, int charSet)
{
    if (!FileContains(file, kRootName, Qt::CaseSensitive))
        return false;

    QString text;
    while (const auto line = ReadFilledLine(file))
        text.append(*line).append(u'\n');
    CUSFSubtitles document;
    // The text is converted as a whole before parsing, since names and attributes need it as much
    // as the captions.
    return document.Read(file.IsUnicodeText() ? text : TextFromCodePage(text, charSet)) &&
           document.FillSubtitle(subtitle);
}
