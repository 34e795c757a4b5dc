/*
 * Drives the set-up and removal of a camera kernel module, and the reset of stored settings,
 * inside temporary folders instead of the real system. FakeMachine builds a CameraSystem whose two
 * tools are small shell scripts writing to one shared log, so a test checks three things: the text
 * returned, where an empty one means success, the files left behind, and the order of tool calls.
 * Its constructor arguments choose the exit codes and the user's rights. The last test needs no
 * machine: it fills a key store, resets it and reads the same file back.
 */
#include "apps/orvid/app/CameraSetup.h"
#include "apps/orvid/app/SettingsReset.h"
#include "platform/base/KeyStore.h"
#include "platform/base/Profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// A machine of its own: fake modinfo and modprobe that log their arguments, and folders for /etc and /sys.
struct FakeMachine {
    QTemporaryDir dir;
    CameraSystem system;

    explicit FakeMachine(bool root = true, int modinfoStatus = 0, int modprobeStatus = 0,
                         const QByteArray& modprobeSays = {})
    {
        // Nothing creates these two folders here. The missing module folder is what makes the
        // module count as not loaded until LoadModule() is called.
        system.configFolder = dir.filePath("etc");
        system.moduleFolder = dir.filePath("sys/module/v4l2loopback");
        system.modinfo = Tool("modinfo", modinfoStatus, {});
        system.modprobe = Tool("modprobe", modprobeStatus, modprobeSays);
        system.root = root;
    }

