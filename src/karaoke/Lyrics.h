#pragma once

// The timed text of a song: lines, and inside a line the words that a karaoke fill sweeps over.

#include <QString>

#include <optional>
#include <vector>

/// Seconds from the start of the song.
using LyricTime = double;

struct LyricWord {
    LyricTime start = 0;
    LyricTime end = 0;
    QString text;
};

struct LyricLine {
    LyricTime start = 0;
    /// The start of the next line when the file gives no end; the last line lasts `kLastLineSeconds`.
    LyricTime end = 0;
    QString text;
    /// Empty when the file times only whole lines; then the fill moves evenly over the line.
    std::vector<LyricWord> words;

    /// How much of the line has been sung at `time`: 0 before it, 1 after it.
    double SungFraction(LyricTime time) const;
};

struct Lyrics {
    static constexpr LyricTime kLastLineSeconds = 5;

    QString title;
    QString artist;
    /// Sorted by start; no two with the same start and text.
    std::vector<LyricLine> lines;

    bool IsEmpty() const { return lines.empty(); }
    /// The line whose start is the latest not after `time`; none before the first.
    std::optional<size_t> LineAt(LyricTime time) const;
    /// The first time after `time` at which the line shown changes: the next line's start, or the end of the last
    /// line's stay; none when nothing changes any more.
    std::optional<LyricTime> NextLineChange(LyricTime time) const;
    /// Whether a line is shown at `time`: the one of `LineAt`, until `kLastLineSeconds` after its end.
    bool LineShown(LyricTime time) const;
};

/// An LRC file: "[mm:ss.xx]" tags before each line (several for a repeated line), "<mm:ss.xx>" word times inside one,
/// and the "ti", "ar" and "offset" tags. Empty when no line has a time.
std::optional<Lyrics> ParseLrc(QStringView text);

/// A karaoke script: `karaoke.add('start', 'end', 'text', 'durations')` lines, where the durations in milliseconds go
/// with the characters of the text, or with the groups written in brackets; and `karaoke.songname` and
/// `karaoke.singer`. Empty when it has no such line.
std::optional<Lyrics> ParseKsc(QStringView text);
