// A film laid over the preview as its picture in picture, chosen in the real program's panel: it plays on in a loop.

#include "TracedPlayer.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/TracedWidgets.h"
#include "support/XServer.h"

#include <QFile>

#include <iostream>
#include <thread>

using namespace std::chrono_literals;

namespace {

bool WindowShown(const QString& title)
{
    return SearchWindows({"--onlyvisible", "--name", title}).exitCode == 0;
}

/// The mean grey of the middle quarter of a recorded frame.
int MiddleGrey(QByteArrayView frame, QSize size)
{
    int64_t sum = 0;
    int64_t count = 0;
    for (int y = size.height() * 3 / 8; y < size.height() * 5 / 8; ++y) {
        for (int x = size.width() * 3 / 8; x < size.width() * 5 / 8; ++x) {
            sum += uint8_t(frame[qsizetype(y) * size.width() + x]);
            ++count;
        }
    }
    return int(sum / std::max<int64_t>(count, 1));
}

class PictureInPicture : public TracedPlayerTest {
protected:
    void SetUp() override
    {
        ForgetStoredState();
        StartTraced("picture in picture widgets.txt");
    }
};

TEST_F(PictureInPicture, AForegroundMovieGoesOnInALoopPastItsEnd)
{
    // Two seconds: one light, one dark, so that each time round the middle of the picture turns light again.
    const QString film =
        FfmpegFixture("pip light and dark.mp4",
                      "-f lavfi -i color=c=0xe0e0e0:s=320x240:r=25:d=1 -f lavfi -i color=c=0x202020:s=320x240:r=25:d=1 "
                      "-filter_complex '[0][1]concat' -c:v libx264 -pix_fmt yuv420p");
    ASSERT_TRUE(Click("taskGroupHeader", "Picture"));
    ASSERT_TRUE(Click("pip33312"));
    ASSERT_TRUE(WaitUntil([] { return WindowShown("^Foreground Movie"); })) << "no file dialog";
    std::this_thread::sleep_for(1s);
    OutputOf({"xdotool", "type", "--delay", "10", film});
    OutputOf({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitUntil([] { return !WindowShown("^Foreground Movie"); }));

    // The video area, inside its edges.
    const QRect window = player->WindowRect();
    const QRect area(window.left() + 40, window.top() + 90, 500, 380);
    const PlayerProcess::PictureAndSound shown = player->RecordPictureAndSound(area, 11s);
    const qsizetype pixels = qsizetype(shown.size.width()) * shown.size.height();
    ASSERT_GT(pixels, 0);
    std::optional<bool> light;
    std::vector<int> greys;
    const std::vector<double> turns = shown.LitStarts([&](QByteArrayView frame) {
        const int grey = MiddleGrey(frame, shown.size);
        greys.push_back(grey);
        if (grey > 160)
            light = true;
        else if (grey < 80)
            light = false;
        return light.value_or(false);
    });
    std::cout << turns.size() << " turns to light at";
    for (const double turn : turns)
        std::cout << ' ' << turn - shown.frameTimes.front();
    std::cout << " s\n";
    ASSERT_GE(turns.size(), 4u) << "greys from " << *std::ranges::min_element(greys) << " to "
                                << *std::ranges::max_element(greys);
    // Once round every two seconds, to the end of the recording, well past the film's own end.
    for (size_t i = 1; i < turns.size(); ++i)
        EXPECT_NEAR(turns[i] - turns[i - 1], 2, 0.5) << "turns at " << turns[i - 1] << " and " << turns[i] << " s";
    EXPECT_LT(shown.frameTimes.back() - turns.back(), 2.5);
}

} // namespace
