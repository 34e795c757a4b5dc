#include "e2e/InStep.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

#include <QFile>

#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace {

/// Singers forgive a line that comes a little early, never one that comes late: every line within -30 to +15 ms of
/// its sound, their mean within 10 ms, beside eight busy loops too. A line that changes between two of the preview's
/// frames is drawn between them at its own time; drawn with the next frame instead, lines came from -24 to +25 ms
/// there, and those drawn for the moment of their drawing instead of that of their showing from +16 to +58 ms.
constexpr double kEarliestLine = -30;
constexpr double kLatestLine = 15;
constexpr double kLargestMeanLine = 10;
/// The lines of one recording. After a pause the song can end before the recording does.
constexpr size_t kFewestLines = 6;
/// Long enough for two rounds of the four places that the lines take among the frames, so that the mean is not that of
/// some places more than others.
constexpr std::chrono::seconds kLines{10};

/// Every line within its bounds; the mean is that of all the lines of the test. A line that the recorder first saw
/// after a gap between its grabs may have come as much earlier: it is late only when it surely is. Beside eight busy
/// loops such gaps came to 67 ms, and a line that they hid was found up to 48 ms late.
void ExpectLinesInStep(const Offsets& offsets, const char* when)
{
    EXPECT_GE(offsets.ms.size(), kFewestLines) << when << ": " << offsets.Describe();
    EXPECT_EQ(offsets.missing, 0) << when << ": " << offsets.Describe();
    EXPECT_GE(offsets.Earliest(), kEarliestLine) << when << ": " << offsets.Describe();
    EXPECT_LE(offsets.SurelyLatest(), kLatestLine) << when << ": " << offsets.Describe();
    testing::Test::RecordProperty(QString("LineOffsets %1").arg(when).toStdString(), offsets.Describe());
    std::printf("%s: %s\n", when, offsets.Describe().c_str());
}

/// The mean of the lines that the recordings date well, at least half of them.
void ExpectMeanInStep(const Offsets& all)
{
    EXPECT_GE(all.Dated().ms.size() * 2, all.ms.size()) << all.Describe();
    EXPECT_LE(std::abs(all.Dated().Mean()), kLargestMeanLine) << all.Describe();
    testing::Test::RecordProperty("LineOffsets", all.Describe());
    std::printf("all: %s\n", all.Describe().c_str());
}

} // namespace

TEST(InStep, TheJudgeTakesALineWhereItTurnsUpNotWhereAStarSwellsBehindIt)
{
    // A recording of the lyric area at a grab a millisecond, six lines with their beeps, and before every other line a
    // star of the stage that swells over the line's place for 400 ms and still shines as the line comes.
    constexpr QSize kArea{64, 16};
    constexpr int kRate = 1000;
    constexpr double kLength = 7.5;
    const auto lineAt = [](int line) { return 1.0 + line * 1.01; };
    PlayerProcess::PictureAndSound recorded;
    recorded.size = kArea;
    recorded.soundPackets = {{0, 0.0}};
    recorded.sound.assign(size_t(kLength * PlayerProcess::PictureAndSound::kSampleRate), 0);
    for (int frame = 0; frame < int(kLength * kRate); ++frame) {
        const double at = double(frame) / kRate;
        QByteArray picture(kArea.width() * kArea.height(), char(20));
        const auto light = [&](int row, int columns) {
            std::fill_n(picture.begin() + row * kArea.width(), columns, char(200));
        };
        for (const int row : {0, 1, 2})
            light(row, kArea.width());
        for (int line = 0; line < 6; ++line) {
            const double swell = at - (lineAt(line) - 0.45);
            if (line % 2 == 1 && swell >= 0 && swell < 0.8)
                for (const int row : {6, 7, 8})
                    light(row, int(kArea.width() * 0.6 * std::min(swell / 0.4, 1.0)));
            if (at >= lineAt(line) && at < lineAt(line) + 0.5)
                for (const int row : {6, 7, 8})
                    light(row, kArea.width());
        }
        recorded.frameTimes.push_back(at);
        recorded.frames += picture;
    }
    for (int line = 0; line < 6; ++line) {
        const auto first = size_t(lineAt(line) * PlayerProcess::PictureAndSound::kSampleRate);
        for (size_t i = 0; i < size_t(0.3 * PlayerProcess::PictureAndSound::kSampleRate); ++i)
            recorded.sound[first + i] =
                int16_t(10000 * std::sin(2 * M_PI * 1000 * double(i) / PlayerProcess::PictureAndSound::kSampleRate));
    }
    const Offsets offsets = PictureOffsets(recorded);
    EXPECT_EQ(offsets.ms.size(), 6U) << offsets.Describe();
    EXPECT_EQ(offsets.missing, 0) << offsets.Describe();
    EXPECT_GE(offsets.Earliest(), -2) << offsets.Describe();
    EXPECT_LE(offsets.Latest(), 2) << offsets.Describe();

    // A recorder stopped on a busy machine can hold sound past its last picture: the last beep cannot be judged then.
    const auto kept = size_t((lineAt(5) - 0.05) * kRate);
    recorded.frameTimes.resize(kept);
    recorded.frames.truncate(qsizetype(kept) * kArea.width() * kArea.height());
    const Offsets cut = PictureOffsets(recorded);
    EXPECT_EQ(cut.ms.size(), 5U) << cut.Describe();
    EXPECT_EQ(cut.missing, 0) << cut.Describe();
}

