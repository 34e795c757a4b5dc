// File > Save As: a copy of the file that plays, with the copy's progress dialog.

#include "e2e/Languages.h"
#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/DiscFixtures.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/TracedWidgets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gmock/gmock.h>

#include <algorithm>
#include <sys/resource.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

/// The windows that bear the progress dialog's title, but the main window, which xdotool finds by it too: the
/// dialog, and any question that the dialog asks under its own title, newest last.
QStringList SavingWindows(const PlayerProcess& player)
{
    QStringList small;
    for (const QString& window : player.VisibleWindows("^(Saving|正在保存|正在儲存)\\.\\.\\.$")) {
        const QString geometry = RunProcess({"xdotool", "getwindowgeometry", "--shell", window}).output;
        if (geometry.section("\nWIDTH=", 1).section('\n', 0, 0).toInt() < 1000)
            small.push_back(window);
    }
    std::ranges::sort(small, {}, [](const QString& window) { return window.toULongLong(); });
    return small;
}

/// The progress dialog, or the question it asks.
QString SavingDialog(const PlayerProcess& player)
{
    const QStringList windows = SavingWindows(player);
    return windows.isEmpty() ? QString() : windows.back();
}

void KeepScreenshot(const PlayerProcess& player, const QString& name)
{
    if (const QByteArray folder = qgetenv("LOOK_SCREENSHOTS"); !folder.isEmpty())
        player.Screenshot().save(QDir(folder).filePath(name + ".png"));
}

/// File > Save As..., as the keyboard reaches it, with `target` typed over the name that the dialog offers.
void SaveAs(const PlayerProcess& player, const QString& target)
{
    // The toolkit's dialog is titled in the interface language.
    const QString dialog = player.ChooseFromMenu("alt+f", "s", "^(Save|另存为|另存新檔)");
    ASSERT_FALSE(dialog.isEmpty()) << "no save dialog";
    std::this_thread::sleep_for(500ms);
    RunProcess({"xdotool", "key", "--window", dialog, "ctrl+a"});
    RunProcess({"xdotool", "type", "--window", dialog, target});
    RunProcess({"xdotool", "key", "--window", dialog, "Return"});
}

/// While it lives, the players that start write what their windows show into a file of their own.
class WidgetTrace {
public:
    explicit WidgetTrace(const QString& name) : m_path(ScratchPath(name + " widgets.txt"))
    {
        QFile::remove(m_path);
        qputenv("MELODRA_WIDGET_TRACE", m_path.toUtf8());
    }
    ~WidgetTrace() { qunsetenv("MELODRA_WIDGET_TRACE"); }
    WidgetTrace(const WidgetTrace&) = delete;

    TracedWidgets Read() const { return ReadTracedWidgets(m_path); }
    /// Whether a label says that text now.
    bool Says(const QString& text) const
    {
        const TracedWidgets now = Read();
        return std::ranges::any_of(now.elements,
                                   [&](const TracedElement& e) { return e.kind == "label" && e.text.contains(text); });
    }

private:
    const QString m_path;
};

QString Film()
{
    return FfmpegFixture("saved film.mp4", "-f lavfi -i testsrc2=s=320x240:r=25:d=20 -f lavfi "
                                           "-i sine=frequency=440:duration=20 -c:v libx264 -pix_fmt yuv420p -c:a aac");
}

} // namespace

