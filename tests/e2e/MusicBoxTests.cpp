#include "e2e/Languages.h"
#include "e2e/Player.h"
#include "e2e/WindowPlaces.h"
#include "musicbox/box/MusicBoxTexts.h"
#include "support/Fixtures.h"
#include "support/TracedWidgets.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gmock/gmock.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// More places in the main window at its default size; e2e/WindowPlaces.h holds those that other tests click too.
constexpr QPoint kNext{815, 523};
constexpr QPoint kRepeat{729, 552};
constexpr QPoint kChannel{839, 552};
constexpr QPoint kRecord{751, 552};
constexpr QPoint kRecordPause{785, 552};
constexpr QPoint kRecordStop{817, 552};
/// The record button that a row of the song list shows under the pointer.
constexpr QPoint kRowRecord{1036, 137};
constexpr QRect kMeter{718, 462, 130, 19};
/// The middle of where the preview draws the current lyric line, clear of the stage's curtains.
constexpr QRect kLyricBand{180, 538, 360, 44};

/// Lines start at these seconds, each with a short beep of the same tone in both channels: a voice that the vocal
/// removal takes out. The song is silent elsewhere.
constexpr double kLineStarts[] = {11, 13, 15, 17};
constexpr double kSongSeconds = 19;

QString SungSong()
{
    const QString beeps = "0.5*sin(2*PI*440*t)*lt(mod(t-1\\,2)\\,0.3)*gte(t\\,11)";
    const QString song =
        FfmpegFixture("morning.mp3", QString("-f lavfi -i \"aevalsrc=%1|%1:s=44100:d=%2\" -c:a libmp3lame -b:a 128k "
                                             "-metadata title=Morning -metadata artist=Testers")
                                         .arg(beeps)
                                         .arg(kSongSeconds));
    QString lyrics = "[ti:Morning]\n[ar:Testers]\n";
    for (const double start : kLineStarts)
        lyrics += QString("[00:%1.00]Line at %1 seconds\n[00:%1.80]\n").arg(int(start), 2, 10, QChar('0'));
    QFile file(song.chopped(4) + ".lrc");
    if (!file.open(QIODevice::WriteOnly) || file.write(lyrics.toUtf8()) != lyrics.toUtf8().size())
        throw std::runtime_error("Cannot write the lyrics");
    return song;
}

/// Four seconds of a tone in the left channel alone, which the vocal removal keeps.
QString ToneSong()
{
    return FfmpegFixture("tone.mp3", "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*880*t)|0:s=44100:d=4\" -c:a libmp3lame "
                                     "-metadata title=Tone");
}

double FileSeconds(const QString& file)
{
    return RunProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file})
        .output.trimmed()
        .toDouble();
}

class MusicBox : public testing::Test {
protected:
    ~MusicBox() override
    {
        if (!m_sharedHome.isEmpty())
            qputenv("MELODRA_HOME", m_sharedHome);
    }

    /// Gives the program a data folder of the test's own, so that what it records there is the test's alone.
    QString UseOwnHome(const QString& name)
    {
        const QString home = ScratchPath("home " + name);
        QDir().mkpath(home);
        m_sharedHome = qgetenv("MELODRA_HOME");
        qputenv("MELODRA_HOME", home.toUtf8());
        return home;
    }

    void Start()
    {
        player.emplace();
        player->WaitForWindow();
        player->Click(kMusicBoxTab);
        std::this_thread::sleep_for(1s);
    }

    QPoint Screen(QPoint inWindow) const { return player->WindowRect().topLeft() + inWindow; }
    QRect Screen(QRect inWindow) const { return inWindow.translated(player->WindowRect().topLeft()); }

    static void TypeKeys(const QStringList& keys) { OutputOf(QStringList{"xdotool", "key", "--delay", "60"} + keys); }

