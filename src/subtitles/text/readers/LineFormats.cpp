// The formats whose entries are a line of times and plain text.

#include "subtitles/text/EntryText.h"
#include "subtitles/text/readers/Lines.h"
#include "subtitles/text/readers/Readers.h"
#include "util/TextScanner.h"

namespace {

QString BarsToLineFeeds(QStringView text, bool unicode, int charSet)
{
    QString result;
    for (const QStringView line : SplitEntryText(text, u'|', unicode, charSet))
        result.append(line).append(u'\n');
    result.chop(1);
    return result;
}

/// Reads up to and including the next counter, which is a bare number after a blank line.
QString ReadSubRipText(CTextFile& file)
{
    QString text;
    bool blankSeen = false;
    while (const auto line = ReadTrimmedLine(file)) {
        blankSeen |= line->isEmpty();
        if (blankSeen && ScanFields(*line, u"#?").count == 1)
            break;
        text.append(*line).append(u'\n');
    }
    return text;
}

QString Mpl2ToOverrides(QStringView text, bool unicode, int charSet)
{
    QStringList lines;
    for (QStringView line : SplitEntryText(text, u'|', unicode, charSet)) {
        line = TrimEntryText(line, unicode);
        lines << (line.startsWith(u'/') ? "{\\i1}" + line.sliced(1).toString() + "{\\i0}" : line.toString());
    }
    return lines.join(kLineBreakTag);
}

/// How a SubViewer file's header lines differ from the default style, as override tags.
class SubViewerLook {
public:
    void ReadTags(QStringView line)
    {
        while (line.startsWith(u'[') && line.contains(u']')) {
            const QStringView tag = line.first(line.indexOf(u']')).sliced(1).trimmed();
            line = TextAfter(line, u']', 1);
            const QStringView value = line.left(line.indexOf(u'['));
            line = line.sliced(value.size());
            Set(tag.toString().toLower(), TrimValue(value).toString());
        }
    }

    QString Prefix() const
    {
        const QString tags = m_font + m_color + m_size + m_attributes;
        return tags.isEmpty() ? tags : '{' + tags + '}';
    }

private:
    static QStringView TrimValue(QStringView value)
    {
        constexpr QStringView kFiller = u" \t,";
        while (!value.empty() && kFiller.contains(value.front()))
            value = value.sliced(1);
        while (!value.empty() && kFiller.contains(value.back()))
            value.chop(1);
        return value;
    }

    void Set(const QString& tag, const QString& value)
    {
        const STSStyle usual;
        const auto tagUnless = [&](bool isUsual, const char* name) {
            return isUsual || value.isEmpty() ? QString() : name + value;
        };
        if (tag == u"font") {
            m_font = tagUnless(value.compare(usual.fontName, Qt::CaseInsensitive) == 0, "\\fn");
        } else if (tag == u"colf") {
            m_color = tagUnless(TextScanner(value.mid(2)).Hex() == int(usual.colors[STSStyle::kPrimary]), "\\c");
        } else if (tag == u"size") {
            m_size = tagUnless(TextScanner(value).Int() == usual.fontSize, "\\fs");
        } else if (tag == u"style") {
            const auto attribute = [&](bool isUsual, QStringView word, const char* override) {
                return QString(!isUsual && value.contains(word) && !value.contains(u"no") ? override : "");
            };
            m_attributes = attribute(usual.weight >= STSStyle::kBoldWeight, u"bd", "\\b1") +
                           attribute(usual.italic, u"it", "\\i1") + attribute(usual.strikeOut, u"st", "\\s1") +
                           attribute(usual.underline, u"ud", "\\u1");
        }
    }

    QString m_font;
    QString m_color;
    QString m_size;
    QString m_attributes;
};

} // namespace

bool ReadSubRip(CTextFile& file, CSimpleTextSubtitle& subtitle, int)
{
    while (const auto line = ReadFilledLine(file)) {
        const auto [count, n] = ScanFields(*line, u"#?#?#?# --> #?#?#?#");
        if (count == 1)
            continue;
        if (n.size() != 8)
            return false;
        subtitle.Append({HtmlTagsToOverrides(ReadSubRipText(file)), file.IsUnicodeText(),
                         ClockTime(n[0], n[1], n[2], n[3]), ClockTime(n[4], n[5], n[6], n[7])});
    }
    return !subtitle.entries.empty();
}

bool ReadBracedSubRip(CTextFile& file, CSimpleTextSubtitle& subtitle, int charSet)
{
    const bool unicode = file.IsUnicodeText();
    while (const auto line = ReadFilledLine(file)) {
        const auto n = ScanFields(*line, u"{#:#:#}{#:#:#}").numbers;
        if (n.size() != 6)
            return false;
        subtitle.Append({BarsToLineFeeds(TextAfter(*line, u'}', 2), unicode, charSet), unicode,
                         ClockTime(n[0], n[1], n[2]), ClockTime(n[3], n[4], n[5])});
    }
    return !subtitle.entries.empty();
}

bool ReadSubViewer(CTextFile& file, CSimpleTextSubtitle& subtitle, int)
{
    SubViewerLook look;
    while (const auto line = ReadFilledLine(file)) {
        if (line->startsWith(u'[')) {
            look.ReadTags(*line);
            continue;
        }
        const auto n = ScanFields(*line, u"#:#:#?#,#:#:#?#").numbers;
        if (n.size() != 8)
            return false;
        const QString text = file.ReadString().value_or(QString()).replace("[br]", kLineBreakTag);
        subtitle.Append({look.Prefix() + text, file.IsUnicodeText(), ClockTime(n[0], n[1], n[2], n[3] * int64_t(10)),
                         ClockTime(n[4], n[5], n[6], n[7] * int64_t(10))});
    }
    return !subtitle.entries.empty();
}

bool ReadVPlayer(CTextFile& file, CSimpleTextSubtitle& subtitle, int charSet)
{
    // The format has no end times: an entry stays for as long as it takes to read.
    constexpr int64_t kShortestMs = 1000;
    constexpr int64_t kMsPerCharacter = 50;

    const bool unicode = file.IsUnicodeText();
    while (const auto line = ReadFilledLine(file)) {
        const auto n = ScanFields(*line, u"#:#:#:").numbers;
        if (n.size() != 3)
            return false;
        const QString text = BarsToLineFeeds(TextAfter(*line, u':', 3), unicode, charSet);
        subtitle.Append({text, unicode, ClockTime(n[0], n[1], n[2]),
                         ClockTime(n[0], n[1], n[2], kShortestMs + kMsPerCharacter * text.size())});
    }
    return !subtitle.entries.empty();
}

bool ReadMpl2(CTextFile& file, CSimpleTextSubtitle& subtitle, int charSet)
{
    constexpr int64_t kMsPerTick = 100;

    const bool unicode = file.IsUnicodeText();
    while (const auto line = ReadFilledLine(file)) {
        const auto n = ScanFields(*line, u"[#][#]").numbers;
        if (n.size() != 2)
            return false;
        subtitle.Append({Mpl2ToOverrides(TextAfter(*line, u']', 2), unicode, charSet), unicode,
                         SaturateToInt(n[0] * kMsPerTick), SaturateToInt(n[1] * kMsPerTick)});
    }
    return !subtitle.entries.empty();
}
