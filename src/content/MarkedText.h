#pragma once

#include <optional>
#include <string_view>

struct MarkedText {
    std::string_view inside;
    std::string_view rest; ///< What follows the end marker.
};

/// The text between the first start marker and the next end marker; empty unless both are found.
constexpr std::optional<MarkedText> ExtractBetweenA(std::string_view text, std::string_view start, std::string_view end)
{
    const size_t opening = text.find(start);
    if (opening == text.npos)
        return std::nullopt;
    text.remove_prefix(opening + start.size());
    const size_t closing = text.find(end);
    if (closing == text.npos)
        return std::nullopt;
    return MarkedText{text.substr(0, closing), text.substr(closing + end.size())};
}
