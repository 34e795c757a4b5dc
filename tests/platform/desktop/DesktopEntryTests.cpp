/*
 * Checks how the player registers itself with a Linux desktop: its desktop entry, the default
 * applications and the icons of media types. SetUp points the XDG variables at a temporary folder,
 * and the functions under test and the tools started by Run both find their files through them.
 * What was written is then checked as raw text, through the program's own readers, and through
 * desktop-file-validate and xdg-mime, which have to be present in /usr/bin. The write functions
 * return an error text, so an empty string means success.
 */
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/FileAssociations.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// Private XDG folders, so that the user's own desktop is never touched.
class DesktopEntryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test's body, so no test writes anything
        // while the variables still point at the user's own folders.
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    }
    void TearDown() override
    {
        // The folder itself goes later, when the fixture and its member are destroyed.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }

    /// What an outside tool prints, with the folders of this test.
    static QString Run(const QString& program, const QStringList& arguments, int* code = nullptr)
    {
        QProcess process;
        // A complaint on the error stream lands in the returned text too, so an empty result means
        // that the tool was silent on both streams.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // No environment is set for the process, so it inherits this one's, and with it the two
        // XDG variables.
        process.start(program, arguments);
        process.waitForFinished(20000);
        if (code)
            *code = process.exitCode();
        // Without the final line break the text can be compared directly with a name such as
        // "other.desktop".
        return QString::fromUtf8(process.readAll()).trimmed();
    }

    // GoogleTest builds a new fixture for each test, so no test sees files that another one wrote.
    QTemporaryDir home;
};

