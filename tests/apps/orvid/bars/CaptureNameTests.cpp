// The capture bar's file names, the camera pane's stored watermark settings and its effects.

#include "apps/orvid/bars/CameraPane.h"
#include "apps/orvid/bars/CameraWatermark.h"
#include "apps/orvid/bars/PlayerCaptureBar.h"
#include "content/ProductContext.h"
#include "platform/base/Profile.h"
#include "platform/ui/PropertyGrid.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>

#include <gtest/gtest.h>

// The extension is looked for in the last path component, so the dot of the folder "/my.takes" is
// not taken for one. A component without a dot is its own extension, "take1" here, yet changing
// the extension still appends ".mkv" to it and does not replace the name. A trailing dot gives an
// empty extension and is not doubled: "take1." becomes "take1.mkv".
TEST(CaptureFileName, TheExtensionIsTheLastComponentsAndAnEmptyNameStaysEmpty)
{
    struct Case {
        const char* path;
        const char* extension;
        const char* asMatroska;
    };
    for (const Case& c : {
             Case{"/takes/take1.avi", "avi", "/takes/take1.mkv"},
             Case{"/takes/take1.mpeg", "mpeg", "/takes/take1.mkv"},
             Case{"/my.takes/take1", "take1", "/my.takes/take1.mkv"},
             Case{"take1.", "", "take1.mkv"},
             Case{"", "", ""},
         }) {
        // The path is streamed into the message because the loop runs five cases through the same
        // two lines.
        EXPECT_EQ(CaptureFileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(WithCaptureExtension(c.path, "mkv"), c.asMatroska) << c.path;
    }
}

// The second argument tells whether a sound file beside the take counts too. With it set, a
// "take.wav" is enough to make "take.mkv" count as taken.
TEST(CaptureFileName, AnExistingTakeOrItsSoundGetsANumberedName)
{
    const QString folder = ScratchPath("capture-names");
    // Takes left by an earlier run would shift the numbers expected below, so the folder starts
    // empty.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString take = folder + "/take.mkv";
    EXPECT_EQ(FreeCaptureFileName(take, true), take);
    // Opening for writing creates an empty file, and the temporary closes it at the end of the
    // statement. The name's existence is what counts, not any content.
    QFile(folder + "/take.wav").open(QIODevice::WriteOnly);
    EXPECT_EQ(FreeCaptureFileName(take, false), take);
    // Numbering begins at 2, the unnumbered name being the first. When "take (2).mkv" exists as
    // well, the search goes on to 3.
    EXPECT_EQ(FreeCaptureFileName(take, true), folder + "/take (2).mkv");
    QFile(folder + "/take (2).mkv").open(QIODevice::WriteOnly);
    EXPECT_EQ(FreeCaptureFileName(take, true), folder + "/take (3).mkv");
}

TEST(WatermarkSettings, OnlyAWholeFontRecordWithAnEndedFaceNameIsTaken)
{
    // The fill leaves no zero anywhere, so the record has the right length but its face name never
    // ends.
    Bytes font(kWatermarkFontBytes, 'A');
    EXPECT_FALSE(StoredWatermarkFont(font)) << "a face name without its end";
    // Zeroing the last two bytes, one 16-bit character, gives the name its end at the last
    // possible place. That alone turns the refusal into acceptance.
    font[kWatermarkFontBytes - 2] = 0;
    font[kWatermarkFontBytes - 1] = 0;
    EXPECT_TRUE(StoredWatermarkFont(font));
    // One byte too many is refused although the record before it was good: the length must match
    // exactly.
    font.push_back(0);
    EXPECT_FALSE(StoredWatermarkFont(font));
    // Zeros end a name wherever it lies, so it is the length that refuses this record.
    EXPECT_FALSE(StoredWatermarkFont(Bytes(60, 0)));
    EXPECT_FALSE(StoredWatermarkFont(std::nullopt));
    // Strengths from 1 to 8 are kept. Outside that range the value is not clamped to the nearer
    // end but falls back to 2, so 9 shows as 2 and not as 8.
    for (const auto& [stored, shown] : {std::pair{0, 2}, {1, 1}, {8, 8}, {9, 2}, {-3, 2}})
        EXPECT_EQ(StoredWatermarkStrength(stored), shown) << stored;
}

TEST(WatermarkSettings, TheFontRecordKeepsFaceSizeAndStyle)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(23);
    font.setBold(true);
    font.setItalic(true);
    const Bytes record = WatermarkFontRecord(font);
    // This must be an ASSERT, since the lines after it index into the record.
    ASSERT_EQ(record.size(), kWatermarkFontBytes);
    ASSERT_TRUE(StoredWatermarkFont(record));
    // The first four bytes are the height, lowest byte first, and a pixel size is stored negated.
    // For 23 pixels they are E9 FF FF FF, which read back as -23.
    EXPECT_EQ(int32_t(record[0] | record[1] << 8 | record[2] << 16 | record[3] << 24), -23);
    const QFont back = WatermarkFontFromRecord(record);
    EXPECT_EQ(back.family(), "DejaVu Sans");
    EXPECT_EQ(back.pixelSize(), 23);
    EXPECT_TRUE(back.bold());
    EXPECT_TRUE(back.italic());
    EXPECT_FALSE(back.underline());
}

