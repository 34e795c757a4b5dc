#include "e2e/Player.h"
#include "e2e/WindowPlaces.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

using namespace std::chrono_literals;

namespace {

/// A line of the program's widget trace.
struct Traced {
    QString kind;
    int window = -1;
    QRect place;
    QString text;
};

std::vector<Traced> ReadTrace(const QString& path)
{
    QFile file(path);
    std::vector<Traced> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QStringList fields = line.split('\t');
        const QStringList box = fields.value(2).split(' ');
        if (fields.size() < 7 || box.size() != 4)
            continue;
        lines.push_back({fields[0], fields[1].toInt(),
                         QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt()),
                         fields.mid(6).join('\t')});
    }
    return lines;
}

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
    std::optional<Traced> WaitForDialogLine(const std::function<bool(const Traced&)>& test,
                                            std::chrono::milliseconds timeout = 10s) const
    {
        std::optional<Traced> found;
        WaitUntil(
            [&] {
                const std::vector<Traced> lines = ReadTrace(tracePath);
                int mainWindow = -1;
                for (const Traced& line : lines) {
                    if (line.kind == "window" && line.text.startsWith("Melodra"))
                        mainWindow = line.window;
                }
                for (const Traced& line : lines) {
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

    std::optional<Traced> WaitForFile(const QString& name, std::chrono::milliseconds timeout = 10s) const
    {
        return WaitForDialogLine([&](const Traced& l) { return l.kind == "item" && l.text == name; }, timeout);
    }

    static void ClickOnScreen(const QRect& place)
    {
        const QPoint at = place.center();
        OutputOf({"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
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
    ASSERT_TRUE(WaitForDialogLine([](const Traced& l) { return l.kind == "combo"; })) << "no Songs dialog";
    OutputOf({"xdotool", "type", "--delay", "10", folder + "/"});
    OutputOf({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitForFile("tone.mp3")) << "the dialog did not go to the songs' folder";
    EXPECT_FALSE(WaitForFile("tone.ogg", 1s)) << "the audio filter shows an Ogg file";

    const std::optional<Traced> filter =
        WaitForDialogLine([](const Traced& l) { return l.kind == "combo" && l.text.startsWith("Audio Files ("); });
    ASSERT_TRUE(filter);
    ClickOnScreen(filter->place);
    const std::optional<Traced> allFiles =
        WaitForDialogLine([](const Traced& l) { return l.kind == "item" && l.text == "All Files (*.*)"; });
    ASSERT_TRUE(allFiles) << "the dialog offers no \"All Files (*.*)\"";
    ClickOnScreen(allFiles->place);
    const std::optional<Traced> ogg = WaitForFile("tone.ogg");
    ASSERT_TRUE(ogg) << "\"All Files (*.*)\" does not show the Ogg file";

    const QPoint at = ogg->place.center();
    OutputOf({"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat", "2",
              "--delay", "80", "1"});
    ASSERT_TRUE(WaitUntil([&] { return !WaitForDialogLine([](const Traced& l) { return l.kind == "combo"; }, 0s); }))
        << "the dialog stayed open";
    const QPoint row = player->WindowRect().topLeft() + kFirstRow;
    OutputOf({"xdotool", "mousemove", QString::number(row.x()), QString::number(row.y()), "click", "--repeat", "2",
              "--delay", "80", "1"});
    EXPECT_TRUE(WaitUntil([&] { return player->LoudnessOfLast(300) > 1000; }, 20s)) << "the Ogg song was not heard";
}
