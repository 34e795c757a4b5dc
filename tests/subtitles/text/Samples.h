/*
 * Turns a parsed text subtitle into a list of printable lines, so that a test can compare it with
 * the lines stored in a sample.
 */
#pragma once

#include "subtitles/text/SimpleTextSubtitle.h"
#include "support/Printers.h"

#include <gmock/gmock.h>

using Lines = std::vector<QString>;

/// Each entry as "start-end text".
inline Lines Describe(const CSimpleTextSubtitle& subtitle, bool keepTags = true)
{
    Lines lines;
    for (int i = 0; i < std::ssize(subtitle.entries); ++i) {
        // Both times are asked for at 25 frames a second, the rate that the samples' entries are
        // stated for.
        const QString times = QString("%1-%2 ").arg(subtitle.EntryStartTime(i, 25)).arg(subtitle.EntryEndTime(i, 25));
        lines.push_back(times + subtitle.GetStrW(i, keepTags));
    }
    return lines;
}

inline bool OpenText(CSimpleTextSubtitle& subtitle, std::string_view text)
{
    return subtitle.OpenFromMemory(AsBytes(text), kDefaultCharSet, "test");
}

struct Sample {
    const char* name;
    std::string_view text;
    Lines entries; ///< At 25 frames a second.
};

/// A file of every format.
const std::vector<Sample>& Samples();
const Sample& SampleNamed(std::string_view name);
