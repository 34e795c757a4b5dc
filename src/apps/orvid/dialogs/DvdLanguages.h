#pragma once

#include <cstdint>
#include <span>

/// A language the DVD navigator can be asked to prefer: a Windows locale identifier and its English name.
struct DvdLanguageRow {
    uint32_t lcid;
    const char* name;
};

/// "Default" (0) first, then the languages in the order the page lists them.
std::span<const DvdLanguageRow> DvdLanguageRows();
