/*
 * Switches the interface language and checks that translated texts and the ANSI code page follow
 * it.
 */
#include "platform/base/CodePage.h"
#include "platform/ui/UiString.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

TEST(UiString, TextAndCodePageFollowTheLanguage)
{
    constexpr UiString kOpen{"Open", "打开", "開啟"};
    // Has an English text alone, which must come back in each language.
    constexpr UiString kUntranslated{"DVD"};
    // Outside the named languages. `SetUiLanguage` returns the language that it really put in
    // force, here English, and the code page follows that one.
    constexpr UiLanguage kUnknown{15};
    const struct {
        UiLanguage asked;
        UiLanguage inForce;
        QString text;
        CodePage codePage;
    } cases[] = {
        {UiLanguage::SimplifiedChinese, UiLanguage::SimplifiedChinese, "打开", CodePage::Gbk},
        {UiLanguage::TraditionalChinese, UiLanguage::TraditionalChinese, "開啟", CodePage::Big5},
        {kUnknown, UiLanguage::English, "Open", CodePage::Western},
    };
    for (const auto& expected : cases) {
        EXPECT_EQ(SetUiLanguage(expected.asked), expected.inForce);
        EXPECT_EQ(Tr(kOpen), expected.text);
        EXPECT_EQ(Tr(kUntranslated), "DVD");
        EXPECT_EQ(AnsiCodePage(), expected.codePage);
    }
}
