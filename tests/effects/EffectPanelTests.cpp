/*
 * Tests the effect, colour and local panels against a real profile, the shared parameter table and
 * the render engine. Picking an effect loads its stored parameters into the table and moves the
 * sliders; a slider goes the other way, through OnParamChanged into the table and the profile. Two
 * tests go on to the pictures: one renders each effect at the ends of its sliders, the other
 * checks the thumbnails drawn on another thread. The fixture removes the profile before anything
 * opens it, so each test starts from the defaults.
 */
#include "content/ContentTexts.h"
#include "content/ProductContext.h"
#include "effects/ColorAdjustPanel.h"
#include "effects/Effect3DPanel.h"
#include "effects/EffectApplyQueue.h"
#include "effects/EffectLocalPanel.h"
#include "preview/Preview.h"
#include "preview/mixer/EffectParams.h"
#include "preview/mixer/EffectThumbnails.h"
#include "preview/mixer/MultiStreamRenderEngine.h"
#include "preview/mixer/StillPictureTextures.h"
#include "settings/Persistence.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

constexpr QSize kOutput{352, 288};

class EffectPanelTest : public testing::Test {
protected:
    // Removing a file that is not there returns false, which is no failure here. The constant
    // result only lets the call serve as the initialiser of a member.
    static bool StartAfresh() { return QFile::remove(ScratchPath("effects.ini")) || true; }

    float Value(int effect, size_t param, size_t component = 0)
    {
        Effect3DParamTable& table = Effect3DParamTable::Instance();
        // The table is one instance for the whole process, so the value is copied out under its
        // mutex. The component picks one number of a parameter that is a vector.
        std::lock_guard lock(table.Mutex());
        return table[effect][param].value[component];
    }

    void Store(int effect, int index, ByteSpan bytes)
    {
        // Writes the bytes as given and checks no length, so that a test can store a value of the
        // wrong size.
        m_settings.WriteBinary(kSettingsSection, QString("postShaderPara_%1_%2").arg(effect).arg(index), bytes);
    }

    std::optional<float> Stored(int effect, int index)
    {
        const auto bytes =
            m_settings.ReadBinary(kSettingsSection, QString("postShaderPara_%1_%2").arg(effect).arg(index));
        // A missing value and one that is not four bytes long look the same to the caller.
        if (!bytes || bytes->size() != 4)
            return std::nullopt;
        float value = 0;
        std::memcpy(&value, bytes->data(), 4);
        return value;
    }

    /// A panel as the task view makes it, shown so that its list is filled.
    std::unique_ptr<mdrToolRightbarViewEffect3D> Panel()
    {
        auto panel = std::make_unique<mdrToolRightbarViewEffect3D>(nullptr);
        panel->resize(200, 500);
        panel->show();
        QCoreApplication::processEvents();
        return panel;
    }

    static void Pick(mdrToolRightbarViewEffect3D& panel, int effect)
    {
        // Effects count from 1 because 0 means none, while rows count from 0: effect 15 is row 14.
        panel.List()->item(effect - 1)->setSelected(true);
        QCoreApplication::processEvents();
    }

    // Members are initialised in the order of their declaration, so this one stays first: the old
    // profile must be gone before the profile and the product context below open it.
    bool m_fresh = StartAfresh();
    int m_argc = 0;
    QApplication m_application{m_argc, nullptr};
    Profile m_settings = Profile::InIniFile(ScratchPath("effects.ini"));
    CProductContext m_product{QStringLiteral("skins\\default\\default.ini"), m_settings};
};

/// The mean difference of the colour bytes of two frames.
double MeanDifference(const QImage& a, const QImage& b)
{
    int64_t sum = 0;
    // Walks the size of the first frame, so the second must be at least as large. Equal frames
    // give 0, and black against white gives 255.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return double(sum) / (3.0 * a.width() * a.height());
}

} // namespace

TEST_F(EffectPanelTest, TakesUpTheStoredEffectAsANumberModulo46)
{
    // The stored number is taken as unsigned, so -1 is 4294967295. That is 46 * 93368854 + 11,
    // which gives effect 11 and not 45.
    const std::pair<int, int> cases[] = {{47, 1}, {46, 0}, {15, 15}, {-1, 11}};
    for (const auto& [stored, effect] : cases) {
        m_settings.WriteInt(kSettingsSection, "postProcessingID", stored);
        const auto panel = Panel();
        EXPECT_EQ(panel->CurrentEffect(), effect) << stored;
        EXPECT_EQ(panel->CancelButton().isEnabled(), effect != 0) << stored;
        // Effect 0 has no row in the list and no text to check.
        if (effect != 0) {
            EXPECT_TRUE(panel->List()->item(effect - 1)->isSelected()) << stored;
            EXPECT_TRUE(panel->CurrentEffectText().endsWith(QString("(%1)").arg(effect))) << stored;
        }
    }
}

