#include "platform/stock/dvd/DvdSession.h"
#include "platform/stock/dvd/UnpackedFolders.h"
#include "support/DiscFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace {

void MakeFolder(const QString& folder)
{
    ASSERT_TRUE(QDir().mkpath(folder + "/VIDEO_TS"));
    QFile file(folder + "/VIDEO_TS/VIDEO_TS.IFO");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ifo");
}

/// A process id that names no running process: a child's that has been waited for.
qint64 EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

} // namespace

TEST(UnpackedFolders, GoWithTheirLastReaderAndWhenTheirPlayerHasEnded)
{
    QTemporaryDir root;
    const QString first = root.filePath("first");
    MakeFolder(first);
    std::shared_ptr<void> reader = HoldUnpackedFolder(first);
    std::shared_ptr<void> second = HoldUnpackedFolder(first);
    // A running player's folder stays, however many times the start looks.
    RemoveLeftUnpackedFolders(root.path());
    EXPECT_TRUE(QFileInfo::exists(first + "/VIDEO_TS/VIDEO_TS.IFO"));
    reader.reset();
    EXPECT_TRUE(QFileInfo::exists(first)) << "another reader still reads it";
    second.reset();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(first + ".lock"));

    // Left by a player that ended without letting go, and by one that left no lock at all.
    const QString left = root.filePath("left");
    MakeFolder(left);
    {
        QFile lock(left + ".lock");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(EndedProcess()) + "\nMelodra\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    const QString unlocked = root.filePath("unlocked");
    MakeFolder(unlocked);
    RemoveLeftUnpackedFolders(root.path());
    EXPECT_EQ(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

TEST(UnpackedFolders, AFolderThatAnotherPlayerHoldsIsNeverRemovedHere)
{
    QTemporaryDir root;
    const QString folder = root.filePath("shared");
    MakeFolder(folder);
    {
        QFile lock(folder + ".lock");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // The process that started this one stands for the other player: it runs, as the program it is.
        const QString parent = QString::number(getppid());
        const QString program = QFileInfo(QFile::symLinkTarget("/proc/" + parent + "/exe")).fileName();
        lock.write((parent + '\n' + program + '\n' + QSysInfo::machineHostName() + '\n').toUtf8());
    }
    std::shared_ptr<void> reader = HoldUnpackedFolder(folder);
    reader.reset();
    RemoveLeftUnpackedFolders(root.path());
    EXPECT_TRUE(QFileInfo::exists(folder + "/VIDEO_TS/VIDEO_TS.IFO"));
}

TEST(UnpackedFolders, AnImageThatTheReaderCannotReadIsUnpackedWhileItsDiscIsOpen)
{
    const QString image = DiscImage(); // ISO 9660 alone, which the DVD reader does not read
    const auto unpacked = [] { return QDir(UnpackedImagesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    QDir(UnpackedImagesFolder()).removeRecursively();
    {
        auto first = DvdSession::Open(image);
        ASSERT_TRUE(first);
        auto second = DvdSession::Open(image);
        ASSERT_TRUE(second);
        ASSERT_EQ(unpacked().size(), 1);
        EXPECT_TRUE(QFileInfo::exists(UnpackedImagesFolder() + '/' + unpacked().front() + "/VIDEO_TS/VIDEO_TS.IFO"));
        first->reset();
        EXPECT_EQ(unpacked().size(), 1) << "the other disc still reads it";
    }
    EXPECT_EQ(unpacked(), QStringList());
}
