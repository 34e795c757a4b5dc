#pragma once

// What the readers share for taking lines and times apart.

#include "subtitles/text/TextFile.h"

#include <QVarLengthArray>

std::optional<QString> ReadTrimmedLine(CTextFile& file);
/// The next line that is not blank, trimmed.
std::optional<QString> ReadFilledLine(CTextFile& file);
/// Whether the rest of the file holds `marker`. The file's position stays.
bool FileContains(CTextFile& file, QStringView marker, Qt::CaseSensitivity sensitivity);

struct ScannedFields {
    int count = 0; ///< Of the numbers and characters that were read before the first mismatch.
    QVarLengthArray<int, 8> numbers;
};

/// Matches the start of a line. In the pattern '#' is a number, '?' any character and a blank any white space.
ScannedFields ScanFields(QStringView line, QStringView pattern);

/// What follows the `count`th `mark`; empty when there are fewer.
QStringView TextAfter(QStringView line, char16_t mark, int count);

int SaturateToInt(int64_t value);
/// In milliseconds, saturated.
int ClockTime(int hours, int minutes, int seconds, int64_t milliseconds = 0);
/// Reads "[[[days:]hours:]minutes:]seconds[.fraction]" as milliseconds.
std::optional<int> ParseClockTime(QStringView text);
