#pragma once

#include <QString>

#include <map>
#include <optional>

/// The colour names that subtitles may use, in lower case, with their 0xRRGGBB values.
const std::map<QString, uint32_t>& NamedColorMap();

/// 0xRRGGBB, which is not a `COLORREF`. The name may be in any case.
std::optional<uint32_t> FindNamedColor(const QString& name);
