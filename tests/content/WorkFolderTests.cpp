/*
 * Runs the work-folder cleaning against real files under UserDataFolder(). Each test creates the
 * folders, writes small files whose modification times are set back by whole days, triggers the
 * cleaning and checks which files remain. The first calls CleanWorkFolder directly; the second
 * lets the end of a CProductContext do it.
 */
#include "content/ProductContext.h"
#include "content/WorkFolders.h"
#include "platform/base/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <utime.h>

TEST(WorkFolders, CleansWorkFolders)
{
    CreateWorkFolders();
    for (const QString& folder : kWorkFolders)
        EXPECT_TRUE(QFileInfo(UserDataFolder() + u'/' + folder).isDir()) << qPrintable(folder);
    const QString thumbs = UserDataFolder() + "/Thumb/";
    const auto make = [&](const QString& name, const char* contents, int daysAgo) {
        QFile file(thumbs + name);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        file.close();
        const time_t when = time(nullptr) - daysAgo * 24 * 3600;
        const utimbuf times{when, when};
        // Done only after the close, since buffered data reaching the disk later would bring the
        // modification time back to now.
        utime(QFile::encodeName(thumbs + name).constData(), &times);
    };
    make("yesterday.jpg", "x", 1);
    make("old.jpg", "x", 8);
    make("empty.jpg", "", 30);
    // With true, age decides: 1 day stays and 8 days goes, so the limit lies between. The empty
    // file stays even at 30 days.
    CleanWorkFolder("Thumb", true);
    EXPECT_TRUE(QFile::exists(thumbs + "yesterday.jpg"));
    EXPECT_FALSE(QFile::exists(thumbs + "old.jpg"));
    EXPECT_TRUE(QFile::exists(thumbs + "empty.jpg"));
    make("other.jpg", "x", 0);
    // With false, age no longer protects a file. A name confines the removal to that file; without
    // one, yesterday's file goes too.
    CleanWorkFolder("Thumb", false, "other.jpg");
    EXPECT_FALSE(QFile::exists(thumbs + "other.jpg"));
    EXPECT_TRUE(QFile::exists(thumbs + "yesterday.jpg"));
    CleanWorkFolder("Thumb", false);
    EXPECT_FALSE(QFile::exists(thumbs + "yesterday.jpg"));
}

TEST(WorkFolders, AnEndingProductContextCleansWhatCanBeMadeAgain)
{
    CreateWorkFolders();
    const auto make = [](const QString& path, int daysAgo) {
        QFile file(UserDataFolder() + u'/' + path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        file.close();
        const time_t when = time(nullptr) - daysAgo * 24 * 3600;
        const utimbuf times{when, when};
        utime(QFile::encodeName(file.fileName()).constData(), &times);
    };
    for (const char* path : {"Thumb/old.jpg", "Cache/old.bin", "Output/old.mp4", "LRC/old.lrc"})
        make(path, 9);
    make("Cache/new.bin", 1);
    {
        // The inner block ends the context's life, so its cleaning has run before the checks
        // below.
        const CProductContext context;
    }
    EXPECT_FALSE(QFile::exists(UserDataFolder() + "/Thumb/old.jpg"));
    EXPECT_FALSE(QFile::exists(UserDataFolder() + "/Cache/old.bin"));
    EXPECT_TRUE(QFile::exists(UserDataFolder() + "/Cache/new.bin"));
    // Recordings and the user's own files stay, however old.
    EXPECT_TRUE(QFile::exists(UserDataFolder() + "/Output/old.mp4"));
    EXPECT_TRUE(QFile::exists(UserDataFolder() + "/LRC/old.lrc"));
}
