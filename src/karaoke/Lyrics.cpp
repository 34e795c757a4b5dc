/*
 * Parses LRC and KSC text into lines timed in seconds, and tells which line is current at a time
 * and how much of it is sung. Both parsers collect lines in file order, some still without an end,
 * and pass them to `Finish`, which sorts them and fills in the gaps. The queries rely on that:
 * `LineAt` bisects the starts, and `LineShown` and `NextLineChange` build on it. Rows that can't
 * be read are skipped, and a parser returns nothing only when no line is left.
 */
#include "karaoke/Lyrics.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

/// "mm:ss", "mm:ss.x" up to "mm:ss.xxx", or "mm:ss:xx"; minutes may be any number of digits.
std::optional<LyricTime> ReadClock(QStringView text)
{
    static const QRegularExpression clock(QStringLiteral(R"(^\s*(\d{1,4}):(\d{1,2})(?:[.:](\d{1,3}))?\s*$)"));
    const QRegularExpressionMatch match = clock.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    const int seconds = match.capturedView(2).toInt();
    if (seconds >= 60)
        return std::nullopt;
    const QStringView fraction = match.capturedView(3);
    // The number of digits sets the scale: "01:02.5" is 62.5 s, while "01:02.05" is 62.05 s.
    const double part = fraction.isEmpty() ? 0 : fraction.toInt() / std::pow(10.0, double(fraction.size()));
    return match.capturedView(1).toInt() * 60.0 + seconds + part;
}

/// Gives lines without an end the start of the next line, and puts them in order.
Lyrics Finish(Lyrics lyrics)
{
    // Stable, so that lines with the same start keep their order in the file. `std::unique` below
    // compares neighbours only and therefore has to come after the sort.
    std::stable_sort(lyrics.lines.begin(), lyrics.lines.end(),
                     [](const LyricLine& a, const LyricLine& b) { return a.start < b.start; });
    lyrics.lines.erase(
        std::unique(lyrics.lines.begin(), lyrics.lines.end(),
                    [](const LyricLine& a, const LyricLine& b) { return a.start == b.start && a.text == b.text; }),
        lyrics.lines.end());
    for (size_t i = 0; i < lyrics.lines.size(); ++i) {
        LyricLine& line = lyrics.lines[i];
        const LyricTime next =
            i + 1 < lyrics.lines.size() ? lyrics.lines[i + 1].start : line.start + Lyrics::kLastLineSeconds;
        // An end no later than the start counts as missing. Lines starting at 10 and 14 without
        // ends get 14 and 14 + `kLastLineSeconds`; an end that a script gave is kept, even if it
        // overlaps the next line.
        if (line.end <= line.start)
            line.end = std::max(next, line.start);
        // The last word borrows the line's end, which must be settled first.
        if (!line.words.empty() && line.words.back().end <= line.words.back().start)
            line.words.back().end = line.end;
    }
    return lyrics;
}

/// Splits "<00:01.00>One <00:01.50>two" into timed words; the text without the tags comes back in `plain`.
std::vector<LyricWord> ReadWordTimes(QStringView text, LyricTime lineStart, QString& plain)
{
    static const QRegularExpression tag(QStringLiteral(R"(<(\d{1,4}:\d{1,2}(?:[.:]\d{1,3})?)>)"));
    std::vector<LyricWord> words;
    qsizetype from = 0;
    std::optional<LyricTime> pending;
    // Files the text since the last tag under that tag's time. Text before the first tag starts
    // with the line, and text after an unreadable tag joins the word before it if no time has been
    // read yet. An end of 0 means that it is still unknown.
    const auto close = [&](qsizetype until) {
        const QString piece = text.sliced(from, until - from).toString();
        plain += piece;
        if (pending && !piece.isEmpty())
            words.push_back({*pending, 0, piece});
        else if (!piece.isEmpty() && words.empty())
            words.push_back({lineStart, 0, piece});
        else if (!piece.isEmpty())
            words.back().text += piece;
    };
    for (QRegularExpressionMatchIterator it = tag.globalMatch(text.toString()); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        close(match.capturedStart());
        if (const std::optional<LyricTime> time = ReadClock(match.capturedView(1))) {
            // A tag also ends the word before it, so one that closes the row gives the last word
            // its end: "<00:01.00>One <00:01.50>two<00:02.00>" yields 1.0 to 1.5 and 1.5 to 2.0.
            if (!words.empty() && words.back().end <= words.back().start)
                words.back().end = *time;
            pending = time;
        }
        from = match.capturedEnd();
    }
    close(text.size());
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i].end <= words[i].start)
            words[i].end = words[i + 1].start;
    // Word times are only worth keeping when a tag gave some.
    return words.size() > 1 || pending ? words : std::vector<LyricWord>{};
}

