/*
 * Feeds word lists to the command-line parser and checks the flags, files, times and names it
 * leaves in the settings. The switch tests go through Parsed, which starts from new settings, so
 * one list cannot affect the next. The virtual camera's name is different: it outlives a parse, so
 * the steps of that test depend on their order. The last test covers the pass that turns names of
 * existing files into absolute paths.
 */
#include "platform/base/KeyStore.h"
#include "settings/CommandLine.h"
#include "settings/Persistence.h"
#include "settings/Settings.h"
#include "support/Fixtures.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

AppSettings Parsed(const QStringList& words)
{
    AppSettings settings;
    settings.ParseCommandLine(words);
    return settings;
}

} // namespace

TEST(CommandLine, ReadsSwitchesAndFiles)
{
    // Switches are read in either case and with either lead character, and /sub, /dub and /filter
    // take the next word as their value. A bare / or - names no switch, so it lands among the
    // files.
    const AppSettings s = Parsed({"-play", "/FULLSCREEN", "/home/a b/Song.mp3", "/", "-", "http://x/y:z", "/sub",
                                  "lyrics.srt", "/dub", "voice.wav", "/filter", "*.so", "/nofocus", "/unregaud"});
    EXPECT_EQ(s.CmdLineFlags, CL_PLAY | CL_FULLSCREEN | CL_NOFOCUS | CL_UNREGALL);
    EXPECT_EQ(s.CmdLineFiles, (QStringList{"/home/a b/Song.mp3", "/", "-", "http://x/y:z"}));
    EXPECT_EQ(s.CmdLineSubtitles, QStringList{"lyrics.srt"});
    EXPECT_EQ(s.CmdLineDubs, QStringList{"voice.wav"});
    EXPECT_EQ(s.CmdLineFilters, QStringList{"*.so"});

    // An unknown switch asks for help, and so does /monitor when its number is missing.
    EXPECT_EQ(Parsed({"-bogus"}).CmdLineFlags, CL_HELP);
    EXPECT_EQ(Parsed({"/?"}).CmdLineFlags, CL_HELP);
    EXPECT_EQ(Parsed({"/monitor"}).CmdLineFlags, CL_HELP);
    EXPECT_EQ(Parsed({"a.mp3", "/start"}).CmdLineFiles, QStringList{"a.mp3"});

    // A new parse starts afresh, except that a full-screen launch asks for full screen every time.
    AppSettings again = s;
    again.LaunchFullScreen = true;
    again.ParseCommandLine({"b.mp3"});
    EXPECT_EQ(again.CmdLineFlags, CL_FULLSCREEN);
    EXPECT_EQ(again.CmdLineFiles, QStringList{"b.mp3"});
    EXPECT_TRUE(again.CmdLineSubtitles.isEmpty());
}

TEST(CommandLine, ReadsTheArgumentsOfSwitches)
{
    const AppSettings s = Parsed({"/start", "1500", "/monitor", "2", "/adminoption", "7", "/slave", "/run/ctl.sock",
                                  "/fixedsize", "640,480", "/dubdelay", "voice DELAY -120ms.wav"});
    // Positions count in units of 100 nanoseconds: 1500 ms times 10,000 gives 15,000,000. The
    // shift in a dub's file name uses the same unit, so -120 ms becomes -1,200,000.
    EXPECT_EQ(s.StartPosition, 15'000'000);
    EXPECT_EQ(s.CmdLineFlags, CL_STARTVALID | CL_MONITOR | CL_ADMINOPTION | CL_SLAVE | CL_FIXEDSIZE);
    EXPECT_EQ(s.StartMonitor, 2);
    EXPECT_EQ(s.AdminOptionPage, 7);
    EXPECT_EQ(s.MasterWindow, "/run/ctl.sock");
    EXPECT_EQ(s.FixedWindowSize, QSize(640, 480));
    EXPECT_EQ(s.DubShift, -1'200'000);
    EXPECT_EQ(s.CmdLineDubs, QStringList{"voice DELAY -120ms.wav"});

    // A size that lacks a side or has a zero side is dropped whole, without its flag and without
    // asking for help.
    EXPECT_EQ(Parsed({"/fixedsize", "640"}).CmdLineFlags, 0u);
    EXPECT_EQ(Parsed({"/fixedsize", "0,480"}).CmdLineFlags, 0u);
    EXPECT_EQ(Parsed({"/dubdelay", "x DELAY"}).DubShift, 0);
    EXPECT_EQ(Parsed({"/dubdelay", "x DELAY 250ms"}).DubShift, 2'500'000);
    EXPECT_EQ(Parsed({"/startpos", "1:00"}).StartPosition, 600'000'000);

    // One # separates title and chapter; two put a time code after the title and leave the chapter
    // at 0.
    const AppSettings title = Parsed({"/dvdpos", "2#5"});
    EXPECT_EQ(title.DvdStartTitle, 2u);
    EXPECT_EQ(title.DvdStartChapter, 5u);
    const AppSettings time = Parsed({"/dvdpos", "2##00:10:30.000"});
    EXPECT_EQ(time.DvdStartTitle, 2u);
    EXPECT_EQ(time.DvdStartChapter, 0u);
    EXPECT_EQ(time.DvdStartTimecode, (Timecode{0, 10, 30, 0}));
}