TEST(SaveAs, WritesACopyOfThePlayingFileUnderTheChosenName)
{
    const QString film = Film();
    PlayerProcess player({film});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture([](const QImage& picture) { return !picture.isNull(); }));
    // Without an extension, the copy takes the source's.
    const QString target = ScratchPath("copy of film");
    SaveAs(player, target);
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(target + ".mp4"); }, 20s)) << "nothing saved";
    EXPECT_TRUE(WaitUntil([&] { return SavingDialog(player).isEmpty(); }, 20s))
        << "the progress dialog stays after the copy";
    EXPECT_EQ(RunProcess({"cmp", film, target + ".mp4"}).exitCode, 0);
    const QByteArray streams =
        RunProcess({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", target + ".mp4"})
            .output;
    EXPECT_EQ(streams, "h264\naac\n");
    EXPECT_EQ(player.Close().exitCode, 0);
}

TEST(SaveAs, WritesACdTrackAsAWaveFileOfItsSamples)
{
    // Three tracks of five seconds of a tone each, under a sheet; the second is saved while it plays.
    const QString bin = Fixture("save tones.bin", "ffmpeg -v error -f lavfi -i sine=frequency=440:d=15 -ac 2 -ar 44100 "
                                                  "-f s16le \"$OUT\"");
    const QString sheet =
        ScratchFile("cd to save/tones.cue", AsBytes(std::string_view("FILE \"tones.bin\" BINARY\n  TRACK 01 AUDIO\n"
                                                                     "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                                                                     "    INDEX 01 00:05:00\n  TRACK 03 AUDIO\n"
                                                                     "    INDEX 01 00:10:00\n")));
    const QString image = QFileInfo(sheet).dir().filePath("tones.bin");
    QFile::remove(image);
    ASSERT_TRUE(QFile::copy(bin, image));

    PlayerProcess player({sheet + "/track02.cda"});
    player.WaitForWindow();
    ASSERT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(400) > 1000; }, 15s)) << "the track did not play";
    // Without an extension, the copy of a track is a WAVE file.
    const QString target = ScratchPath("saved track");
    QFile::remove(target + ".wav");
    SaveAs(player, target);
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(target + ".wav"); }, 20s)) << "nothing saved";
    EXPECT_TRUE(WaitUntil([&] { return SavingDialog(player).isEmpty(); }, 20s))
        << "the progress dialog stays after the copy";
    const QByteArray stream =
        RunProcess({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels,duration_ts",
                    "-of", "csv=p=0", target + ".wav"})
            .output;
    EXPECT_EQ(stream.toStdString(), "pcm_s16le,44100,2," + std::to_string(5 * 44100) + "\n");
    // Its samples are the track's in the image, exactly.
    QFile samples(bin);
    ASSERT_TRUE(samples.open(QIODevice::ReadOnly));
    constexpr qint64 kTrackBytes = 5 * 44100 * 4;
    samples.seek(kTrackBytes);
    const QByteArray track = samples.read(kTrackBytes);
    const QByteArray decoded = FfmpegOutput("-v error -i " + Quoted(target + ".wav") + " -f s16le");
    EXPECT_EQ(decoded.size(), track.size());
    EXPECT_TRUE(decoded == track) << "the saved samples differ from the track's";
    EXPECT_EQ(player.Close().exitCode, 0);
}

class SaveAsInLanguage : public testing::TestWithParam<int> {
protected:
    void SetUp() override { StartInLanguage(GetParam()); }

    static QString Language() { return LanguageName(GetParam()); }
    /// Of the English, Simplified and Traditional Chinese texts, the one of the test's language.
    static QString Localised(const QStringList& texts) { return texts[GetParam() == 0 ? 0 : GetParam() == 13 ? 1 : 2]; }
};

TEST_P(SaveAsInLanguage, AFolderThatCannotBeWrittenEndsInTheDialogsMessage)
{
    PlayerProcess player({Film()});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture([](const QImage& picture) { return !picture.isNull(); }));
    // Even the superuser cannot make a file there.
    SaveAs(player, "/sys/copy.mp4");
    QString progress;
    ASSERT_TRUE(WaitUntil([&] { return !(progress = SavingDialog(player)).isEmpty(); }, 30s));
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(SavingDialog(player).isEmpty()) << "a failed copy is never called complete";
    KeepScreenshot(player, Language() + " copy failed");
    // Escape is Cancel.
    RunProcess({"xdotool", "windowactivate", "--sync", SavingDialog(player)});
    RunProcess({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitUntil([&] { return SavingDialog(player).isEmpty(); }, 10s));
    EXPECT_FALSE(QFile::exists("/sys/copy.mp4"));
    EXPECT_EQ(player.Close().exitCode, 0);
}

