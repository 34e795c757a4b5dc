/*
 * Puts the yes/no question, the notice box and the toolkit's own dialogs on screen and compares
 * what they show with literal texts. The fixture owns the application object and the owner window
 * that the boxes hang from. A question blocks its caller, so `Ask` answers it from a timer that
 * fires while the box is open, and leaves a copy of what the box showed in the fixture for the
 * test to read afterwards. The language tests go through `InEachLanguage`, which installs the
 * stock texts, sets the interface language and then lets the test build its dialogs.
 */
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/StockTexts.h"
#include "platform/ui/UiString.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace {

class MessageBoxes : public testing::Test {
protected:
    /// Asks the question and lets `answer` act on the box once it shows; what the user saw is kept.
    bool Ask(const std::function<void(QMessageBox&)>& answer)
    {
        // `AskYesNo` does not return until the box is closed, so the answer has to come from an
        // event handled meanwhile. The timer lives in this stack frame, which outlasts the box.
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // An early tick may find no modal box, or one that is not visible yet. Returning
            // leaves the timer running, so the next tick 10 ms later tries again.
            if (!box || !box->isVisible())
                return;
            // Stopped before the answer, so that no later tick can find the box again and answer
            // it twice.
            user.stop();
            // Copied while the box is still open: the answer closes it, and the test reads these
            // members after `Ask` has returned.
            m_icon = box->icon();
            m_title = box->windowTitle();
            m_text = box->text();
            m_buttons = box->standardButtons();
            answer(*box);
        });
        user.start(10);
        return AskYesNo(&m_owner, QStringLiteral("Careful"), QStringLiteral("Really?"));
    }

    /// Puts the toolkit's own texts in and runs `check` for each case, in the interface language that it names.
    template <typename Case>
    void InEachLanguage(std::initializer_list<Case> cases, const std::function<void(const Case&)>& check)
    {
        // The texts go into the application before a dialog of any case exists, since the dialogs
        // read their captions as they are built.
        InstallStockTexts(m_application);
        for (const Case& test : cases) {
            // The language is not tied to the fixture and outlives the test. The lists of cases
            // end with English, which is therefore what the next test finds.
            SetUiLanguage(test.language);
            SCOPED_TRACE(testing::Message() << "language " << int(test.language));
            check(test);
        }
    }

    int m_argumentCount = 0;
    // `QApplication` keeps a reference to the argument count, so the count is declared before it
    // and destroyed after it. The owner follows both, because no widget may be built before the
    // application.
    QApplication m_application{m_argumentCount, nullptr};
    QWidget m_owner;
    // `NoIcon` until the first question, so a box that was never seen cannot pass for a warning.
    QMessageBox::Icon m_icon = QMessageBox::NoIcon;
    QString m_title;
    QString m_text;
    QMessageBox::StandardButtons m_buttons;
};

} // namespace

TEST_F(MessageBoxes, AskYesNoIsAWarningThatAnswersYesOnlyWhenYesIsChosen)
{
    // One question, answered by four routes. A click on Yes must give true; No, Enter and Escape
    // must all give false, so a hasty key press never agrees to anything.
    const struct {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        bool yes;
    } kCases[] = {
        {"Yes", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, true},
        {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, false},
        {"Enter takes the default",
         [](QMessageBox& box) {
             // Sent to the box itself and not to a button, so the box has to press its default
             // button. The expected false therefore proves that the default is not Yes.
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(&box, &enter);
         },
         false},
        {"Escape", [](QMessageBox& box) { box.reject(); }, false},
    };
    m_owner.show();
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Ask(test.answer), test.yes);
        EXPECT_EQ(m_icon, QMessageBox::Warning);
        EXPECT_EQ(m_title, "Careful");
        EXPECT_EQ(m_text, "Really?");
        EXPECT_EQ(m_buttons, QMessageBox::Yes | QMessageBox::No);
    }
}

TEST_F(MessageBoxes, ShowNoticeReturnsAtOnceAndTheBoxGoesWhenClosed)
{
    m_owner.show();
    ShowNotice(m_owner, QStringLiteral("Careful"), QStringLiteral("It failed."), QStringLiteral("failure"));

    // The object name given to `ShowNotice` finds the box, and searching direct children alone
    // also proves that the owner is its parent. `QPointer` turns null when the box is destroyed,
    // which the last check depends on.
    const QPointer box = m_owner.findChild<QMessageBox*>(QStringLiteral("failure"), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), "Careful");
    EXPECT_EQ(box->text(), "It failed.");
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);

    box->button(QMessageBox::Ok)->click();
    // The box's deletion is posted, not done during the click, and no event loop runs here.
    // Without this line the pointer would still be set at the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(box);
}

TEST_F(MessageBoxes, StockButtonsSpeakTheInterfaceLanguageOfTheMomentTheBoxIsMade)
{
    struct Case {
        UiLanguage language;
        QString yes, no, ok, cancel;
    };
    InEachLanguage<Case>({Case{UiLanguage::SimplifiedChinese, "是(&Y)", "否(&N)", "确定", "取消"},
                          Case{UiLanguage::TraditionalChinese, "是(&Y)", "否(&N)", "確定", "取消"},
                          Case{UiLanguage::English, "&Yes", "&No", "OK", "Cancel"}},
                         [&](const Case& test) {
                             // Both boxes are built after the language is set. The whole text is
                             // compared, mnemonic included: Chinese puts the marked Latin letter
                             // in brackets, as in 是(&Y), while OK and Cancel carry none.
                             QMessageBox box(QMessageBox::Warning, "Careful", "Really?",
                                             QMessageBox::Yes | QMessageBox::No);
                             EXPECT_EQ(box.button(QMessageBox::Yes)->text(), test.yes);
                             EXPECT_EQ(box.button(QMessageBox::No)->text(), test.no);
                             QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
                             EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), test.ok);
                             EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), test.cancel);
                         });
}

