/*
 * Turns a language number into a library's file name or into the language that the interface uses.
 * `SetLanguage` stores what `SetUiLanguage` returns, not the number it was given, so the setting
 * follows the language in use.
 */
#include "settings/Language.h"

#include "settings/Settings.h"

#include <algorithm>

namespace {

constexpr const char* kLanguageLibraries[] = {
    "orvresources.fr.dll", "orvresources.de.dll", "orvresources.ru.dll", "orvresources.tr.dll", "orvresources.cz.dll",
    "orvresources.es.dll", "orvresources.hu.dll", "orvresources.kr.dll", "orvresources.pl.dll", "orvresources.ua.dll",
    "orvresources.it.dll", "orvresources.sk.dll", "orvresources.sc.dll", "orvresources.tc.dll",
};

} // namespace

QString GetLanguageDllName(int index)
{
    if (index < 1 || index > int(std::size(kLanguageLibraries)))
        return {};
    // Numbers start at 1, so 14 takes the last entry, at index 13.
    return QString::fromLatin1(kLanguageLibraries[index - 1]);
}

bool IsBuiltInLanguage(int index)
{
    return std::ranges::find(kBuiltInLanguages, UiLanguage(index)) != std::end(kBuiltInLanguages);
}

void SetLanguage(AppSettings& settings, int index)
{
    // Simplified and Traditional Chinese are built in; the other libraries are not shipped.
    settings.InterfaceLanguage = SetUiLanguage(IsBuiltInLanguage(index) ? UiLanguage(index) : UiLanguage::English);
}