TEST_F(EffectPanelTest, StoredValuesAreReadWheneverAnEffectIsPickedAndOnlyWhenTheyFit)
{
    const float outside = 3.0f;
    const float inside = 0.5f;
    const uint8_t shortValue[3] = {};
    // Three stored values are prepared: one out of range, one that fits, and one of three bytes.
    // All are written before the panel exists, but each is checked only once its effect is picked.
    Store(15, 0, ByteSpan(reinterpret_cast<const uint8_t*>(&outside), 4));
    Store(17, 1, ByteSpan(reinterpret_cast<const uint8_t*>(&inside), 4));
    Store(16, 0, ByteSpan(shortValue, 3));
    const auto panel = Panel();
    Pick(*panel, 15);
    // The value out of range is ignored and the default of 1.5 stays; it is not moved to the bound
    // of 2.
    EXPECT_EQ(Value(15, 0), 1.5f) << "3 lies outside 0..2";
    Pick(*panel, 16);
    EXPECT_EQ(Value(16, 0), 0.5f) << "not four bytes";
    Pick(*panel, 17);
    EXPECT_EQ(Value(17, 1), 0.5f) << "read for an effect picked after the start";
    // The slider runs from 0 to 100, and the stored 0.5 stands at 25 on it.
    EXPECT_EQ(panel->Row(1).GetNumber(), 25);
    // Picking also stores the choice and hands it to the product state.
    EXPECT_EQ(m_settings.ReadInt(kSettingsSection, "postProcessingID", 0), 17);
    EXPECT_EQ(Product().Effects.postProcessingKind, 17);
}

TEST_F(EffectPanelTest, SlidersSetTheParametersAndStoreThem)
{
    const auto panel = Panel();
    Pick(*panel, 13);
    panel->Row(0).SetNumber(50);
    // Calls the handler with the effect's number so that the row's new value reaches the table and
    // the profile.
    panel->OnParamChanged(13);
    // Half way along the slider is 180. The second parameter is set along with it, to 0, 1, 1, the
    // colour that lies at 180 degrees on the colour circle.
    EXPECT_EQ(Value(13, 0), 180);
    EXPECT_EQ(Value(13, 1, 0), 0);
    EXPECT_EQ(Value(13, 1, 1), 1);
    EXPECT_EQ(Value(13, 1, 2), 1);
    EXPECT_EQ(Stored(13, 0), 180);

    Pick(*panel, 23);
    panel->Row(1).SetNumber(25);
    panel->OnParamChanged(23);
    // Row 1 of this effect drives parameter 3, so a row's index is not always the parameter's. One
    // slider value fills all three components, and is stored as a single number.
    for (size_t component = 0; component < 3; ++component)
        EXPECT_EQ(Value(23, 3, component), 8) << component;
    EXPECT_EQ(Stored(23, 3), 8);
    EXPECT_TRUE(panel->Row(0).IsReadOnly() == false);

    Pick(*panel, 1);
    // Effect 1 has nothing to adjust, so both rows are locked and the first shows 0.
    EXPECT_TRUE(panel->Row(0).IsReadOnly());
    EXPECT_TRUE(panel->Row(1).IsReadOnly());
    EXPECT_EQ(panel->Row(0).GetNumber(), 0);

    panel->OnEffect3DCancel();
    EXPECT_EQ(panel->CurrentEffect(), 0);
    EXPECT_TRUE(panel->CurrentEffectText().isEmpty());
    EXPECT_TRUE(panel->List()->selectedItems().isEmpty());
    EXPECT_FALSE(panel->CancelButton().isEnabled());
    // The fallback of 1 tells a stored 0 from a value that is missing.
    EXPECT_EQ(m_settings.ReadInt(kSettingsSection, "postProcessingID", 1), 0);
}

