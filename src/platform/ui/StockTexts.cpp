#include "platform/ui/StockTexts.h"

#include "platform/ui/UiString.h"

#include <QCoreApplication>
#include <QTranslator>

#include <array>
#include <cstring>

namespace {

/// The toolkit asks for the texts of its standard buttons in this context, by their English texts.
constexpr char kButtonContext[] = "QPlatformTheme";

constexpr std::array kButtonTexts{
    UiString{"OK", "确定", "確定"},
    UiString{"&Yes", "是(&Y)", "是(&Y)"},
    UiString{"&No", "否(&N)", "否(&N)"},
    UiString{"Yes to &All", "全部是(&A)", "全部是(&A)"},
    UiString{"N&o to All", "全部否(&O)", "全部否(&O)"},
    UiString{"Cancel", "取消", "取消"},
    UiString{"Apply", "应用", "套用"},
    UiString{"Close", "关闭", "關閉"},
    UiString{"Open", "打开", "開啟"},
    UiString{"Save", "保存", "儲存"},
    UiString{"Save All", "全部保存", "全部儲存"},
    UiString{"Don't Save", "不保存", "不儲存"},
    UiString{"Discard", "放弃", "捨棄"},
    UiString{"Abort", "中止", "中止"},
    UiString{"Retry", "重试", "重試"},
    UiString{"Ignore", "忽略", "忽略"},
    UiString{"Help", "帮助", "說明"},
    UiString{"Reset", "重置", "重設"},
    UiString{"Restore Defaults", "恢复默认值", "還原預設值"},
};

class CStockTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* /*disambiguation*/, int /*n*/) const override
    {
        // An empty answer leaves the English text, as the toolkit has it.
        if (!context || !source || std::strcmp(context, kButtonContext) != 0 ||
            CurrentUiLanguage() == UiLanguage::English)
            return {};
        for (const UiString& text : kButtonTexts)
            if (std::strcmp(text.english, source) == 0)
                return Tr(text);
        return {};
    }

    bool isEmpty() const override { return false; }
};

} // namespace

void InstallStockTexts(QCoreApplication& application)
{
    application.installTranslator(new CStockTexts(&application));
}
