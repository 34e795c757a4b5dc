// A slide show of the catalogue's demo pictures, played in the real program for a minute.

#include "TracedPlayer.h"
#include "platform/base/Paths.h"
#include "support/ContentPackages.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/TracedWidgets.h"

#include <QDir>
#include <QFile>

#include <iostream>
#include <thread>

using namespace std::chrono_literals;

namespace {

const QString kEvenMask = QStringLiteral("Even.jpg");

class SlideShow : public TracedPlayerTest {
protected:
    void SetUp() override
    {
        ForgetStoredState();
        const QString home = UserDataFolder();
        QDir().mkpath(home + "/qdepot/slideshow");
        QDir().mkpath(home + "/slideshow");
        QFile ini(home + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Still slides: the picture changes only while the mask fades or wipes it away.
        ini.write("[Settings]\nImage Moving=0\n");
        ini.close();
        const std::vector<std::pair<QString, QString>> pictures = {
            {"bars.jpg", "-f lavfi -i smptebars=s=640x480 -frames:v 1"},
            {"card.png", "-f lavfi -i testsrc=s=800x600 -frames:v 1"},
            {"rings.gif", "-f lavfi -i testsrc2=s=320x240 -frames:v 1"},
            {"sky.jpg", "-f lavfi -i gradients=s=1024x768:c0=0x3070e0:c1=0xf0f0a0:seed=3 -frames:v 1"},
            {"cells.png", "-f lavfi -i cellauto=s=640x360:rule=30,negate -frames:v 1"},
            {"wide.jpg", "-f lavfi -i rgbtestsrc=s=1280x720 -frames:v 1"},
        };
        std::vector<std::pair<QString, qint64>> records;
        for (const auto& [name, arguments] : pictures) {
            const QString picture = FfmpegFixture("slide " + name, arguments);
            WritePackage(picture, home + "/slideshow/" + name + ".duv");
            records.emplace_back(name, QFileInfo(picture).size());
        }
        WriteSlideCatalogue(home + "/qdepot/slideshow", records);
        // A wipe through a mask of white alone clears every pixel together at the end of the change, as a fade does:
        // the shipped masks end where their lightest part lies, which the recorded part of the picture may not hold.
        QDir().mkpath(home + "/Transition");
        ASSERT_TRUE(QFile::copy(FfmpegFixture("slide even mask.jpg", "-f lavfi -i color=c=white:s=640x480 -frames:v 1"),
                                home + "/Transition/" + kEvenMask));
        StartTraced("slide show widgets.txt");
    }
};

TEST_F(SlideShow, SixPackagedPicturesChangeEverySixSecondsForAMinuteWithoutABlackFrame)
{
    ASSERT_TRUE(Click("taskGroupHeader", "Slide Show"));
    ASSERT_TRUE(Click("taskItem", "demo(6)"));
    ASSERT_TRUE(Click("transitionList", QString("Wipe000\\") + kEvenMask));
    ASSERT_TRUE(Click("catalogueSlideList", "0#", 2));
    // The video area, inside its edges.
    const QRect window = player->WindowRect();
    const QRect area(window.left() + 40, window.top() + 90, 500, 380);
    std::this_thread::sleep_for(2s);
    const PlayerProcess::PictureAndSound shown = player->RecordPictureAndSound(area, 62s);
    const qsizetype pixels = qsizetype(shown.size.width()) * shown.size.height();
    ASSERT_GT(pixels, 0);
    const qsizetype count = shown.frames.size() / pixels;
    ASSERT_GT(count, 300);

    const auto frameAt = [&](double time) {
        const auto at = std::lower_bound(shown.frameTimes.begin(), shown.frameTimes.end(), time);
        return std::clamp<qsizetype>(at - shown.frameTimes.begin(), 0, count - 1);
    };
    const auto frame = [&](qsizetype i) { return QByteArrayView(shown.frames.constData() + i * pixels, pixels); };
    const auto difference = [&](QByteArrayView a, QByteArrayView b) {
        qint64 sum = 0;
        for (qsizetype p = 0; p < pixels; p += 17)
            sum += std::abs(int(uint8_t(a[p])) - int(uint8_t(b[p])));
        return double(sum) / double(pixels / 17);
    };
    // A frame moves when it differs from the one half a second before: a slow fade between two pictures of a like
    // brightness changes too little from one frame to the next.
    std::vector<double> moving;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArrayView shownFrame = frame(i);
        qint64 sum = 0;
        qsizetype black = 0;
        for (const char value : shownFrame) {
            sum += uint8_t(value);
            black += uint8_t(value) < 20;
        }
        const double time = shown.frameTimes[size_t(i)];
        ASSERT_GT(double(sum) / double(pixels), 40) << "a dark frame at " << time << " s";
        ASSERT_LT(double(black) / double(pixels), 0.5) << "a black frame at " << time << " s";
        if (time - shown.frameTimes.front() >= 0.5 && difference(shownFrame, frame(frameAt(time - 0.5))) > 1)
            moving.push_back(time);
    }
    // Each change ends when its fade or wipe ends, 2 s after the new slide came: the last frame that still holds more
    // than a thirtieth of what changes between the slide before and the settled one, a second later. A threshold of
    // levels would take a fade between two pictures that differ little for over a tenth of a second sooner than one
    // between two that differ much.
    std::vector<double> ends;
    for (size_t i = 0, first = 0; i < moving.size(); ++i) {
        if (i + 1 < moving.size() && moving[i + 1] - moving[i] <= 3)
            continue;
        const double start = moving[std::exchange(first, i + 1)];
        if (shown.frameTimes.back() - moving[i] < 1.5)
            break; // Still changing when the recording stopped.
        if (start - shown.frameTimes.front() < 1)
            continue; // Begun before the recording started.
        const QByteArrayView before = frame(frameAt(start - 0.6));
        const QByteArrayView settled = frame(frameAt(moving[i] + 1));
        const double change = difference(before, settled);
        for (qsizetype f = frameAt(moving[i] + 0.5); f > 0 && shown.frameTimes[size_t(f)] > start - 0.6; --f) {
            if (difference(frame(f), settled) > change / 30) {
                ends.push_back(shown.frameTimes[size_t(f)]);
                break;
            }
        }
    }
    // A picture may follow itself, since each is drawn at random: a change then shows twelve seconds later.
    ASSERT_GE(ends.size(), 5u);
    for (size_t i = 1; i < ends.size(); ++i) {
        const double gap = ends[i] - ends[i - 1];
        const double slides = std::round(gap / 6);
        EXPECT_GE(slides, 1) << "changes ending at " << ends[i - 1] - ends[0] << " and " << ends[i] - ends[0] << " s";
        EXPECT_NEAR(gap, slides * 6, 0.5)
            << "changes ending at " << ends[i - 1] - ends[0] << " and " << ends[i] - ends[0] << " s";
    }
    std::cout << ends.size() << " changes, ending at";
    for (const double end : ends)
        std::cout << ' ' << end - ends[0];
    std::cout << " s\n";
}

} // namespace
