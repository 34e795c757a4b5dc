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