namespace {

using Judge = Offsets (*)(const PlayerProcess::PictureAndSound& recorded);

/// Plays the song in the music box, from a song list of its own and with these settings, and holds what `judge` times
/// in the area that `area` finds to their bounds, after the start, a seek and a pause.
void ExpectMusicBoxInStep(const QString& song, const std::function<QRect(PlayerProcess&)>& area, Judge judge,
                          const QString& screenshot, const QByteArray& settings = {})
{
    ForgetStoredState();
    if (!settings.isEmpty()) {
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly) && ini.write(settings) == settings.size());
    }
    PlayerProcess player;
    player.WaitForWindow();
    const MusicBoxUser user(player);
    user.OpenMusicBox();
    ASSERT_TRUE(user.AddFile(song));
    user.PlayRow(0);
    std::this_thread::sleep_for(2s);
    user.SeekTo(kFirstSungSecond - 1, kSongLength);
    // Until the first line shows.
    std::this_thread::sleep_for(2500ms);
    player.Screenshot().save(ScratchPath(screenshot));
    const QRect recorded = area(player);
    ASSERT_FALSE(recorded.isEmpty()) << "no lyrics to be seen";
    Offsets all;
    const auto expectLines = [&](const char* when) {
        const Offsets offsets = judge(player.RecordPictureAndSound(recorded, kLines));
        ExpectLinesInStep(offsets, when);
        all.Add(offsets);
    };
    expectLines("after the start");

    user.SeekTo(kFirstSungSecond + 8, kSongLength);
    expectLines("after a seek");

    // The pause comes near the first line again: a busy machine judges each recording slowly, and the song went on
    // meanwhile, so that after a pause near its end too few lines were left to record.
    user.SeekTo(kFirstSungSecond, kSongLength);
    std::this_thread::sleep_for(500ms);
    user.PlayPause();
    std::this_thread::sleep_for(1500ms);
    user.PlayPause();
    expectLines("after a pause");
    ExpectMeanInStep(all);
}

QRect PlainLyricArea(PlayerProcess& player)
{
    return MusicBoxUser(player).LyricArea();
}

} // namespace

TEST(InStep, TheMusicBoxShowsEachLyricLineWithItsSoundAfterAStartASeekAndAPause)
{
    ExpectMusicBoxInStep(BeepingSong(), PlainLyricArea, PictureOffsets, "in step music box.png");
}

TEST(InStep, TheMusicBoxFillsEachLineWithItsSoundAfterAStartASeekAndAPause)
{
    // The fill of a line sweeps over its middle in 10 ms at the beep: drawn only with the preview's frames, it came
    // from -26 to +14 ms at best, one frame's span.
    ExpectMusicBoxInStep(FillingSong(), PlainLyricArea, FillOffsets, "in step music box fill.png");
}

