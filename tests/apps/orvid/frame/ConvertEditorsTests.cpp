/*
 * Drives the editors for chapters, attachments and properties through their real controls on an
 * offscreen screen. Values go in through the dialogs' members or widgets, and the checks read back
 * the enabled state of the OK button, the stored members or the rows. Where an editor is expected
 * to complain, a timer closes the message box, which would otherwise hold the test in its modal
 * loop.
 */
#include "apps/orvid/dialogs/ConvertEditors.h"
#include "support/OffscreenApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr REFERENCE_TIME kUnitsPerMs = 10'000;

/// Answers each message box that opens, and counts them.
class MessageBoxCloser {
public:
    MessageBoxCloser()
    {
        // The timer also fires inside the event loop that a modal box runs, so the box can be
        // ended while the call that opened it is still waiting.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++shown;
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(10);
    }
    int shown = 0;

private:
    QTimer m_timer;
};

/// The editors on Qt's offscreen screen.
class ConvertEditors : public testing::Test {
protected:
    OwnOffscreenApplication<QApplication> application{"Melodra"};
};

} // namespace

TEST_F(ConvertEditors, AChapterIsConfirmedOnlyWithATimeThatIsTaken)
{
    struct Case {
        const char* text;
        std::optional<REFERENCE_TIME> start;
    };
    // The number after the point counts milliseconds, so "0:1:2.5" is 62'005 ms. 2'000'000'000
    // hours still fit 32 bits, but at 36'000'000'000 units an hour they make 7.2e19, past the
    // 9.2e18 that a 64-bit time holds.
    const Case cases[] = {
        {"0:1:2", std::nullopt},
        {"1:2", std::nullopt},
        {"", std::nullopt},
        {"0:1:2.5", 62'005 * kUnitsPerMs},
        {"01:02:03.456", ((3600 + 120 + 3) * 1000 + 456) * kUnitsPerMs},
        {" 1: 2: 3. 4", ((3600 + 120 + 3) * 1000 + 4) * kUnitsPerMs},
        // Numbers too large for their fields, and a time too large for its type.
        {"0:0:0.99999999999", std::nullopt},
        {"2000000000:0:0.0", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert_edit::ParseChapterTime(c.text), c.start) << c.text;
        CConvertChapDlg dialog;
        dialog.m_time = c.text;
        dialog.m_name = "Intro";
        dialog.show();
        dialog.Commands().UpdateControls();
        EXPECT_EQ(dialog.OkButton().isEnabled(), c.start.has_value()) << c.text;
        // Even a valid time does not enable the button once the name is empty.
        dialog.NameEdit().clear();
        dialog.Commands().UpdateControls();
        EXPECT_FALSE(dialog.OkButton().isEnabled()) << c.text << " without a name";
    }
    EXPECT_EQ(convert_edit::ChapterTimeText(((3600 + 120 + 3) * 1000 + 456) * kUnitsPerMs), "01:02:03.456");
}

TEST_F(ConvertEditors, ADescriptionIsStoredWithLineFeeds)
{
    // A CR LF pair becomes one line feed, not two, and the blank and line feed at the end are cut.
    EXPECT_EQ(convert_edit::StoredDescription("one\r\ntwo\rthree\nfour \n"), "one\ntwo\nthree\nfour");
    CConvertResDlg dialog;
    dialog.m_name = "cover.png";
    dialog.m_mime = "image/png";
    dialog.show();
    dialog.NameEdit().setText("  cover.png ");
    dialog.DescEdit().setPlainText("first line\nsecond line\n");
    dialog.accept();
    EXPECT_EQ(dialog.m_name, "cover.png");
    EXPECT_EQ(dialog.m_mime, "image/png");
    EXPECT_EQ(dialog.m_desc, "first line\nsecond line");
    // The four types that attachments most often have are offered whatever the system knows.
    for (const char* type :
         {"application/octet-stream", "application/zip", "application/rar", "application/x-truetype-font"})
        EXPECT_GE(dialog.MimeBox().findText(type), 0) << type;
}

TEST_F(ConvertEditors, PropertyKeysAreCountedAfterTrimming)
{
    MessageBoxCloser boxes;
    CConvertPropsDlg dialog(false);
    dialog.show();
    QStringList offered;
    for (int i = 0; i < dialog.KeyBox().count(); ++i)
        offered << dialog.KeyBox().itemText(i);
    EXPECT_EQ(offered, QStringList({"AUTH", "CPYR", "DESC", "RTNG", "TITL"}));

    // With its blanks the key has six characters, without them four; it is taken without a box.
    // "TITLE" still has five after trimming and brings up the only box.
    dialog.KeyBox().setEditText(" TITL ");
    dialog.ValueEdit().setText(" A Song ");
    dialog.SetFromControls();
    dialog.KeyBox().setEditText("TITLE");
    dialog.ValueEdit().setText("ignored");
    dialog.SetFromControls();
    EXPECT_EQ(boxes.shown, 1);
    // A value of nothing but blanks leaves no entry in the stored map.
    dialog.StoreRow("AUTH", "   ");
    dialog.accept();
    EXPECT_EQ(dialog.m_properties, (QMap<QString, QString>{{"TITL", "A Song"}}));
}

TEST_F(ConvertEditors, AStreamsLanguageThatIsNoCodeIsDroppedWhenTheEditorOpens)
{
    MessageBoxCloser boxes;
    CConvertPropsDlg dialog(true);
    // Set before the dialog is shown, because the rows are filled and checked on opening. The
    // two-letter "en" is dropped with one message; the three-letter "eng" is accepted below.
    dialog.m_properties = {{"LANG", "en"}, {"NAME", "Commentary"}};
    dialog.show();
    EXPECT_EQ(boxes.shown, 1);
    EXPECT_EQ(dialog.Rows(), (QMap<QString, QString>{{"NAME", "Commentary"}}));
    dialog.StoreRow("LANG", "eng");
    EXPECT_EQ(dialog.Rows().value("LANG"), "eng");
}