    /// Adds a song through the file dialog, whose title is in the interface language.
    void AddFile(const QString& path, const QString& dialogTitle = QStringLiteral("Songs"))
    {
        player->Click(kAddFile);
        const auto dialogShown = [&] {
            return SearchWindows({"--onlyvisible", "--name", "^" + dialogTitle + "$"}).exitCode == 0;
        };
        ASSERT_TRUE(WaitUntil(dialogShown)) << "no file dialog";
        std::this_thread::sleep_for(300ms);
        OutputOf({"xdotool", "type", "--delay", "10", path});
        TypeKeys({"Return"});
        ASSERT_TRUE(WaitUntil([&] { return !dialogShown(); }));
        std::this_thread::sleep_for(500ms);
    }

    void DoubleClickRow(int row)
    {
        // As a user does, on a row that shows: the music box is built as its tab is first chosen, and a loaded machine
        // can take a while over it.
        const QPoint inWindow = kFirstRow + QPoint(0, row * kRowHeight);
        const auto rowShows = [&] {
            const QImage picture = player->WindowPicture();
            const QRect text(inWindow - QPoint(40, 12), QSize(120, 24));
            int bright = 0;
            for (int y = text.top(); y <= text.bottom(); ++y)
                for (int x = text.left(); x <= text.right(); ++x)
                    bright += qGray(picture.pixel(x, y)) > 160;
            return bright > 20;
        };
        EXPECT_TRUE(WaitUntil(rowShows, std::chrono::seconds(10))) << "row " << row << " never showed";
        const QPoint at = Screen(inWindow);
        ClickOnScreen(at, 2);
    }

    void SeekTo(double seconds) const
    {
        player->Click({kSeekBarLeft + int(kSeekBarWidth * seconds / kSongSeconds), kSeekBarY});
    }

    /// Chooses the `item`th entry, counted from 1, of the menu that the button pops up.
    void ChooseFromMenu(QPoint button, int item)
    {
        player->Click(button);
        std::this_thread::sleep_for(500ms);
        QStringList keys;
        for (int i = 0; i < item; ++i)
            keys.push_back("Down");
        TypeKeys(keys + QStringList{"Return"});
        std::this_thread::sleep_for(300ms);
    }

    bool WaitForLoudness(const std::function<bool(double)>& test, std::chrono::milliseconds timeout) const
    {
        return WaitUntil([&] { return test(player->LoudnessOfLast(300)); }, timeout);
    }

    /// Records the lyric line and the sound; each beep must find its line shown within 120 ms of it.
    void ExpectLinesOnTime(std::chrono::seconds length, const char* when)
    {
        const PlayerProcess::PictureAndSound recorded = player->RecordPictureAndSound(Screen(kLyricBand), length);
        // The stage's floor and edge lie behind the line: what counts is the light above the band's darkest frame.
        const auto brightShare = [](QByteArrayView frame) {
            const auto bright =
                std::count_if(frame.begin(), frame.end(), [](char value) { return uint8_t(value) > 110; });
            return double(bright) / double(frame.size());
        };
        double stage = 1;
        recorded.LitStarts([&](QByteArrayView frame) {
            stage = std::min(stage, brightShare(frame));
            return false;
        });
        std::optional<bool> shown;
        const std::vector<double> lines = recorded.LitStarts([&](QByteArrayView frame) {
            // The stage's sparkles and curtains move too, by up to about a fortieth of the band.
            const double share = brightShare(frame) - stage;
            if (share > 0.06)
                shown = true;
            else if (share < 0.035)
                shown = false;
            return shown.value_or(true);
        });
        const std::vector<double> beeps = recorded.LoudStarts(0.5);
        ASSERT_GE(beeps.size(), 3U) << when;
        double worst = 0;
        for (const double beep : beeps) {
            const auto nearest = std::min_element(lines.begin(), lines.end(), [beep](double a, double b) {
                return std::abs(a - beep) < std::abs(b - beep);
            });
            ASSERT_NE(nearest, lines.end()) << "no line shown " << when;
            EXPECT_LT(std::abs(*nearest - beep) * 1000, 120)
                << when << ": the line came " << (*nearest - beep) * 1000 << " ms after its beep";
            worst = std::max(worst, std::abs(*nearest - beep) * 1000);
        }
        RecordProperty(std::string("WorstLineLagMs ") + when, int(std::lround(worst)));
    }