namespace {

// Members are made in the order they are declared and destroyed in reverse, so the product context
// lives wholly within the application's lifetime.
class CameraPaneEffects : public testing::Test {
protected:
    // QApplication keeps a reference to the argument count, so the count has to be a member
    // declared before the application and not a temporary.
    int m_argumentCount = 0;
    QApplication m_application{m_argumentCount, nullptr};
    CProductContext m_context;
};

} // namespace

TEST_F(CameraPaneEffects, TheWatermarkIsEmbossedAbout128WithItsShapeInTheColour)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    // Line breaks alone leave nothing to draw, and the result is a null image rather than an empty
    // neutral one.
    EXPECT_TRUE(WatermarkImage("\r\n", font, MakeColorRef(255, 0, 0), {320, 240}).isNull());
    const QImage drawn = RenderWatermarkText("Ab", font, {320, 240});
    // The line break is dropped, not drawn: "A\nb" must come out as large as "Ab" drawn in one
    // line.
    const QImage mark = WatermarkImage("A\nb", font, MakeColorRef(255, 0, 0), {320, 240});
    ASSERT_FALSE(mark.isNull());
    EXPECT_EQ(mark.size(), drawn.size());
    EXPECT_GT(mark.width(), 4 + 10);
    // One line of the font plus 6 pixels. A break that started a second line would make the image
    // about twice as high.
    EXPECT_EQ(mark.height(), QFontMetrics(font).height() + 6);
    int neutral = 0, red = 0, raised = 0;
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x) {
            const QRgb pixel = mark.pixel(x, y);
            // Each comparison adds 0 or 1. A pixel of the emboss is one whose green is off 128
            // without being full red, since pure red has a green of 0 and would otherwise be
            // counted twice.
            neutral += pixel == qRgb(128, 128, 128);
            red += pixel == qRgb(255, 0, 0);
            raised += qGreen(pixel) != 128 && qRed(pixel) != 255;
        }
    // The ground stays neutral, so that only the text moves the frame's colours.
    EXPECT_GT(neutral, mark.width() * mark.height() / 2);
    EXPECT_GT(red, 20);
    EXPECT_GT(raised, 0) << "the emboss shows round the coloured shape";
    // The corner lies outside the text, so it shows the untouched ground.
    EXPECT_EQ(mark.pixel(0, 0), qRgb(128, 128, 128));
}

