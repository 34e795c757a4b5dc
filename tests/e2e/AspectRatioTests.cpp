#include "e2e/Player.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr QRgb kFilmColour = qRgb(40, 170, 60);

/// The picture's pane at the window's default size, left of the right bar, whose icons hold greens of their own.
constexpr int kPaneWidth = 708;

/// The shape of what the window shows of the film: the width over the height of the film's colour in it.
double ShownShape(const QImage& window)
{
    QRect shown;
    for (int y = 0; y < window.height(); ++y)
        for (int x = 0; x < std::min(window.width(), kPaneWidth); ++x)
            if (IsNear(window.pixel(x, y), kFilmColour, 30))
                shown |= QRect(x, y, 1, 1);
    return shown.isEmpty() ? 0 : double(shown.width()) / shown.height();
}

} // namespace

TEST(AspectRatio, TheViewMenusRatiosShapeTheMixedPicture)
{
    const QString film = FfmpegFixture(
        "green 4x3.mkv", QString("-f lavfi -i color=c=0x%1:s=320x240:r=25:d=30 -c:v libx264 -pix_fmt yuv420p")
                             .arg(kFilmColour & 0xFFFFFF, 6, 16, QChar('0')));
    PlayerProcess player({film});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture([](const QImage& picture) { return ShownShape(picture) > 0; }));
    std::this_thread::sleep_for(1s);
    const double before = ShownShape(player.WindowPicture());
    // The entries of View › Aspect Ratio, by how far down they are.
    const struct {
        int downs;
        double shape;
        const char* name;
    } cases[] = {{1, 4.0 / 3, "4:3"}, {4, 2.35, "235:100"}, {0, before, "Default"}};
    for (const auto& test : cases) {
        QStringList keys{"alt+v", "a"};
        for (int i = 0; i < test.downs; ++i)
            keys.push_back("Down");
        player.Keys(keys + QStringList{"Return"});
        std::this_thread::sleep_for(1s);
        const QImage shown = player.WindowPicture();
        shown.save(ScratchPath(QString("aspect %1.png").arg(test.name).replace(':', ' ')));
        EXPECT_NEAR(ShownShape(shown), test.shape, 0.03) << test.name;
        RecordProperty(std::string("ShownShape ") + test.name, std::to_string(ShownShape(shown)));
    }
    EXPECT_NEAR(before, 352.0 / 288, 0.03) << "the mix keeps the camera's shape by default";
}
