#include "e2e/Player.h"
#include "e2e/WindowPlaces.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/TracedWidgets.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

using namespace std::chrono_literals;

namespace {

/// A song row's play and search buttons, in the first row, while the pointer is on it.
constexpr QPoint kRowPlay{900, 130};
constexpr QPoint kRowSearch{900, 146};

/// The music box's "Add File" dialog, read through the program's widget trace.
class AddSongsDialog : public testing::Test {
protected:
    AddSongsDialog()
    {
        // The songs added stay in the music box's list: the program gets a data folder of its own, which the tests
        // after this one do not share.
        m_sharedHome = qgetenv("MELODRA_HOME");
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        qputenv("MELODRA_HOME", home.toUtf8());
        m_sharedTrace = qgetenv("MELODRA_WIDGET_TRACE");
        tracePath = ScratchPath("add songs widgets.txt");
        QFile::remove(tracePath);
        qputenv("MELODRA_WIDGET_TRACE", tracePath.toUtf8());
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString tone = "-f lavfi -i \"sine=frequency=440:duration=20\" -ac 2 ";
        QFile::copy(FfmpegFixture("add songs tone.mp3", tone + "-c:a libmp3lame"), folder + "/tone.mp3");
        QFile::copy(FfmpegFixture("add songs tone.ogg", tone + "-c:a libvorbis"), folder + "/tone.ogg");
        // Songs whose titles and singers are in their Vorbis comments alone.
        QFile::copy(FfmpegFixture("add songs tagged.ogg",
                                  tone + "-c:a libvorbis -metadata 'title=Dawn Chorus' -metadata 'artist=Ogg Singers'"),
                    folder + "/tagged.ogg");
        QFile::copy(FfmpegFixture("add songs tagged.flac",
                                  tone + "-c:a flac -metadata 'title=Dusk Chorus' -metadata 'artist=Flac Singers'"),
                    folder + "/tagged.flac");
    }
    ~AddSongsDialog() override
    {
        player.reset();
        qputenv("MELODRA_WIDGET_TRACE", m_sharedTrace);
        qputenv("MELODRA_HOME", m_sharedHome);
    }