TEST_F(DesktopEntryTest, TheEntryIsValidAndStartsTheProgramWithEachLinkAsOneArgument)
{
    // The path holds a space, which forces quotes in the Exec lines, and one type is given twice,
    // which must be written once.
    ASSERT_EQ(WriteDesktopEntry("/opt/my player/Melodra", {"video/mp4", kProductLinkType, "video/mp4"}), "");
    EXPECT_EQ(DesktopEntryPath(), home.filePath("data") + "/applications/melodra.desktop");
    int code = -1;
    const QString said = Run("/usr/bin/desktop-file-validate", {DesktopEntryPath()}, &code);
    EXPECT_EQ(code, 0) << said.toStdString();
    EXPECT_EQ(said, "");
    QFile entry(DesktopEntryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The quotes end before %U: inside them the field code would not be expanded. The line break
    // in the pattern proves that nothing follows it.
    EXPECT_TRUE(text.contains("Exec=\"/opt/my player/Melodra\" %U\n")) << text.constData();
    EXPECT_TRUE(text.contains("Exec=\"/opt/my player/Melodra\" /add %U\n")) << text.constData();
    // Three types went in and two come out, in the order of their first appearance, each closed by
    // a semicolon.
    EXPECT_TRUE(text.contains("MimeType=video/mp4;x-scheme-handler/mdrlink;\n")) << text.constData();
    EXPECT_EQ(DesktopEntryTypes(), (QStringList{"video/mp4", kProductLinkType}));
}

TEST_F(DesktopEntryTest, APercentInTheProgramsPathIsNoFieldCode)
{
    // "%U" in a folder's name would otherwise be replaced by the opened files, and "%/" is refused outright.
    for (const QString path : {"/opt/50%U/Melodra", "/opt/100% sure/Melodra"}) {
        ASSERT_EQ(WriteDesktopEntry(path, {"video/mp4"}), "");
        int code = -1;
        const QString said = Run("/usr/bin/desktop-file-validate", {DesktopEntryPath()}, &code);
        EXPECT_EQ(code, 0) << path.toStdString() << ": " << said.toStdString();
        QFile entry(DesktopEntryPath());
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        // A doubled percent stands for a literal one in an Exec line, so "/opt/50%U/Melodra" has
        // to appear as "/opt/50%%U/Melodra".
        const QByteArray exec = QString(path).replace("%", "%%").toUtf8();
        // Both forms pass, because only the second path, with its space, needs quotes.
        EXPECT_TRUE(text.contains("Exec=" + exec + " %U\n") || text.contains("Exec=\"" + exec + "\" %U\n"))
            << text.constData();
    }
}

TEST_F(DesktopEntryTest, DefaultsAreSetAndRemovedLeavingTheOtherLines)
{
    QFile list(MimeAppsListPath());
    // Opening a file for writing does not create its folder, and the temporary folder starts out
    // empty.
    ASSERT_TRUE(QDir().mkpath(home.filePath("config")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The same type stands in two groups. An edit that looked for "video/mp4=" without minding the
    // group would change the first one, which the last check of this test would notice.
    list.write("[Added Associations]\nvideo/mp4=other.desktop;\n\n[Default Applications]\nvideo/mp4=other.desktop\n"
               "text/plain=editor.desktop\n");
    // Closing flushes the text before the functions under test read the file by its path, and lets
    // this object open it again below.
    list.close();
    // The other defaults are entries too: xdg-mime passes over a default without one.
    for (const char* other : {"other.desktop", "editor.desktop"}) {
        QFile entry(home.filePath("data/applications/") + other);
        ASSERT_TRUE(QDir().mkpath(home.filePath("data/applications")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/true %F\n");
    }
    ASSERT_EQ(WriteDesktopEntry("/usr/bin/true", {kProductLinkType, "video/mp4"}), "");
    // Writing the entry claims the types but does not yet take the default from the other program.
    EXPECT_EQ(DefaultApplication("video/mp4"), "other.desktop");
    ASSERT_EQ(SetDefaultApplications({kProductLinkType, "video/mp4"}, kDesktopEntryName), "");
    EXPECT_EQ(Run("/usr/bin/xdg-mime", {"query", "default", kProductLinkType}), kDesktopEntryName);
    EXPECT_EQ(Run("/usr/bin/xdg-mime", {"query", "default", "video/mp4"}), kDesktopEntryName);
    // A type that was not in the call keeps its line.
    EXPECT_EQ(Run("/usr/bin/xdg-mime", {"query", "default", "text/plain"}), "editor.desktop");
    ASSERT_EQ(SetDefaultApplications({"video/mp4"}, "other.desktop"), "");
    // An empty name removes the default instead of setting one.
    ASSERT_EQ(SetDefaultApplications({kProductLinkType}, ""), "");
    EXPECT_EQ(DefaultApplication(kProductLinkType), "");
    EXPECT_EQ(Run("/usr/bin/xdg-mime", {"query", "default", "video/mp4"}), "other.desktop");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().startsWith("[Added Associations]\nvideo/mp4=other.desktop;\n"));
}

} // namespace

TEST_F(DesktopEntryTest, DiscsAndFoldersAreTakenAndGivenBackAndClaimedTypesGetTheIcon)
{
    const QStringList types = {"x-content/video-dvd", "x-content/audio-cdda", "inode/directory"};
    // Only one of the three types has an earlier default, so letting go must restore it there and
    // leave none for the discs.
    ASSERT_EQ(SetDefaultApplications({"inode/directory"}, "files.desktop"), "");
    ASSERT_EQ(AssociateTypes(types, true, "/opt/Melodra"), "");
    for (const QString& type : types) {
        EXPECT_EQ(Run("/usr/bin/xdg-mime", {"query", "default", type}), "melodra.desktop") << qPrintable(type);
        EXPECT_TRUE(IsTypeAssociated(type));
    }
    EXPECT_EQ(Run("/usr/bin/desktop-file-validate", {DesktopEntryPath()}), "");
    ASSERT_EQ(AssociateTypes(types, false, "/opt/Melodra"), "");
    EXPECT_EQ(DefaultApplication("inode/directory"), "files.desktop");
    EXPECT_EQ(DefaultApplication("x-content/video-dvd"), "");
    // Giving a type back also takes it out of the entry, not just out of the defaults.
    EXPECT_FALSE(DesktopEntryTypes().contains("x-content/video-dvd"));

    // The rebuilt database gives the claimed types our icon, and forgets it with the package.
    ASSERT_EQ(WriteTypeIcons({"video/mp4", "audio/x-wav"}, true), "");
    // This is the list that the database rebuild generates from the installed packages, one
    // "type:icon" pair on each line.
    QFile icons(home.filePath("data") + "/mime/icons");
    ASSERT_TRUE(icons.open(QIODevice::ReadOnly));
    const QByteArray listed = icons.readAll();
    EXPECT_TRUE(listed.contains("video/mp4:melodra\n")) << listed.constData();
    EXPECT_TRUE(listed.contains("audio/x-wav:melodra\n")) << listed.constData();
    // The file has to be opened anew after the next rebuild to show the new contents.
    icons.close();
    ASSERT_EQ(WriteTypeIcons({}, false), "");
    EXPECT_FALSE(QFile::exists(TypeIconsPackagePath()));
    ASSERT_TRUE(icons.open(QIODevice::ReadOnly));
    EXPECT_FALSE(icons.readAll().contains("melodra"));
}

TEST_F(DesktopEntryTest, AnExtensionClaimsItsMediaTypeAndNeverAPackageOrATranslation)
{
    // ".ts" is both a transport stream and a translation source; ".rpm" is only a package to the desktop.
    const struct {
        const char* extension;
        const char* type;
    } cases[] = {
        {"ts", "video/mp2t"}, {"mkv", "video/x-matroska"}, {"flac", "audio/flac"}, {"ass", "text/x-ssa"}, {"rpm", ""}};
    // The left side is a std::string, so the comparison is by text and not by pointer.
    for (const auto& [extension, type] : cases)
        EXPECT_EQ(DesktopTypeOfExtension(extension).toStdString(), type) << extension;
    // "rpm" maps to no type, so asking for it succeeds but adds nothing: the entry lists only the
    // type of "ts".
    ASSERT_EQ(AssociateExtensions({"ts", "rpm"}, true, "/opt/Melodra"), "");
    EXPECT_EQ(DesktopEntryTypes().join(' ').toStdString(), "video/mp2t");
    EXPECT_EQ(DefaultApplication("text/vnd.trolltech.linguist").toStdString(), "");
    EXPECT_EQ(DefaultApplication("application/x-rpm").toStdString(), "");
    EXPECT_TRUE(IsExtensionAssociated("ts"));
}

TEST_F(DesktopEntryTest, LettingATypeGoGivesBackEveryChoiceTheUserHadListed)
{
    // The whole list is passed as one string, with its closing semicolon.
    ASSERT_EQ(SetDefaultApplications({"video/mp4"}, "first.desktop;second.desktop;"), "");
    ASSERT_EQ(AssociateTypes({"video/mp4"}, true, "/opt/Melodra"), "");
    EXPECT_TRUE(IsTypeAssociated("video/mp4"));
    ASSERT_EQ(AssociateTypes({"video/mp4"}, false, "/opt/Melodra"), "");
    QFile list(MimeAppsListPath());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray text = list.readAll();
    // Restoring only the first name, or losing the semicolon, would fail here.
    EXPECT_TRUE(text.contains("video/mp4=first.desktop;second.desktop;\n")) << text.constData();
}
