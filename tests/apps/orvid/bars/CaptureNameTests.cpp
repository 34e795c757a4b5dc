// The capture bar's file names and the camera pane's stored watermark settings.

#include "apps/orvid/bars/CameraPane.h"
#include "apps/orvid/bars/PlayerCaptureBar.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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
        EXPECT_EQ(CaptureFileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(WithCaptureExtension(c.path, "mkv"), c.asMatroska) << c.path;
    }
}

TEST(CaptureFileName, AnExistingTakeOrItsSoundGetsANumberedName)
{
    const QString folder = ScratchPath("capture-names");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString take = folder + "/take.mkv";
    EXPECT_EQ(FreeCaptureFileName(take, true), take);
    QFile(folder + "/take.wav").open(QIODevice::WriteOnly);
    EXPECT_EQ(FreeCaptureFileName(take, false), take);
    EXPECT_EQ(FreeCaptureFileName(take, true), folder + "/take (2).mkv");
    QFile(folder + "/take (2).mkv").open(QIODevice::WriteOnly);
    EXPECT_EQ(FreeCaptureFileName(take, true), folder + "/take (3).mkv");
}

TEST(WatermarkSettings, OnlyAWholeFontRecordWithAnEndedFaceNameIsTaken)
{
    Bytes font(kWatermarkFontBytes, 'A');
    EXPECT_FALSE(StoredWatermarkFont(font)) << "a face name without its end";
    font[kWatermarkFontBytes - 2] = 0;
    font[kWatermarkFontBytes - 1] = 0;
    EXPECT_TRUE(StoredWatermarkFont(font));
    font.push_back(0);
    EXPECT_FALSE(StoredWatermarkFont(font));
    EXPECT_FALSE(StoredWatermarkFont(Bytes(60, 0)));
    EXPECT_FALSE(StoredWatermarkFont(std::nullopt));
    for (const auto& [stored, shown] : {std::pair{0, 2}, {1, 1}, {8, 8}, {9, 2}, {-3, 2}})
        EXPECT_EQ(StoredWatermarkStrength(stored), shown) << stored;
}
