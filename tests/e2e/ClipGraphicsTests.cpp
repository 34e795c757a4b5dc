// Blu-ray graphics beside a film in a clip that is played as a file, outside any disc folder: the program map alone
// names them, and they are drawn over the film.

#include "e2e/Player.h"
#include "support/Fixtures.h"
#include "support/GraphicsSubtitles.h"
#include "support/Process.h"

#include <QDir>

#include <gmock/gmock.h>

namespace {

constexpr QRgb kFilmColour = qRgb(40, 60, 160);
constexpr QRgb kBoxColour = qRgb(255, 0, 0);
/// Seconds into the film.
constexpr double kShownFrom = 5;

/// The share of the window that the box covers: about a tenth of the film's picture.
double BoxShare(const QImage& window)
{
    return ShareNear(window, window.rect(), kBoxColour, 50);
}

} // namespace

TEST(ClipGraphics, AClipsGraphicsAreDrawnOverItsFilm)
{
    const QString sup = ScratchFile("box.sup", GraphicsBoxes({{kShownFrom, 40, QRect(200, 300, 320, 100)}}));
    const QString clip = ScratchPath("boxed.m2ts");
    const QString film = QString("color=c=0x%1:s=720x480:r=25:d=40").arg(kFilmColour & 0xFFFFFF, 6, 16, QChar('0'));
    // In the file's own times: without -copyts ffmpeg counts the subtitles from their first.
    OutputOf({"ffmpeg", "-v", "error", "-copyts", "-f",   "lavfi",      "-i",   film,   "-i", sup,
              "-map",   "0",  "-map",  "1",       "-c:v", "mpeg2video", "-c:s", "copy", "-y", clip});

    PlayerProcess player({clip});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture(ShowsColour(kFilmColour))) << "The film did not show";
    EXPECT_LT(BoxShare(player.WindowPicture()), 0.001) << "The graphics were drawn before their time";
    ASSERT_TRUE(player.WaitForPicture([](const QImage& picture) { return BoxShare(picture) > 0.03; }))
        << "The graphics were not drawn: " << BoxShare(player.WindowPicture());
    if (const QByteArray folder = qgetenv("LOOK_SCREENSHOTS"); !folder.isEmpty())
        player.Screenshot().save(QDir(folder).filePath("clip graphics.png"));
    player.Close();
}
