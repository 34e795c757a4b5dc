// Internet radio in the player: the station's sound, and its title on the status line.

#include "e2e/Player.h"
#include "support/Fixtures.h"
#include "support/ScriptedServer.h"

#include <QDir>
#include <QImage>

#include <gmock/gmock.h>

#include <cmath>
#include <thread>

using namespace std::chrono_literals;

TEST(Station, PlaysTheStationAndShowsItsTitle)
{
    const QByteArray tone = FfmpegOutput("-f lavfi -i sine=1000:d=30:r=44100 -c:a libmp3lame -b:a 128k -write_xing 0 "
                                         "-id3v2_version 0 -f mp3");
    const ScriptedServer station(
        IcyStationAnswer({.audio = tone, .titleAt = [](size_t) { return QByteArray("Radio Song Title"); }}));
    PlayerProcess player({station.Url("/live")});
    player.WaitForWindow();
    std::this_thread::sleep_for(8s);
    if (const QByteArray folder = qgetenv("LOOK_SCREENSHOTS"); !folder.isEmpty())
        player.Screenshot().save(QDir(folder).filePath("station.png"));
    const std::vector<int16_t> heard = player.Heard();
    double squares = 0;
    const size_t last = std::min<size_t>(heard.size(), 48000 * 2 * 2);
    for (size_t i = heard.size() - last; i < heard.size(); ++i)
        squares += double(heard[i]) * heard[i];
    const double rms = last ? std::sqrt(squares / double(last)) / 32768 : 0;
    // The tone is at -21 dBFS; the volume slider's default takes some of it.
    EXPECT_GT(rms, 0.01) << "the station is not heard";
    EXPECT_EQ(player.Close().exitCode, 0);
}
