#include "apps/orvid/app/CameraSetup.h"

#include "platform/ui/UiString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <unistd.h>

namespace {

constexpr const char* kModule = "v4l2loopback";
constexpr int kToolTimeoutMs = 60000;

constexpr UiString kNoModuleText{
    "the v4l2loopback module is not installed for this kernel; install the package v4l2loopback-dkms, then run "
    "/setup again.",
    "此内核没有安装 v4l2loopback 模块；请安装软件包 v4l2loopback-dkms，然后再次运行 /setup。",
    "此核心沒有安裝 v4l2loopback 模組；請安裝套件 v4l2loopback-dkms，然後再次執行 /setup。"};
constexpr UiString kNoToolText{"%1 is missing; install the package kmod.", "缺少 %1；请安装软件包 kmod。",
                               "缺少 %1；請安裝套件 kmod。"};
constexpr UiString kNotRootText{
    "loading the v4l2loopback module needs the administrator: run \"pkexec %1 /setup\" or run it as root.",
    "加载 v4l2loopback 模块需要管理员权限：请运行“pkexec %1 /setup”，或以 root 身份运行。",
    "載入 v4l2loopback 模組需要管理員權限：請執行「pkexec %1 /setup」，或以 root 身分執行。"};
constexpr UiString kNotRootRemoveText{
    "removing the v4l2loopback set-up needs the administrator: run \"pkexec %1 /remove\" or run it as root.",
    "删除 v4l2loopback 设置需要管理员权限：请运行“pkexec %1 /remove”，或以 root 身份运行。",
    "刪除 v4l2loopback 設定需要管理員權限：請執行「pkexec %1 /remove」，或以 root 身分執行。"};
constexpr UiString kBusyText{
    "the v4l2loopback module is in use; close the programs that use the camera (package v4l2loopback-dkms), then "
    "try again.",
    "v4l2loopback 模块正在使用中；请关闭使用摄像头的程序（软件包 v4l2loopback-dkms），然后重试。",
    "v4l2loopback 模組正在使用中；請關閉使用攝影機的程式（套件 v4l2loopback-dkms），然後重試。"};
constexpr UiString kCannotWriteText{"%1 could not be written: %2", "无法写入 %1：%2", "無法寫入 %1：%2"};
constexpr UiString kCannotRemoveText{"%1 could not be removed: %2", "无法删除 %1：%2", "無法刪除 %1：%2"};
constexpr UiString kToolFailedText{"%1 failed (package v4l2loopback-dkms): %2",
                                   "%1 失败（软件包 v4l2loopback-dkms）：%2", "%1 失敗（套件 v4l2loopback-dkms）：%2"};

/// The first of the fixed places that holds an executable of that name; empty when none does.
QString FixedTool(const char* name)
{
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        const QString path = QString::fromLatin1(folder) + QString::fromLatin1(name);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

struct ToolRun {
    bool ok = false;
    QString said;
};

/// Runs the program with its argument vector and waits for it; what it said on its error output comes back.
ToolRun Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    const bool finished = process.waitForFinished(kToolTimeoutMs);
    ToolRun run;
    run.said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (!finished) {
        process.kill();
        process.waitForFinished();
        if (run.said.isEmpty())
            run.said = process.errorString();
        return run;
    }
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!run.ok && run.said.isEmpty())
        run.said = process.error() == QProcess::FailedToStart
                       ? process.errorString()
                       : QStringLiteral("exit status %1").arg(process.exitCode());
    return run;
}

QString ToolFailed(const QString& program, const ToolRun& run)
{
    return Tr(kToolFailedText).arg(QFileInfo(program).fileName(), run.said);
}

bool Holds(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == text.size() && file.readAll() == text;
}

QString Write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return Tr(kCannotWriteText).arg(path, file.errorString());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return {};
}

QString Remove(const QString& path)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        return Tr(kCannotRemoveText).arg(path, file.errorString());
    return {};
}

bool Loaded(const CameraSystem& system)
{
    return QFileInfo::exists(system.moduleFolder);
}

