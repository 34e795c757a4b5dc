#pragma once

#include <QString>

#include <optional>

namespace ssf {
class Definition;
}

/// The text that an ssf subtitle shows, as an entry holds it ("\N" for a line break); none for another definition or
/// a subtitle without a text.
std::optional<QString> SsfSubtitleText(const ssf::Definition& subtitle);
