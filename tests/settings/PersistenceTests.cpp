/*
 * Saves settings to an .ini file and to the key store, reads them back and checks both the values
 * and their stored text. Changed supplies settings filled with recognisable values, and Loaded
 * reads a store into new settings, so what a test finds there came from the store or from the
 * defaults. Later tests cover the harder situations: switching stores, a process killed during a
 * save, two players sharing one store, and positions written on the saver's own thread. Several
 * tests run the same steps for both kinds of store, which must behave alike.
 */
#include "platform/base/Paths.h"
#include "settings/Persistence.h"
#include "settings/PositionSaver.h"
#include "settings/Settings.h"
#include "support/Fixtures.h"
#include "support/Printers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

AppSettings Loaded(Profile& store)
{
    AppSettings settings;
    LoadSettings(settings, store);
    return settings;
}

AppSettings Changed()
{
    AppSettings s;
    s.Initialized = true;
    s.Volume = 37;
    s.Mute = true;
    s.DSVidRen = VideoRendererKind::NullAny;
    s.LastOpenDir = "/home/用户/My Music";
    s.RememberWindowPos = true;
    s.LastWindowRect = {10, 20, 810, 620};
    s.FullscreenRes = {1, 1280, 720, 32, 50};
    s.SpeakerToChannelMapping[2][1] = 0x30;
    s.AudioBoost = 2.7f;
    s.RealMediaFPS = 25;
    s.ColorBrightness = 1.25f;
    s.PnSPresets = {"Mine,0.500,0.500,1.100,1.100"};
    s.KeepHistory = true;
    s.RememberFilePos = true;
    s.FilePositions[0] = {"/media/a b.mkv", 123'456'789};
    s.CurrentFilePositionIndex = 0;
    // CurrentDvdPosition can be null, so NewDvd comes first and makes this disc the current entry.
    s.NewDvd(0x11223344556677AB);
    s.CurrentDvdPosition()->Title = 3;
    s.RecentFiles.Add("/media/a b.mkv");
    s.EnableWebServer = true;
    s.WebServerPort = 14000;
    wmcmd& play = *FindCommand(s.Commands, Command::PlayPause);
    play.RemoteName = "Play Pause";
    play.key = 'P';
    FilterOverride filter;
    filter.sourceType = FilterOverride::Source::File;
    filter.path = "/opt/f.so";
    filter.name = "F";
    filter.clsid = "01234567-89AB-CDEF-0123-456789ABCDEF"_guid;
    filter.mediaTypes = {{"11111111-0000-0010-8000-00AA00389B71"_guid, "22222222-0000-0010-8000-00AA00389B71"_guid}};
    filter.loadType = FilterOverride::Load::Blocked;
    s.FilterOverrides = {filter, FilterOverride{.temporary = true}};
    return s;
}

} // namespace

TEST(Persistence, WhatIsSavedLoadsBack)
{
    for (Profile store : {Profile::InIniFile(ScratchPath("round.ini")), Profile::InKeyStore()}) {
        AppSettings saved = Changed();
        ASSERT_EQ(SaveSettings(saved, store), S_OK);
        // Saving cuts the boost to a whole number in the store but must leave the live value
        // alone.
        EXPECT_EQ(saved.AudioBoost, 2.7f);
        const AppSettings s = Loaded(store);
        EXPECT_EQ(s.Volume, 37);
        EXPECT_TRUE(s.Mute);
        EXPECT_EQ(s.DSVidRen, VideoRendererKind::NullAny);
        EXPECT_EQ(s.LastOpenDir, "/home/用户/My Music");
        EXPECT_TRUE(s.RememberWindowPos);
        EXPECT_EQ(s.LastWindowRect, (RECT{10, 20, 810, 620}));
        EXPECT_EQ(int(s.FullscreenRes.refreshRate), 50);
        EXPECT_EQ(s.SpeakerToChannelMapping, saved.SpeakerToChannelMapping);
        EXPECT_EQ(s.AudioBoost, 2.0f);
        EXPECT_EQ(s.ColorBrightness, 1.25f);
        EXPECT_EQ(s.PnSPresets, saved.PnSPresets);
        EXPECT_EQ(s.FilePositions[0].File, "/media/a b.mkv");
        EXPECT_EQ(s.FilePositions[0].Position, 123'456'789);
        // Which file is current is not carried over: the index was 0 when saved and is unset after
        // loading.
        EXPECT_FALSE(s.CurrentFilePositionIndex);
        EXPECT_EQ(s.DvdPositions[0].DiscId, 0x11223344556677ABu);
        EXPECT_EQ(s.DvdPositions[0].Title, 3u);
        EXPECT_EQ(s.RecentFiles.names, QStringList{"/media/a b.mkv"});
        EXPECT_EQ(s.WebServerPort, 14000);
        const wmcmd& play = *std::ranges::find(s.Commands, Command::PlayPause, &wmcmd::cmd);
        EXPECT_EQ(play.RemoteName, "Play Pause");
        EXPECT_EQ(play.key, 'P');
        EXPECT_EQ(std::ranges::find(s.Commands, Command::OpenFile, &wmcmd::cmd)->key, 'O');
        // One of the two overrides was temporary, so a single one comes back.
        ASSERT_EQ(s.FilterOverrides.size(), 1u);
        EXPECT_EQ(s.FilterOverrides[0].clsid, saved.FilterOverrides[0].clsid);
        EXPECT_EQ(s.FilterOverrides[0].mediaTypes, saved.FilterOverrides[0].mediaTypes);
        EXPECT_EQ(s.FilterOverrides[0].loadType, FilterOverride::Load::Blocked);
        EXPECT_EQ(store.ReadInt("Settings", "LastUsedPage", -1), 0);
    }
}

