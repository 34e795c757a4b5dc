// The Go To and pan-and-scan presets dialogs and the resync bar, driven through their fields and buttons.

#include "apps/orvid/bars/PlayerResyncBar.h"
#include "apps/orvid/dialogs/GoToDlg.h"
#include "apps/orvid/dialogs/PPageSubStyle.h"
#include "apps/orvid/dialogs/PnSPresetsDlg.h"
#include "apps/orvid/dialogs/SubtitleStylesDlg.h"
#include "settings/Persistence.h"
#include "subtitles/render/RenderedTextSubtitle.h"
#include "support/Fixtures.h"
#include "support/OffscreenApplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Being a namespace-scope variable, this registers the environment before the tests run.
// GoogleTest then owns the object and sets it up ahead of the first test, so the tests here need
// not make an application of their own.
const testing::Environment* const kApplication =
    testing::AddGlobalTestEnvironment(new OffscreenApplication<QApplication>);

} // namespace

TEST(GoTo, ReadsUpToFourNumbersFromTheRight)
{
    // From the right the numbers are milliseconds, seconds, minutes and hours, whatever separates
    // them: "1:30" is 1 second and 30 ms, and the fifth number of "0:0:1:0:5" is ignored. 75
    // seconds pass when nothing stands to their left, but 75 minutes after an hour are refused.
    // 597 hours are 2,149,200,000 ms, just over what an int holds.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"01:23:45.678", 5'025'678},
        {"90", 90},
        {"1:30", 1'030},
        {"0:0:1:0:5", 60'005},
        {"1:75:00.0", std::nullopt},
        {"75.5", 75'005},
        {"", 0},
        {"00:00:99999999999", std::nullopt}, // a run too long for an int
        {"597:00:00.000", std::nullopt},     // fields that fit, a sum that does not
    };
    for (const auto& [text, ms] : cases)
        EXPECT_EQ(CGoToDlg::ParseTime(text), ms) << text;
}

TEST(GoTo, ReadsAFrameAndItsRate)
{
    using Error = CGoToDlg::FrameText::Error;
    const CGoToDlg::FrameText good = CGoToDlg::ParseFrame("250, 25.000");
    EXPECT_EQ(good.error, Error::None);
    // Frame 250 at 25 a second starts at 10,000 ms, and the time given is one past it. The dialog
    // cuts fractions when it turns a time into a frame, so the extra millisecond keeps a time that
    // was cut from showing the frame before.
    EXPECT_EQ(CGoToDlg::FrameTime(good.frame, good.rate), 10'001);
    EXPECT_EQ(good.rateText, "25.000");
    EXPECT_EQ(CGoToDlg::ParseFrame("250").error, Error::Text);
    EXPECT_EQ(CGoToDlg::ParseFrame("99999999999, 25").error, Error::Text);
    // A rate of zero is told apart from unreadable text, and what was typed is kept for storing.
    const CGoToDlg::FrameText zero = CGoToDlg::ParseFrame("250, 0");
    EXPECT_EQ(zero.error, Error::FrameRate);
    EXPECT_EQ(zero.rateText, "0") << "stored all the same";
    // This would be 4,000,000,000 seconds, far more milliseconds than an int holds, so there is no
    // time to give.
    EXPECT_EQ(CGoToDlg::FrameTime(2'000'000'000, 0.5), std::nullopt);
}

TEST(GoTo, ShowsFullHoursAndKeepsWhatWasUsed)
{
    // The dialogs below share this file and run in order: the last one relies on the rate and the
    // choice of field that the second one stored.
    Profile profile = Profile::InIniFile(ScratchPath("goto.ini"));
    {
        CGoToDlg dialog(61 * 3'600'000 + 5, 25, profile);
        EXPECT_EQ(dialog.TimeEdit().text(), "61:00:00.005");
        // 219,600.005 seconds at 25 frames each are 5,490,000.125, cut to a whole frame.
        EXPECT_EQ(dialog.FrameEdit().text(), "5490000, 25.000");
        dialog.OnGoTime();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.PositionMs(), 61 * 3'600'000 + 5) << "Go! on the untouched text stays";
    }
    {
        CGoToDlg dialog(1000, 0, profile);
        EXPECT_EQ(dialog.FrameEdit().text(), "") << "no rate typed yet";
        dialog.FrameEdit().setText("50, 29.97");
        dialog.OnGoFrame();
        // 50 / 29.97 is 1668.35 ms, cut to 1668 and raised by one. At 1669 ms the frame is 50.02,
        // so it reads as 50 again, whereas 1668 ms would give 49.
        EXPECT_EQ(dialog.PositionMs(), 1669);
    }
    EXPECT_EQ(profile.ReadString(kSettingsSection, "fps"), "29.97");
    // The default of -1 tells a missing key from a stored value.
    EXPECT_EQ(profile.ReadInt(kSettingsSection, "gotoluf", -1), 1);
    CGoToDlg dialog(2000, 0, profile);
    // No rate is given here, so the stored 29.97 is used and shown with three decimals. Two
    // seconds are 59.94 frames, cut to 59.
    EXPECT_EQ(dialog.FrameEdit().text(), "59, 29.970");
    EXPECT_EQ(dialog.FrameEdit().selectedText(), "59") << "the frame field was used last";
    // A negative position stands for none, so the time field stays empty instead of showing zero.
    CGoToDlg nowhere(-1, 25, profile);
    EXPECT_EQ(nowhere.TimeEdit().text(), "");
}

TEST(PnSPresets, FieldsButtonsAndWhatIsStored)
{
    CPnSPresetsDlg dialog;
    dialog.SetPresets({"Wide,0.5,0.5,1.333,1.0", "Other,0.1,0.2,1,1"});
    EXPECT_EQ(dialog.Field(0).text(), "Wide");
    // The fields show four decimals, whereas the presets made below are stored with three.
    EXPECT_EQ(dialog.Field(3).text(), "1.3330");
    EXPECT_EQ(dialog.Field(4).text(), "1.0000");
    EXPECT_FALSE(dialog.UpButton().isEnabled());
    EXPECT_TRUE(dialog.DownButton().isEnabled());

    dialog.OnNew();
    EXPECT_EQ(dialog.List().currentRow(), 2);
    EXPECT_FALSE(dialog.NewButton().isEnabled()) << "the last line is New";
    // The comma separates the pieces of a stored preset, so one inside the label would shift the
    // numbers after it. It is dropped when the preset is set.
    dialog.Field(0).setText("Left, top");
    dialog.OnSet();
    EXPECT_EQ(dialog.Field(0).text(), "Left top");
    EXPECT_EQ(dialog.Presets()[2], "Left top,0.500,0.500,1.000,1.000");
    EXPECT_TRUE(dialog.NewButton().isEnabled());

    dialog.OnUp();
    EXPECT_EQ(dialog.Presets()[1], "Left top,0.500,0.500,1.000,1.000");
    EXPECT_EQ(dialog.List().item(1)->text(), "Left top");

    // A zoom of 0.1 is not accepted, so Set is disabled. Save then leaves the list as it was, and
    // the half-edited field is not stored.
    dialog.Field(3).setText("0.1");
    EXPECT_FALSE(dialog.SetButton().isEnabled());
    dialog.OnSave();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Presets()[1], "Left top,0.500,0.500,1.000,1.000") << "Save stores only what Set would";
}

TEST(PnSPresets, DeletingTheLastEmptiesTheFields)
{
    CPnSPresetsDlg dialog;
    dialog.SetPresets({"Only,0.5,0.5,1,1"});
    dialog.OnDelete();
    EXPECT_TRUE(dialog.Presets().isEmpty());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dialog.Field(i).text(), "");
    for (QPushButton* button : {&dialog.DeleteButton(), &dialog.UpButton(), &dialog.DownButton(), &dialog.SetButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    // The pieces left are "Odd", "x" and "2": "x" is no number and gives 0, 2 becomes y, and the
    // values with no piece left stay 0.
    const CPnSPresetsDlg::Preset odd = CPnSPresetsDlg::ReadPreset("Odd,,x,2");
    EXPECT_EQ(odd.label, "Odd");
    EXPECT_EQ(odd.y, 2) << "empty pieces are skipped";
    EXPECT_EQ(odd.x, 0);
    EXPECT_EQ(odd.zoomY, 0);
}

TEST(ResyncBar, OffersAtMost1001NamesOfEachKind)
{
    CCritSec lock;
    CPlayerResyncBar bar(nullptr, lock, {}, {});
    auto text = MakeCom<CRenderedTextSubtitle>(&lock);
    // Each line has an actor of its own, 1100 in all, which is over the menu's limit. Only even
    // lines have an effect, so 550 names remain there, and the empty one is not offered.
    for (int i = 0; i < 1100; ++i)
        text->Append({.text = "x",
                      .start = i * 10,
                      .end = i * 10 + 5,
                      .actor = QString("actor %1").arg(i),
                      .effect = i % 2 ? "" : QString("effect %1").arg(i),
                      .readOrder = i});
    text->CreateSegments();
    bar.ResetSubtitle(text.Get(), 25);
    ASSERT_EQ(bar.Model().RowCount(), 1100);
    EXPECT_EQ(bar.MenuNames(10).size(), CPlayerResyncBar::kMostMenuNames);
    EXPECT_EQ(bar.MenuNames(11).size(), 550);
    EXPECT_EQ(bar.List().item(7, 10)->text(), "actor 7");
    EXPECT_FALSE(bar.List().item(7, 2)->flags() & Qt::ItemIsEditable) << "the preview is not typed into";
    // A time typed into a Time cell moves the line and, through the preview, every line of its segment.
    bar.List().item(3, 0)->setText("00:00:01.030");
    EXPECT_EQ(bar.Model().Copy().entries[0].start, 1000);
    EXPECT_EQ(bar.List().item(0, 2)->text(), "00:00:01.000");
}

namespace {

/// Runs `act` on the first shown child of `owner` of that kind, as soon as one shows; gives up after a few seconds.
template <class Widget>
void WhenShown(QObject& owner, std::function<void(Widget&)> act, int triesLeft = 200)
{
    // Each try is a single shot that arms the next one, so it also works inside the event loop of
    // a menu or a modal dialog. The owner is the timer's context, so nothing runs once it is gone,
    // and the action is copied because the caller may have returned by then.
    QTimer::singleShot(10, &owner, [&owner, act, triesLeft] {
        for (Widget* widget : owner.findChildren<Widget*>())
            if (widget->isVisible())
                return act(*widget);
        if (triesLeft > 0)
            WhenShown(owner, act, triesLeft - 1);
    });
}

/// The actions of the context menu that the resync bar shows for a cell, and what `act` did with it.
QStringList ResyncMenuAt(CPlayerResyncBar& bar, int row, int column, const std::function<void(QMenu&)>& act)
{
    QStringList texts;
    // Armed before the menu is asked for: the request runs the menu's own event loop, and only a
    // timer already waiting can get at the menu. The texts are filled there, before this function
    // returns.
    WhenShown<QMenu>(bar, [&texts, act](QMenu& menu) {
        for (QAction* action : menu.actions())
            if (!action->isSeparator())
                texts << action->text();
        act(menu);
    });
    const QRect cell = bar.List().visualItemRect(bar.List().item(row, column));
    // The signal is raised directly in place of a right click. The item's rectangle is in the
    // viewport's coordinates, which is what the signal carries.
    Q_EMIT bar.List().customContextMenuRequested(cell.center());
    return texts;
}

// Gives null for a missing entry, which the caller has to test. The text must match exactly, with
// its mnemonic sign.
QAction* ActionNamed(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

TEST(ResyncBar, EditOpensTheStylesOnTheRowsStyleAndOkTakesEveryPagesStyle)
{
    CCritSec lock;
    CPlayerResyncBar bar(nullptr, lock, {}, {});
    bar.resize(900, 300);
    auto text = MakeCom<CRenderedTextSubtitle>(&lock);
    STSStyle sign;
    sign.fontName = "Noto Sans";
    text->AddStyle("Default", STSStyle{});
    text->AddStyle("Sign", sign);
    // The styles alternate, with only the middle line on "Sign", so opening the sheet on the wrong
    // row would show another name.
    for (int i = 0; i < 3; ++i)
        text->Append({.text = "x",
                      .start = i * 1000,
                      .end = i * 1000 + 500,
                      .style = i == 1 ? "Sign" : "Default",
                      .readOrder = i});
    text->CreateSegments();
    bar.ResetSubtitle(text.Get(), 25);
    ASSERT_EQ(bar.Model().RowCount(), 3);
    constexpr int kStyleColumn = 5;

    // Two rows chosen: no sheet to open on one style.
    bar.List().selectRow(0);
    // Added to the selection by hand, since a second selectRow would replace the first row.
    bar.List().selectionModel()->select(bar.List().model()->index(2, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_FALSE(ResyncMenuAt(bar, 0, kStyleColumn, [](QMenu& menu) { menu.close(); }).contains("&Edit"));

    bar.List().clearSelection();
    bar.List().selectRow(1);
    QString opened;
    // Builds the action for the menu, and the flag decides whether the sheet ends with OK or with
    // cancel.
    const auto edit = [&](bool ok) {
        return [&bar, &opened, ok](QMenu& menu) {
            // The wait for the sheet begins before Edit is chosen, because the sheet may hold up
            // the code below until it is closed.
            WhenShown<CSubtitleStylesDlg>(bar, [&opened, ok](CSubtitleStylesDlg& sheet) {
                opened = sheet.CurrentName();
                // The spacing field is found by its range and by its value of 0, so this works
                // only while the style's spacing is still 0.
                for (QSpinBox* spin : sheet.Page("Sign")->findChildren<QSpinBox*>())
                    if (spin->minimum() == -10000 && spin->maximum() == 10000 && spin->value() == 0) {
                        spin->setValue(7); // the first of them: the spacing
                        break;
                    }
                ok ? sheet.accept() : sheet.reject();
            });
            if (QAction* action = ActionNamed(menu, "&Edit")) {
                menu.setActiveAction(action);
                // Return on the active entry lets the menu choose it as it would for a user at the
                // keyboard.
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(&menu, &enter);
            }
            // Closes the menu even if it has no Edit entry, so that a missing entry fails the test
            // instead of leaving it waiting.
            menu.close();
        };
    };
    // Cancel comes first: it leaves the spacing at 0, which the second pass needs to find the
    // field again.
    EXPECT_TRUE(ResyncMenuAt(bar, 1, kStyleColumn, edit(false)).contains("&Edit"));
    EXPECT_EQ(opened, "Sign");
    EXPECT_EQ(bar.Model().Copy().styles.at("Sign").spacing, 0) << "cancel changes nothing";

    ResyncMenuAt(bar, 1, kStyleColumn, edit(true));
    EXPECT_EQ(bar.Model().Copy().styles.at("Sign").spacing, 7);
    EXPECT_EQ(bar.Model().Copy().styles.at("Sign").fontName, "Noto Sans");
    // The default style is untouched by the edit, although OK takes the styles of all pages.
    EXPECT_EQ(bar.Model().Copy().styles.at("Default").spacing, 0);
    EXPECT_EQ(bar.List().item(1, 6)->text(), "Noto Sans");
}