/// The text between the quotes of a script's string, with its doubled quotes undone.
std::vector<QString> ReadQuotedArguments(QStringView text)
{
    std::vector<QString> arguments;
    // Whatever lies outside quotes is skipped, so a comma inside a string splits nothing. A string
    // without a closing quote runs to the end of the text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\'')
            continue;
        QString value;
        for (++i; i < text.size(); ++i) {
            // The doubled quote is tested first; otherwise its first half would end the string,
            // and 'it''s' would come back as two arguments.
            if (text[i] == u'\'' && i + 1 < text.size() && text[i + 1] == u'\'')
                value += text[++i];
            else if (text[i] == u'\'')
                break;
            else
                value += text[i];
        }
        arguments.push_back(value);
    }
    return arguments;
}

/// The units that one duration each goes with: a bracketed group, or one character.
std::vector<QString> SplitSungUnits(QStringView text)
{
    std::vector<QString> units;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'[') {
            const qsizetype close = text.indexOf(u']', i + 1);
            // "[la]x" gives "la" and "x". A bracket that is never closed falls through and becomes
            // a unit of its own.
            if (close > i) {
                units.push_back(text.sliced(i + 1, close - i - 1).toString());
                i = close;
                continue;
            }
        }
        // A character outside the basic plane takes two code units; split apart, it would use up
        // two durations and break the count in `ReadKscLine`.
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            units.push_back(text.sliced(i, 2).toString());
            ++i;
            continue;
        }
        units.push_back(QString(text[i]));
    }
    return units;
}

// Takes start, end, text and, optionally, comma-separated durations in milliseconds. Unusable
// clock times reject the line, but unusable durations only cost it its words, and `SungFraction`
// then fills it evenly.
std::optional<LyricLine> ReadKscLine(const std::vector<QString>& arguments)
{
    if (arguments.size() < 3)
        return std::nullopt;
    const std::optional<LyricTime> start = ReadClock(arguments[0]);
    const std::optional<LyricTime> end = ReadClock(arguments[1]);
    if (!start || !end || *end < *start)
        return std::nullopt;
    LyricLine line{.start = *start, .end = *end};
    const std::vector<QString> units = SplitSungUnits(arguments[2]);
    for (const QString& unit : units)
        line.text += unit;
    const QStringList durations = arguments.size() > 3 ? arguments[3].split(u',', Qt::SkipEmptyParts) : QStringList();
    if (durations.size() != qsizetype(units.size()))
        return line;
    LyricTime at = *start;
    for (size_t i = 0; i < units.size(); ++i) {
        bool ok = false;
        const int milliseconds = durations[qsizetype(i)].trimmed().toInt(&ok);
        if (!ok || milliseconds < 0) {
            line.words.clear();
            return line;
        }
        // Durations are laid end to end from the line's start: "300,400" on a line starting at 10
        // gives 10.0 to 10.3 and 10.3 to 10.7.
        line.words.push_back({at, at + milliseconds / 1000.0, units[i]});
        at += milliseconds / 1000.0;
    }
    return line;
}

} // namespace

double LyricLine::SungFraction(LyricTime time) const
{
    // Testing the start before the end also covers a line of no length: it is 0 at its start and 1
    // after it, and the division below never sees a zero span.
    if (time <= start)
        return 0;
    if (time >= end)
        return 1;
    if (words.empty())
        return (time - start) / (end - start);
    // Each word takes its share of the characters, and fills over its own time.
    const auto total = double(std::max<qsizetype>(text.size(), 1));
    // With "ab" sung from 10 to 11 and "cd" from 11 to 13 in a line "abcd" that ends at 13, time
    // 12 gives 0.5 + 0.5 * 0.5 = 0.75. Between words the fill stands still.
    double sung = 0;
    for (const LyricWord& word : words) {
        const double share = double(word.text.size()) / total;
        if (time >= word.end)
            sung += share;
        else if (time > word.start && word.end > word.start)
            sung += share * (time - word.start) / (word.end - word.start);
    }
    // `ParseLrc` trims the line's text but not its words, so their shares can add up to more than
    // 1.
    return std::clamp(sung, 0.0, 1.0);
}

std::optional<size_t> Lyrics::LineAt(LyricTime time) const
{
    const auto after = std::upper_bound(lines.begin(), lines.end(), time,
                                        [](LyricTime t, const LyricLine& line) { return t < line.start; });
    if (after == lines.begin())
        return std::nullopt;
    return size_t(after - lines.begin() - 1);
}

