// The script formats: SSA, ASS and xss. Fields are read in the fixed order of their version, whatever a "Format:"
// line says.

#include "subtitles/text/EntryText.h"
#include "subtitles/text/readers/EmbeddedFonts.h"
#include "subtitles/text/readers/Lines.h"
#include "subtitles/text/readers/Readers.h"
#include "util/TextScanner.h"

namespace {

// Kept in ascending order, since the readers ask with ">=" which fields a line has. V3 holds until
// a heading names another version.
enum class Version { V3, Ssa, Ass, AssPlus };

/// Calls `readRecord(key, fields)` for each "key<separator>fields" line, and stops at the first malformed one.
bool ReadRecords(CTextFile& file, char16_t separator, const auto& readRecord)
{
    while (const auto line = ReadFilledLine(file)) {
        if (line->startsWith(u';'))
            continue;
        TokenReader in(*line);
        // A section heading such as "[Events]" also arrives as a key, in lower case, and
        // readHeading compares it in that form.
        const QString key = in.NextToken(separator).toString().toLower();
        if (key == u"fontname")
            LoadEmbeddedFonts(file);
        else
            readRecord(key, in);
        if (in.Failed())
            return false;
    }
    return true;
}

/// A side that is still missing is taken to make 4:3, or the common 1280 x 1024.
void ReadPlayResolution(TokenReader& in, Qt::Orientation side, QSize& size)
{
    constexpr QSize kSxga(1280, 1024);
    const int length = in.NextInt();
    if (in.Failed()) {
        // Drops a size read earlier too; ReadRecords then stops at this line, as the reader has
        // failed.
        size = {0, 0};
    } else if (side == Qt::Horizontal) {
        size.setWidth(length);
        // A width of 640 alone gives a height of 480, and 1280 gives 1024. The guess only fills a
        // gap, and a height written later replaces it.
        if (size.height() <= 0)
            size.setHeight(length == kSxga.width() ? kSxga.height() : SaturateToInt(int64_t(length) * 3 / 4));
    } else {
        size.setHeight(length);
        if (size.width() <= 0)
            size.setWidth(length == kSxga.height() ? kSxga.width() : SaturateToInt(int64_t(length) * 4 / 3));
    }
}

// The fields come as left, right, top, but QMargins takes left, top, right, bottom. Without a
// separate bottom the top serves for both: 10, 20, 30 gives left 10, top 30, right 20 and bottom
// 30.
QMargins ReadMargins(TokenReader& in, bool separateBottom = false)
{
    const int left = in.NextInt();
    const int right = in.NextInt();
    const int top = in.NextInt();
    return {left, top, right, separateBottom ? in.NextInt() : top};
}

// The last field is a count of fractions, whose length the caller gives: "0:01:02.50" with 10 ms
// each is 62500 ms. The fields are read into variables first because the order in which arguments
// are evaluated is not fixed.
int ReadTime(TokenReader& in, int64_t millisecondsPerFraction)
{
    const int hours = in.NextInt(u':');
    const int minutes = in.NextInt(u':');
    const int seconds = in.NextInt(u'.');
    return ClockTime(hours, minutes, seconds, in.NextInt() * millisecondsPerFraction);
}

// Any upper or lower case spelling of the default name becomes kDefaultStyleName itself, so that
// such entries share one style name.
QString EntryStyleName(QStringView written)
{
    const QString name = WithoutLeadingAsterisks(written);
    return name.compare(kDefaultStyleName, Qt::CaseInsensitive) == 0 ? kDefaultStyleName : name;
}

// Colors are stored with whatever their top byte holds. ReadSsaStyle splits it off as alpha from
// Ass on, while xss has separate fields for it.
void ReadFontAndColors(TokenReader& in, STSStyle& style)
{
    style.fontName = in.NextToken().toString();
    style.fontSize = in.NextFloat();
    for (COLORREF& color : style.colors)
        color = COLORREF(in.NextInt());
}

// withLines must be false where the format lacks the underline and strikeout fields, or every
// later field would be read from the wrong place.
void ReadAttributes(TokenReader& in, STSStyle& style, bool withLines)
{
    style.weight = in.NextInt() ? STSStyle::kBoldWeight : STSStyle::kNormalWeight;
    style.italic = in.NextInt();
    if (withLines) {
        style.underline = in.NextInt();
        style.strikeOut = in.NextInt();
    }
}

void ReadScaleAndSpacing(TokenReader& in, STSStyle& style)
{
    for (double* measure : {&style.scaleX, &style.scaleY, &style.spacing})
        *measure = std::max(in.NextFloat(), 0.0);
}

void ReadBorderAndPlacement(TokenReader& in, STSStyle& style, Version version)
{
    constexpr int kWrittenOpaqueBox = 3;
    // For V3 the short circuit keeps NextInt from running, so no field is taken for the border
    // style. Other values than 3 leave the style's default.
    if (version >= Version::Ssa && in.NextInt() == kWrittenOpaqueBox)
        style.borderStyle = STSStyle::kBorderOpaqueBox;
    style.outlineWidthX = style.outlineWidthY = std::max(in.NextFloat(), 0.0);
    style.shadowDepthX = style.shadowDepthY = std::max(in.NextFloat(), 0.0);
    // Stored as written; for versions before Ass, ReadSsaStyle converts it afterwards.
    style.alignment = in.NextInt();
    style.margins = ReadMargins(in, version == Version::AssPlus);
}

// The low two bits are the column, and 4 or 8 marks the top or middle row. So 6 (4 + 2) becomes 8,
// 10 (8 + 2) becomes 5, and 2 stays 2.
int KeypadAlignment(int ssaAlignment)
{
    constexpr int kTop = 4;
    constexpr int kMiddle = 8;
    const int column = ssaAlignment & 3;
    return column + (ssaAlignment & kTop ? 6 : ssaAlignment & kMiddle ? 3 : 0);
}

// Each helper takes its fields from the shared reader, so the order of the calls is the order of
// the fields on the line and cannot be changed freely.
STSStyle ReadSsaStyle(TokenReader& in, Version version)
{
    STSStyle style;
    ReadFontAndColors(in, style);
    ReadAttributes(in, style, version >= Version::Ass);
    if (version >= Version::Ass) {
        ReadScaleAndSpacing(in, style);
        style.angleZ = in.NextFloat();
    }
    ReadBorderAndPlacement(in, style, version);

    if (version >= Version::Ass) {
        for (int role = 0; role < STSStyle::kColorCount; ++role) {
            // The top byte is the alpha: 0x40FFFFFF becomes alpha 0x40 and color 0xFFFFFF.
            style.alphas[role] = uint8_t(style.colors[role] >> 24);
            style.colors[role] &= 0xFFFFFF;
        }
    } else {
        // One alpha field serves the roles before kShadow, and the shadow keeps its default. It is
        // clamped before the cast, which would otherwise wrap a value such as 256 to 0.
        std::fill_n(style.alphas.begin(), int(STSStyle::kShadow), uint8_t(std::clamp(in.NextInt(), 0, 0xFF)));
        style.colors[STSStyle::kOutline] = style.colors[STSStyle::kShadow];
        style.alignment = KeypadAlignment(style.alignment);
    }
    style.charSet = in.NextInt();
    if (version == Version::AssPlus)
        style.relativeTo = in.NextInt();
    return style;
}

// Reads up to the effect and leaves the reader at the text, which AddEntry then takes as the rest
// of the line.
STSEntry ReadDialogue(TokenReader& in, Version version)
{
    constexpr int kHundredth = 10;
    STSEntry entry;
    if (version >= Version::Ass) {
        entry.layer = in.NextInt();
    } else {
        in.NextToken(u'='); // Marked=n
        in.NextInt();
    }
    entry.start = ReadTime(in, kHundredth);
    entry.end = ReadTime(in, kHundredth);
    entry.style = EntryStyleName(in.NextToken());
    entry.actor = in.NextToken().toString();
    entry.margins = ReadMargins(in, version == Version::AssPlus);
    // Where the effect field is missing, its token is the text itself.
    const QStringView effect = in.NextToken();
    // When nothing follows the token, the test fails as well, because any text starts with an
    // empty one, and the effect stays empty.
    if (!effect.startsWith(in.Rest()) && !in.Rest().startsWith(effect))
        entry.effect = effect.toString();
    return entry;
}

// The group is written first but goes last: the tokens "Main" and "Title" give "Title_Main".
// Styles and lines both build their names here, so that they match.
QString ReadXssStyleName(TokenReader& in)
{
    const QStringView group = in.NextToken();
    return in.NextToken().toString().append(u'_').append(group);
}

STSStyle ReadXssStyle(TokenReader& in)
{
    STSStyle style;
    ReadFontAndColors(in, style);
    for (uint8_t& alpha : style.alphas)
        alpha = uint8_t(in.NextInt());
    ReadAttributes(in, style, true);
    style.edgeBlur = in.NextInt() != 0;
    ReadScaleAndSpacing(in, style);
    for (double* angle : {&style.angleX, &style.angleY, &style.angleZ})
        *angle = in.NextFloat();
    // Ass is passed for its field layout: a border style is present, and one vertical margin
    // stands for top and bottom.
    ReadBorderAndPlacement(in, style, Version::Ass);
    style.charSet = in.NextInt();
    return style;
}

STSEntry ReadXssLine(TokenReader& in)
{
    STSEntry entry;
    in.NextToken(); // The line's identifier.
    entry.layer = in.NextInt();
    // The fraction is in milliseconds here, not in hundredths as in ReadDialogue.
    entry.start = ReadTime(in, 1);
    entry.end = ReadTime(in, 1);
    entry.style = EntryStyleName(ReadXssStyleName(in));
    entry.actor = in.NextToken().toString();
    entry.margins = ReadMargins(in);
    return entry;
}

/// Stores records, unless one of their fields was malformed.
struct RecordSink {
    CSimpleTextSubtitle& subtitle;
    bool unicode;

