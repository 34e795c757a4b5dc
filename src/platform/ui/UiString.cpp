/*
 * Looks up interface texts and the ANSI code page by language in one table. SetUiLanguage stores
 * the current language in an atomic, which Tr reads at each call, so a QString made earlier keeps
 * its old language.
 */
#include "platform/ui/UiString.h"

#include "platform/base/CodePage.h"

#include <atomic>

namespace {

struct LanguageFacts {
    UiLanguage language;
    const char* UiString::*text;
    CodePage codePage;
};

constexpr LanguageFacts kLanguages[] = {
    {UiLanguage::English, &UiString::english, CodePage::Western},
    {UiLanguage::SimplifiedChinese, &UiString::simplified, CodePage::Gbk},
    {UiLanguage::TraditionalChinese, &UiString::traditional, CodePage::Big5},
};

std::atomic<UiLanguage> g_language = UiLanguage::English;

const LanguageFacts& FactsOf(UiLanguage language)
{
    const auto* found = std::ranges::find(kLanguages, language, &LanguageFacts::language);
    // The first row answers for a number that no row has, so English must stay first.
    return found != std::end(kLanguages) ? *found : kLanguages[0];
}

} // namespace

QString Tr(const UiString& text)
{
    return Tr(text, CurrentUiLanguage());
}

QString Tr(const UiString& text, UiLanguage language)
{
    const char* translated = text.*FactsOf(language).text;
    return QString::fromUtf8(translated ? translated : text.english);
}

UiLanguage CurrentUiLanguage()
{
    return g_language;
}

UiLanguage SetUiLanguage(UiLanguage language)
{
    // Storing the row's language, not the argument, keeps g_language within the table: 5 is stored
    // and returned as English, 0.
    const LanguageFacts& facts = FactsOf(language);
    g_language = facts.language;
    SetAnsiCodePage(facts.codePage);
    return facts.language;
}
