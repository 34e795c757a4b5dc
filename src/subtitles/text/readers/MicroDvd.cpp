/*
 * Turns lines of the form "{start}{end}text" into entries timed in frames, and the codes in braces
 * into override tags. ReadMicroDvd takes one line at a time: numbers in the leading braces make it
 * an entry, whose parts between "|" each pass through a LineConverter; other braces make it a
 * style, filled by MicroDvdStyleFromCodes. The order of lines matters, because a style line sets
 * the style name and character set for the lines after it, and a timed line cuts short an
 * open-ended entry just before it.
 */
#include "subtitles/text/EntryText.h"
#include "subtitles/text/readers/Lines.h"
#include "subtitles/text/readers/Readers.h"
#include "util/TextScanner.h"

#include <bitset>

namespace {

/// A control code such as "{y:i}".
struct Code {
    char16_t letter = 0;   ///< In lower case; 0 when the braces hold something else.
    bool lineOnly = false; ///< It was written in lower case, and so ends with its line.
    // A view into the parsed line, so a Code must not outlive that text.
    QStringView value;

    // Takes the text without its braces: "y:i" gives the letter y, lineOnly true and the value
    // "i", and "Y:i" differs only in lineOnly.
    explicit Code(QStringView inBraces)
    {
        if (inBraces.size() < 2 || inBraces[1] != u':')
            return;
        letter = inBraces[0].toLower().unicode();
        lineOnly = inBraces[0].isLower();
        value = inBraces.sliced(2);
    }

    bool IsColor() const { return letter == u'c' && value.startsWith(u'$'); }
    // Needs IsColor() to hold, since sliced(1) drops the "$" and must have a character to drop.
    std::optional<int> Color() const { return TextScanner(value.sliced(1)).Hex(); }
    bool HasAttribute(QChar attribute) const { return value.contains(attribute, Qt::CaseInsensitive); }
};

STSStyle MicroDvdStyleFromCodes(QStringView text)
{
    constexpr int kBottomCenter = 2;
    constexpr int kTopCenter = 8;

    STSStyle style;
    while (text.contains(u'{')) {
        text = TextAfter(text, u'{', 1);
        // Without a closing brace indexOf gives -1, and left(-1) is the whole view, so the code
        // runs to the end of the line.
        const Code code(text.left(text.indexOf(u'}')));
        TextScanner value(code.value);
        if (code.IsColor()) {
            style.colors[STSStyle::kPrimary] = COLORREF(code.Color().value_or(style.colors[STSStyle::kPrimary]));
        } else if (code.letter == u'f') {
            style.fontName = code.value.toString();
        } else if (code.letter == u's') {
            style.fontSize = value.Float().value_or(style.fontSize);
        } else if (code.letter == u'h') {
            style.charSet = value.Int().value_or(style.charSet);
        } else if (code.letter == u'y') {
            style.weight = code.HasAttribute(u'b') ? STSStyle::kBoldWeight : style.weight;
            style.italic |= code.HasAttribute(u'i');
            style.underline |= code.HasAttribute(u'u');
            style.strikeOut |= code.HasAttribute(u's');
        } else if (code.letter == u'p') {
            // An empty optional does not equal 0, so a value that cannot be read gives the bottom.
            style.alignment = value.Int() == 0 ? kTopCenter : kBottomCenter;
        }
        text = TextAfter(text, u'}', 1);
    }
    return style;
}

/// Turns the codes of one line into override tags, and knows which of them must be undone when the line ends.
class LineConverter {
public:
    // Each piece after the first began with a "{" that the split took away. A known code is
    // replaced by its tags, so "{y:i}Hi" becomes "{\i1}Hi"; any other piece gets its brace back
    // and stays as text.
    QString Convert(QStringView line, bool unicode, int charSet)
    {
        const QList<QStringView> pieces = SplitEntryText(line, u'{', unicode, charSet);
        QString result = pieces.front().toString();
        for (const QStringView piece : pieces.sliced(1)) {
            const qsizetype close = FindCharInText(piece, u'}', 0, unicode, charSet);
            if (const auto tags = TagsFor(Code(piece.left(close))))
                result.append('{' + *tags + '}').append(close < 0 ? QStringView() : piece.sliced(close + 1));
            else
                result.append(u'{').append(piece);
        }
        return result;
    }