    QString Tool(const QString& name, int status, const QByteArray& says)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Both scripts append to the same log, one line per call with the arguments joined by
        // spaces and without the tool's name. Only the order therefore tells modinfo from
        // modprobe. The message goes to stderr inside single quotes, so it must not contain one
        // itself.
        file.write("#!/bin/sh\necho \"$*\" >> '" + dir.filePath("log").toUtf8() + "'\necho '" + says + "' >&2\nexit " +
                   QByteArray::number(status) + "\n");
        // Must be closed before the script runs: Linux refuses to execute a file that is still
        // open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QByteArray Log() const
    {
        QFile file(dir.filePath("log"));
        // Empty as long as neither tool has run, because the scripts create the log at their first
        // call.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void LoadModule(int users) const
    {
        // Imitates what the kernel shows for a loaded module: a folder with a refcnt file holding
        // the number of users as text, for example "0\n" for loaded but unused.
        QDir().mkpath(system.moduleFolder);
        QFile count(system.moduleFolder + "/refcnt");
        count.open(QIODevice::WriteOnly);
        count.write(QByteArray::number(users) + "\n");
    }
};

QByteArray Contents(const QString& path)
{
    // A missing file reads as empty, so comparing with a text that is not empty also proves that
    // the file exists.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(CameraSetup, WritesTheModulesFilesLoadsItAndKnowsWhenTheyAreOutdated)
{
    FakeMachine machine;
    const CameraSystem& system = machine.system;
    // No file has been written yet, and that alone counts as outdated.
    EXPECT_TRUE(IsCameraSetupOutdated(system, "Studio_Cam"));
    EXPECT_EQ(SetupCameraModule(system, "Studio_Cam"), "");
    EXPECT_EQ(Contents(CameraOptionsPath(system)), CameraOptionsText("Studio_Cam"));
    EXPECT_TRUE(Contents(CameraOptionsPath(system)).contains("card_label=\"Studio_Cam\" exclusive_caps=1"));
    EXPECT_EQ(Contents(CameraLoadPath(system)), CameraLoadText());
    // The line breaks on both sides make sure that the name stands alone on its line.
    EXPECT_TRUE(CameraLoadText().contains("\nv4l2loopback\n"));
    EXPECT_EQ(machine.Log(), "v4l2loopback\nv4l2loopback\n"); // modinfo, then modprobe
    EXPECT_FALSE(IsCameraSetupOutdated(system, "Studio_Cam"));

    // Another name, or one changed byte, is outdated; a loaded module is unloaded to take the new label.
    EXPECT_TRUE(IsCameraSetupOutdated(system, "Other_Cam"));
    // Only the load file is changed, by one blank; the options file is still current. One
    // differing file out of the two must be enough.
    QFile load(CameraLoadPath(system));
    load.open(QIODevice::Append);
    load.write(" ");
    load.close();
    EXPECT_TRUE(IsCameraSetupOutdated(system, "Studio_Cam"));
    // Zero users means that the module may be unloaded. The log then ends with modinfo's line,
    // modprobe's "-r" line and modprobe's load line.
    machine.LoadModule(0);
    EXPECT_EQ(SetupCameraModule(system, "Studio_Cam"), "");
    EXPECT_TRUE(machine.Log().endsWith("v4l2loopback\n-r v4l2loopback\nv4l2loopback\n")) << machine.Log().constData();
    EXPECT_FALSE(IsCameraSetupOutdated(system, "Studio_Cam"));

    // Current files on a loaded module: only the load, which leaves it as it is.
    const qsizetype before = machine.Log().size();
    EXPECT_EQ(SetupCameraModule(system, "Studio_Cam"), "");
    // Cutting off the earlier calls shows that no "-r" line was added this time.
    EXPECT_EQ(machine.Log().mid(before), "v4l2loopback\nv4l2loopback\n");

    // Removal unloads the module and deletes both files; with nothing set up it does nothing.
    EXPECT_EQ(RemoveCameraModule(system), "");
    EXPECT_TRUE(machine.Log().endsWith("-r v4l2loopback\n"));
    EXPECT_FALSE(QFile::exists(CameraOptionsPath(system)));
    EXPECT_FALSE(QFile::exists(CameraLoadPath(system)));
    // The fake modprobe only logs and leaves the module folder in place, so the test deletes it to
    // reach the state where nothing is set up. The log must not grow after that.
    QDir(system.moduleFolder).removeRecursively();
    const qsizetype removed = machine.Log().size();
    EXPECT_EQ(RemoveCameraModule(system), "");
    EXPECT_EQ(machine.Log().size(), removed);
}

TEST(CameraSetup, EachFailureNamesItsCauseAndThePackageAndLeavesTheFilesAlone)
{
    // The order of the checks matters too: the second row lacks both the module and the rights,
    // and the missing module has to be the cause reported.
    const struct {
        const char* what;
        bool root;
        int modinfoStatus;
        int modprobeStatus;
        int users; ///< Of a loaded module; -1: not loaded.
        const char* said;
        const char* package;
    } cases[] = {
        {"no module", true, 1, 0, -1, "not installed for this kernel", "v4l2loopback-dkms"},
        {"no module, not root", false, 1, 0, -1, "not installed for this kernel", "v4l2loopback-dkms"},
        {"not root", false, 0, 0, -1, "needs the administrator", "pkexec"},
        {"busy", true, 0, 0, 1, "in use", "v4l2loopback-dkms"},
        {"modprobe refuses", true, 0, 1, -1, "modprobe failed", "v4l2loopback-dkms"},
    };
    for (const auto& c : cases) {
        // A new machine per row keeps the log and the files of one failure out of the next.
        FakeMachine machine(c.root, c.modinfoStatus, c.modprobeStatus, "Exec format error");
        if (c.users >= 0)
            machine.LoadModule(c.users);
        const QString said = SetupCameraModule(machine.system, "Studio_Cam");
        EXPECT_TRUE(said.contains(c.said)) << c.what << ": " << qPrintable(said);
        EXPECT_TRUE(said.contains(c.package)) << c.what << ": " << qPrintable(said);
        // Even the busy module must not see an attempt to unload it; the count of one user is
        // enough to stop.
        EXPECT_FALSE(machine.Log().contains("-r")) << c.what;
        // Where modprobe itself would succeed, the failure has to come before the options file is
        // written. In the remaining row modprobe has been run, so its own stderr text must reach
        // the user.
        if (c.modprobeStatus == 0)
            EXPECT_FALSE(QFile::exists(CameraOptionsPath(machine.system))) << c.what;
        else
            EXPECT_TRUE(said.contains("Exec format error")) << qPrintable(said);
    }

    // Removal by another user than root names the cause and deletes nothing.
    FakeMachine machine;
    ASSERT_EQ(SetupCameraModule(machine.system, "Studio_Cam"), "");
    // The files are set up as root first and the rights are taken away afterwards; without files
    // in place, the check that none is deleted would prove nothing.
    machine.system.root = false;
    EXPECT_TRUE(RemoveCameraModule(machine.system).contains("needs the administrator"));
    EXPECT_TRUE(QFile::exists(CameraOptionsPath(machine.system)));
}

TEST(CameraSetup, TheSettingsResetKeepsTheWorkFolderAndTheAccountOnly)
{
    QTemporaryDir dir;
    KeyStore keys(dir.filePath("Melodra.keys"));
    const QString settings = kProgramKey + "\\Settings";
    keys.Set(settings, "WorkFolder", QString("/home/u/Melodra"));
    keys.Set(settings, "UserPass", QString("secret"));
    keys.Set(settings, "Volume", uint32_t(40));
    keys.Set(settings + "\\Filters", "Any", uint32_t(1));
    keys.Set(kProgramKey + "\\Thumb", "a.mp4", QString("x"));
    // A neighbour of Settings and Thumb under the same program key, which the reset has to leave
    // alone.
    keys.Set(kProgramKey + "\\Other", "Kept", uint32_t(7));
    ASSERT_TRUE(ResetStoredSettings(keys));
    // A second store on the same file, opened while the first still exists: the result must
    // already be on disk and not wait for the first one's destructor.
    KeyStore again(dir.filePath("Melodra.keys"));
    EXPECT_EQ(again.Get<QString>(settings, "WorkFolder"), "/home/u/Melodra");
    EXPECT_EQ(again.Get<QString>(settings, "UserPass"), "secret");
    EXPECT_EQ(again.Get<QString>(settings, "UserName"), "");
    EXPECT_EQ(again.Get<QString>(settings, "UserData"), "");
    // Volume sits beside the kept entries in the same key, so the reset has to choose by entry and
    // cannot simply keep or drop the whole key.
    EXPECT_FALSE(again.Value(settings, "Volume"));
    EXPECT_FALSE(again.HasKey(settings + "\\Filters"));
    EXPECT_FALSE(again.HasKey(kProgramKey + "\\Thumb"));
    EXPECT_EQ(again.Get<uint32_t>(kProgramKey + "\\Other", "Kept"), 7u);
}
