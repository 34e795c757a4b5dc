/*
 * A table-driven QTranslator supplies Chinese texts for Qt's own dialogs, and three helpers write
 * dates in the interface language. Once installed, the translator is asked by Qt whenever a stock
 * text is looked up, and finds the row by context and English text. Both the translator and the
 * date helpers read CurrentUiLanguage() at each call and keep no copy of it, so a change of
 * language applies to the next text asked for. An empty QString is the shared answer for "keep the
 * toolkit's own text". FileListDateText narrows a proxy's cell down to a date and hands it to
 * FileDateText.
 */
#include "platform/ui/StockTexts.h"

#include "platform/ui/UiString.h"

#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileSystemModel>
#include <QLocale>
#include <QTranslator>

#include <array>
#include <cstring>

namespace {

/// The toolkit asks for its texts by their English texts, in the context of the class that shows them.
struct StockText {
    // Compared by its characters with the context that Qt passes, so it has to spell the toolkit's
    // class name exactly.
    const char* context;
    // The English member is the search key as well as a text: the ampersand, colon, line break and
    // placeholder count in the match. "&Open" and "Open" are therefore two rows.
    UiString text;
};

/// The standard buttons of message boxes and button boxes.
constexpr char kButtons[] = "QPlatformTheme";
/// The file dialog, its list's columns and the kinds of its entries.
constexpr char kFileDialog[] = "QFileDialog";
// A separate context from the dialog: the column titles are looked up under the model's class, so
// a row filed under kFileDialog would not be found for them.
constexpr char kFileList[] = "QFileSystemModel";
// The kinds shown in the type column, such as "%1 File", are looked up under the icon provider's
// class and not under the model's.
constexpr char kFileKinds[] = "QAbstractFileIconProvider";
/// The font and colour dialogs, and the names of writing systems and font styles that the font dialog lists.
constexpr char kFontDialog[] = "QFontDialog";
constexpr char kColourDialog[] = "QColorDialog";
// Style and writing system names come from the font database's context, although the user meets
// them in the font dialog.
constexpr char kFontNames[] = "QFontDatabase";

// The array's length is deduced from the rows, so a row can be added without changing a count. The
// order matters only between rows with equal context and English text, where the first one wins.
// The same English may stand under several contexts: "Open" is both a button and a title of the
// file dialog. A translation has to keep "%1", which the toolkit replaces with a name after the
// lookup, and an ampersand marks the letter of the keyboard shortcut, which the Chinese texts
// carry in brackets.
constexpr std::array kStockTexts{
    StockText{kButtons, {"OK", "确定", "確定"}},
    StockText{kButtons, {"&Yes", "是(&Y)", "是(&Y)"}},
    StockText{kButtons, {"&No", "否(&N)", "否(&N)"}},
    StockText{kButtons, {"Yes to &All", "全部是(&A)", "全部是(&A)"}},
    StockText{kButtons, {"N&o to All", "全部否(&O)", "全部否(&O)"}},
    StockText{kButtons, {"Cancel", "取消", "取消"}},
    StockText{kButtons, {"Apply", "应用", "套用"}},
    StockText{kButtons, {"Close", "关闭", "關閉"}},
    StockText{kButtons, {"Open", "打开", "開啟"}},
    StockText{kButtons, {"Save", "保存", "儲存"}},
    StockText{kButtons, {"Save All", "全部保存", "全部儲存"}},
    StockText{kButtons, {"Don't Save", "不保存", "不儲存"}},
    StockText{kButtons, {"Discard", "放弃", "捨棄"}},
    StockText{kButtons, {"Abort", "中止", "中止"}},
    StockText{kButtons, {"Retry", "重试", "重試"}},
    StockText{kButtons, {"Ignore", "忽略", "忽略"}},
    StockText{kButtons, {"Help", "帮助", "說明"}},
    StockText{kButtons, {"Reset", "重置", "重設"}},
    StockText{kButtons, {"Restore Defaults", "恢复默认值", "還原預設值"}},
    StockText{kFileDialog, {"Look in:", "查找范围：", "查詢位置："}},
    StockText{kFileDialog, {"File &name:", "文件名(&N)：", "檔案名稱(&N)："}},
    StockText{kFileDialog, {"Files of type:", "文件类型：", "檔案類型："}},
    StockText{kFileDialog, {"Directory:", "目录：", "目錄："}},
    StockText{kFileDialog, {"&Open", "打开(&O)", "開啟(&O)"}},
    StockText{kFileDialog, {"&Save", "保存(&S)", "儲存(&S)"}},
    StockText{kFileDialog, {"&Choose", "选择(&C)", "選擇(&C)"}},
    StockText{kFileDialog, {"Open", "打开", "開啟"}},
    StockText{kFileDialog, {"Save As", "另存为", "另存新檔"}},
    StockText{kFileDialog, {"Find Directory", "查找目录", "尋找目錄"}},
    StockText{kFileDialog, {"Back", "后退", "上一步"}},
    StockText{kFileDialog, {"Forward", "前进", "下一步"}},
    StockText{kFileDialog, {"Parent Directory", "上级目录", "上層目錄"}},
    StockText{kFileDialog, {"Create New Folder", "新建文件夹", "建立新資料夾"}},
    StockText{kFileDialog, {"List View", "列表视图", "清單檢視"}},
    StockText{kFileDialog, {"Detail View", "详细信息视图", "詳細資料檢視"}},
    StockText{kFileDialog, {"Go back", "后退", "上一步"}},
    StockText{kFileDialog, {"Go forward", "前进", "下一步"}},
    StockText{kFileDialog, {"Go to the parent directory", "转到上级目录", "移至上層目錄"}},
    StockText{kFileDialog, {"Create a New Folder", "新建文件夹", "建立新資料夾"}},
    StockText{kFileDialog, {"Change to list view mode", "切换到列表视图", "切換至清單檢視"}},
    StockText{kFileDialog, {"Change to detail view mode", "切换到详细信息视图", "切換至詳細資料檢視"}},
    StockText{kFileDialog, {"Recent Places", "最近访问的位置", "最近的位置"}},
    StockText{kFileDialog, {"Show &hidden files", "显示隐藏文件(&H)", "顯示隱藏檔案(&H)"}},
    StockText{kFileDialog, {"&New Folder", "新建文件夹(&N)", "新增資料夾(&N)"}},
    StockText{kFileDialog, {"New Folder", "新建文件夹", "新資料夾"}},
    StockText{kFileDialog, {"&Rename", "重命名(&R)", "重新命名(&R)"}},
    StockText{kFileDialog, {"&Delete", "删除(&D)", "刪除(&D)"}},
    StockText{kFileDialog, {"Delete", "删除", "刪除"}},
    StockText{kFileDialog, {"Are you sure you want to delete '%1'?", "确实要删除“%1”吗？", "確定要刪除「%1」嗎？"}},
    StockText{kFileDialog, {"All Files (*)", "所有文件 (*)", "所有檔案 (*)"}},
    StockText{
        kFileDialog,
        {"%1 already exists.\nDo you want to replace it?", "%1 已存在。\n要替换它吗?", "%1 已存在。\n要取代它嗎?"}},
    StockText{kFileDialog, {"Directories", "文件夹", "資料夾"}},
    StockText{kFileList, {"Name", "名称", "名稱"}},
    StockText{kFileList, {"Size", "大小", "大小"}},
    StockText{kFileList, {"Type", "类型", "類型"}},
    StockText{kFileList, {"Date Modified", "修改日期", "修改日期"}},
    StockText{kFileList, {"Computer", "计算机", "電腦"}},
    StockText{kFileKinds, {"Folder", "文件夹", "資料夾"}},
    StockText{kFileKinds, {"File", "文件", "檔案"}},
    StockText{kFileKinds, {"%1 File", "%1 文件", "%1 檔案"}},
    StockText{kFileKinds, {"Drive", "驱动器", "磁碟機"}},
    StockText{kFontDialog, {"Select Font", "选择字体", "選擇字型"}},
    StockText{kFontDialog, {"&Font", "字体(&F)", "字型(&F)"}},
    StockText{kFontDialog, {"Font st&yle", "字形(&Y)", "字型樣式(&Y)"}},
    StockText{kFontDialog, {"&Size", "大小(&S)", "大小(&S)"}},
    StockText{kFontDialog, {"Effects", "效果", "效果"}},
    StockText{kFontDialog, {"Stri&keout", "删除线(&K)", "刪除線(&K)"}},
    StockText{kFontDialog, {"&Underline", "下划线(&U)", "底線(&U)"}},
    StockText{kFontDialog, {"Sample", "示例", "範例"}},
    StockText{kFontDialog, {"Wr&iting System", "书写系统(&I)", "書寫系統(&I)"}},
    StockText{kColourDialog, {"Select Color", "选择颜色", "選擇色彩"}},
    StockText{kColourDialog, {"Hu&e:", "色调(&E)：", "色調(&E)："}},
    StockText{kColourDialog, {"&Sat:", "饱和度(&S)：", "飽和度(&S)："}},
    StockText{kColourDialog, {"&Val:", "亮度(&V)：", "亮度(&V)："}},
    StockText{kColourDialog, {"&Red:", "红(&R)：", "紅(&R)："}},
    StockText{kColourDialog, {"&Green:", "绿(&G)：", "綠(&G)："}},
    StockText{kColourDialog, {"Bl&ue:", "蓝(&U)：", "藍(&U)："}},
    StockText{kColourDialog, {"A&lpha channel:", "透明度(&L)：", "透明度(&L)："}},
    StockText{kColourDialog, {"&HTML:", "&HTML：", "&HTML："}},
    StockText{kColourDialog, {"&Basic colors", "基本颜色(&B)", "基本色彩(&B)"}},
    StockText{kColourDialog, {"&Custom colors", "自定义颜色(&C)", "自訂色彩(&C)"}},
    StockText{kColourDialog, {"&Add to Custom Colors", "添加到自定义颜色(&A)", "加入自訂色彩(&A)"}},
    StockText{kColourDialog, {"&Pick Screen Color", "拾取屏幕颜色(&P)", "選取螢幕色彩(&P)"}},
    StockText{kFontNames, {"Normal", "常规", "標準"}},
    StockText{kFontNames, {"Bold", "粗体", "粗體"}},
    StockText{kFontNames, {"Italic", "斜体", "斜體"}},
    StockText{kFontNames, {"Oblique", "倾斜", "傾斜"}},
    StockText{kFontNames, {"Light", "细体", "細體"}},
    StockText{kFontNames, {"Demi", "半粗", "半粗"}},
    StockText{kFontNames, {"Demi Bold", "半粗体", "半粗體"}},
    StockText{kFontNames, {"Black", "特粗", "特粗"}},
    StockText{kFontNames, {"Any", "任意", "任意"}},
    StockText{kFontNames, {"Latin", "拉丁文", "拉丁文"}},
    StockText{kFontNames, {"Greek", "希腊文", "希臘文"}},
    StockText{kFontNames, {"Cyrillic", "西里尔文", "斯拉夫文"}},
    StockText{kFontNames, {"Armenian", "亚美尼亚文", "亞美尼亞文"}},
    StockText{kFontNames, {"Hebrew", "希伯来文", "希伯來文"}},
    StockText{kFontNames, {"Arabic", "阿拉伯文", "阿拉伯文"}},
    StockText{kFontNames, {"Syriac", "叙利亚文", "敘利亞文"}},
    StockText{kFontNames, {"Thaana", "塔纳文", "塔安那文"}},
    StockText{kFontNames, {"Devanagari", "天城文", "天城文"}},
    StockText{kFontNames, {"Bengali", "孟加拉文", "孟加拉文"}},
    StockText{kFontNames, {"Gurmukhi", "古木基文", "古木基文"}},
    StockText{kFontNames, {"Gujarati", "古吉拉特文", "古吉拉特文"}},
    StockText{kFontNames, {"Oriya", "奥里亚文", "奧里亞文"}},
    StockText{kFontNames, {"Tamil", "泰米尔文", "坦米爾文"}},
    StockText{kFontNames, {"Telugu", "泰卢固文", "泰盧固文"}},
    StockText{kFontNames, {"Kannada", "卡纳达文", "卡納達文"}},
    StockText{kFontNames, {"Malayalam", "马拉雅拉姆文", "馬拉雅拉姆文"}},
    StockText{kFontNames, {"Sinhala", "僧伽罗文", "僧伽羅文"}},
    StockText{kFontNames, {"Thai", "泰文", "泰文"}},
    StockText{kFontNames, {"Lao", "老挝文", "寮文"}},
    StockText{kFontNames, {"Tibetan", "藏文", "藏文"}},
    StockText{kFontNames, {"Myanmar", "缅甸文", "緬甸文"}},
    StockText{kFontNames, {"Georgian", "格鲁吉亚文", "喬治亞文"}},
    StockText{kFontNames, {"Khmer", "高棉文", "高棉文"}},
    StockText{kFontNames, {"Simplified Chinese", "简体中文", "簡體中文"}},
    StockText{kFontNames, {"Traditional Chinese", "繁体中文", "繁體中文"}},
    StockText{kFontNames, {"Japanese", "日文", "日文"}},
    StockText{kFontNames, {"Korean", "韩文", "韓文"}},
    StockText{kFontNames, {"Vietnamese", "越南文", "越南文"}},
    StockText{kFontNames, {"Symbol", "符号", "符號"}},
    StockText{kFontNames, {"Ogham", "欧甘文", "歐甘文"}},
    StockText{kFontNames, {"Runic", "卢恩文", "盧恩文"}},
    StockText{kFontNames, {"N'Ko", "西非书面文字", "西非書面文字"}},
};

// Answers from the table in memory, so no translation file is loaded. It holds no state of its
// own.
class CStockTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    // Returns a null QString for "not found", on which Qt asks the next translator and at last
    // uses the source text. The disambiguation and the plural number are ignored, so a row serves
    // each use of its text within a context. For example, context "QPlatformTheme" with source
    // "&Yes" reaches the second row, and Tr picks its text for the language in force.
    QString translate(const char* context, const char* source, const char* /*disambiguation*/, int /*n*/) const override
    {
        // An empty answer leaves the English text, as the toolkit has it.
        if (!context || !source || CurrentUiLanguage() == UiLanguage::English)
            return {};
        // Both strings are compared by content, since Qt passes pointers of its own. The scan is
        // linear, which suits a table of this size, and it stops at the first match.
        for (const auto& [textContext, text] : kStockTexts)
            if (std::strcmp(textContext, context) == 0 && std::strcmp(text.english, source) == 0)
                return Tr(text);
        // A text that the table lacks stays in English, beside translated ones in the same dialog.
        return {};
    }