/// True when a program holds one of the module's devices open.
bool Busy(const CameraSystem& system)
{
    QFile count(system.moduleFolder + "/refcnt");
    return count.open(QIODevice::ReadOnly) && count.readAll().trimmed().toInt() > 0;
}

/// Unloads the module when it is loaded. Empty on success.
QString Unload(const CameraSystem& system)
{
    if (!Loaded(system))
        return {};
    if (Busy(system))
        return Tr(kBusyText);
    const ToolRun run = Run(system.modprobe, {"-r", QString::fromLatin1(kModule)});
    if (run.ok)
        return {};
    return run.said.contains(QLatin1String("in use")) ? Tr(kBusyText) : ToolFailed(system.modprobe, run);
}

QString ProgramPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

CameraSystem CameraSystem::Current()
{
    CameraSystem system;
    system.modprobe = FixedTool("modprobe");
    system.modinfo = FixedTool("modinfo");
    system.root = geteuid() == 0;
    return system;
}

QString CameraOptionsPath(const CameraSystem& system)
{
    return system.configFolder + "/modprobe.d/melodra-camera.conf";
}

QString CameraLoadPath(const CameraSystem& system)
{
    return system.configFolder + "/modules-load.d/melodra-camera.conf";
}

QByteArray CameraOptionsText(const QString& deviceName)
{
    // The label stands between quotes, which the name cannot hold.
    QString label = deviceName;
    label.remove(u'"').replace(u'\n', u' ');
    return "# Melodra's virtual camera: one loopback device that programs take for a camera.\n"
           "options v4l2loopback devices=1 card_label=\"" +
           label.toUtf8() + "\" exclusive_caps=1\n";
}

QByteArray CameraLoadText()
{
    return "# Melodra's virtual camera, loaded at boot.\nv4l2loopback\n";
}

bool IsCameraSetupOutdated(const CameraSystem& system, const QString& deviceName)
{
    return !Holds(CameraOptionsPath(system), CameraOptionsText(deviceName)) ||
           !Holds(CameraLoadPath(system), CameraLoadText());
}

QString SetupCameraModule(const CameraSystem& system, const QString& deviceName)
{
    if (system.modinfo.isEmpty() || system.modprobe.isEmpty())
        return Tr(kNoToolText).arg(system.modinfo.isEmpty() ? "modinfo" : "modprobe");
    if (!Run(system.modinfo, {QString::fromLatin1(kModule)}).ok)
        return Tr(kNoModuleText);
    if (!system.root)
        return Tr(kNotRootText).arg(ProgramPath());
    if (IsCameraSetupOutdated(system, deviceName)) {
        // A module loaded with other options keeps them until it is loaded again.
        if (QString failed = Unload(system); !failed.isEmpty())
            return failed;
        for (const auto& [path, text] : {std::pair{CameraOptionsPath(system), CameraOptionsText(deviceName)},
                                         std::pair{CameraLoadPath(system), CameraLoadText()}})
            if (QString failed = Write(path, text); !failed.isEmpty())
                return failed;
    }
    if (const ToolRun run = Run(system.modprobe, {QString::fromLatin1(kModule)}); !run.ok)
        return ToolFailed(system.modprobe, run);
    return {};
}

QString RemoveCameraModule(const CameraSystem& system)
{
    // A module that another set-up loaded is not ours to unload.
    if (!QFileInfo::exists(CameraOptionsPath(system)) && !QFileInfo::exists(CameraLoadPath(system)))
        return {};
    if (!system.root)
        return Tr(kNotRootRemoveText).arg(ProgramPath());
    if (system.modprobe.isEmpty())
        return Tr(kNoToolText).arg("modprobe");
    if (QString failed = Unload(system); !failed.isEmpty())
        return failed;
    for (const QString& path : {CameraOptionsPath(system), CameraLoadPath(system)})
        if (QString failed = Remove(path); !failed.isEmpty())
            return failed;
    return {};
}