TEST_P(SaveAsInLanguage, AWriteThatFailsPartWayEndsInTheDialogsMessage)
{
    const WidgetTrace trace(Language() + " cut copy");
    const QString film = Film();
    PlayerProcess player({film});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture([](const QImage& picture) { return !picture.isNull(); }));
    // A disk that fills up: the player may write no file of more than 16 KiB, and is not killed for trying (it
    // ignores SIGXFSZ). Only the player is limited, once it runs: the X and sound servers size their shared memory
    // as files.
    constexpr rlim_t kFileLimit = 16 * 1024;
    rlimit limited{};
    getrlimit(RLIMIT_FSIZE, &limited);
    limited.rlim_cur = kFileLimit;
    ASSERT_EQ(prlimit(player.Id(), RLIMIT_FSIZE, &limited, nullptr), 0);
    ASSERT_GT(QFileInfo(film).size(), qint64(kFileLimit));

    const QString target = ScratchPath(Language() + " cut copy.mp4");
    QFile::remove(target);
    SaveAs(player, target);
    const QStringList terminated = {"Copying unexpectedly terminated!", QString::fromUtf8("复制意外终止！"),
                                    QString::fromUtf8("複製意外終止！")};
    EXPECT_TRUE(WaitUntil([&] { return trace.Says(Localised(terminated)); }, 30s)) << trace.Read().raw.toStdString();
    std::this_thread::sleep_for(500ms);
    KeepScreenshot(player, Language() + " copy cut short");
    EXPECT_FALSE(SavingDialog(player).isEmpty()) << "a copy that was cut short is never called complete";
    EXPECT_LE(QFileInfo(target).size(), qint64(kFileLimit));
    RunProcess({"xdotool", "windowactivate", "--sync", SavingDialog(player)});
    RunProcess({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitUntil([&] { return SavingDialog(player).isEmpty(); }, 10s));
    EXPECT_EQ(player.Close().exitCode, 0);
}

TEST_P(SaveAsInLanguage, AsksBeforeTheNameWithTheSourcesExtensionReplacesAFile)
{
    const WidgetTrace trace(Language() + " replace");
    const QString kept = ScratchPath(Language() + " kept.mp4");
    QFile existing(kept);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    PlayerProcess player({Film()});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture([](const QImage& picture) { return !picture.isNull(); }));
    // Typed without its extension, the name that the copy would take is that of the file there.
    SaveAs(player, kept.chopped(4));
    const QString asked = Localised({"already exists", QString::fromUtf8("已存在"), QString::fromUtf8("已存在")});
    EXPECT_TRUE(WaitUntil([&] { return trace.Says(asked); }, 20s)) << trace.Read().raw.toStdString();
    KeepScreenshot(player, Language() + " replace the copy's file");
    // No, and then Cancel: nothing is copied.
    RunProcess({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitUntil([&] { return !trace.Says(asked); }, 10s));
    RunProcess({"xdotool", "key", "Escape"});
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(SavingDialog(player).isEmpty()) << "the copy began without the user's leave";
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "kept");
    EXPECT_EQ(player.Close().exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, SaveAsInLanguage, testing::Values(0, 13, 14));

TEST_P(SaveAsInLanguage, ADvdTitleSetIsSavedAsItsVobsAndAsksBeforeItsIfoReplacesAFile)
{
    const QString ifo = TitleSet();
    const QString folder = ScratchPath(Language() + " title");
    QDir().mkpath(folder);
    QFile existing(folder + "/title.ifo");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();

    PlayerProcess player({ifo});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture([](const QImage& picture) { return !picture.isNull(); }));
    SaveAs(player, folder + "/title.vob");
    // The question stands over the progress dialog, under its title.
    QStringList windows;
    ASSERT_TRUE(WaitUntil([&] { return (windows = SavingWindows(player)).size() >= 2; }, 30s)) << "no question";
    std::this_thread::sleep_for(500ms);
    KeepScreenshot(player, Language() + " replace the title's ifo");
    EXPECT_FALSE(QFile::exists(folder + "/title.vob")) << "the copy began before the question was answered";
    // No: the IFO there stays, and the title's VOBs are copied all the same.
    RunProcess({"xdotool", "windowactivate", "--sync", windows.back()});
    RunProcess({"xdotool", "key", "Escape"});
    ASSERT_TRUE(WaitUntil([&] { return SavingDialog(player).isEmpty(); }, 20s)) << "the copy did not end";
    EXPECT_EQ(RunProcess({"cmp", QFileInfo(ifo).dir().filePath("../../all.vob"), folder + "/title.vob"}).exitCode, 0);
    QFile kept(folder + "/title.ifo");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
    EXPECT_EQ(player.Close().exitCode, 0);
}