TEST_F(CameraPaneEffects, TheWatermarkIsStoredUnderItsLocalCaptionAndDressesTheFrames)
{
    const QString path = ScratchPath("camera-pane.ini");
    // A file from an earlier run could already hold a font and hide a failure to store one.
    QFile::remove(path);
    Profile profile = Profile::InIniFile(path);
    const UiLanguage was = CurrentUiLanguage();
    // The language is set before the pane is made, so that its captions, and with them the stored
    // names, are the Chinese ones. The inner block destroys that pane before the language goes
    // back.
    SetUiLanguage(UiLanguage::SimplifiedChinese);
    {
        myToolRightClientCamera pane(profile,
                                     CameraPaneHost{[](const QString&) {}, [] {}, [] {}, [] {}, [] { return false; },
                                                    [] { return false; }, [] { return nullptr; }});
        pane.resize(300, 500);
        CPropertyGridItem* font = pane.Grid().FindItem(24479);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->GetCaption(), "水印字体: ");
        QFont chosen("DejaVu Serif");
        chosen.setPixelSize(30);
        font->SetValue(chosen.toString());
        Q_EMIT pane.Grid().ValueChanged(*font);
        // The font's entry is named by the whole caption, with its colon and trailing space,
        // whereas the switch further down is stored under a name without them.
        const std::optional<Bytes> stored = profile.ReadBinary("Settings", "水印字体: ");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), kWatermarkFontBytes);
        EXPECT_EQ(WatermarkFontFromRecord(*stored).pixelSize(), 30);

        auto* enable = dynamic_cast<CPropertyGridItemBool*>(pane.Grid().FindItem(24482));
        ASSERT_TRUE(enable);
        Product().Camera.logoPosition = Corner::BottomLeft;
        // Applies the effects in place to a frame of 320 x 240 x 4 = 307200 bytes, each 100, and
        // counts the bytes that changed. Zero therefore means that the frame passed through
        // untouched.
        const auto dressed = [] {
            std::vector<uint8_t> pixels(size_t(320) * 240 * 4, 100);
            const Frame frame = Frame::Packed(pixels.data(), {320, 240});
            Product().FrameEffects.Apply(frame, frame, 0);
            return size_t(std::count_if(pixels.begin(), pixels.end(), [](uint8_t v) { return v != 100; }));
        };
        // A chosen font by itself draws nothing; the switch has to be on.
        EXPECT_EQ(dressed(), 0u);
        enable->SetBool(true);
        Q_EMIT pane.Grid().ValueChanged(*enable);
        EXPECT_EQ(profile.ReadInt("Settings", "启用水印", 0), 1);
        EXPECT_GT(dressed(), 100u);
        enable->SetBool(false);
        Q_EMIT pane.Grid().ValueChanged(*enable);
        EXPECT_EQ(dressed(), 0u);
    }
    SetUiLanguage(was);
    // Under another language the watermark settings are other entries.
    myToolRightClientCamera english(profile,
                                    CameraPaneHost{[](const QString&) {}, [] {}, [] {}, [] {}, [] { return false; },
                                                   [] { return false; }, [] { return nullptr; }});
    // The profile is the same and still holds the Chinese entry, but this pane looks under its
    // English name and finds no font.
    EXPECT_FALSE(english.WatermarkFont());
}

