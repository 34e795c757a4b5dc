#include "settings/Language.h"

#include "settings/Settings.h"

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
    return QString::fromLatin1(kLanguageLibraries[index - 1]);
}

void SetLanguage(AppSettings& settings, int index)
{
    // Simplified and Traditional Chinese are built in; the other libraries are not shipped.
    const auto wanted = UiLanguage(index);
    const bool builtIn = wanted == UiLanguage::SimplifiedChinese || wanted == UiLanguage::TraditionalChinese;
    settings.InterfaceLanguage = SetUiLanguage(builtIn ? wanted : UiLanguage::English);
}
