#include "platform/base/CodePage.h"
#include "platform/ui/UiString.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

TEST(UiString, TextAndCodePageFollowTheLanguage)
{
    constexpr UiString kOpen{"Open", "打开", "開啟"};
    constexpr UiString kUntranslated{"DVD"};
    constexpr Language kUnknown{15};
    const struct {
        Language asked;
        Language inForce;
        QString text;
        CodePage codePage;
    } cases[] = {
        {Language::SimplifiedChinese, Language::SimplifiedChinese, "打开", CodePage::Gbk},
        {Language::TraditionalChinese, Language::TraditionalChinese, "開啟", CodePage::Big5},
        {kUnknown, Language::English, "Open", CodePage::Western},
    };
    for (const auto& expected : cases) {
        EXPECT_EQ(SetUiLanguage(expected.asked), expected.inForce);
        EXPECT_EQ(Tr(kOpen), expected.text);
        EXPECT_EQ(Tr(kUntranslated), "DVD");
        EXPECT_EQ(AnsiCodePage(), expected.codePage);
    }
}
