#include "platform/ui/UiString.h"

#include "platform/base/CodePage.h"

#include <atomic>

namespace {

struct LanguageFacts {
    Language language;
    const char* UiString::*text;
    CodePage codePage;
};

constexpr LanguageFacts kLanguages[] = {
    {Language::English, &UiString::english, CodePage::Western},
    {Language::SimplifiedChinese, &UiString::simplified, CodePage::Gbk},
    {Language::TraditionalChinese, &UiString::traditional, CodePage::Big5},
};

std::atomic<Language> g_language = Language::English;

const LanguageFacts& FactsOf(Language language)
{
    const auto* found = std::ranges::find(kLanguages, language, &LanguageFacts::language);
    return found != std::end(kLanguages) ? *found : kLanguages[0];
}

} // namespace

QString Tr(const UiString& text)
{
    return Tr(text, UiLanguage());
}

QString Tr(const UiString& text, Language language)
{
    const char* translated = text.*FactsOf(language).text;
    return QString::fromUtf8(translated ? translated : text.english);
}

Language UiLanguage()
{
    return g_language;
}

Language SetUiLanguage(Language language)
{
    const LanguageFacts& facts = FactsOf(language);
    g_language = facts.language;
    SetAnsiCodePage(facts.codePage);
    return facts.language;
}