    // Call it after Convert, which sets the flags. A tag without a value returns to the entry's
    // style: "{y:i}" leads to "{\i}" here, while "{Y:i}" leads to nothing and so holds for later
    // lines.
    QString Restoration() const
    {
        QString tags;
        for (size_t property = 0; property < kPropertyCount; ++property) {
            if (m_restore[property])
                tags += QString("{%1}").arg(kTags[property]);
        }
        return tags;
    }

private:
    // Indexes both kTags and m_restore, so the order must match that of kTags and kPropertyCount
    // must stay last.
    enum Property { kColor, kFont, kSize, kCharSet, kBold, kItalic, kUnderline, kStrikeOut, kPropertyCount };
    static constexpr const char* kTags[kPropertyCount] = {"\\c", "\\fn", "\\fs", "\\fe", "\\b", "\\i", "\\u", "\\s"};

    // Without a value, the code is unknown and Convert keeps it as text. An empty string still
    // counts as a known code, which is then not shown.
    std::optional<QString> TagsFor(const Code& code)
    {
        const auto set = [&](Property property, const QString& value) {
            // The last code for a property decides: in "{y:i}{Y:i}" the second clears the flag,
            // and italics outlast the line.
            m_restore[property] = code.lineOnly;
            return kTags[property] + value;
        };
        TextScanner value(code.value);
        if (code.IsColor()) {
            const auto color = code.Color();
            return set(kColor, color ? QString::asprintf("&H%x&", *color) : QString());
        }
        switch (code.letter) {
        case u'f':
            return set(kFont, code.value.toString());
        case u's': {
            const auto size = value.Float();
            return set(kSize, size ? QString::asprintf("%f", *size) : QString());
        }
        case u'h': {
            const auto charSet = value.Int();
            return set(kCharSet, charSet ? QString::number(*charSet) : QString());
        }
        case u'y': {
            QString tags;
            for (const Property attribute : {kBold, kItalic, kUnderline, kStrikeOut}) {
                // Index 1 skips the backslash, and the tag's letter is also the code's: "{y:bi}"
                // gives "\b1\i1".
                if (code.HasAttribute(QLatin1Char(kTags[attribute][1])))
                    tags += set(attribute, "1");
            }
            return tags;
        }
        case u'o': {
            const auto point = ScanFields(code.value, u"#?#").numbers;
            return point.size() == 2 ? QString::asprintf("\\pos(%d,%d)", point[0], point[1]) : QString();
        }
        default:
            return std::nullopt;
        }
    }

    // Nothing resets these between lines, so each line needs a converter of its own.
    std::bitset<kPropertyCount> m_restore;
};

QString MicroDvdCodesToOverrides(QStringView text, bool unicode, int charSet)
{
    QString result;
    QString separator;
    for (const QStringView line : SplitEntryText(text, u'|', unicode, charSet)) {
        LineConverter converter;
        result += separator + converter.Convert(line, unicode, charSet);
        // Held back until another line follows, so the last line gets neither restoring tags nor a
        // break.
        separator = converter.Restoration() + kLineBreakTag;
    }
    return result;
}

} // namespace

bool ReadMicroDvd(CTextFile& file, CSimpleTextSubtitle& subtitle, int charSet)
{
    constexpr int64_t kOpenEndFrames = 60;

    const bool unicode = file.IsUnicodeText();
    QString styleName = kDefaultStyleName;
    bool previousIsOpen = false;
    while (const auto line = ReadFilledLine(file)) {
        const auto frames = ScanFields(*line, u"{#}{#}").numbers;
        if (frames.empty()) {
            const qsizetype close = line->indexOf(u'}');
            // At least one character must stand between the braces, or the slices for the name
            // below would be out of range.
            if (!line->startsWith(u'{') || close < 2)
                return false;
            STSStyle style = MicroDvdStyleFromCodes(TextAfter(*line, u'}', 1));
            // The character set may be given after the font name, so the name is converted only
            // when all codes are read.
            if (!unicode)
                style.fontName = TextFromCodePage(style.fontName, style.charSet);
            styleName = line->sliced(1, 1).toUpper() + line->sliced(2, close - 2).toLower();
            subtitle.AddStyle(styleName, style);
            charSet = style.charSet;
            continue;
        }

        // An open entry starting at 100 ends at 160 for now; if the next line starts at 130, it
        // ends there instead.
        if (previousIsOpen)
            subtitle.entries.back().end = std::min(subtitle.entries.back().end, frames[0]);
        const bool open = frames.size() == 1;
        const int end = open ? SaturateToInt(frames[0] + kOpenEndFrames) : frames[1];
        const QString text = MicroDvdCodesToOverrides(TextAfter(*line, u'}', 2), unicode, charSet);
        // Append stands first so that the short circuit cannot skip it for an entry with a written
        // end.
        previousIsOpen = subtitle.Append({text, unicode, frames[0], end, styleName}) && open;
    }
    return !subtitle.entries.empty();
}