    std::optional<PlayerProcess> player;

private:
    QByteArray m_sharedHome;
};

} // namespace

TEST_F(MusicBox, ALocalSongPlaysWithItsLyricsOnTimeAndItsListAndRepeatModeSurviveARestart)
{
    const QString sung = SungSong();
    const QString tone = ToneSong();
    Start();
    AddFile(sung);
    AddFile(tone);
    player->WindowPicture().save(ScratchPath("music box.png"));

    DoubleClickRow(0);
    std::this_thread::sleep_for(2s);
    SeekTo(9.5);
    ExpectLinesOnTime(8s, "after a seek");

    SeekTo(9.5);
    std::this_thread::sleep_for(1s);
    player->Click(kPlayPause);
    std::this_thread::sleep_for(1500ms);
    player->Click(kPlayPause);
    ExpectLinesOnTime(8s, "after a pause");

    SeekTo(10);
    // The spectrum follows the beeps: watch it over the silence and the whole beep at 11 s, however quickly the
    // screen can be read.
    std::vector<QImage> meters;
    const auto watched = std::chrono::steady_clock::now();
    WaitUntil(
        [&] {
            meters.push_back(player->Screenshot().copy(Screen(kMeter)));
            return meters.size() >= 12 && std::chrono::steady_clock::now() - watched > 2500ms;
        },
        10s);
    const auto lit = [](const QImage& meter) { return ShareNear(meter, meter.rect(), qRgb(0, 0, 0), 60) < 0.9; };
    EXPECT_TRUE(std::any_of(meters.begin(), meters.end(), lit)) << "the spectrum never showed";
    EXPECT_TRUE(std::any_of(meters.begin(), meters.end(), [&](const QImage& meter) { return meter != meters.front(); }))
        << "the spectrum never moved";

    SeekTo(12.5);
    ASSERT_TRUE(WaitForLoudness([](double loudness) { return loudness > 3000; }, 5s)) << "no beep heard";
    std::this_thread::sleep_for(500ms);
    const double voiced = player->LoudnessOfLast(2000);
    ChooseFromMenu(kChannel, 4);
    SeekTo(12.5);
    std::this_thread::sleep_for(2500ms);
    const double removed = player->LoudnessOfLast(2000);
    EXPECT_LT(removed, voiced / 10) << "\"Remove Vocal\" left the voice: " << voiced << " before, " << removed;
    // The song keeps its channel mode; stereo again, so that its voice is heard after the restart.
    ChooseFromMenu(kChannel, 1);

    player->Click(kNext);
    EXPECT_TRUE(WaitForLoudness([](double loudness) { return loudness > 3000; }, 5s)) << "next did not play the tone";
    ChooseFromMenu(kRepeat, 4);
    EXPECT_EQ(player->Close().exitCode, 0);

    // The list holds both songs after a restart, and the list repeats: after the tone the sung song comes.
    Start();
    DoubleClickRow(1);
    ASSERT_TRUE(WaitForLoudness([](double loudness) { return loudness > 3000; }, 10s)) << "the tone is gone";
    ASSERT_TRUE(WaitForLoudness([](double loudness) { return loudness < 100; }, 10s)) << "the tone never ended";
    const auto ended = std::chrono::steady_clock::now();
    // Its first line is 11 s in; the rest is the next song's start, which a loaded machine can take seconds over.
    ASSERT_TRUE(WaitForLoudness([](double loudness) { return loudness > 3000; }, 30s))
        << "the sung song did not follow the tone";
    EXPECT_GT(std::chrono::steady_clock::now() - ended, 8s) << "the tone came again instead of the sung song";
    player->WindowPicture().save(ScratchPath("music box after a restart.png"));
}

