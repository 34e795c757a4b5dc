// Blu-ray graphics subtitles (.sup) in the real program, in each interface language: one beside the film shows with
// it, one chosen in the Load Subtitle dialog shows, and so does one dropped on the window while the film plays.
#include "e2e/Languages.h"
#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/Ports.h"
#include "support/Process.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

void PutBigEndian(QByteArray& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(value >> (8 * i)));
}

/// One segment of a .sup file, shown at `seconds`.
void AddSegment(QByteArray& sup, double seconds, uint8_t type, const QByteArray& payload)
{
    sup += "PG";
    PutBigEndian(sup, uint32_t(seconds * 90000), 4);
    PutBigEndian(sup, 0, 4);
    PutBigEndian(sup, type, 1);
    PutBigEndian(sup, uint32_t(payload.size()), 2);
    sup += payload;
}

/// The middle quarter of a 720 x 480 frame.
constexpr QRect kBox(180, 120, 360, 240);

/// A box of one colour (Y, Cr, Cb) over the middle of the frame from 0 to 60 s.
QByteArray BoxSup(uint8_t y, uint8_t cr, uint8_t cb)
{
    QByteArray sup;
    QByteArray composition;
    PutBigEndian(composition, 720, 2);
    PutBigEndian(composition, 480, 2);
    composition += QByteArray("\x10\x00\x00\x80\x00\x00\x01", 7); // rate, number, epoch start, palette 0, one object
    composition += QByteArray(4, '\0');                           // object 0 in window 0, not cropped
    PutBigEndian(composition, kBox.x(), 2);
    PutBigEndian(composition, kBox.y(), 2);
    AddSegment(sup, 0, 0x16, composition);

    QByteArray window("\x01\x00", 2);
    for (const int value : {kBox.x(), kBox.y(), kBox.width(), kBox.height()})
        PutBigEndian(window, uint32_t(value), 2);
    AddSegment(sup, 0, 0x17, window);
    AddSegment(sup, 0, 0x14, QByteArray("\x00\x00\x01", 3) + char(y) + char(cr) + char(cb) + char(0xFF));

    // Each line one run of colour 1, then the line's end.
    QByteArray lines;
    for (int row = 0; row < kBox.height(); ++row) {
        lines += char(0);
        PutBigEndian(lines, 0xC000 | uint32_t(kBox.width()), 2);
        lines += char(1);
        lines += QByteArray(2, '\0');
    }
    QByteArray object("\x00\x00\x00\xC0", 4); // object 0, version 0, first and last part
    PutBigEndian(object, uint32_t(lines.size() + 4), 3);
    PutBigEndian(object, kBox.width(), 2);
    PutBigEndian(object, kBox.height(), 2);
    AddSegment(sup, 0, 0x15, object + lines);
    AddSegment(sup, 0, 0x80, {});

    // A display set without objects clears the screen.
    composition[7] = char(0x80);
    composition.truncate(11);
    composition[10] = 0;
    AddSegment(sup, 60, 0x16, composition);
    AddSegment(sup, 60, 0x17, QByteArray("\x00", 1));
    AddSegment(sup, 60, 0x80, {});
    return sup;
}

constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 255, 0);

QString WrittenSup(const QString& path, QRgb colour)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Studio-range YCbCr of the colour.
    file.write(colour == kRed ? BoxSup(81, 240, 90) : BoxSup(145, 34, 54));
    return path;
}

/// Whether a box of that colour covers about a quarter of the picture in the window.
std::function<bool(const QImage&)> ShowsBox(QRgb colour)
{
    return [colour](const QImage& window) { return ShareNear(window, window.rect(), colour, 60) > 0.08; };
}

/// A black film of a minute.
QString Film(const QString& name)
{
    return FfmpegFixture(name, "-f lavfi -i color=c=black:s=720x480:r=25 -f lavfi -i anullsrc=r=48000:cl=stereo -t 60 "
                               "-c:v mpeg4 -c:a pcm_s16le");
}

/// The player with the web remote, in the interface language of the parameter.
class BluRayGraphics : public testing::TestWithParam<int> {
protected:
    void Start(const QString& film)
    {
        StartWithSettings(QString("DSVidRen=6\nAPSurfaceUsage=2\nEnableWebServer=1\nWebServerPort=%1\n"
                                  "InterfaceLanguage=%2\n")
                              .arg(port)
                              .arg(GetParam()));
        player.emplace(QStringList{film});
        player->WaitForWindow();
        const int language = GetParam();
        ASSERT_TRUE(player->WaitUntilSaid(language == 0 ? "Ready" : language == 13 ? "就绪" : "就緒"));
    }

    /// Keeps what the screen shows, when BLURAY_SCREENSHOTS names a folder.
    void KeepScreen(const QString& name) const
    {
        if (const QString folder = qEnvironmentVariable("BLURAY_SCREENSHOTS"); !folder.isEmpty())
            player->Screenshot().save(QString("%1/%2-%3.png").arg(folder, name, LanguageName(GetParam())));
    }

    int port = FreeLocalPort();
    std::optional<PlayerProcess> player;
};

/// The Load Subtitle dialog's title in each language.
QString LoadSubtitleTitle(int language)
{
    return language == 0 ? "^Load Subtitle$" : language == 13 ? "^加载字幕$" : "^載入字幕$";
}

} // namespace

TEST_P(BluRayGraphics, ASupBesideTheFilmShowsWithIt)
{
    const QString film = Film("bluray beside.avi");
    ASSERT_FALSE(WrittenSup(QString(film).replace(".avi", ".sup"), kRed).isEmpty());
    Start(film);
    EXPECT_TRUE(player->WaitForPicture(ShowsBox(kRed))) << "the box of the .sup beside the film does not show";
    KeepScreen("beside");
}

TEST_P(BluRayGraphics, ASupChosenInTheDialogOrDroppedOnTheWindowShows)
{
    Start(Film("bluray alone.avi"));
    ASSERT_FALSE(player->WaitForPicture(ShowsBox(kRed), 2s)) << "a box shows before any subtitle was loaded";
    const QString red = WrittenSup(ScratchPath("red box.sup"), kRed);
    SendWebCommand(port, 809);
    ASSERT_TRUE(WaitUntil([&] { return !player->VisibleWindow(LoadSubtitleTitle(GetParam())).isEmpty(); }, 10s))
        << "the Load Subtitle dialog did not show";
    std::this_thread::sleep_for(500ms);
    KeepScreen("dialog");
    RunProcess({"xdotool", "type", "--delay", "10", red});
    RunProcess({"xdotool", "key", "Return"});
    EXPECT_TRUE(player->WaitForPicture(ShowsBox(kRed))) << "the chosen .sup does not show";
    KeepScreen("chosen");

    const QString green = WrittenSup(ScratchPath("green box.sup"), kGreen);
    ASSERT_TRUE(DropOntoPlayer(*player, green)) << "the player did not take the dropped .sup";
    EXPECT_TRUE(player->WaitForPicture(ShowsBox(kGreen))) << "the dropped .sup does not show";
    KeepScreen("dropped");
}

INSTANTIATE_TEST_SUITE_P(Languages, BluRayGraphics, testing::Values(0, 13, 14), LanguageTestName);