    // The reader comes by reference and has already yielded the style, so Failed() covers all of
    // its fields.
    void AddStyle(const QString& name, STSStyle style, const TokenReader& in) const
    {
        // Needs the character set, which is read long after the font name, so the conversion waits
        // until the style is complete.
        if (!unicode)
            style.fontName = TextFromCodePage(style.fontName, style.charSet);
        if (!in.Failed())
            subtitle.AddStyle(name, style);
    }

    /// The rest of the line is the entry's text.
    void AddEntry(STSEntry entry, const TokenReader& in) const
    {
        // Taken whole and not as a token, so separators within the text survive.
        entry.text = in.Rest().toString();
        entry.unicode = unicode;
        if (!in.Failed())
            subtitle.Append(std::move(entry));
    }
};

// A key that is not listed reads no field, so unknown settings do not make the reader fail here.
void ReadScriptSetting(const QString& key, TokenReader& in, SubtitleScript& script)
{
    if (key == u"playresx" || key == u"playresy") {
        ReadPlayResolution(in, key.endsWith(u'x') ? Qt::Horizontal : Qt::Vertical, script.screenSize);
    } else if (key == u"wrapstyle") {
        const int wrapStyle = in.NextInt();
        script.defaultWrapStyle = in.Failed() ? 1 : wrapStyle;
    } else if (key == u"collisions") {
        script.collisions = in.NextToken().contains(u"reverse", Qt::CaseInsensitive);
    } else if (key == u"scaledborderandshadow") {
        script.scaledBorderAndShadow = in.NextToken().contains(u"yes", Qt::CaseInsensitive);
    }
}

struct VersionNames {
    Version version;
    QStringView scriptType;
    QStringView styleSection;
};

// Matched against the end of the script type, so the rows exclude each other: "v4.00+" ends with
// neither "4.00" nor "4.00++".
constexpr VersionNames kVersionNames[] = {
    {Version::Ssa, u"4.00", u"[v4 styles]"},
    {Version::Ass, u"4.00+", u"[v4+ styles]"},
    {Version::AssPlus, u"4.00++", u"[v4++ styles]"},
};

} // namespace

