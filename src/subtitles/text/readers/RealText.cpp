/*
 * Collects captions from tagged text in one forward pass, then settles their times in a backward
 * one. ReadRealText joins the file's lines for CRealTextParser::Parse, whose Document cuts the
 * text at angle brackets: ReadTag takes the tags and AppendText the words between them, both
 * working on the last caption. Parse then goes from the last caption to the first, because a
 * missing end depends on what follows, and fills m_lines, whose map order hands the entries on
 * sorted by time.
 */
#include "subtitles/text/readers/RealText.h"

#include "subtitles/text/EntryText.h"
#include "subtitles/text/readers/Lines.h"
#include "subtitles/text/readers/Readers.h"

#include <QRegularExpression>

namespace {

// How long the last captions stay when the window's duration is missing or does not reach past
// their start.
constexpr int64_t kUsualWindowMs = 60'000;

struct Caption {
    int start = 0;
    std::optional<int> end;
    QString text;
};

/// The value of an attribute in a tag that is in lower case; empty when it has none.
QString Attribute(const QString& tag, QStringView name)
{
    // The quotes are optional, and the value stops at a quote, white space or a slash.
    static const QRegularExpression attribute(R"(\s([a-z]++)\s*=\s*["']?([^"'\s/]*))");
    for (const QRegularExpressionMatch& match : attribute.globalMatch(tag)) {
        if (match.capturedView(1) == name)
            return match.captured(2);
    }
    return {};
}

/// Runs of white space count as one blank, and as none at the start of a line.
void AppendText(QString& caption, QStringView source)
{
    // The ampersand comes last, so that "&amp;lt;" ends as "&lt;" and is not decoded a second
    // time.
    static constexpr std::pair<const char*, const char*> kEntities[] = {
        {"&nbsp;", " "}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};

    QString text = source.toString();
    for (const auto& [entity, character] : kEntities)
        text.replace(QLatin1String(entity), QLatin1String(character));
    for (const QChar character : text) {
        if (character > u' ')
            caption += character;
        else if (!caption.isEmpty() && caption.back() > u' ')
            caption += u' ';
    }
}

struct Document {
    // Begins with one caption for the text before the first time tag, so back() is valid
    // throughout and fewer than two captions means that no time tag was read.
    std::vector<Caption> captions{Caption()};
    int duration = 0;

    /// `tag` is in lower case and without its angle brackets.
    bool ReadTag(const QString& tag)
    {
        static const QRegularExpression namePattern("^/?[a-z]*");
        const QString name = namePattern.match(tag).captured();
        QString& text = captions.back().text;
        if (name == u"time") {
            const QString begin = Attribute(tag, u"begin");
            // A time tag without a begin starts together with the caption before it.
            const auto start = begin.isEmpty() ? captions.back().start : ParseClockTime(begin);
            if (!start)
                return false;
            captions.push_back({*start, ParseClockTime(Attribute(tag, u"end"))});
        } else if (name == u"window") {
            duration = ParseClockTime(Attribute(tag, u"duration")).value_or(0);
        } else if (name == u"br" || name == u"p" || name == u"/p") {
            // The bool counts as 0 or 1, so this removes at most the one blank before the line
            // break.
            text.chop(text.endsWith(u' '));
            text += u'\n';
        } else if (QStringList{"b", "/b", "i", "/i", "u", "/u"}.contains(name)) {
            text += '<' + name + '>';
        }
        return true;
    }

    bool Read(QStringView text)
    {
        for (qsizetype open = text.indexOf(u'<'); open >= 0; open = text.indexOf(u'<')) {
            AppendText(captions.back().text, text.first(open));
            text = text.sliced(open + 1);
            // A comment may hold ">" and so runs to its own closer. ReadTag finds no name in it
            // and ignores it.
            const QStringView closer = text.startsWith(u"!--") ? QStringView(u"-->") : QStringView(u">");
            const qsizetype close = text.indexOf(closer);
            // A tag that is never closed ends the reading without failing it, and what was
            // collected before stays.
            if (close < 0)
                return true;
            if (!ReadTag(text.first(close).toString().toLower()))
                return false;
            text = text.sliced(close + closer.size());
        }
        AppendText(captions.back().text, text);
        return true;
    }
};

} // namespace

bool CRealTextParser::Parse(QStringView text)
{
    m_lines.clear();
    Document document;
    if (!text.contains(u"<time", Qt::CaseInsensitive) || !document.Read(text) || document.captions.size() < 2)
        return false;

    const int lastStart = document.captions.back().start;
    // With starts 0, 1000, 1000 and 5000 and a duration of 8000, the last caption ends at 8000,
    // both at 1000 end at 5000, and the first ends at 1000. An end written in the tag goes before
    // these.
    int nextStart = document.duration > lastStart ? document.duration : SaturateToInt(lastStart + kUsualWindowMs);
    int sharedStart = lastStart;
    for (auto caption = document.captions.rbegin(); caption != document.captions.rend(); ++caption) {
        // Captions that begin together also end together.
        if (caption->start != sharedStart)
            nextStart = std::exchange(sharedStart, caption->start);
        const QString words = TrimEntryText(caption->text, false).toString();
        if (words.isEmpty())
            continue;
        QString& line = m_lines[{caption->start, caption->end.value_or(nextStart)}];
        // Captions with the same times share one text. The walk is backward, so putting each in
        // front restores the document's order.
        line.prepend(line.isEmpty() ? words : words + '\n');
    }
    return true;
}

bool ReadRealText(CTextFile& file, CSimpleTextSubtitle& subtitle, int)
{
    QString text;
    while (const auto line = ReadFilledLine(file))
        text.append(u'\n').append(*line);

    CRealTextParser parser;
    if (!parser.Parse(text))
        return false;
    for (const auto& [times, line] : parser.ParsedSubtitles())
        subtitle.Append({HtmlTagsToOverrides(line), file.IsUnicodeText(), times.first, times.second});
    return !subtitle.entries.empty();
}
