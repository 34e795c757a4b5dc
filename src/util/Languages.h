#pragma once

// Language codes, names and locale identifiers. Every look-up takes the first row that matches, so "de" gives "ger";
// stored language choices rely on that. Codes may be in any case, and characters after the third (or second) are
// ignored. What is unknown gives an empty text or 0.

#include <QString>

#include <span>
#include <string_view>

using LCID = uint32_t;

/// The locale of the code "---".
inline constexpr LCID kNoSubtitlesLcid = 0xFFFFFFFF;

struct Language {
    const char* names; ///< English, in UTF-8; alternatives are joined by ';'.
    std::string_view iso6392;
    std::string_view iso6391;
    LCID lcid;
};

std::span<const Language> LanguageTable();

LCID LcidOfIso6392(QAnyStringView code);
/// The first of the language's names.
QString LanguageNameOfIso6392(QAnyStringView code);
QString Iso6391OfIso6392(QAnyStringView code);
QString Iso6392OfIso6391(QAnyStringView code);
/// Takes any of the language's names, in any case.
QString Iso6392OfLanguageName(const QString& name);
