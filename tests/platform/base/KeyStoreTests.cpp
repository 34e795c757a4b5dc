/*
 * Exercises a key store that several processes share through one file, and profiles kept in a key
 * store or an INI file. The tests open further KeyStore objects on the same path to see what
 * reached the disk. Names are written in one case and read in another, which holds lookups to
 * ignoring case. Inode numbers tell a rewrite from an untouched file, because a replacement is a
 * new file under the old name.
 */
#include "platform/base/Profile.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFileInfo>

#include <gmock/gmock.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(KeyStore, AKilledWriterCostsTheOtherNothing)
{
    constexpr uint32_t kRounds = 10;
    const QString path = ScratchPath("keys");
    KeyStore store(path);
    for (uint32_t round = 0; round < kRounds; ++round) {
        const QString name = QString::number(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves its loop, so the alarm ends it should the parent die before
            // the kill.
            alarm(60);
            // Each value differs from the last, so that every round replaces the file.
            KeyStore other(path);
            for (uint8_t fill = 0;; ++fill)
                other.Set("Other", name, Bytes(20000, fill));
        }
        // Once the child's value shows, the child is in its endless run of writes, so the parent's
        // own write competes with it and the kill can land at any point of one.
        EXPECT_TRUE(WaitUntil([&] { return store.Value("Other", name).has_value(); }));
        EXPECT_EQ(store.Set("Ours", name, round), S_OK);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    // Each round adds one name under each key, so fewer than ten would mean that a value was lost
    // to the other writer or to a kill.
    EXPECT_EQ(KeyStore(path).Values("ours").size(), kRounds);
    EXPECT_EQ(KeyStore(path).Values("other").size(), kRounds);
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther));
}

TEST(KeyStore, ReplacesTheFileOnlyForAChange)
{
    const auto inode = [](const QString& path) {
        struct stat status {};
        return stat(QFile::encodeName(path).constData(), &status) == 0 ? int64_t(status.st_ino) : int64_t(-1);
    };
    for (const KeyFileFormat* format : {&kTypedKeyFormat, &kIniKeyFormat}) {
        const QString path = ScratchPath(format == &kIniKeyFormat ? "unchanged.ini" : "unchanged.keys");
        KeyStore store(path, *format);
        // Nothing to delete makes no file.
        EXPECT_EQ(store.DeleteValue("Settings", "Missing"), S_OK);
        EXPECT_FALSE(QFileInfo::exists(path));
        ASSERT_EQ(store.Set("Settings", "Page", 3u), S_OK);
        const int64_t written = inode(path);
        // The same values again, read back from another process's point of view too, leave the file as it was.
        EXPECT_EQ(store.Batch([&] {
            store.Set("Settings", "Page", 3u);
            store.DeleteValue("Settings", "Missing");
        }),
                  S_OK);
        // This store has only the file to go by and finds 3 there under another spelling, which
        // counts as no change.
        EXPECT_EQ(KeyStore(path, *format).Set("settings", "page", 3u), S_OK);
        EXPECT_EQ(inode(path), written);
        EXPECT_EQ(store.Set("Settings", "Page", 4u), S_OK);
        EXPECT_NE(inode(path), written);
        // The INI format keeps plain text, so the number 4 comes back as the string "4"; the typed
        // format returns it as a number.
        EXPECT_EQ(KeyStore(path, *format).Value("Settings", "Page"),
                  format == &kIniKeyFormat ? KeyValue(QString("4")) : KeyValue(4u));
    }
}

TEST(KeyStore, RedirectsAndDeletesWholeBranches)
{
    KeyStore scratch;
    {
        KeyStoreRedirect redirect(scratch);
        for (const char* key : {"A\\B\\C", "A\\B2", "A\\D"})
            KeyStore::Current().Set(key, "", 1u);
    }
    EXPECT_FALSE(KeyStore::Current().HasKey("A"));
    // A\B goes together with A\B\C, while A\B2 merely begins with the same letters and has to
    // stay.
    scratch.DeleteKey("a\\b");
    EXPECT_EQ(scratch.SubKeys("A"), (QStringList{"B2", "D"}));
}

TEST(Profile, BothStoresKeepEveryType)
{
    const QString ini = ScratchPath("a.ini");
    for (Profile profile : {Profile::InKeyStore(), Profile::InIniFile(ini)}) {
        const HRESULT result = profile.Batch([&] {
            profile.WriteInt("S", "Number", -5);
            profile.WriteString("S", "Text", " 歌=%41 ");
            profile.WriteBinary("S", "Bytes", Bytes{0x3C});
            profile.WriteInt("S", "Red: ", 139);
        });
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(profile.ReadInt("s", "number", 0), -5);
        EXPECT_EQ(profile.ReadInt("S", "Red: ", 0), 139) << "a name that ends in a blank";
        EXPECT_EQ(profile.ReadString("S", "Text"), " 歌=%41 ");
        EXPECT_EQ(profile.ReadBinary("S", "Bytes"), Bytes{0x3C});
    }
    // A byte is written as two letters counted from A, low half first: 0x3C gives 12, which is M,
    // then 3, which is D.
    EXPECT_TRUE(ToByteArray(FileContents(ini)).contains("Bytes=MD\n"));
    EXPECT_TRUE(Failed(Profile::InIniFile(ScratchPath("missing/a.ini")).WriteInt("S", "Number", 1)));
}