TEST(InStep, TheTitleModesLyricsFillWithTheirSound)
{
    // The upper row's fill, as a layer of the mix, changed only with the mix's frames. It is timed over the middle of
    // the row's text, as the plain line's is.
    ExpectMusicBoxInStep(FillingSong(), UpperTitleRowArea, FillOffsets, "in step title mode.png",
                         "[Settings]\nKtvLyricMode=1\n");
    ForgetStoredState();
}

TEST(InStep, TheKaraokePaneShowsEachLyricLineWithItsSound)
{
    const QString song = BeepingSong();
    PlayerProcess player;
    player.WaitForWindow();
    ASSERT_TRUE(OpenInKaraokePane(player, song)) << "no file dialog";
    std::this_thread::sleep_for(9s);
    player.Screenshot().save(ScratchPath("in step karaoke pane.png"));
    const MusicBoxUser user(player);
    const Offsets offsets = LyricOffsets(player, user.LyricArea(), kLines);
    ExpectLinesInStep(offsets, "in the karaoke pane");
    ExpectMeanInStep(offsets);
}

TEST(InStep, AFilmsFlashesComeWithTheirBeepsAndStayThereAfterEachStartAndSeek)
{
    // Each run of the film sets where its pictures fall among the preview's frames; they must fall alike each time,
    // within what the recordings' own timing of their sound leaves uncertain. Each frame is held to its tick's time,
    // whatever its mix and painting took: before, flashes moved from -6 to +12 ms from one to the next. Beside eight
    // busy loops a flash came a frame early or late now and then: a frame held for longer than a period was replaced
    // by the next before its time, the window's thread that woke late for a frame painted the next one over it, and a
    // mix that started late took the film's picture for the next tick. Before the pictures kept their place among the
    // frames, flashes came up to 56 ms late and moved by 21 ms from one start to the next.
    constexpr double kLargestOffset = 20;
    constexpr double kLargestDrift = 20;
    const auto measure = [&](const PlayerProcess& player, const char* when, std::vector<double>& means) {
        // The recorder's own start on a busy machine takes a second or more of each recording's length.
        const Offsets offsets = PictureOffsets(player.RecordPictureAndSound(FilmArea(player), 6s));
        std::printf("%s: %s\n", when, offsets.Describe().c_str());
        testing::Test::RecordProperty(std::string("FlashOffsets ") + when, offsets.Describe());
        EXPECT_GE(offsets.ms.size(), 3U) << when << ": " << offsets.Describe();
        EXPECT_EQ(offsets.missing, 0) << when << ": " << offsets.Describe();
        EXPECT_GE(offsets.Earliest(), -kLargestOffset) << when << ": " << offsets.Describe();
        EXPECT_LE(offsets.SurelyLatest(), kLargestOffset) << when << ": " << offsets.Describe();
        if (!offsets.Dated().ms.empty())
            means.push_back(offsets.Dated().Mean());
    };
    std::vector<double> means;
    // The film starts twice, in a program of its own each time.
    for (const bool first : {true, false}) {
        PlayerProcess player({FlashingFilm()});
        player.WaitForWindow();
        measure(player, "after the start", means);
        if (!first) {
            player.Click(MainSeekBarAt(player, 0.1));
            measure(player, "after a seek of the second start", means);
            continue;
        }
        // The last seek goes back near the start, so that the film still has flashes to show after the pause however
        // long a busy machine takes to judge each recording.
        for (const double at : {0.1, 0.35, 0.4, 0.05}) {
            player.Click(MainSeekBarAt(player, at));
            measure(player, "after a seek", means);
        }
        player.Keys({"space"});
        std::this_thread::sleep_for(1s);
        player.Keys({"space"});
        measure(player, "after a pause", means);
    }
    ASSERT_FALSE(means.empty());
    const auto [least, most] = std::ranges::minmax(means);
    EXPECT_LE(most - least, kLargestDrift) << "the flashes moved against their beeps from one start to the next";
}
