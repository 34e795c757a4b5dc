#include "apps/orvid/app/AppHelpers.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/OffscreenApplication.h"
#include "support/Printers.h"
#include "support/Process.h"

#include "platform/base/KeyStore.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <utime.h>

TEST(AppHelpers, TemporaryFilesArePrivate)
{
    const QString path = WriteTempFile("driver.inf", AsBytes(std::string_view("first")));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(FileContents(path), ToBytes(AsBytes(std::string_view("first"))));
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(QFileInfo(path).path()).constData(), &status), 0);
    // The mode is that of the folder around the file: 0700 passes, while 0750 would leave 050 and
    // fail.
    EXPECT_EQ(status.st_mode & 077, 0u);

    // A link planted under the name is replaced, not followed.
    const QString victim = ScratchFile("victim", AsBytes(std::string_view("keep")));
    QFile::remove(path);
    QFile::link(victim, path);
    // Getting the same path again shows that the name was reused, so the write did meet the link;
    // the victim's unchanged text then shows that it was not followed.
    EXPECT_EQ(WriteTempFile("driver.inf", AsBytes(std::string_view("second"))), path);
    EXPECT_EQ(FileContents(victim), ToBytes(AsBytes(std::string_view("keep"))));
    EXPECT_EQ(FileContents(path), ToBytes(AsBytes(std::string_view("second"))));
    EXPECT_TRUE(WriteTempFile("../escape", {}).isEmpty());
}

TEST(AppHelpers, KeyStoreDefaultValues)
{
    KeyStore::Current().Set("Software\\Test\\Text", {}, QString("value"));
    KeyStore::Current().Set("Software\\Test\\Number", {}, uint32_t(4));
    // This key exists but has only a named value, and must give the same code as a missing key. A
    // default value of the wrong type gets a different one.
    KeyStore::Current().Set("Software\\Test\\Unnamed", "named", QString("x"));
    EXPECT_EQ(*GetRegistryDefaultValue("Software\\Test\\Text"), "value");
    EXPECT_EQ(GetRegistryDefaultValue("Software\\Test\\Number").Code(), E_INVALIDARG);
    EXPECT_EQ(GetRegistryDefaultValue("Software\\Test\\Unnamed").Code(), STG_E_FILENOTFOUND);
    EXPECT_EQ(GetRegistryDefaultValue("Software\\Test\\Missing").Code(), STG_E_FILENOTFOUND);
}

TEST(AppHelpers, FileTypesAndWidgets)
{
    // Widgets need a living QApplication, so it is declared before the combo box and destroyed
    // after it.
    const OwnOffscreenApplication<QApplication> application;
    EXPECT_FALSE(LoadFileTypeName(""));
    EXPECT_FALSE(LoadFileTypeName("/x/file.nosuchtype"));
    EXPECT_TRUE(LoadFileTypeName("/x/Song.MP3").value_or("").contains("MP3", Qt::CaseInsensitive));
    EXPECT_TRUE(LoadFileIcon("", true).isNull());
    for (const char* name : {"a.ifo", "b.cda", "c.mkv", "http://host/x", "noextension"}) {
        const QIcon icon = LoadFileIcon(name, true);
        EXPECT_FALSE(icon.isNull()) << name;
        // With no sizes, value(0) gives an invalid QSize of width -1, so an empty icon fails here
        // without reading past the list.
        EXPECT_EQ(icon.availableSizes().value(0).width(), 16) << name;
    }
    EXPECT_EQ(GetPlaylistFolder(), UserDataFolder() + "/Playlist");

    QComboBox box;
    box.addItems({"short", "a considerably longer item text than the others"});
    // Wider than the items need, to show that the helper never narrows a list; the reset to 0
    // below then makes it widen one.
    box.view()->setMinimumWidth(2000);
    CorrectComboListWidth(box, box.font());
    EXPECT_EQ(box.view()->minimumWidth(), 2000);
    box.view()->setMinimumWidth(0);
    CorrectComboListWidth(box, box.font());
    EXPECT_GE(box.view()->minimumWidth(), QFontMetrics(box.font()).horizontalAdvance(box.itemText(1)) + 22);

    CMonitors monitors;
    ASSERT_GE(monitors.GetCount(), 1);
    EXPECT_TRUE(monitors.GetMonitor(0).IsMonitor());
    // The count itself is the first index past the end.
    EXPECT_THROW(monitors.GetMonitor(monitors.GetCount()), std::out_of_range);
    DisplayMode mode;
    EXPECT_TRUE(GetDispMode(0, mode));
    EXPECT_EQ(int(mode.valid), 1);
    EXPECT_GT(int(mode.width), 0);
    EXPECT_FALSE(GetDispMode(1, mode));
}

TEST(AppHelpers, OpensTargetsAsOneAddress)
{
    // An opener that writes down what it was given.
    const QString bin = ScratchPath("bin");
    QDir().mkpath(bin);
    const QString record = ScratchPath("opened.txt");
    QFile opener(bin + "/xdg-open");
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // Every argument goes on a line of its own in brackets, so an address split into words would
    // show as extra lines. Appending keeps the records of both calls.
    opener.write(
        QString("#!/bin/sh\nfor word in \"$@\"; do printf '[%s]\\n' \"$word\"; done >> '%1'\n").arg(record).toUtf8());
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Put in front, so that this opener is found before an installed one.
    qputenv("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));

    const QString awkward = ScratchFile("-rf; echo hi & Ü.html", {});
    QDir::setCurrent(QFileInfo(awkward).path());
    OpenInBrowser("-rf; echo hi & Ü.html");
    OpenInBrowser("http://example.com/a b?x=1");
    ASSERT_TRUE(WaitUntil([&] { return QFile(record).size() > 0 && FileContents(record).size() > 60; }));
    // The openers run beside the test; the pause leaves time for a late or surplus line, which the
    // count of two would then reveal.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QStringList words = QString::fromUtf8(ToByteArray(FileContents(record))).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(words.size(), 2);
    // Looked up by content, not position, as the two processes may write in either order.
    EXPECT_TRUE(words.contains("[" + QUrl::fromLocalFile(awkward).toString(QUrl::FullyEncoded) + "]"));
    EXPECT_TRUE(words.contains("[http://example.com/a%20b?x=1]"));
}