bool Lyrics::LineShown(LyricTime time) const
{
    const std::optional<size_t> index = LineAt(time);
    return index && time <= lines[*index].end + kLastLineSeconds;
}

std::optional<LyricTime> Lyrics::NextLineChange(LyricTime time) const
{
    const std::optional<size_t> index = LineAt(time);
    const size_t next = index ? *index + 1 : 0;
    std::optional<LyricTime> change;
    if (next < lines.size())
        change = lines[next].start;
    // The same test as in `LineShown`; change both together, or a line's going will be announced
    // at the wrong time. If the next line starts earlier than that, its start wins.
    if (index && time <= lines[*index].end + kLastLineSeconds) {
        const LyricTime gone = lines[*index].end + kLastLineSeconds;
        if (!change || gone < *change)
            change = gone;
    }
    return change;
}

std::optional<Lyrics> ParseLrc(QStringView text)
{
    // A line sung more often than this is shown at its first times only: each time copies the line.
    constexpr size_t kMostTimesOfALine = 64;
    Lyrics lyrics;
    double offsetSeconds = 0;
    for (QStringView row : text.split(u'\n')) {
        row = row.trimmed();
        std::vector<LyricTime> starts;
        // Each "[...]" that leads the row.
        for (qsizetype close = 0; row.startsWith(u'[') && (close = row.indexOf(u']')) > 0;
             row = row.sliced(close + 1)) {
            const QStringView tag = row.sliced(1, close - 1);
            if (const std::optional<LyricTime> time = ReadClock(tag)) {
                // Times past the limit are dropped, but their tags are still cut from the row and
                // don't show up in the text.
                if (starts.size() < kMostTimesOfALine)
                    starts.push_back(*time);
            } else if (const qsizetype colon = tag.indexOf(u':'); colon > 0) {
                const QStringView key = tag.first(colon).trimmed();
                const QString value = tag.sliced(colon + 1).trimmed().toString();
                if (key.compare(u"ti", Qt::CaseInsensitive) == 0)
                    lyrics.title = value;
                else if (key.compare(u"ar", Qt::CaseInsensitive) == 0)
                    lyrics.artist = value;
                else if (key.compare(u"offset", Qt::CaseInsensitive) == 0)
                    offsetSeconds = value.toInt() / 1000.0;
            }
        }
        // "[00:10][00:50]La" adds two lines, and a row without a time adds none. A time with no
        // text adds an empty line, which ends the one before it.
        for (const LyricTime start : starts) {
            LyricLine line{.start = start};
            line.words = ReadWordTimes(row, start, line.text);
            line.text = line.text.trimmed();
            lyrics.lines.push_back(std::move(line));
        }
    }
    if (lyrics.lines.empty())
        return std::nullopt;
    // A positive offset shows the lines earlier.
    for (LyricLine& line : lyrics.lines) {
        // Shifting waits until all rows are read, so the offset tag may stand anywhere; 500 moves
        // a start of 10 to 9.5. It comes before `Finish`, which derives the missing ends from the
        // shifted starts.
        line.start = std::max(0.0, line.start - offsetSeconds);
        for (LyricWord& word : line.words) {
            word.start = std::max(0.0, word.start - offsetSeconds);
            word.end = std::max(0.0, word.end - offsetSeconds);
        }
    }
    return Finish(std::move(lyrics));
}

std::optional<Lyrics> ParseKsc(QStringView text)
{
    static const QRegularExpression property(QStringLiteral(R"(^karaoke\.(songname|singer)\s*:?=\s*'(.*)'\s*;?$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The group is greedy and runs to the row's last closing parenthesis, so parentheses within
    // the lyrics are kept.
    static const QRegularExpression add(QStringLiteral(R"(^karaoke\.add\s*\((.*)\)\s*;?$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    Lyrics lyrics;
    for (QStringView row : text.split(u'\n')) {
        // This also strips the carriage return of Windows line ends.
        row = row.trimmed();
        if (const QRegularExpressionMatch match = property.match(row.toString()); match.hasMatch()) {
            const QString value = match.captured(2).replace(QStringLiteral("''"), QStringLiteral("'"));
            (match.capturedView(1).compare(u"singer", Qt::CaseInsensitive) == 0 ? lyrics.artist : lyrics.title) = value;
        } else if (const QRegularExpressionMatch call = add.match(row.toString()); call.hasMatch()) {
            if (std::optional<LyricLine> line = ReadKscLine(ReadQuotedArguments(call.capturedView(1))))
                lyrics.lines.push_back(std::move(*line));
        }
    }
    if (lyrics.lines.empty())
        return std::nullopt;
    return Finish(std::move(lyrics));
}
