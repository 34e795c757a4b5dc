/*
 * Turns the text header of a YUV4MPEG2 stream into sizes, rate and chroma, then walks the file to
 * find where each frame's planes begin. ReadY4mHeader comes first: its result gives the plane size
 * by which IndexY4mFrames steps, and its byte count tells where the frames start. Both take their
 * lines through LineAt, so a line whose end does not come early enough stops either one. No state
 * is kept between calls.
 */
#include "platform/stock/capture/Y4mStream.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

constexpr std::string_view kSignature = "YUV4MPEG2";
constexpr std::string_view kFrameMark = "FRAME";
/// Rates outside these a camera does not give.
constexpr double kLowestRate = 0.1;
constexpr double kHighestRate = 1000;

// The whole text has to be the number: "30" gives 30, while "30a", an empty text, a leading plus
// or a value too large for an int gives nothing.
std::optional<int> ParseInt(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

Y4mChroma ChromaOf(std::string_view tag)
{
    // Whole tags are compared, not their beginnings, so that "420p10" ends as Other instead of
    // passing for 8-bit 4:2:0.
    if (tag == "420" || tag == "420jpeg" || tag == "420mpeg2" || tag == "420paldv")
        return Y4mChroma::Planar420;
    if (tag == "422")
        return Y4mChroma::Planar422;
    return Y4mChroma::Other;
}

/// Reads "N:D" into a rate; false for a malformed one or a zero denominator.
bool ReadRate(std::string_view text, Y4mHeader& header)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::optional<int> numerator = ParseInt(text.substr(0, colon));
    const std::optional<int> denominator = ParseInt(text.substr(colon + 1));
    if (!numerator || !denominator || *numerator <= 0 || *denominator <= 0)
        return false;
    header.rateNumerator = *numerator;
    header.rateDenominator = *denominator;
    return true;
}

/// Applies one tag of the header line; false for one that is malformed.
bool ReadTag(std::string_view tag, Y4mHeader& header)
{
    const std::string_view value = tag.substr(1);
    switch (tag.front()) {
    case 'W':
        // A value that is no number leaves the width as it was. If that is still the initial 0,
        // the bounds check in ReadY4mHeader refuses the header.
        if (const std::optional<int> width = ParseInt(value))
            header.width = *width;
        return true;
    case 'H':
        if (const std::optional<int> height = ParseInt(value))
            header.height = *height;
        return true;
    case 'F':
        return ReadRate(value, header);
    case 'C':
        header.chroma = ChromaOf(value);
        return true;
    default:
        // Interlacing, aspect and extensions tell nothing a camera gives.
        return true;
    }
}

/// The line at the start of `bytes`, without its end; empty when there is no end within the longest line.
std::optional<std::string_view> LineAt(std::span<const uint8_t> bytes)
{
    const size_t length = std::min(bytes.size(), kY4mLongestLine);
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    const void* end = std::memchr(begin, '\n', length);
    if (!end)
        return std::nullopt;
    // The view points into the caller's bytes, so it holds only until that buffer is refilled or
    // freed.
    return std::string_view(begin, size_t(static_cast<const char*>(end) - begin));
}

} // namespace

size_t Y4mHeader::FrameBytes() const
{
    const size_t luma = size_t(width) * size_t(height);
    // Odd sides round up so that the last column and row keep their chroma: 5x3 in 4:2:0 takes 15
    // + 2 * (3 * 2) = 27 bytes.
    const size_t chromaWidth = size_t(width + 1) / 2;
    const size_t chromaHeight = chroma == Y4mChroma::Planar420 ? size_t(height + 1) / 2 : size_t(height);
    return luma + 2 * chromaWidth * chromaHeight;
}

int64_t Y4mHeader::FrameLength() const
{
    // Multiplying first, in 64 bits, keeps the precision, and the division drops the fraction:
    // 30000:1001 gives 333666. The numerator must not be 0, which ReadY4mHeader ensures for the
    // headers it returns.
    return int64_t(10'000'000) * rateDenominator / rateNumerator;
}

std::optional<Y4mHeader> ReadY4mHeader(std::span<const uint8_t> head, size_t& headerBytes)
{
    headerBytes = 0;
    const std::optional<std::string_view> line = LineAt(head);
    if (!line || !line->starts_with(kSignature))
        return std::nullopt;
    Y4mHeader header;
    std::string_view rest = line->substr(kSignature.size());
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        const std::string_view tag = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        // In " W640 H480" the leading space makes the first tag empty. ReadTag looks at the first
        // character, so empty tags must not reach it.
        if (!tag.empty() && !ReadTag(tag, header))
            return std::nullopt;
    }
    // Without a rate tag both parts are still 0; the denominator is raised to 1 so that nothing is
    // divided by 0, and the numerator check below refuses the header.
    const double rate = double(header.rateNumerator) / std::max(header.rateDenominator, 1);
    if (header.width < 2 || header.height < 2 || header.width > kY4mLargestSide || header.height > kY4mLargestSide ||
        header.rateNumerator == 0 || rate < kLowestRate || rate > kHighestRate)
        return std::nullopt;
    headerBytes = line->size() + 1;
    return header;
}

std::vector<int64_t> IndexY4mFrames(const Y4mHeader& header, int64_t firstFrame, int64_t fileSize,
                                    const std::function<size_t(int64_t, std::span<uint8_t>)>& read)
{
    std::vector<int64_t> frames;
    const auto frameBytes = int64_t(header.FrameBytes());
    std::vector<uint8_t> line(kY4mLongestLine);
    int64_t offset = firstFrame;
    while (offset < fileSize) {
        const size_t got = read(offset, line);
        const std::optional<std::string_view> mark = LineAt(std::span(line).first(got));
        if (!mark || !mark->starts_with(kFrameMark))
            break;
        const int64_t planes = offset + int64_t(mark->size()) + 1;
        // A frame counts only when all its planes are in the file. For 640x480 in 4:2:0 with a
        // plain "FRAME" line at 60, the planes start at 66 and the next line is looked for at
        // 460866.
        if (fileSize - planes < frameBytes)
            break;
        frames.push_back(planes);
        offset = planes + frameBytes;
    }
    return frames;
}