    // The base class judges by its loaded file and would report empty here.
    // QCoreApplication::installTranslator would then return false and send no LanguageChange
    // event.
    bool isEmpty() const override { return false; }
};

} // namespace

// One call is enough for the life of the application: a later change of language needs no new
// translator, and each further call would add another one.
void InstallStockTexts(QCoreApplication& application)
{
    // The application is the translator's parent and deletes it. Qt asks the translator installed
    // last first, so one installed after this takes precedence for texts that both know.
    application.installTranslator(new CStockTexts(&application));
}

QString FileDateText(const QDateTime& modified)
{
    // An invalid time, as for a file whose date cannot be read, gives the same empty answer as
    // English.
    if (CurrentUiLanguage() == UiLanguage::English || !modified.isValid())
        return {};
    // Both Chinese scripts share this form. Month, day and hour have no leading zero, the minutes
    // have two digits, and the hours run from 0 to 23: five past two in the afternoon of 7 March
    // 2021 gives "2021/3/7 14:05".
    return modified.toString(QStringLiteral("yyyy/M/d H:mm"));
}

QString LongDateText(const QDateTime& time)
{
    // English takes its own path because there the form of the date belongs to the user's region
    // and not to the interface language.
    if (CurrentUiLanguage() == UiLanguage::English) {
        // Default-constructed, so it is the application's default locale, which is the system's
        // unless QLocale::setDefault has set another.
        const QLocale locale;
        // Date and time are formatted apart, because the long form of a time would add seconds and
        // the time zone.
        return locale.toString(time.date(), QLocale::LongFormat) + ' ' +
               locale.toString(time.time(), QLocale::ShortFormat);
    }
    // The toolkit's Chinese short time names a period of the day that it cannot write: the hours run to 24 instead.
    const QLocale locale = CurrentUiLanguage() == UiLanguage::SimplifiedChinese
                               ? QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China)
                               : QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    // The words of the date come from the chosen locale, the time from a fixed pattern that does
    // not depend on it: 14:05 stays "14:05" and five past nine is "9:05". A language other than
    // English and Simplified Chinese takes the Traditional Chinese locale.
    return locale.toString(time.date(), QLocale::LongFormat) + ' ' + time.time().toString(QStringLiteral("H:mm"));
}

// The index has to belong to the proxy. Its column is tested before the mapping, so the proxy must
// keep the file model's column order for kFileDateColumn to mean the date.
QString FileListDateText(const QAbstractProxyModel& proxy, const QModelIndex& index, int role)
{
    // Views ask for many roles of each cell, so the others leave here before the cast and the file
    // lookup.
    if (role != Qt::DisplayRole || index.column() != kFileDateColumn)
        return {};
    // Null when the proxy has no source model or one of another type. A proxy over a second proxy
    // also counts as another type, since only the direct source is looked at.
    const auto* files = qobject_cast<const QFileSystemModel*>(proxy.sourceModel());
    // QFileSystemModel accepts only indexes of its own, hence mapToSource. In English the date is
    // still read, and FileDateText then answers with an empty text.
    return files ? FileDateText(files->lastModified(proxy.mapToSource(index))) : QString();
}
