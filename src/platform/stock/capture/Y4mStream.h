#pragma once

// A YUV4MPEG2 stream in a file: its header line, then frames, each a "FRAME" line and the planes. The file camera reads
// it; only 8-bit 4:2:0 and 4:2:2 are pictures it can give.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class Y4mChroma {
    Planar420,
    Planar422,
    Other, ///< A stream the camera cannot give, such as 4:4:4 or more than 8 bits.
};

struct Y4mHeader {
    int width = 0;
    int height = 0;
    int rateNumerator = 0;
    int rateDenominator = 0;
    Y4mChroma chroma = Y4mChroma::Planar420;

    /// The bytes of the planes of one frame.
    size_t FrameBytes() const;
    /// 100 ns units a frame lasts.
    int64_t FrameLength() const;
};

/// The longest header or frame line read.
inline constexpr size_t kY4mLongestLine = 1024;
/// The largest picture side taken.
inline constexpr int kY4mLargestSide = 8192;

/// Reads the header line from the start of `head`, which holds at least the whole line when the file does. Empty when
/// it is no YUV4MPEG2 header, lacks a size or rate, or gives a size or rate out of bounds; `headerBytes` is then 0.
std::optional<Y4mHeader> ReadY4mHeader(std::span<const uint8_t> head, size_t& headerBytes);

/// Where each frame's planes start in a file, found by reading it through `read` (offset, buffer: the bytes read).
/// A frame cut short or a line that is no "FRAME" line ends the list.
std::vector<int64_t> IndexY4mFrames(const Y4mHeader& header, int64_t firstFrame, int64_t fileSize,
                                    const std::function<size_t(int64_t, std::span<uint8_t>)>& read);
