/*
 * Makes entries from captions that each last from one sync tag to the next. ReadSami gathers lines
 * in a buffer until SyncTime finds a time in a line; endCaption then closes the buffer at that
 * time, which also starts the next caption. Markup is converted only at that point, by
 * SamiToOverrides with the help of OverridesForTag.
 */
#include "subtitles/text/EntryText.h"
#include "subtitles/text/HtmlColors.h"
#include "subtitles/text/readers/Lines.h"
#include "subtitles/text/readers/Readers.h"

#include <climits>

namespace {

constexpr auto kAnyCase = Qt::CaseInsensitive;

/// The override tags that stand for a tag which `SamiToOverrides` does not simply replace.
QString OverridesForTag(QStringView tag)
{
    constexpr QStringView kColorAttribute = u"color=";
    if (tag.compare(u"</font", kAnyCase) == 0)
        return "{\\c}";
    if (!tag.startsWith(u"<font ", kAnyCase))
        return {};

    QString overrides;
    // Without quotes and "#", splitting at blanks leaves parts such as "color=ff0000".
    for (const QString& attribute : tag.toString().remove(u'"').remove(u'#').simplified().split(u' ')) {
        if (attribute.startsWith(kColorAttribute, kAnyCase) && attribute.size() > kColorAttribute.size())
            overrides += QString::asprintf("{\\c&H%06x&}", ParseHtmlColor(attribute.sliced(kColorAttribute.size())));
    }
    return overrides;
}

QString SamiToOverrides(QString caption)
{
    static constexpr std::pair<const char*, const char*> kReplacements[] = {
        {"&nbsp;", " "},   {"&quot;", "\""},  {"<br>", "\\N"},   {"<i>", "{\\i1}"},
        {"</i>", "{\\i}"}, {"<b>", "{\\b1}"}, {"</b>", "{\\b}"},
    };
    for (const auto& [markup, replacement] : kReplacements)
        caption.replace(QLatin1String(markup), QLatin1String(replacement), kAnyCase);

    QString text;
    QStringView rest = caption;
    // A tag that OverridesForTag gives nothing for disappears, among them the sync tag, which
    // ReadSami leaves in the caption.
    for (qsizetype open = rest.indexOf(u'<'); open >= 0; open = rest.indexOf(u'<')) {
        text += rest.first(open);
        rest = rest.sliced(open);
        text += OverridesForTag(rest.left(rest.indexOf(u'>')));
        rest = TextAfter(rest, u'>', 1);
    }
    return text.append(rest);
}

// Characters other than digits are passed over until ">" or the M of a unit, so "1200ms" gives
// 1200 and a tag without digits gives 0.
std::optional<int> SyncTime(QStringView line)
{
    constexpr QStringView kSync = u"<SYNC START=";
    const qsizetype at = line.indexOf(kSync, 0, kAnyCase);
    if (at < 0)
        return std::nullopt;

    int time = 0;
    for (const QChar character : line.sliced(at + kSync.size())) {
        if (character == u'>' || character.toUpper() == u'M')
            break;
        if (character >= u'0' && character <= u'9')
            time = SaturateToInt(time * int64_t(10) + character.digitValue());
    }
    return time;
}

} // namespace

bool ReadSami(CTextFile& file, CSimpleTextSubtitle& subtitle, int)
{
    if (!FileContains(file, u"<SAMI>", kAnyCase))
        return false;

    QString caption;
    int start = 0;
    const auto endCaption = [&](int end) {
        subtitle.Append({SamiToOverrides(std::exchange(caption, {})), file.IsUnicodeText(), start, end});
        start = end;
    };

    bool inComment = false;
    while (const auto line = ReadFilledLine(file)) {
        // Works by whole lines: one that opens or closes a comment or title is skipped entirely,
        // which is why the closing marks are looked for only after the line was handled.
        inComment |= line->contains(u"<!--") || line->contains(u"<TITLE>", kAnyCase);
        if (!inComment) {
            if (const auto time = SyncTime(*line))
                endCaption(*time);
            caption += *line;
        }
        if (line->contains(u"-->") || line->contains(u"</TITLE>", kAnyCase))
            inComment = false;
    }
    // No sync tag follows the last caption, so it stays open to the largest time.
    endCaption(INT_MAX);
    return true;
}
