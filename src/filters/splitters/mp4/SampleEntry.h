#pragma once

// The entries of a track's "stsd" box, which say how its samples are coded.

#include "filters/splitters/mp4/Box.h"
#include "filters/splitters/mp4/SampleTable.h"
#include "platform/graph/FormatBlocks.h"

#include <QString>

#include <variant>

namespace mp4 {

enum class TrackKind { Other, Video, Audio, Text, SubPicture };

struct VisualEntry {
    uint16_t width = 0;
    uint16_t height = 0;
    Bytes avcRecord;
};

struct SoundEntry {
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    uint32_t sampleRate = 0;
    SoundBlock block; ///< Zeros unless it is one of QuickTime's longer entries.
};

struct Rgba {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;
};

/// The characters from `start` up to, and without, `end`.
struct TextRange {
    uint16_t start = 0;
    uint16_t end = 0;
};

struct TextStyle {
    TextRange range;
    uint16_t fontId = 0;
    uint8_t face = 0; ///< Bold, italic and underlined, from bit 0 up.
    uint8_t size = 0;
    Rgba color;
};

/// 3GPP timed text.
struct TimedTextEntry {
    bool isKaraokeByLine = false;
    bool isVertical = false;
    int8_t horizontalJustification = 0;
    int8_t verticalJustification = 0;
    Rgba background;
    RECT box;
    TextStyle style;
    QString font = "Arial";
};

/// QuickTime text, whose styles we do not show.
struct PlainTextEntry {};

/// What the "esds" box of an MPEG-4 entry holds.
struct DecoderConfig {
    uint8_t objectType = 0;
    uint32_t averageBitRate = 0;
    Bytes specificInfo;
};

struct SampleEntry {
    uint32_t type = 0;
    std::variant<std::monostate, VisualEntry, SoundEntry, TimedTextEntry, PlainTextEntry> details;
    std::optional<DecoderConfig> config;
};

/// An entry that is cut, or of a kind that we do not know, has no details.
SampleEntry ReadSampleEntry(const Box& box, TrackKind kind);

// Records that text samples hold too.

TextRange ReadTextRange(ByteReader& in);
TextStyle ReadTextStyle(ByteReader& in);
RECT ReadTextBox(ByteReader& in);

} // namespace mp4
