#include "platform/desktop/RemoteReceiver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

TEST(RemoteReceiver, OnlyAnExactEightByteReportFindsAKey)
{
    const uint8_t playPause[] = {0x03, 0x08, 0, 0, 0, 0, 0, 0};
    const RemoteKey* key = FindRemoteKey(playPause);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->name, "K_PLAYPAUSE");
    EXPECT_EQ(RemoteKeyCommand(key->code), 889);
    // One byte off anywhere, one byte short or long: no key.
    for (size_t n = 0; n < sizeof playPause; ++n) {
        uint8_t changed[8];
        std::copy(std::begin(playPause), std::end(playPause), changed);
        changed[n] ^= 0x40;
        EXPECT_EQ(FindRemoteKey(changed), nullptr) << n;
    }
    EXPECT_EQ(FindRemoteKey(std::span(playPause, 7)), nullptr);
    const uint8_t longer[] = {0x03, 0x08, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(FindRemoteKey(longer), nullptr);
    // The volume and odd digit keys send nothing; the table's codes are its rows.
    for (const char* name : {"K_VOLUP", "K_VOLDOWN", "K_MUTE", "K_1", "K_3", "K_5", "K_7", "K_9", "K_0"}) {
        const auto row =
            std::ranges::find_if(RemoteKeys(), [&](const RemoteKey& k) { return k.name == std::string(name); });
        ASSERT_NE(row, RemoteKeys().end()) << name;
        EXPECT_EQ(RemoteKeyCommand(row->code), 0) << name;
    }
    EXPECT_EQ(RemoteKeys().size(), 34u);
    EXPECT_EQ(RemoteKeyCommand(34), 0);
    EXPECT_EQ(RemoteKeyCommand(-1), 0);
}

TEST(RemoteReceiver, TheReceiverIsKnownByItsHidId)
{
    EXPECT_TRUE(IsRemoteReceiverUevent("DRIVER=hid-generic\nHID_ID=0003:00004572:00004572\nHID_NAME=RX17\n"));
    EXPECT_FALSE(IsRemoteReceiverUevent("HID_ID=0003:0000046D:0000C52B\n"));
    EXPECT_FALSE(IsRemoteReceiverUevent("HID_NAME=x\n"));
    EXPECT_TRUE(IsRemoteReceiverId("4572:4572\n"));
    EXPECT_FALSE(IsRemoteReceiverId("4572"));
    EXPECT_FALSE(IsRemoteReceiverId("046d:c52b"));
}

/// A folder of FIFOs that stand for hidraw nodes, named to the reader by the test seam.
class RemoteReceiverFolder : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        qputenv("MELODRA_HIDRAW_DEVICES", QFile::encodeName(folder.path()));
    }
    void TearDown() override { qunsetenv("MELODRA_HIDRAW_DEVICES"); }

    QString AddNode(const QString& name, const QByteArray& id)
    {
        const QString node = folder.filePath(name);
        EXPECT_EQ(mkfifo(QFile::encodeName(node).constData(), 0600), 0);
        QFile idFile(node + ".id");
        EXPECT_TRUE(idFile.open(QIODevice::WriteOnly));
        idFile.write(id);
        return node;
    }

    /// Writes each piece in one write of its own, as the kernel hands each report in one read.
    static void Send(const QString& node, const std::vector<QByteArray>& pieces)
    {
        const int fd = open(QFile::encodeName(node).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (const QByteArray& piece : pieces) {
            ASSERT_EQ(write(fd, piece.constData(), size_t(piece.size())), piece.size());
            std::this_thread::sleep_for(50ms);
        }
        close(fd);
    }

    /// The codes the reader gave, once `count` came or a few seconds passed.
    std::vector<int> Wait(size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 5s, [&] { return codes.size() >= count; });
        return codes;
    }

    std::function<void(int)> Collect()
    {
        return [this](int code) {
            const std::scoped_lock lock(mutex);
            codes.push_back(code);
            changed.notify_all();
        };
    }

    QTemporaryDir folder;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> codes;
};

const QByteArray kPlayPause("\x03\x08\0\0\0\0\0\0", 8);
const QByteArray kStop("\x01\x01\0\x16\0\0\0\0", 8);

TEST_F(RemoteReceiverFolder, ReportsOfThisReceiverBecomeKeysAndOthersAreDropped)
{
    const QString receiver = AddNode("hidraw0", "4572:4572");
    const QString mouse = AddNode("hidraw1", "046d:c52b");
    EXPECT_EQ(RemoteReceiverReader::FindReceivers(), QStringList{receiver});
    RemoteReceiverReader reader(Collect());
    Send(receiver, {kPlayPause.left(7), kPlayPause + QByteArray(1, 0), QByteArray(5000, 3), kStop});
    EXPECT_EQ(Wait(1), std::vector<int>{12});
    // Another device is never opened: a writer finds no reader there.
    EXPECT_LT(open(QFile::encodeName(mouse).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC), 0);
    EXPECT_EQ(errno, ENXIO);
    // The writer went: the node is read again when another comes, as a receiver plugged in again is.
    Send(receiver, {kPlayPause});
    EXPECT_EQ(Wait(2), (std::vector<int>{12, 9}));
}

TEST_F(RemoteReceiverFolder, AReceiverPluggedInLaterIsRead)
{
    RemoteReceiverReader reader(Collect());
    std::this_thread::sleep_for(100ms);
    const QString receiver = AddNode("hidraw7", "4572:4572");
    std::this_thread::sleep_for(200ms);
    Send(receiver, {kPlayPause});
    EXPECT_EQ(Wait(1), std::vector<int>{9});
}

TEST_F(RemoteReceiverFolder, TheReaderEndsAtOnceWhileItWaits)
{
    AddNode("hidraw0", "4572:4572");
    const auto started = std::chrono::steady_clock::now();
    {
        RemoteReceiverReader reader(Collect());
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

} // namespace
