#include "platform/base/Profile.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFileInfo>

#include <gmock/gmock.h>

#include <csignal>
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
            alarm(60);
            for (KeyStore other(path);;)
                other.Set("Other", name, Bytes(20000, 1));
        }
        EXPECT_TRUE(WaitUntil([&] { return store.Value("Other", name).has_value(); }));
        EXPECT_EQ(store.Set("Ours", name, round), S_OK);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    EXPECT_EQ(KeyStore(path).Values("ours").size(), kRounds);
    EXPECT_EQ(KeyStore(path).Values("other").size(), kRounds);
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther));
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
    EXPECT_TRUE(ToByteArray(FileContents(ini)).contains("Bytes=MD\n"));
    EXPECT_TRUE(Failed(Profile::InIniFile(ScratchPath("missing/a.ini")).WriteInt("S", "Number", 1)));
}