TEST(Persistence, KeepsTheStoredForms)
{
    Profile ini = Profile::InIniFile(ScratchPath("forms.ini"));
    AppSettings saved = Changed();
    SaveSettings(saved, ini);
    // The rate is stored as the bits of a float read as an integer: 25.0f is 0x41C80000, which is
    // 1103626240.
    EXPECT_EQ(ini.ReadString("Settings", "RealMediaFPS"), "1103626240");
    EXPECT_EQ(ini.ReadString("Settings", "AudioBoost"), "2");
    EXPECT_EQ(ini.ReadString("Settings", "Color Contrast"), "1.000000");
    // 16 bytes, each as two letters from 'A', the low half first: 10 is "KA".
    EXPECT_EQ(ini.ReadString("Settings", "LastWindowRect"), "KAAAAAAAEBAAAAAAKCDAAAAAMGCAAAAA");
    // The fields are the command's number, its flags and key in hexadecimal (50 is 'P'), the
    // quoted remote name, the repeat, the mouse action and the application command.
    EXPECT_EQ(ini.ReadString("Commands2", "CommandMod0"), "889 b 50 \"Play Pause\" 5 1 14");
    EXPECT_EQ(ini.ReadString("Settings", "File Position 0"), "123456789");
    // The disc number is written byte by byte, lowest first, so a number ending in 77AB begins
    // with ab77.
    EXPECT_EQ(ini.ReadString("Settings", "DVD Position 0").left(16), "ab77665544332211");
    EXPECT_EQ(uint32_t(ini.ReadInt("Internal Filters", "TraFilters", 0)), 0xFFFFFFFEu);

    // A binary value of another length counts as missing.
    ini.WriteString("Settings", "LastWindowRect", "KAAA");
    ini.WriteString("Settings", "FullscreenRes", "AB");
    const AppSettings s = Loaded(ini);
    // Without a usable rectangle there is no position to restore, so the flag loads as false
    // although the saved settings had it on.
    EXPECT_FALSE(s.RememberWindowPos);
    EXPECT_EQ(int(s.FullscreenRes.valid), 0);
}

