#include "apps/orvid/dialogs/PPageInternalFilters.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QListWidget>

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

} // namespace
