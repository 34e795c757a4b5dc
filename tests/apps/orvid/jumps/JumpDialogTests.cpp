// The Go To and pan-and-scan presets dialogs and the resync bar, driven through their fields and buttons.

#include "apps/orvid/bars/PlayerResyncBar.h"
#include "apps/orvid/dialogs/GoToDlg.h"
#include "apps/orvid/dialogs/PnSPresetsDlg.h"
#include "settings/Persistence.h"
#include "subtitles/render/RenderedTextSubtitle.h"
#include "support/Fixtures.h"
#include "support/OffscreenApplication.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

const testing::Environment* const kApplication =
    testing::AddGlobalTestEnvironment(new OffscreenApplication<QApplication>);

} // namespace

TEST(GoTo, ReadsUpToFourNumbersFromTheRight)
{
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
    EXPECT_EQ(CGoToDlg::FrameTime(good.frame, good.rate), 10'001);
    EXPECT_EQ(good.rateText, "25.000");
    EXPECT_EQ(CGoToDlg::ParseFrame("250").error, Error::Text);
    EXPECT_EQ(CGoToDlg::ParseFrame("99999999999, 25").error, Error::Text);
    const CGoToDlg::FrameText zero = CGoToDlg::ParseFrame("250, 0");
    EXPECT_EQ(zero.error, Error::FrameRate);
    EXPECT_EQ(zero.rateText, "0") << "stored all the same";
    EXPECT_EQ(CGoToDlg::FrameTime(2'000'000'000, 0.5), std::nullopt);
}

TEST(GoTo, ShowsFullHoursAndKeepsWhatWasUsed)
{
    Profile profile = Profile::InIniFile(ScratchPath("goto.ini"));
    {
        CGoToDlg dialog(61 * 3'600'000 + 5, 25, profile);
        EXPECT_EQ(dialog.TimeEdit().text(), "61:00:00.005");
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
        EXPECT_EQ(dialog.PositionMs(), 1669);
    }
    EXPECT_EQ(profile.ReadString(kSettingsSection, "fps"), "29.97");
    EXPECT_EQ(profile.ReadInt(kSettingsSection, "gotoluf", -1), 1);
    CGoToDlg dialog(2000, 0, profile);
    EXPECT_EQ(dialog.FrameEdit().text(), "59, 29.970");
    EXPECT_EQ(dialog.FrameEdit().selectedText(), "59") << "the frame field was used last";
    CGoToDlg nowhere(-1, 25, profile);
    EXPECT_EQ(nowhere.TimeEdit().text(), "");
}

TEST(PnSPresets, FieldsButtonsAndWhatIsStored)
{
    CPnSPresetsDlg dialog;
    dialog.SetPresets({"Wide,0.5,0.5,1.333,1.0", "Other,0.1,0.2,1,1"});
    EXPECT_EQ(dialog.Field(0).text(), "Wide");
    EXPECT_EQ(dialog.Field(3).text(), "1.3330");
    EXPECT_EQ(dialog.Field(4).text(), "1.0000");
    EXPECT_FALSE(dialog.UpButton().isEnabled());
    EXPECT_TRUE(dialog.DownButton().isEnabled());

    dialog.OnNew();
    EXPECT_EQ(dialog.List().currentRow(), 2);
    EXPECT_FALSE(dialog.NewButton().isEnabled()) << "the last line is New";
    dialog.Field(0).setText("Left, top");
    dialog.OnSet();
    EXPECT_EQ(dialog.Field(0).text(), "Left top");
    EXPECT_EQ(dialog.Presets()[2], "Left top,0.500,0.500,1.000,1.000");
    EXPECT_TRUE(dialog.NewButton().isEnabled());

    dialog.OnUp();
    EXPECT_EQ(dialog.Presets()[1], "Left top,0.500,0.500,1.000,1.000");
    EXPECT_EQ(dialog.List().item(1)->text(), "Left top");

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