TEST(CommandLine, ReadsTimesFieldByField)
{
    // Fields count from the right, so 59 is seconds and 1:30 is 90 s. Digits after the point are a
    // decimal fraction, not a count of milliseconds: .25 is 250 ms. Malformed text gives 0.
    const std::pair<QString, int64_t> cases[] = {
        {"1:30", 90'000},
        {"01:30:15.5", 5'415'500},
        {"0:00:01.25", 1'250},
        {"1:5:00", 3'900'000},
        {"59", 59'000},
        {"0:7", 7'000},
        {"2.125", 2'125},
        {"1:x0", 0},
        {"1:2:3:4", 0},
        {"", 0},
        {":30", 0},
        {"-5", 0},
    };
    for (const auto& [text, milliseconds] : cases)
        EXPECT_EQ(ParseTimeText(text), milliseconds) << qPrintable(text);
}

TEST(CommandLine, NamesTheCameraOnlyWithAName)
{
    EXPECT_EQ(VirtualCameraName(), "QuelvoORV Capture");
    EXPECT_EQ(Parsed({"/device", "My Cam"}).CmdLineFlags, uint32_t(CL_DEVICE));
    EXPECT_EQ(VirtualCameraName(), "My_Cam");
    // Refused names leave the former one standing: path separators, 300 characters, and a pair of
    // quotes that leaves nothing once quotes are dropped.
    for (const QString& bad : {QString("../../etc/x"), QString("a\\b"), QString(300, u'c'), QString("\"\"")}) {
        Parsed({"/device", bad});
        EXPECT_EQ(VirtualCameraName(), "My_Cam") << qPrintable(bad.left(20));
    }
    // Without a name on the command line, the key store's is taken, by the same rule.
    KeyStore::Current().Set(kForcedSettingsKey, "VcamSelfDefineName", QString("Stored \"Cam\""));
    Parsed({"song.mp3"});
    EXPECT_EQ(VirtualCameraName(), "Stored_Cam");
    KeyStore::Current().Set(kForcedSettingsKey, "VcamSelfDefineName", QString("x/y"));
    Parsed({});
    EXPECT_EQ(VirtualCameraName(), "Stored_Cam");
}

TEST(CommandLine, MakesExistingRelativeNamesAbsolute)
{
    const QString folder = ScratchPath("media");
    QDir().mkpath(folder + "/Live: 现场");
    ScratchFile("media/Live: 现场/A Song.mp3", {});
    QDir::setCurrent(folder);
    // Outer blanks and quotes go before the name is looked up. The missing file, the switches, the
    // URL and the empty word come back as given, while the folder counts as an existing name
    // despite its colon.
    const QStringList words = PreProcessCommandLine(
        {" \"Live: 现场/A Song.mp3\" ", "missing.mp3", "-play", "/PLAY", "http://host/a.mp3", "", "Live: 现场"});
    EXPECT_EQ(words, (QStringList{folder + "/Live: 现场/A Song.mp3", "missing.mp3", "-play", "/PLAY",
                                  "http://host/a.mp3", "", folder + "/Live: 现场"}));
    EXPECT_TRUE(IsCommandLineSwitch("-Play"));
    EXPECT_FALSE(IsCommandLineSwitch("/home/a/song.mp3"));
}