    /// The first line of the Songs dialog, or of a window that it opened, for which `test` holds, once there is one.
    std::optional<TracedElement> WaitForDialogLine(const std::function<bool(const TracedElement&)>& test,
                                                   std::chrono::milliseconds timeout = 10s) const
    {
        std::optional<TracedElement> found;
        WaitUntil(
            [&] {
                const TracedWidgets trace = ReadTracedWidgets(tracePath);
                int mainWindow = -1;
                for (const TracedWindow& window : trace.windows) {
                    if (window.title.startsWith("Melodra"))
                        mainWindow = window.index;
                }
                for (const TracedElement& line : trace.elements) {
                    if (line.window != mainWindow && test(line)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    /// Adds the song of the folder by its name, typed into "Add File"'s dialog.
    void AddSong(const QString& name)
    {
        player->Click(kAddFile);
        ASSERT_TRUE(WaitForDialogLine([](const TracedElement& l) { return l.kind == "combo"; })) << "no Songs dialog";
        OutputOf({"xdotool", "type", "--delay", "10", folder + "/" + name});
        OutputOf({"xdotool", "key", "Return"});
        ASSERT_TRUE(WaitUntil([&] {
            return !WaitForDialogLine([](const TracedElement& l) { return l.kind == "combo"; }, 0s);
        })) << "the dialog stayed open";
    }

    /// The tip of the row's play or search button, shown while the pointer rests on it.
    std::optional<QString> HoverTip(int row, QPoint button)
    {
        const auto isTip = [](const TracedElement& l) { return l.kind == "label" && l.text.contains(": "); };
        const QPoint origin = player->WindowRect().topLeft() + QPoint(0, row * kRowHeight);
        const auto moveTo = [](QPoint at) {
            OutputOf({"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y())});
        };
        // A tip shows once the pointer rests on its button, after the one before has gone; a loaded machine may
        // take the pointer's arrival for a pass over it.
        for (int attempt = 0; attempt < 3; ++attempt) {
            moveTo(origin + kFirstRow);
            WaitUntil([&] { return !WaitForDialogLine(isTip, 0s); }, 5s);
            moveTo(origin + button);
            std::this_thread::sleep_for(100ms);
            moveTo(origin + button + QPoint(1, 0));
            if (const std::optional<TracedElement> tip = WaitForDialogLine(isTip, 4s))
                return tip->text;
        }
        return std::nullopt;
    }

    std::optional<TracedElement> WaitForFile(const QString& name, std::chrono::milliseconds timeout = 10s) const
    {
        return WaitForDialogLine([&](const TracedElement& l) { return l.kind == "item" && l.text == name; }, timeout);
    }

    const QString home = ScratchPath("add songs home");
    const QString folder = ScratchPath("songs to add");
    QString tracePath;
    std::optional<PlayerProcess> player;

private:
    QByteArray m_sharedHome;
    QByteArray m_sharedTrace;
};

} // namespace

TEST_F(AddSongsDialog, AllFilesShowsTheSongsThatTheAudioFilterLeavesOutAndOneOfThemPlays)
{
    player.emplace();
    player->WaitForWindow();
    player->Click(kMusicBoxTab);
    std::this_thread::sleep_for(1s);
    player->Click(kAddFile);
    ASSERT_TRUE(WaitForDialogLine([](const TracedElement& l) { return l.kind == "combo"; })) << "no Songs dialog";
    OutputOf({"xdotool", "type", "--delay", "10", folder + "/"});
    OutputOf({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitForFile("tone.mp3")) << "the dialog did not go to the songs' folder";
    EXPECT_FALSE(WaitForFile("tone.ogg", 1s)) << "the audio filter shows an Ogg file";

    const std::optional<TracedElement> filter = WaitForDialogLine(
        [](const TracedElement& l) { return l.kind == "combo" && l.text.startsWith("Audio Files ("); });
    ASSERT_TRUE(filter);
    ClickOnScreen(filter->rect.center());
    const std::optional<TracedElement> allFiles =
        WaitForDialogLine([](const TracedElement& l) { return l.kind == "item" && l.text == "All Files (*.*)"; });
    ASSERT_TRUE(allFiles) << "the dialog offers no \"All Files (*.*)\"";
    ClickOnScreen(allFiles->rect.center());
    const std::optional<TracedElement> ogg = WaitForFile("tone.ogg");
    ASSERT_TRUE(ogg) << "\"All Files (*.*)\" does not show the Ogg file";

    const QPoint at = ogg->rect.center();
    ClickOnScreen(at, 2);
    ASSERT_TRUE(WaitUntil([&] {
        return !WaitForDialogLine([](const TracedElement& l) { return l.kind == "combo"; }, 0s);
    })) << "the dialog stayed open";
    const QPoint row = player->WindowRect().topLeft() + kFirstRow;
    ClickOnScreen(row, 2);
    EXPECT_TRUE(WaitUntil([&] { return player->LoudnessOfLast(300) > 1000; }, 20s)) << "the Ogg song was not heard";
}

TEST_F(AddSongsDialog, OggAndFlacSongsAreListedByTheTitleAndSingerOfTheirVorbisComments)
{
    player.emplace();
    player->WaitForWindow();
    player->Click(kMusicBoxTab);
    std::this_thread::sleep_for(1s);
    AddSong("tagged.ogg");
    AddSong("tagged.flac");
    std::this_thread::sleep_for(500ms);
    player->WindowPicture().save("music box tagged songs.png");
    // A row's play button is named by the song's title, its search button by its singer.
    struct Case {
        int row;
        QPoint button;
        const char* tip;
    };
    for (const Case& c : {Case{0, kRowPlay, "Play: Dawn Chorus"}, Case{0, kRowSearch, "Search: Ogg Singers"},
                          Case{1, kRowPlay, "Play: Dusk Chorus"}, Case{1, kRowSearch, "Search: Flac Singers"}}) {
        const std::optional<QString> tip = HoverTip(c.row, c.button);
        EXPECT_EQ(tip.value_or("no tip").toStdString(), c.tip) << "row " << c.row;
    }
}
