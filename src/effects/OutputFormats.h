#pragma once

// The kinds of file that the record pane and the screen-capture pane record to.

#include <iterator>

/// The output formats: label, the recorder's kind. The extension is the label's first three letters. The stored
/// choice is the index, so an entry keeps its place.
struct OutputFormat {
    const char* label;
    const char* kind;
};
inline constexpr OutputFormat kOutputFormats[] = {
    {"WMV (Windows Media Video 8 + WMA 2)", "WMV2"},
    {"AVI (XviD/MPEG-4 ISO + MP3)", "XVID"},
    {"AVI (H.264/MPEG-4 AVC + MP3)", "H264"},
    {"FLV (H.264/MPEG-4 AVC + AAC)", "FLV "},
};

/// The stored choice is taken modulo the count of formats, as a mask: the count is a power of two.
inline constexpr int kOutputFormatMask = int(std::size(kOutputFormats)) - 1;
static_assert((int(std::size(kOutputFormats)) & kOutputFormatMask) == 0);
/// The stored choice while none is stored: FLV.
inline constexpr int kDefaultOutputFormat = 3;