bool ReadSubStationAlpha(CTextFile& file, CSimpleTextSubtitle& subtitle, int)
{
    const RecordSink sink{subtitle, file.IsUnicodeText()};
    Version scriptVersion = Version::V3;
    Version styleVersion = Version::V3;
    bool sectionSeen = false;

    const auto readHeading = [&](const QString& key, QStringView value) {
        sectionSeen |= key == u"[script info]" || key == u"[events]";
        for (const VersionNames& names : kVersionNames) {
            // The script type sets the version for dialogue and styles alike, whereas a style
            // section heading changes it for the styles after it alone.
            if (key == u"scripttype" && value.endsWith(names.scriptType))
                scriptVersion = styleVersion = names.version;
            if (key == names.styleSection) {
                styleVersion = names.version;
                sectionSeen = true;
            }
        }
    };
    const auto readRecord = [&](const QString& key, TokenReader& in) {
        if (key == u"dialogue") {
            sink.AddEntry(ReadDialogue(in, scriptVersion), in);
        } else if (key == u"style") {
            // The name is the first field and must be read in its own statement, before the call
            // whose arguments read the rest.
            const QString name = WithoutLeadingAsterisks(in.NextToken());
            sink.AddStyle(name, ReadSsaStyle(in, styleVersion), in);
        } else {
            readHeading(key, in.Rest());
            ReadScriptSetting(key, in, subtitle);
        }
    };
    // sectionSeen is set while the records are read, so it can be tested only afterwards. Records
    // without a known section heading are not enough.
    return ReadRecords(file, u':', readRecord) && sectionSeen;
}

bool ReadXssScript(CTextFile& file, CSimpleTextSubtitle& subtitle, int)
{
    const RecordSink sink{subtitle, file.IsUnicodeText()};
    const auto readRecord = [&](const QString& key, TokenReader& in) {
        if (key == u"version") {
            // The number is not kept, but one that cannot be read makes the reader fail and the
            // file be refused.
            in.NextFloat();
        } else if (key == u"screenhorizontal") {
            ReadPlayResolution(in, Qt::Horizontal, subtitle.screenSize);
        } else if (key == u"screenvertical") {
            ReadPlayResolution(in, Qt::Vertical, subtitle.screenSize);
        } else if (key == u"style") {
            const QString name = ReadXssStyleName(in);
            sink.AddStyle(name, ReadXssStyle(in), in);
        } else if (key == u"line" && in.NextToken() == u"D") {
            sink.AddEntry(ReadXssLine(in), in);
        }
    };
    return ReadRecords(file, u'=', readRecord) && !subtitle.entries.empty();
}
