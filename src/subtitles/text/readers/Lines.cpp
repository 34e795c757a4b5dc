#include "subtitles/text/readers/Lines.h"

#include "subtitles/text/EntryText.h"
#include "util/TextScanner.h"

#include <climits>
#include <cmath>

std::optional<QString> ReadTrimmedLine(CTextFile& file)
{
    auto line = file.ReadString();
    if (!line)
        return std::nullopt;
    const QStringView trimmed = TrimEntryText(*line, file.IsUnicodeText());
    return trimmed.size() == line->size() ? line : trimmed.toString();
}

std::optional<QString> ReadFilledLine(CTextFile& file)
{
    auto line = ReadTrimmedLine(file);
    while (line && line->isEmpty())
        line = ReadTrimmedLine(file);
    return line;
}

bool FileContains(CTextFile& file, QStringView marker, Qt::CaseSensitivity sensitivity)
{
    const size_t start = file.GetPosition();
    auto line = file.ReadString();
    while (line && !line->contains(marker, sensitivity))
        line = file.ReadString();
    file.Seek(start);
    return line.has_value();
}

ScannedFields ScanFields(QStringView line, QStringView pattern)
{
    ScannedFields fields;
    TextScanner in(line);
    for (const QChar& item : pattern) {
        if (item == u'#') {
            const auto number = in.Int();
            if (!number)
                break;
            fields.numbers.push_back(*number);
            ++fields.count;
        } else if (item == u'?') {
            if (!in.AnyCharacter())
                break;
            ++fields.count;
        } else if (item == u' ') {
            in.SkipSpace();
        } else if (!in.Literal({&item, 1})) {
            break;
        }
    }
    return fields;
}

QStringView TextAfter(QStringView line, char16_t mark, int count)
{
    for (; count > 0; --count) {
        const qsizetype at = line.indexOf(mark);
        if (at < 0)
            return {};
        line = line.sliced(at + 1);
    }
    return line;
}

int SaturateToInt(int64_t value)
{
    return int(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int ClockTime(int hours, int minutes, int seconds, int64_t milliseconds)
{
    return SaturateToInt(((int64_t(hours) * 60 + minutes) * 60 + seconds) * 1000 + milliseconds);
}

std::optional<int> ParseClockTime(QStringView text)
{
    constexpr double kUnits[] = {1000, 60'000, 3'600'000, 86'400'000};
    auto fields = text.split(u':');
    if (fields.size() > std::ssize(kUnits))
        return std::nullopt;

    double milliseconds = 0;
    for (size_t unit = 0; !fields.empty(); ++unit) {
        bool read = false;
        milliseconds += fields.takeLast().toDouble(&read) * kUnits[unit];
        if (!read || !(milliseconds >= 0))
            return std::nullopt;
    }
    return int(std::min<double>(std::round(milliseconds), INT_MAX));
}