TEST(Persistence, ReadsChangedCommandsUpToTheFirstGap)
{
    CommandTable table = DefaultCommandTable();
    // True says that the text could be read, not that a command changed: the unknown number 12345
    // still passes. Fields after the repeat may be left out, but a missing or unclosed name is an
    // error.
    EXPECT_TRUE(ApplyCommandModText(table, "909 b 4d \"Mute Button\" 0 4 8"));
    EXPECT_TRUE(ApplyCommandModText(table, "889 b 20 \"\" 5"));
    EXPECT_TRUE(ApplyCommandModText(table, "12345 b 20 \"x\" 5"));
    EXPECT_FALSE(ApplyCommandModText(table, "889 b 20"));
    EXPECT_FALSE(ApplyCommandModText(table, "889 b 20 \"unclosed 5 1 1"));
    const wmcmd& mute = *FindCommand(table, Command::VolumeMute);
    EXPECT_EQ(mute.RemoteName, "Mute Button");
    EXPECT_EQ(mute.RemoteRepeat, 0);
    EXPECT_EQ(mute.MouseAction, MouseInput::MiddleDown);

    // A name with quotes in it reads back whole, and so does every later field.
    for (const QString name : {"Say \"Hi\"", "\"", "a\"\"b", ""}) {
        // A new table for each name keeps the result of the former round from hiding a failure.
        CommandTable other = DefaultCommandTable();
        wmcmd command = *FindCommand(other, Command::VolumeMute);
        command.RemoteName = name;
        command.RemoteRepeat = 7;
        ASSERT_TRUE(ApplyCommandModText(other, CommandModText(command)));
        EXPECT_EQ(FindCommand(other, Command::VolumeMute)->RemoteName, name);
        EXPECT_EQ(FindCommand(other, Command::VolumeMute)->RemoteRepeat, 7);
    }

    Profile ini = Profile::InIniFile(ScratchPath("commands.ini"));
    ini.WriteString("Commands2", "CommandMod0", "909 b 4d \"With Blank\" 5");
    // CommandMod1 is missing, so reading stops there and this later entry has no effect.
    ini.WriteString("Commands2", "CommandMod2", "889 b 20 \"Later\" 5");
    const AppSettings s = Loaded(ini);
    EXPECT_EQ(std::ranges::find(s.Commands, Command::VolumeMute, &wmcmd::cmd)->RemoteName, "With Blank");
    EXPECT_EQ(std::ranges::find(s.Commands, Command::PlayPause, &wmcmd::cmd)->RemoteName, "");
}

TEST(Persistence, ShadersAreKeptOneLineAValueUpToTheFirstGap)
{
    for (Profile store : {Profile::InIniFile(ScratchPath("shaders.ini")), Profile::InKeyStore()}) {
        AppSettings saved = Changed();
        saved.Shaders = {{"Negative", "ps_2_0", "sampler s0 : register(s0);\n\nfloat4 main() : COLOR\n{ return 1; }"},
                         {"Empty", "ps_3_0", ""}};
        saved.ShadersCombine = "Negative|Empty";
        ASSERT_EQ(SaveSettings(saved, store), S_OK);
        // Lines count from 0, so Source0001 is the blank one. It has to exist as an empty value,
        // since reading stops at the first missing line; the default "missing" tells the two
        // apart.
        EXPECT_EQ(store.ReadString("Shaders\\0000", "Source0001", "missing"), "");
        EXPECT_EQ(store.ReadString("Shaders\\0000", "Source0003"), "{ return 1; }");
        const AppSettings s = Loaded(store);
        ASSERT_EQ(s.Shaders.size(), 2u);
        EXPECT_EQ(s.Shaders[0].label, "Negative");
        EXPECT_EQ(s.Shaders[0].target, "ps_2_0");
        EXPECT_EQ(s.Shaders[0].source, saved.Shaders[0].source);
        EXPECT_EQ(s.Shaders[1].source, "");
        EXPECT_EQ(s.ShadersCombine, "Negative|Empty");

        // A record without its number's predecessor is not read, nor a line after a missing one.
        store.WriteString("Shaders\\0003", "Label", "Stray");
        store.DeleteValue("Shaders\\0000", "Source0002");
        const AppSettings gap = Loaded(store);
        ASSERT_EQ(gap.Shaders.size(), 2u);
        EXPECT_EQ(gap.Shaders[0].source, "sampler s0 : register(s0);\n");

        // Fewer shaders saved leave none of the former ones behind.
        saved.Shaders.pop_back();
        ASSERT_EQ(SaveSettings(saved, store), S_OK);
        EXPECT_EQ(Loaded(store).Shaders.size(), 1u);
    }
}