TEST_F(MusicBox, TheMiniPlayerRecordsPausesAndStops)
{
    const QString home = UseOwnHome("mini player recording");
    Start();
    AddFile(SungSong());
    DoubleClickRow(0);
    std::this_thread::sleep_for(2s);
    player->Click(kRecord);
    std::this_thread::sleep_for(3s);
    player->Click(kRecordPause);
    std::this_thread::sleep_for(1s);
    player->WindowPicture().save("music box recording paused.png");
    player->Click(kRecordPause);
    std::this_thread::sleep_for(2s);
    player->Click(kRecordStop);
    std::this_thread::sleep_for(1s);
    player->WindowPicture().save("music box recording stopped.png");

    const QStringList files = QDir(home + "/Output").entryList({"*.FLV"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_THAT(files[0].toStdString(), testing::MatchesRegex("[0-9]{14}_[0-9]+\\.FLV"));
    // Five seconds were recorded, one of them paused.
    EXPECT_NEAR(FileSeconds(home + "/Output/" + files[0]), 5, 1);
}

TEST_F(MusicBox, ASongStartedWithRecordingIsRecordedUnderItsNameToItsEnd)
{
    const QString home = UseOwnHome("song recording");
    Start();
    AddFile(SungSong());
    // The row's record button shows while the pointer is on the row.
    const QPoint row = Screen(kFirstRow);
    OutputOf({"xdotool", "mousemove", QString::number(row.x()), QString::number(row.y())});
    std::this_thread::sleep_for(500ms);
    player->WindowPicture().save("music box row buttons.png");
    player->Click(kRowRecord);
    // The song lasts 19 seconds, and the recording ends with it.
    const QString output = home + "/Output";
    const auto recorded = [&] { return QDir(output).entryList({"*.FLV"}, QDir::Files); };
    ASSERT_TRUE(WaitUntil([&] { return !recorded().isEmpty(); }, 10s)) << "nothing is recorded";
    std::this_thread::sleep_for(std::chrono::seconds(int(kSongSeconds)));
    player->WindowPicture().save("music box song recorded.png");
    const QStringList files = recorded();
    ASSERT_EQ(files.size(), 1);
    EXPECT_THAT(files[0].toStdString(), testing::MatchesRegex("★Morning★Testers★\\.[0-9]{14}_[0-9]+\\.FLV"));
    const QString file = output + "/" + files[0];
    const qint64 size = QFileInfo(file).size();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(QFileInfo(file).size(), size) << "the recording goes on after the song";
    EXPECT_NEAR(FileSeconds(file), kSongSeconds, 2.5);
    // The next recording has no name before its time.
    player->Click(kRecord);
    std::this_thread::sleep_for(2s);
    player->Click(kRecordStop);
    const QStringList after = recorded();
    EXPECT_EQ(after.size(), 2);
    for (const QString& name : after) {
        if (name == files[0])
            continue;
        EXPECT_THAT(name.toStdString(), testing::MatchesRegex("[0-9]{14}_[0-9]+\\.FLV"));
    }
}

namespace {

/// The favourites' second entry, "New Item", on the screen.
QImage NewItemEntry(const PlayerProcess& player)
{
    return player.Screenshot().copy(QRect(player.WindowRect().topLeft() + QPoint(723, 177), QSize(125, 17)));
}

} // namespace

/// The mini player in an interface language, with the widget trace on.
class MiniPlayerName : public MusicBox, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        StartInLanguage(GetParam());
        m_trace = ScratchPath("mini player widgets " + LanguageName(GetParam()) + ".txt");
        QFile::remove(m_trace);
        m_savedTrace = qgetenv("MELODRA_WIDGET_TRACE");
        qputenv("MELODRA_WIDGET_TRACE", m_trace.toUtf8());
    }

    void TearDown() override { qputenv("MELODRA_WIDGET_TRACE", m_savedTrace); }

    /// Where the title draws the song's name on the screen: under its time line, as high.
    std::optional<QRect> NameArea() const
    {
        std::optional<QRect> area;
        WaitUntil([&] {
            const auto titles = ReadTracedWidgets(m_trace).Named(QStringLiteral("MusicPlayerTitle"));
            if (!titles.empty())
                area = titles.front().rect.translated(0, titles.front().rect.height());
            return area.has_value();
        });
        return area;
    }

    QString m_trace;
    QByteArray m_savedTrace;
};