TEST_F(MessageBoxes, TheToolkitsFileDialogSpeaksTheInterfaceLanguage)
{
    struct Case {
        UiLanguage language;
        QString lookIn, open, name, modified, folders, date;
    };
    InEachLanguage<Case>(
        {Case{UiLanguage::SimplifiedChinese, "查找范围：", "打开(&O)", "名称", "修改日期", "文件夹", "2026/1/2 15:04"},
         Case{UiLanguage::TraditionalChinese, "查詢位置：", "開啟(&O)", "名稱", "修改日期", "資料夾", "2026/1/2 15:04"},
         Case{UiLanguage::English, "Look in:", "&Open", "Name", "Date Modified", "Directories", ""}},
        [&](const Case& test) {
            QFileDialog dialog(nullptr, QString(), QDir::tempPath());
            // The children looked up by name below belong to the toolkit's own dialog; a native
            // one would not have them.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
            // A failed `ASSERT` leaves this lambda only, so the remaining languages are still
            // checked.
            ASSERT_TRUE(lookIn);
            EXPECT_EQ(lookIn->text(), test.lookIn);
            const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_TRUE(buttons);
            EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), test.open);
            const auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_TRUE(list && list->model());
            // Column 0 of the file model is the name and column 3 the date of the last change.
            // Size and type, which lie between them, are not checked.
            EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), test.name);
            EXPECT_EQ(list->model()->headerData(3, Qt::Horizontal).toString(), test.modified);
            // A folder's dialog offers one kind of entry.
            dialog.setFileMode(QFileDialog::Directory);
            const auto* kinds = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_TRUE(kinds);
            EXPECT_EQ(kinds->currentText(), test.folders);
            // In both Chinese cases month and day have no leading zero and the hour counts to 24:
            // 2 January 2026 at 15:04 gives 2026/1/2 15:04.
            EXPECT_EQ(FileDateText(QDateTime(QDate(2026, 1, 2), QTime(15, 4))), test.date);
            // A file's properties write its date out in full, in Chinese with no word of English.
            if (test.language != UiLanguage::English) {
                // Only the date itself and the absence of Latin letters are checked, so the
                // weekday or time around it may be worded freely.
                const QString longDate = LongDateText(QDateTime(QDate(2026, 1, 2), QTime(15, 4)));
                EXPECT_TRUE(longDate.contains(QStringLiteral("2026年1月2日"))) << longDate.toStdString();
                EXPECT_FALSE(longDate.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                    << longDate.toStdString();
            }
        });
}

TEST_F(MessageBoxes, TheToolkitsFontAndColourDialogsSpeakTheInterfaceLanguage)
{
    struct Case {
        UiLanguage language;
        // `chinese` is the name of the writing system Simplified Chinese as each interface
        // language writes it, not the name of the interface language.
        QString fontTitle, effects, writingSystem, chinese, colourTitle, red;
    };
    InEachLanguage<Case>(
        {Case{UiLanguage::SimplifiedChinese, "选择字体", "效果", "书写系统(&I)", "简体中文", "选择颜色", "红(&R)："},
         Case{UiLanguage::TraditionalChinese, "選擇字型", "效果", "書寫系統(&I)", "簡體中文", "選擇色彩", "紅(&R)："},
         Case{UiLanguage::English, "Select Font", "Effects", "Wr&iting System", "Simplified Chinese", "Select Color",
              "&Red:"}},
        [&](const Case& test) {
            QFontDialog font;
            font.setOption(QFontDialog::DontUseNativeDialog);
            EXPECT_EQ(font.windowTitle(), test.fontTitle);
            // Captions are gathered from labels and group boxes alike, so a caption passes
            // wherever the dialog shows it. A failure prints the whole list.
            QStringList captions;
            for (const QLabel* label : font.findChildren<QLabel*>())
                captions << label->text();
            for (const QGroupBox* group : font.findChildren<QGroupBox*>())
                captions << group->title();
            EXPECT_TRUE(captions.contains(test.effects)) << captions.join(", ").toStdString();
            EXPECT_TRUE(captions.contains(test.writingSystem)) << captions.join(", ").toStdString();
            // The dialog has several combo boxes, and one of them lists the writing systems.
            // Collecting the entries of all of them avoids depending on which one it is.
            QStringList systems;
            for (const QComboBox* box : font.findChildren<QComboBox*>())
                for (int i = 0; i < box->count(); ++i)
                    systems << box->itemText(i);
            EXPECT_TRUE(systems.contains(test.chinese)) << systems.join(", ").toStdString();

            QColorDialog colour;
            colour.setOption(QColorDialog::DontUseNativeDialog);
            EXPECT_EQ(colour.windowTitle(), test.colourTitle);
            QStringList labels;
            for (const QLabel* label : colour.findChildren<QLabel*>())
                labels << label->text();
            // Matched whole, with the mnemonic and the colon, which is the full-width one in
            // Chinese.
            EXPECT_TRUE(labels.contains(test.red)) << labels.join(", ").toStdString();
        });
}