TEST_F(EffectPanelTest, EachSliderAtItsTwoEndsGivesTwoPictures)
{
    const auto panel = Panel();
    EffectSelection effects;
    // The parameters point at effects, and both are changed in the loop after the engine is built.
    // They are declared before the engine, so they outlive it.
    MixerPreviewParams params{kOutput.width(), kOutput.height(), 25, &effects};
    StillPictureTextures textures(EffectSamplePicture(kOutput));
    CMultiStreamRenderEngine engine(textures, params);
    ASSERT_EQ(engine.ResetDevice(), S_OK);
    auto source = std::make_shared<SOURCE_GRAPH_PARAM>();
    source->nPresentedFrames = 1;
    ASSERT_EQ(engine.GetMixerControl().AddVideoSource(source, 1, kOutput), S_OK);
    const auto render = [&] {
        // Each call renders into a new image, so a frame kept from one end of a slider is not
        // overwritten by the other. RGB32 takes four bytes a pixel, which leaves no padding
        // between rows.
        QImage frame(kOutput, QImage::Format_RGB32);
        EXPECT_EQ(engine.Render({frame.bits(), size_t(frame.sizeInBytes())}), S_OK);
        return frame;
    };
    int sliders = 0;
    for (int effect = 1; effect <= 45; ++effect) {
        Pick(*panel, effect);
        effects.postProcessingKind = effect;
        // The engine is given an id that is looked up from the effect's index, so both numbers
        // have to be set for each effect.
        params.postProcessingId = PostProcessingIdOfIndex(effect);
        for (int row = 0; row < 2; ++row) {
            if (panel->Row(row).IsReadOnly())
                continue;
            // Counted before the skip below, so the total at the end includes sliders whose two
            // ends look alike.
            ++sliders;
            // A hue or an angle of a whole turn ends where it starts.
            if ((effect == 32 || effect == 42) && row == 0)
                continue;
            const int shown = panel->Row(row).GetNumber();
            std::array<QImage, 2> ends;
            for (int end = 0; end < 2; ++end) {
                // The ends are 0 and 100.
                panel->Row(row).SetNumber(end * 100);
                panel->OnParamChanged(effect);
                // Some frames, so that a speed shows too.
                for (int frame = 0; frame < 10; ++frame)
                    ends[size_t(end)] = render();
            }
            // The limit of 1 is on a scale of 0 to 255, averaged over all pixels and the three
            // colours; a change in a few pixels alone would not reach it.
            EXPECT_GE(MeanDifference(ends[0], ends[1]), 1) << "effect " << effect << ", row " << row + 1;
            // The other slider's ends are tried from this one's default.
            panel->Row(row).SetNumber(shown);
            panel->OnParamChanged(effect);
        }
    }
    // Of 45 * 2 = 90 rows, 35 can be moved. The count guards against sliders that become locked
    // and would be skipped unnoticed.
    EXPECT_EQ(sliders, 35);
}

TEST_F(EffectPanelTest, TheThumbnailsAreDrawnBesideTheWindowsThreadWithTheirOwnConstants)
{
    // The user's brightness for effect 17, which the thumbnails must neither take nor change.
    const auto first = Panel();
    Pick(*first, 17);
    first->Row(0).SetNumber(100);
    first->OnParamChanged(17);
    // Kept for comparison after each list has drawn its thumbnails, in case the drawing wrote to
    // the shared table.
    const float brightness = Value(17, 0);

    for (const bool threeD : {true, false}) {
        // The pane takes over ownership of either panel, while list is a plain pointer into it and
        // is valid only as long as the pane lives. Moving the unique_ptr does not move the widget.
        std::unique_ptr<QWidget> pane;
        QListWidget* list = nullptr;
        if (threeD) {
            auto panel = std::make_unique<mdrToolRightbarViewEffect3D>(nullptr);
            list = panel->List();
            pane = std::move(panel);
        } else {
            auto panel = std::make_unique<mdrToolRightbarViewEffectAdjustColor>(nullptr);
            list = panel->List();
            pane = std::move(panel);
        }
        ASSERT_NE(list, nullptr);
        pane->resize(200, 500);
        // The rows are there once the pane shows, each with a blank picture: nothing was drawn on this thread.
        pane->show();
        ASSERT_GT(list->count(), 0);
        // The first row's picture serves as the reference for blank, so the loop below shows that
        // all rows start alike.
        const QImage blank = list->item(0)->icon().pixmap(list->iconSize()).toImage();
        for (int row = 0; row < list->count(); ++row)
            EXPECT_EQ(list->item(row)->icon().pixmap(list->iconSize()).toImage(), blank) << threeD << row;
        const auto picture = [&](int row) { return list->item(row)->icon().pixmap(list->iconSize()).toImage(); };
        EXPECT_TRUE(Pump([&] {
            // The wait ends only when no row is blank any more; a single missing thumbnail keeps
            // it going.
            for (int row = 0; row < list->count(); ++row)
                if (picture(row) == blank)
                    return false;
            return true;
        })) << threeD;
        // Each effect or tint shows as itself.
        std::set<QByteArray> pictures;
        for (int row = 0; row < list->count(); ++row) {
            const QImage shown = picture(row);
            // The set holds a copy of each picture's bytes and drops duplicates, so its size
            // equals the number of rows only if no two thumbnails are the same.
            pictures.emplace(reinterpret_cast<const char*>(shown.constBits()), shown.sizeInBytes());
        }
        EXPECT_EQ(pictures.size(), size_t(list->count())) << threeD;
        EXPECT_EQ(Value(17, 0), brightness) << threeD;
    }
    // A list that goes while its thumbnails are drawn ends their drawing with it.
    Panel().reset();
}