/// The box round the pixels that differ from the empty title's, in the name's area.
QRect InkAgainst(const QImage& shown, const QImage& empty)
{
    QRect ink;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (std::abs(qGray(shown.pixel(x, y)) - qGray(empty.pixel(x, y))) > 48)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST_P(MiniPlayerName, ALongSongNameShowsWholeAndStillAtTheDefaultSize)
{
    const QString song = FfmpegFixture(
        "first song of the evening.mp3",
        "-f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*440*t):s=44100:d=20\" -c:a libmp3lame -b:a 128k "
        "-metadata \"title=My First Song of the Evening\" -metadata \"artist=The Evening Testers\"");
    // The window at its default size.
    Start();
    const std::optional<QRect> area = NameArea();
    ASSERT_TRUE(area) << "the trace shows no mini player";
    const QImage empty = player->Screenshot().copy(*area);
    AddFile(song, Tr(kSongsDialogText, UiLanguage(GetParam())));
    DoubleClickRow(0);
    ASSERT_TRUE(WaitForLoudness([](double loudness) { return loudness > 3000; }, 10s)) << "the song did not start";
    std::this_thread::sleep_for(1s);

    const QImage screen = player->Screenshot();
    if (const QString keep = qEnvironmentVariable("LOOK_SCREENSHOTS"); !keep.isEmpty())
        screen.copy(player->WindowRect())
            .save(QString("%1/mini player name %2.png").arg(keep, LanguageName(GetParam())));
    const QRect ink = InkAgainst(screen.copy(*area), empty);
    ASSERT_FALSE(ink.isEmpty()) << "no name shown";
    // Whole: no letter runs into the area's edges, where it would be cut.
    EXPECT_GE(ink.left(), 1) << "its start is cut";
    EXPECT_LE(ink.right(), area->width() - 2) << "its end is cut";
    EXPECT_LE(ink.bottom(), area->height() - 2) << "its last line is cut";
    // The name and the singer on their lines, each large enough to read.
    EXPECT_GE(ink.height(), 16) << "drawn too small to read";
    // Still: it does not scroll on.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(InkAgainst(player->Screenshot().copy(*area), empty), ink) << "the name moved";
    EXPECT_EQ(player->Close().exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, MiniPlayerName, testing::Values(0, 13, 14), LanguageTestName);

TEST(MusicBoxLanguage, NewItemComesBackInEnglishAfterTheLanguageDoes)
{
    ForgetStoredState();
    QImage english;
    {
        PlayerProcess player;
        player.WaitForWindow();
        player.Click(kMusicBoxTab);
        std::this_thread::sleep_for(2s);
        english = NewItemEntry(player);
        EXPECT_EQ(player.Close().exitCode, 0);
    }
    PlayerProcess player;
    player.WaitForWindow();
    ChooseLanguage(player, 1);
    std::this_thread::sleep_for(1s);
    // The favourites are filled when the music box first shows: in Chinese now.
    player.Click(kMusicBoxTab);
    std::this_thread::sleep_for(2s);
    EXPECT_NE(NewItemEntry(player), english) << "the entry did not come in Chinese";
    ChooseLanguage(player, 0);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(NewItemEntry(player), english) << "\"New Item\" stayed in Chinese";
    EXPECT_EQ(player.Close().exitCode, 0);
}
