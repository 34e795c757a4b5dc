/*
 * Writes or removes one udev rule file and then has udev read its rules again. Both operations
 * return an empty text on success, or the translated reason from the first step that failed, and
 * check their conditions before they touch the file. Both need root.
 */
#include "apps/orvid/app/Rx17Setup.h"

#include "platform/desktop/RemoteReceiver.h"
#include "platform/ui/UiString.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <unistd.h>

namespace {

constexpr UiString kNoReceiverText{"no receiver (USB device 4572:4572) is plugged in.",
                                   "没有插入接收器（USB 设备 4572:4572）。", "沒有插入接收器（USB 裝置 4572:4572）。"};
constexpr UiString kNotRootText{
    "this needs the administrator: run it as root, or from the Miscellaneous page of the options.",
    "这需要管理员权限：请以 root 身份运行，或从选项的“杂项”页运行。",
    "這需要管理員權限：請以 root 身分執行，或從選項的「其他」頁執行。"};
constexpr UiString kCannotWriteText{"%1 could not be written: %2", "无法写入 %1：%2", "無法寫入 %1：%2"};
constexpr UiString kCannotRemoveText{"%1 could not be removed: %2", "无法删除 %1：%2", "無法刪除 %1：%2"};
constexpr UiString kNotInstalledText{"it is not installed (%1 does not exist).", "尚未安装（%1 不存在）。",
                                     "尚未安裝（%1 不存在）。"};
constexpr UiString kReloadFailedText{"udev did not take the rule: %1", "udev 未接受该规则：%1",
                                     "udev 未接受該規則：%1"};

constexpr const char* kUdevadm = "/usr/bin/udevadm";

/// Has udev read its rules again and apply them to the hidraw nodes there are. Empty on success.
QString ReloadUdev()
{
    // Without udevadm there is nothing to call, and the file change alone counts as success.
    if (!QFileInfo(QString::fromLatin1(kUdevadm)).isExecutable())
        return {};
    for (const QStringList& arguments :
         {QStringList{"control", "--reload"}, QStringList{"trigger", "--subsystem-match=hidraw"}}) {
        QProcess udevadm;
        udevadm.start(QString::fromLatin1(kUdevadm), arguments);
        // Each call gets up to 30 seconds. The reload must succeed before the trigger runs, since
        // the trigger applies the rules udev holds at that time.
        if (!udevadm.waitForFinished(30000) || udevadm.exitStatus() != QProcess::NormalExit || udevadm.exitCode() != 0)
            return Tr(kReloadFailedText).arg(QString::fromLocal8Bit(udevadm.readAllStandardError()).trimmed());
    }
    return {};
}

} // namespace

QString Rx17RulePath()
{
    return QStringLiteral("/etc/udev/rules.d/70-melodra-rx17.rules");
}

QByteArray Rx17Rule()
{
    return "# The infrared remote's receiver, for Melodra: the user at the seat may read its reports.\n"
           "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"4572\", ATTRS{idProduct}==\"4572\", TAG+=\"uaccess\"\n";
}

QString InstallRx17()
{
    if (RemoteReceiverReader::FindReceivers().isEmpty())
        return Tr(kNoReceiverText);
    if (geteuid() != 0)
        return Tr(kNotRootText);
    QSaveFile rule(Rx17RulePath());
    // QSaveFile writes to a temporary file and renames it at commit, so udev finds either the
    // former rule or the complete new one.
    if (!rule.open(QIODevice::WriteOnly) || rule.write(Rx17Rule()) != Rx17Rule().size() || !rule.commit())
        return Tr(kCannotWriteText).arg(Rx17RulePath(), rule.errorString());
    // Mode 0644, set outright so that the process's umask has no part in it.
    QFile::setPermissions(Rx17RulePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return ReloadUdev();
}

QString UninstallRx17()
{
    // Tested before the root check, so an ordinary user also learns that nothing is installed.
    if (!QFileInfo::exists(Rx17RulePath()))
        return Tr(kNotInstalledText).arg(Rx17RulePath());
    if (geteuid() != 0)
        return Tr(kNotRootText);
    QFile rule(Rx17RulePath());
    if (!rule.remove())
        return Tr(kCannotRemoveText).arg(Rx17RulePath(), rule.errorString());
    return ReloadUdev();
}