TEST_F(CameraPaneEffects, AnEffectShowsItsParametersAndTheLoopChoosesAmongAll)
{
    const QString path = ScratchPath("camera-effects.ini");
    QFile::remove(path);
    Profile profile = Profile::InIniFile(path);
    myToolRightClientCamera pane(profile,
                                 CameraPaneHost{[](const QString&) {}, [] {}, [] {}, [] {}, [] { return false; },
                                                [] { return false; }, [] { return nullptr; }});
    CPreviewFrameEffects& stage = Product().FrameEffects;
    // The effects share these two sliders and the tint. Selecting an effect gives the sliders new
    // captions and hides what it has no use for, so the items found here stay valid for the whole
    // test.
    auto* first = dynamic_cast<CPropertyGridItemNumber*>(pane.Grid().FindItem(24465));
    auto* second = dynamic_cast<CPropertyGridItemNumber*>(pane.Grid().FindItem(24466));
    auto* tint = pane.Grid().FindItem(24467);
    auto* enable = dynamic_cast<CPropertyGridItemBool*>(pane.Grid().FindItem(24464));
    ASSERT_TRUE(first && second && tint && enable);

    pane.SelectCameraEffect(3);
    EXPECT_EQ(stage.Selected(), FrameEffect::BallBonus);
    EXPECT_EQ(enable->GetCaption(), "Ball Bonus: ");
    EXPECT_TRUE(enable->GetBool());
    EXPECT_EQ(first->GetCaption(), "Speed: ");
    EXPECT_EQ(second->GetCaption(), "Size: ");
    EXPECT_TRUE(first->IsVisible() && second->IsVisible() && !tint->IsVisible());
    EXPECT_FALSE(first->IsReadOnly());
    first->SetNumber(20);
    Q_EMIT pane.Grid().ValueChanged(*first);
    second->SetNumber(6);
    Q_EMIT pane.Grid().ValueChanged(*second);
    EXPECT_EQ(stage.Parameters().speed.value, 20);
    EXPECT_EQ(stage.Parameters().size.value, 6);

    // One slider and the tint for the under-water picture; nothing for the colour streak.
    pane.SelectCameraEffect(0);
    EXPECT_TRUE(first->IsVisible() && !second->IsVisible() && tint->IsVisible());
    // The same slider that set the speed of the ball effect now sets the split: a change goes to
    // the parameter of the effect selected at that time.
    first->SetNumber(5);
    Q_EMIT pane.Grid().ValueChanged(*first);
    EXPECT_EQ(stage.Parameters().split.value, 5);
    pane.SelectCameraEffect(7);
    EXPECT_TRUE(!first->IsVisible() && !second->IsVisible() && !tint->IsVisible());
    // The count is one past the last index. Such a choice is ignored, and the effect of index 7
    // stays selected.
    pane.SelectCameraEffect(kFrameEffectCount);
    EXPECT_EQ(stage.Selected(), FrameEffect::ColourStreak);

    enable->SetBool(false);
    Q_EMIT pane.Grid().ValueChanged(*enable);
    EXPECT_FALSE(stage.Selected());

    auto* loop = dynamic_cast<CPropertyGridItemBool*>(pane.Grid().FindItem(24478));
    ASSERT_TRUE(loop);
    loop->SetBool(true);
    Q_EMIT pane.Grid().ValueChanged(*loop);
    EXPECT_TRUE(pane.EffectLoopRuns());
    // The loop picks an effect as soon as it starts, without waiting for its first interval to
    // pass.
    EXPECT_TRUE(stage.Selected());
    // Choosing an effect stops the loop.
    enable->SetBool(true);
    Q_EMIT pane.Grid().ValueChanged(*enable);
    EXPECT_FALSE(pane.EffectLoopRuns());
    EXPECT_FALSE(loop->GetBool());
    // The stage is reached through Product() and is not the pane's own, so the test switches the
    // effect off itself.
    stage.DisableEffect();
}

// Each effect of the pane's list has its own picture, the effect itself on the same scene, as the build drew it; the
// list is filled when its category first opens.
TEST_F(CameraPaneEffects, EachEffectHasAPictureOfItsOwn)
{
    Profile profile = Profile::InIniFile(ScratchPath("camera-effect-list.ini"));
    myToolRightClientCamera pane(profile,
                                 CameraPaneHost{[](const QString&) {}, [] {}, [] {}, [] {}, [] { return false; },
                                                [] { return false; }, [] { return nullptr; }});
    pane.resize(300, 700);
    pane.show();
    // The category of "Loop All Effects(10s)".
    pane.Grid().FindItem(24478)->Category()->Expand();
    myToolRightClientCameraListCtrl* shown = nullptr;
    // The list does not exist until the category has opened, so it is looked up again on each turn
    // until it is there and has entries.
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        shown = pane.findChild<myToolRightClientCameraListCtrl*>();
        return shown && shown->count() > 0;
    }));
    const myToolRightClientCameraListCtrl& list = *shown;
    ASSERT_EQ(list.count(), kFrameEffectCount);
    EXPECT_EQ(list.iconSize(), QSize(72, 59));
    std::vector<QImage> pictures;
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem& item = *list.item(i);
        EXPECT_EQ(item.text(), Tr(kFrameEffectNames[size_t(i)]));
        // The entries carry consecutive numbers from 279 in the order of the effect names, so the
        // row can be told from the number.
        EXPECT_EQ(item.data(Qt::UserRole).toInt(), 279 + i);
        const QImage picture = item.icon().pixmap(QSize(72, 59)).toImage();
        ASSERT_EQ(picture.size(), QSize(72, 59)) << i;
        // Comparing with the pictures gathered so far covers each pair once.
        for (const QImage& other : pictures)
            EXPECT_NE(picture, other) << i;
        pictures.push_back(picture);
    }
}
