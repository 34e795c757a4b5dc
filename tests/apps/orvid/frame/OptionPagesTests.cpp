#include "apps/orvid/dialogs/BuiltInLogos.h"
#include "apps/orvid/dialogs/PPageDVD.h"
#include "apps/orvid/dialogs/PPageInternalFilters.h"
#include "apps/orvid/dialogs/PPageLogo.h"
#include "apps/orvid/dialogs/PPageMisc.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>

#include <gmock/gmock.h>

namespace {

/// The pages on Qt's offscreen screen, without a main window.
class OptionPages : public testing::Test {
protected:
    const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool noBus = qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    int argc = 1;
    char name[8] = "Melodra";
    char* argv[2] = {name, nullptr};
    QApplication application{argc, argv};
    AppSettings kept = CurrentSettings();
    ~OptionPages() override { CurrentSettings() = kept; }
};

QListWidgetItem* Row(QListWidget& list, const QString& name)
{
    const auto found = list.findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

TEST_F(OptionPages, InternalFiltersChangeOnlyTheBitsTheyShow)
{
    AppSettings& s = CurrentSettings();
    s.SrcFilters = QFlags<InternalSource>::fromInt(0xffffffffu & ~0x1000u);
    s.TraFilters = QFlags<InternalDecoder>::fromInt(0xffffffffu);
    s.DXVAFilters = 0x12345678u;
    s.FFmpegFilters = QFlags<SoftwareVideoFormat>::fromInt(0xfffff000u | 0x10u);
    CPPageInternalFilters page;
    page.OnInitDialog();
    EXPECT_EQ(page.SourceList().count(), 15);
    EXPECT_EQ(page.TransformList().count(), 19);
    EXPECT_EQ(Row(page.SourceList(), "Ogg")->checkState(), Qt::Unchecked);
    EXPECT_EQ(Row(page.TransformList(), "DivX")->checkState(), Qt::Unchecked);
    EXPECT_EQ(Row(page.TransformList(), "Xvid/MPEG-4")->checkState(), Qt::Checked);
    EXPECT_TRUE(Row(page.TransformList(), "AC3")->font().bold());
    EXPECT_FALSE(Row(page.TransformList(), "Vorbis")->font().bold());
    EXPECT_TRUE(Row(page.TransformList(), "Vorbis")->toolTip().isEmpty());
    EXPECT_EQ(Row(page.SourceList(), "MPEG Audio")->toolTip(), "1.0.0.2\nSource filter for mp3 and aac");

    Row(page.SourceList(), "Matroska")->setCheckState(Qt::Unchecked);
    Row(page.TransformList(), "MPEG Audio")->setCheckState(Qt::Unchecked);
    Row(page.TransformList(), "DivX")->setCheckState(Qt::Checked);
    EXPECT_TRUE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    // The two "MPEG Audio" rows have bits of their own; rows the page lacks, and the whole DXVA mask, stay.
    EXPECT_EQ(s.SrcFilters.toInt(), 0xffffffffu & ~0x1000u & ~0x40u);
    EXPECT_EQ(s.TraFilters.toInt(), 0xffffffffu & ~0x10u);
    EXPECT_EQ(s.DXVAFilters, 0x12345678u);
    EXPECT_EQ(s.FFmpegFilters.toInt(), 0xfffff000u | 0x10u | 0x20u);
}

TEST_F(OptionPages, DvdLanguagesFollowTheRadioChosen)
{
    AppSettings& s = CurrentSettings();
    s.MenuLang = 0;
    s.AudioLang = 1041;
    s.SubtitlesLang = 77777; // no row has it
    s.UseDVDPath = false;
    CPPageDVD page;
    page.OnInitDialog();
    QListWidget& list = page.Languages();
    EXPECT_EQ(list.count(), 140);
    EXPECT_EQ(list.currentItem()->text(), "Default");
    EXPECT_FALSE(page.findChild<QLineEdit*>()->isEnabled()) << "the path is for a user defined path only";
    page.ChooseLanguageFor(CPPageDVD::LanguageFor::Audio);
    EXPECT_EQ(list.currentItem()->text(), "Japanese");
    page.ChooseLanguageFor(CPPageDVD::LanguageFor::Subtitles);
    EXPECT_EQ(list.currentItem()->text(), "Japanese") << "a language the list lacks leaves the selection";
    list.setCurrentItem(list.findItems("Vietnamese", Qt::MatchExactly).front());
    EXPECT_TRUE(page.IsModified());
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(s.MenuLang, 0u);
    EXPECT_EQ(s.AudioLang, 1041u);
    EXPECT_EQ(s.SubtitlesLang, 1066u);
}

TEST_F(OptionPages, LogoStepsRoundAndFallsBackToTheDefault)
{
    AppSettings& s = CurrentSettings();
    s.LogoExt = false;
    s.LogoID2 = 4242;
    CPPageLogo page;
    int reloads = 0;
    page.reloadLogo = [&] { ++reloads; };
    page.OnInitDialog();
    EXPECT_EQ(page.CurrentId(), kDefaultLogoId);
    EXPECT_FALSE(page.Preview().pixmap().isNull());
    EXPECT_FALSE(page.Credit().text().isEmpty());
    page.Step(-1); // past the last to the first
    EXPECT_EQ(page.CurrentId(), 206);
    EXPECT_TRUE(page.Preview().pixmap().isNull());
    EXPECT_TRUE(page.Credit().text().isEmpty());
    page.Step(1); // before the first to the last
    EXPECT_EQ(page.CurrentId(), 213);
    page.Step(1);
    EXPECT_EQ(page.CurrentId(), 212);
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(s.LogoID2, 212);
    EXPECT_FALSE(s.LogoExt);
    EXPECT_EQ(reloads, 1);
    // Every built-in logo but the empty one is a picture of its own.
    EXPECT_NE(BuiltInLogo(207), BuiltInLogo(208));
    EXPECT_TRUE(ChosenLogo(false, {}, 4242) == BuiltInLogo(kDefaultLogoId));
    EXPECT_TRUE(ChosenLogo(true, "/nonexistent.png", 207).isNull());
}

TEST_F(OptionPages, ColourSlidersPreviewLiveAndCancelUndoes)
{
    AppSettings& s = CurrentSettings();
    s.ColorContrast = 1.5f;
    s.ColorBrightness = 10;
    s.KeepHistory = false;
    const auto range = [](uint32_t property) -> std::optional<ColorRange> {
        if (property == 1)
            return ColorRange{-100, 100, 0};
        if (property == 2)
            return ColorRange{0, 2, 1};
        if (property == 4)
            return ColorRange{-180, 180, 0};
        return std::nullopt; // a property the mixer lacks
    };
    CPPageQuillon page(range);
    std::vector<ColorValues> shown;
    page.applyColors = [&](const ColorValues& values) { shown.push_back(values); };
    page.OnInitDialog();
    QSlider& contrast = page.Slider(1);
    EXPECT_EQ(contrast.minimum(), 0);
    EXPECT_EQ(contrast.maximum(), 200);
    EXPECT_EQ(contrast.value(), 150);
    EXPECT_EQ(contrast.tickInterval(), 20);
    EXPECT_EQ(page.Slider(2).tickInterval(), 36);
    EXPECT_FALSE(page.Slider(3).isEnabled());
    EXPECT_TRUE(shown.empty());
    for (QCheckBox* box : page.findChildren<QCheckBox*>()) {
        if (box->text().startsWith("Remember")) {
            EXPECT_FALSE(box->isEnabled());
        }
    }

    contrast.setValue(80);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FLOAT_EQ(shown.back().contrast, 0.8f);
    EXPECT_FLOAT_EQ(shown.back().brightness, 10);
    page.OnCancel();
    EXPECT_FLOAT_EQ(shown.back().contrast, 1.5f);
    EXPECT_FLOAT_EQ(s.ColorContrast, 1.5f);

    page.SetModified(false);
    page.Reset();
    EXPECT_FALSE(page.IsModified());
    EXPECT_EQ(contrast.value(), 100);
    EXPECT_FLOAT_EQ(shown.back().brightness, 0);
    contrast.setValue(120);
    ASSERT_TRUE(page.OnApply());
    EXPECT_FLOAT_EQ(s.ColorContrast, 1.2f);
    EXPECT_FLOAT_EQ(s.ColorBrightness, 0);
}

} // namespace