TEST(Persistence, HistoryIsWrittenOnlyWhenKept)
{
    Profile ini = Profile::InIniFile(ScratchPath("history.ini"));
    ini.WriteString("Settings", "File Name 0", "/old.mkv");
    AppSettings s = Changed();
    s.KeepHistory = false;
    s.RememberFilePos = false;
    s.RememberDVDPos = false;
    SaveSettings(s, ini);
    // With remembering switched off, a save leaves the names already stored instead of deleting
    // them.
    EXPECT_EQ(ini.ReadString("Settings", "File Name 0"), "/old.mkv");
    s.RememberFilePos = true;
    SaveSettings(s, ini);
    EXPECT_EQ(ini.ReadString("Settings", "File Name 0"), "/media/a b.mkv");
    // The settings hold a disc, but remembering disc positions is off, so nothing is written for
    // it.
    EXPECT_TRUE(ini.ReadString("Settings", "DVD Position 0").isEmpty());

    // A save into the key store turns its count over; one into the .ini file does not touch it.
    Profile keys = Profile::InKeyStore();
    // The count has neither section nor name and flips between 0 and 1. It is read first because
    // an earlier save may have left it at either value.
    const int before = keys.ReadInt({}, {}, 0);
    SaveSettings(s, keys);
    EXPECT_EQ(keys.ReadInt({}, {}, 0), before == 0 ? 1 : 0);
    SaveSettings(s, ini);
    EXPECT_EQ(keys.ReadInt({}, {}, 0), before == 0 ? 1 : 0);
}