TEST_F(EffectPanelTest, TheColourPanelSetsPresetsAndResets)
{
    mdrToolRightbarViewEffectAdjustColor panel(nullptr);
    panel.resize(200, 500);
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel.CancelButton().isEnabled());
    ASSERT_NE(panel.List(), nullptr);
    ASSERT_EQ(panel.List()->count(), 4);
    EXPECT_FALSE(panel.List()->item(0)->icon().isNull());

    // Selecting a preset has to reach the product state, the three rows and the profile: 255, 132
    // and 163 are its red, green and blue.
    panel.List()->item(2)->setSelected(true);
    EXPECT_EQ(Product().Effects.colourAdjust, MakeColorRef(255, 132, 163));
    EXPECT_EQ(panel.Row(0).GetNumber(), 255);
    EXPECT_EQ(panel.Row(1).GetNumber(), 132);
    EXPECT_EQ(panel.Row(2).GetNumber(), 163);
    // The value's name in the profile is the row's text as Tr gives it, not a fixed key.
    EXPECT_EQ(m_settings.ReadInt(kSettingsSection, Tr(kGreenText), 0), 132);
    EXPECT_TRUE(panel.CancelButton().isEnabled());
    EXPECT_EQ(m_settings.ReadInt(kSettingsSection, Tr(kBlueText), 0), 163);

    // Any row's own button puts all three back.
    auto* reset = panel.findChild<QToolButton*>(QString("colorAdjustReset%1").arg(int(panel.kBlueId)));
    ASSERT_NE(reset, nullptr);
    reset->click();
    EXPECT_EQ(Product().Effects.colourAdjust, EffectSelection::kNoColourAdjust);
    EXPECT_EQ(panel.Row(1).GetNumber(), 255);
    EXPECT_FALSE(panel.CancelButton().isEnabled());

    // Making a row current selects it as well, so the preset is applied without a click.
    panel.List()->setCurrentRow(0);
    EXPECT_EQ(Product().Effects.colourAdjust, MakeColorRef(139, 139, 255));
    panel.OnCancel();
    EXPECT_EQ(Product().Effects.colourAdjust, EffectSelection::kNoColourAdjust);
    EXPECT_TRUE(panel.List()->selectedItems().isEmpty());
    EXPECT_FALSE(panel.CancelButton().isEnabled());
}

TEST_F(EffectPanelTest, TheLocalPanelShowsAPlacementAsItIsAndKeepsItWhenShown)
{
    const QString effect = ScratchFile("mask/placed.png", Bytes(64, 7));
    // 0.53 times 100 is a little less than 53 in single precision: cut off, it showed one less.
    const EffectPlacement placement{0.25f, -0.5f, 0.53f, 200};
    // The effect must be in the queue before it is selected, as the rows show the placement of the
    // queued entry.
    ApplyLocalEffect(effect, true, kAppliedEffectLimit, placement);
    mdrToolRightbarViewEffectLocal panel(nullptr, nullptr);
    panel.OnEffectSelected(effect, "placed.png");
    const VCamConfig& output = m_product.CameraConfig;
    // The offsets are stored as fractions and shown in pixels of the output: 0.25 is a quarter of
    // the width and -0.5 is minus half the height.
    EXPECT_EQ(panel.PlacementRow(0).GetNumber(), output.width / 4);
    EXPECT_EQ(panel.PlacementRow(1).GetNumber(), -output.height / 2);
    EXPECT_EQ(panel.PlacementRow(2).GetNumber(), 53);
    EXPECT_EQ(panel.PlacementRow(3).GetNumber(), 200);
    ASSERT_TRUE(FindAppliedEffect(effect));
    // Filling the rows with rounded numbers must not write them back, so the placement is compared
    // exactly.
    EXPECT_EQ(FindAppliedEffect(effect)->Get(), placement);
    // This fixture has no destructor that empties the queue, so the test does it while the product
    // context exists. The stored copy stays behind until the next fixture removes the profile.
    FreeEffectApplyQueue(false);
}
