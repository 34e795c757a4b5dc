/*
 * Checks which values fresh settings start from and how edits travel between threads. Edits go
 * into the record behind CurrentSettings(); PublishSettings() makes them visible to other threads
 * through SettingsSnapshot(), and a snapshot already taken keeps its old values.
 */
#include "settings/Settings.h"
#include "support/Printers.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <future>

TEST(Settings, DefaultsFollowTheMachine)
{
    const std::pair<QString, LCID> locales[] = {
        {"de_DE", 0x0407},
        {"zh_CN", 0x0804},
        {"zh_TW", 0x0404},
        {"C", 0x0409},
    };
    for (const auto& [name, lcid] : locales) {
        QLocale::setDefault(QLocale(name));
        EXPECT_EQ(AppSettings().SubtitlesLang, lcid) << qPrintable(name);
    }

    EXPECT_TRUE(AppSettings().AutoloadSubtitles);
    // The default is read once before this call, because registering the filter turns it off for
    // records built afterwards.
    FilterMapper().RegisterFilter({.clsid = "9852A670-F845-491B-9BE6-EBD841B8A613"_guid, .library = "libsubtitles.so"});
    EXPECT_FALSE(AppSettings().AutoloadSubtitles);
}

TEST(Settings, OtherThreadsSeeOnlyWhatWasPublished)
{
    const auto seenElsewhere = [] { return std::async(std::launch::async, SettingsSnapshot).get()->DVDPath; };
    CurrentSettings().DVDPath = "first";
    const auto first = SettingsSnapshot();
    CurrentSettings().DVDPath = "second";
    EXPECT_EQ(seenElsewhere(), "first");
    PublishSettings();
    EXPECT_EQ(seenElsewhere(), "second");
    EXPECT_EQ(first->DVDPath, "first");
}

TEST(Settings, ASnapshotIsWholeWhileTheRecordChanges)
{
    const std::jthread reader([](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            const auto settings = SettingsSnapshot();
            // The writer adds one entry to both lists before each publish, so unequal sizes would
            // mean a reader saw a half-made record.
            ASSERT_EQ(settings->FilterOverrides.size(), size_t(settings->CmdLineFilters.size()));
        }
    });
    for (int i = 0; i < 200; ++i) {
        CurrentSettings().FilterOverrides.emplace_back();
        CurrentSettings().CmdLineFilters.append("filter.so");
        PublishSettings();
    }
}