TEST(Persistence, SwitchingStoresCarriesEverythingOver)
{
    ChooseSettingsStore();
    EXPECT_FALSE(IsUsingIni());
    CurrentSettings().AddFav(FavoriteKind::Files, "/media/喜欢.mp3");
    SettingsProfile().WriteInt("Settings", "Volume", 42);
    // This value lies under the forced settings key, not among the settings, and must not turn up
    // in the .ini file after the switch.
    KeyStore::Current().Set(kForcedSettingsKey, "AutoRunThisApp", uint32_t(0));

    ASSERT_EQ(StoreSettingsToIni(), S_OK);
    EXPECT_TRUE(IsUsingIni());
    EXPECT_TRUE(IsIniValid());
    EXPECT_EQ(CurrentSettings().GetFav(FavoriteKind::Files), QStringList{"/media/喜欢.mp3"});
    EXPECT_EQ(SettingsProfile().ReadInt("Settings", "Volume", 0), 42);
    EXPECT_EQ(SettingsProfile().ReadInt("Settings", "AutoRunThisApp", -1), -1);
    // Added while the .ini file is in use, so it has to reach the key store through the switch
    // back.
    CurrentSettings().AddFav(FavoriteKind::Files, "/media/second.mp3");

    ASSERT_EQ(StoreSettingsToRegistry(), S_OK);
    EXPECT_FALSE(QFile::exists(IniPath()));
    EXPECT_EQ(CurrentSettings().GetFav(FavoriteKind::Files), (QStringList{"/media/喜欢.mp3", "/media/second.mp3"}));

    // An empty .ini file counts as none and goes; a filled one is chosen at start.
    QFile(IniPath()).open(QIODevice::WriteOnly);
    ChooseSettingsStore();
    EXPECT_FALSE(IsUsingIni());
    EXPECT_FALSE(QFile::exists(IniPath()));
    ScratchFile("x", {});
    QFile ini(IniPath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\nRemember File Pos=1\n");
    // Closing writes the buffered text out; until then the file could look empty and be dropped as
    // above.
    ini.close();
    ChooseSettingsStore();
    EXPECT_TRUE(IsUsingIni());
    CurrentSettings().UpdateData(false);
    EXPECT_TRUE(CurrentSettings().RememberFilePos);
}

TEST(Persistence, AKilledSaveLeavesTheFormerOrTheNewSettings)
{
    const QString path = ScratchPath("killed.ini");
    {
        Profile store = Profile::InIniFile(path);
        AppSettings former = Changed();
        // Volume and folder carry the same number here and in the child's saves, so a mix of two
        // saves would show as a mismatch.
        former.Volume = 0;
        former.LastOpenDir = "/folder/0";
        SaveSettings(former, store);
    }
    std::mt19937 random(7);
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            Profile store = Profile::InIniFile(path);
            AppSettings s = Changed();
            // The child saves without end and must not leave this loop, or it would go on running
            // tests as a second copy of the test program.
            for (int volume = 0;; volume = (volume + 1) % 100) {
                s.Volume = volume;
                s.LastOpenDir = QString("/folder/%1").arg(volume);
                SaveSettings(s, store);
            }
        }
        // Waits from 2 ms to just under 32 ms, so the kills can land at different points of a
        // save.
        usleep(useconds_t(2000 + random() % 30'000));
        kill(child, SIGKILL);
        // Once the child has been reaped it can no longer write, and the new Profile below reads
        // what the kill left.
        waitpid(child, nullptr, 0);

        Profile store = Profile::InIniFile(path);
        const AppSettings s = Loaded(store);
        EXPECT_EQ(s.LastOpenDir, QString("/folder/%1").arg(s.Volume)) << round;
        // The position and the preset are the same in every save, so a missing one would mean a
        // file cut short.
        EXPECT_EQ(s.FilePositions[0].Position, 123'456'789) << round;
        EXPECT_EQ(s.PnSPresets, QStringList{"Mine,0.500,0.500,1.100,1.100"}) << round;
    }
}

TEST(Persistence, APlayerBesideAnotherSavesOnlyWhatItChanged)
{
    for (Profile store : {Profile::InIniFile(ScratchPath("beside.ini")), Profile::InKeyStore()}) {
        SCOPED_TRACE(store.IsInKeyStore());
        store.WriteInt("Settings", "Volume", 20);
        store.WriteString("Settings", "LastOpenDir", "/music");
        store.WriteString("Recent File List", "File1", "/music/a.mp3");
        AppSettings settings = Loaded(store);
        // StoredValues turns the settings into what they would store. Taken right after loading,
        // it is the base that SaveChangedSettings compares with to tell this player's changes from
        // the other's.
        const KeyTree loaded = StoredValues(settings);
        // The other player saves its own meanwhile.
        store.WriteInt("Settings", "Volume", 61);
        store.WriteString("Recent File List", "File1", "/music/b.mp3");
        settings.Mute = true;
        settings.LastOpenDir = "/films";
        ASSERT_EQ(SaveChangedSettings(settings, store, loaded), S_OK);
        // This player still holds 20, but that equals the base, so the other's 61 stays.
        EXPECT_EQ(store.ReadInt("Settings", "Volume", 0), 61);
        EXPECT_EQ(store.ReadString("Recent File List", "File1"), "/music/b.mp3");
        EXPECT_EQ(store.ReadInt("Settings", "Mute", 0), 1);
        EXPECT_EQ(store.ReadString("Settings", "LastOpenDir"), "/films");
    }
}

TEST(Persistence, APlayerBesideAnotherWritesAChangedListWholeAndLeavesTheOthers)
{
    struct List {
        QString section, prefix;
        int first;
    };
    const List recent{"Recent File List", "File", 1}, presets{"Settings\\PnSPresets", "Preset", 0},
        commands{"Commands2", "CommandMod", 0};
    // Clears the section first, so a shorter list leaves no old entries behind its end.
    const auto write = [](Profile& store, const List& list, const QStringList& entries) {
        store.DeleteSection(list.section);
        for (int n = 0; n < entries.size(); ++n)
            store.WriteString(list.section, list.prefix + QString::number(list.first + n), entries[n]);
    };
    // Looks at 30 numbers and passes over gaps, so a leftover entry that loading would not reach
    // is found too.
    const auto read = [](Profile& store, const List& list) {
        QStringList found;
        for (int n = list.first; n < list.first + 30; ++n) {
            if (const QString entry = store.ReadString(list.section, list.prefix + QString::number(n));
                !entry.isEmpty())
                found.append(entry);
        }
        return found;
    };
    for (Profile store : {Profile::InIniFile(ScratchPath("beside-lists.ini")), Profile::InKeyStore()}) {
        SCOPED_TRACE(store.IsInKeyStore());
        write(store, recent, {"/a", "/b", "/c"});
        write(store, presets, {"Mine,0.500,0.500,1.100,1.100"});
        write(store, commands, {"889 b 50 \"Play Pause\" 5 1 14"});
        AppSettings settings = Loaded(store);
        const KeyTree loaded = StoredValues(settings);

        // The other player saves its own lists meanwhile.
        const QStringList theirPresets = {"Theirs,0.500,0.500,1.000,1.000", "Wide,0.500,0.500,1.330,1.000"};
        write(store, recent, {"/x", "/a", "/b", "/c"});
        write(store, presets, theirPresets);
        write(store, commands,
              {"909 b 4d \"Mute Button\" 0 4 8", "889 b 20 \"Play Pause\" 5 1 14", "887 b 51 \"\" 5 0 0"});

        // Moves /b to the front of the list as loaded. The other player's /x is unknown here and
        // is lost when the list is written whole.
        settings.RecentFiles.Add("/b");
        ASSERT_EQ(settings.RecentFiles.names, (QStringList{"/b", "/a", "/c"}));
        FindCommand(settings.Commands, Command::OpenFile)->key = 'K';
        QStringList myCommands;
        for (const wmcmd& command : settings.Commands) {
            if (command.IsModified())
                myCommands.append(CommandModText(command));
        }
        // The two are the Play Pause binding from the store and the Open key changed here.
        ASSERT_EQ(myCommands.size(), 2);

        ASSERT_EQ(SaveChangedSettings(settings, store, loaded), S_OK);
        EXPECT_EQ(read(store, recent), (QStringList{"/b", "/a", "/c"}));
        // The other player's list had four entries; a leftover File4 would mix the two lists.
        EXPECT_EQ(store.ReadString(recent.section, "File4"), "");
        EXPECT_EQ(read(store, commands), myCommands);
        EXPECT_EQ(read(store, presets), theirPresets);
    }
}

TEST(Persistence, TheStoredLanguageComesFirst)
{
    Profile ini = Profile::InIniFile(ScratchPath("language.ini"));
    ini.WriteInt("Settings", "InterfaceLanguage", 13);
    const AppSettings chinese = Loaded(ini);
    EXPECT_EQ(chinese.InterfaceLanguage, UiLanguage::SimplifiedChinese);
    // No presets are stored, so the defaults are used, in the interface language. That requires
    // the language to be known before the presets are filled in.
    EXPECT_TRUE(chinese.PnSPresets.value(0).startsWith("缩放到 16:9 电视"));

    // A language whose library the program does not carry falls back to its own strings.
    ini.WriteInt("Settings", "InterfaceLanguage", 5);
    const AppSettings fallback = Loaded(ini);
    EXPECT_EQ(fallback.InterfaceLanguage, UiLanguage::English);
    EXPECT_TRUE(fallback.PnSPresets.value(0).startsWith("Scale to 16:9 TV"));
}

namespace {

/// Waits, within a bound that only a hang reaches, for the saver's thread to have written the name.
QString WrittenPosition(Profile& store, const QString& expected)
{
    QString value;
    // Reads at most 1000 times with 10 ms between, about 10 s. The last value read is returned, so
    // a failed check shows what was there.
    for (int i = 0; i < 1000 && (value = store.ReadString("Settings", "File Position 0")) != expected; ++i)
        usleep(10'000);
    return value;
}

} // namespace

TEST(PositionSaver, WritesOnlyWhatChangedAndNeverOverAnEarlierSave)
{
    PositionSaver saver;
    Profile ini = Profile::InIniFile(ScratchPath("positions.ini"));
    AppSettings s = Changed();
    s.FilePositions[0].Position = 10;
    EXPECT_TRUE(saver.Post(RememberedPositions::Of(s), ini));
    EXPECT_EQ(WrittenPosition(ini, "10"), "10");
    EXPECT_FALSE(saver.Post(RememberedPositions::Of(s), ini));

    // The settings' own save comes last whatever the saver still had queued.
    for (int position = 11; position < 200; ++position) {
        s.FilePositions[0].Position = position;
        saver.Post(RememberedPositions::Of(s), ini);
    }
    // Settle leaves nothing queued that could write after it, so the direct write that follows
    // stands. The pause afterwards gives a stray write time to show.
    saver.Settle();
    ini.WriteString("Settings", "File Position 0", "999");
    usleep(100'000);
    EXPECT_EQ(ini.ReadString("Settings", "File Position 0"), "999");
    // The positions equal the last ones posted, yet are accepted: after Settle an equal post is
    // written again, which matters here because the store now holds 999.
    EXPECT_TRUE(saver.Post(RememberedPositions::Of(s), ini));
    EXPECT_EQ(WrittenPosition(ini, "199"), "199");

    // The key store that the caller's thread sees is the one written.
    KeyStore memory;
    // The redirect is set up on the calling thread, while the write happens on the saver's, so the
    // post has to carry the store along. Declared after the store, the redirect also ends before
    // it.
    const KeyStoreRedirect redirect(memory);
    Profile keys = Profile::InKeyStore();
    s.FilePositions[0].Position = 7;
    EXPECT_TRUE(saver.Post(RememberedPositions::Of(s), keys));
    EXPECT_EQ(WrittenPosition(keys, "7"), "7");
}
