#include "apps/orvid/app/AppCore.h"
#include "apps/orvid/app/CameraSetup.h"
#include "apps/orvid/app/Rx17Setup.h"
#include "apps/orvid/app/SettingsReset.h"

#include "apps/orvid/app/AppHelpers.h"
#include "apps/orvid/dialogs/AskRunAppNowDlg.h"
#include "content/ProductContext.h"
#include "platform/base/KeyStore.h"
#include "platform/base/Paths.h"
#include "platform/base/SharedLibrary.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/FileAssociations.h"
#include "platform/desktop/Handover.h"
#include "settings/CommandLine.h"
#include "settings/Language.h"
#include "settings/Persistence.h"
#include "settings/Settings.h"
#include "skin/Skin.h"
#include "skin/SkinLook.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kHandoverAttempts = 50;
constexpr int kHandoverRetryMs = 100;

constexpr UiString kHandoverRefusedText{"The running player refused the files.", "正在运行的播放器拒绝了这些文件。",
                                        "正在執行的播放器拒絕了這些檔案。"};
constexpr UiString kHandoverTooLongText{"The command line is too long for the running player.",
                                        "命令行太长，正在运行的播放器无法接收。",
                                        "命令列太長，正在執行的播放器無法接收。"};
constexpr UiString kHandoverNoAnswerText{"The running player did not answer in time; it may still open the files.",
                                         "正在运行的播放器没有及时回应；它可能仍会打开这些文件。",
                                         "正在執行的播放器沒有及時回應；它可能仍會開啟這些檔案。"};
constexpr UiString kNoLockText{"The instance lock %1 cannot be opened (%2); this player runs on its own.",
                               "无法打开实例锁 %1（%2）；此播放器独自运行。",
                               "無法開啟實例鎖 %1（%2）；此播放器獨自執行。"};

constexpr UiString kNoPrivateFolderText{
    "No private folder can be had for the hand-over socket; this player runs on its own.",
    "无法获得交接套接字的私有文件夹；此播放器独自运行。", "無法取得交接通訊端的私有資料夾；此播放器獨自執行。"};
constexpr UiString kCannotServeText{"Melodra: cannot serve later starts on %1: %2",
                                    "Melodra：无法在 %1 上为之后的启动服务：%2",
                                    "Melodra：無法在 %1 上為之後的啟動服務：%2"};

constexpr UiString kRefusedAnotherUserText{"Refused a hand-over from another user.", "拒绝了来自其他用户的交接。",
                                           "拒絕了來自其他使用者的交接。"};
constexpr UiString kRefusedOtherKindText{"Refused a message of another kind on the hand-over socket.",
                                         "拒绝了交接套接字上的其他类型消息。", "拒絕了交接通訊端上的其他類型訊息。"};
constexpr UiString kRefusedDamagedText{"Refused a hand-over whose message was damaged.", "拒绝了一个消息已损坏的交接。",
                                       "拒絕了一個訊息已損壞的交接。"};
constexpr UiString kRefusedUnfinishedText{"Refused a hand-over whose message did not arrive whole in time.",
                                          "拒绝了一个消息未能及时完整到达的交接。",
                                          "拒絕了一個訊息未能及時完整到達的交接。"};
constexpr UiString kRefusedNotNowText{
    "Refused a hand-over that the player does not take now: a controller's command while no controller drives it, or "
    "a later start's files while one does.",
    "拒绝了播放器此时不接受的交接：没有控制程序时的控制命令，或有控制程序时之后启动的文件。",
    "拒絕了播放器此時不接受的交接：沒有控制程式時的控制命令，或有控制程式時之後啟動的檔案。"};

const UiString& RefusalText(HandoverRefusal reason)
{
    switch (reason) {
    case HandoverRefusal::AnotherUser:
        return kRefusedAnotherUserText;
    case HandoverRefusal::OtherKind:
        return kRefusedOtherKindText;
    case HandoverRefusal::Damaged:
        return kRefusedDamagedText;
    case HandoverRefusal::Unfinished:
        return kRefusedUnfinishedText;
    case HandoverRefusal::NotNow:
        break;
    }
    return kRefusedNotNowText;
}

constexpr UiString kCameraRegisteredText{"The virtual camera is registered.", "虚拟摄像头已注册。",
                                         "虛擬攝影機已註冊。"};
constexpr UiString kCameraUnregisteredText{"The virtual camera is unregistered.", "虚拟摄像头已注销。",
                                           "虛擬攝影機已登出。"};
constexpr UiString kCameraFailedText{"The virtual camera could not be changed: %1", "无法更改虚拟摄像头：%1",
                                     "無法變更虛擬攝影機：%1"};
constexpr UiString kCameraSetUpText{"The virtual camera \"%1\" is set up.", "虚拟摄像头“%1”已设置。",
                                    "虛擬攝影機「%1」已設定。"};
constexpr UiString kCameraSetupFailedText{"The virtual camera could not be set up: %1", "无法设置虚拟摄像头：%1",
                                          "無法設定虛擬攝影機：%1"};
constexpr UiString kCameraRemoveFailedText{"The virtual camera could not be removed: %1", "无法删除虚拟摄像头：%1",
                                           "無法刪除虛擬攝影機：%1"};
constexpr UiString kResetFailedText{"The stored settings could not be reset.", "无法重置已保存的设置。",
                                    "無法重設已儲存的設定。"};
constexpr UiString kLinksRegisteredText{"Melodra opens mdrlink links now.", "现在由 Melodra 打开 mdrlink 链接。",
                                        "現在由 Melodra 開啟 mdrlink 連結。"};
constexpr UiString kLinksFailedText{"mdrlink links could not be given to Melodra: %1",
                                    "无法将 mdrlink 链接交给 Melodra：%1", "無法將 mdrlink 連結交給 Melodra：%1"};
constexpr UiString kAssociatedText{"Melodra opens these files now.", "现在由 Melodra 打开这些文件。",
                                   "現在由 Melodra 開啟這些檔案。"};
constexpr UiString kUnassociatedText{"These files open as they did before Melodra took them.",
                                     "这些文件恢复为 Melodra 接管之前的打开方式。",
                                     "這些檔案恢復為 Melodra 接管之前的開啟方式。"};
constexpr UiString kAssociationsFailedText{"Some file types could not be changed:\n%1", "部分文件类型无法更改：\n%1",
                                           "部分檔案類型無法變更：\n%1"};
constexpr UiString kRx17FailedText{"Cannot %1 RX17 driver: %2", "无法%1 RX17 驱动程序：%2", "無法%1 RX17 驅動程式：%2"};
constexpr UiString kRx17InstalledText{"The RX17 receiver can be used now.", "现在可以使用 RX17 接收器了。",
                                      "現在可以使用 RX17 接收器了。"};
constexpr UiString kRx17UninstalledText{"The RX17 receiver's rule is removed.", "RX17 接收器的规则已删除。",
                                        "RX17 接收器的規則已刪除。"};

constexpr UiString kNeedsDisplayText{
    "Melodra needs a display to show its window: neither DISPLAY nor WAYLAND_DISPLAY names one.",
    "Melodra 需要显示器来显示窗口：DISPLAY 和 WAYLAND_DISPLAY 均未指定显示器。",
    "Melodra 需要顯示器來顯示視窗：DISPLAY 和 WAYLAND_DISPLAY 均未指定顯示器。"};

/// Set when the process draws into memory, having no display.
bool g_withoutDisplay = false;

void Say(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

/// A window shown before the main window exists takes the default skin's look, as the main window's would.
void UseSkinLookBeforeTheWindow()
{
    ApplySkinLook(CSkin(kDefaultSkinFile));
}

/// Why a hand-over failed, on the console and, where there is a display, in a message box.
void SayHandoverFailed(HandoverOutcome outcome)
{
    const QString text = Tr(outcome == HandoverOutcome::TooLarge   ? kHandoverTooLongText
                            : outcome == HandoverOutcome::NoAnswer ? kHandoverNoAnswerText
                                                                   : kHandoverRefusedText);
    Say(text);
    if (g_withoutDisplay)
        return;
    UseSkinLookBeforeTheWindow();
    QMessageBox(QMessageBox::Warning, "Melodra", text, QMessageBox::Ok).exec();
}

/// Calls one of the camera library's registration entries; the text says what came of it.
int CallCameraServer(const char* entry, const UiString& done)
{
    const Result<SharedLibrary> camera = SharedLibrary::Load(BinaryFolder() + "/libQuelvoCap.so");
    const auto call = camera ? camera->Find<HRESULT()>(entry) : nullptr;
    if (!call) {
        Say(Tr(kCameraFailedText).arg(camera ? QString::fromLatin1(entry) : BinaryFolder() + "/libQuelvoCap.so"));
        return 1;
    }
    if (const HRESULT result = call(); Failed(result)) {
        Say(Tr(kCameraFailedText).arg(QString::asprintf("0x%08x", uint32_t(result))));
        return 1;
    }
    Say(Tr(done));
    return 0;
}

/// Makes the program the desktop's handler of the product's links, in its desktop entry beside the types it claims.
/// The text says what came of it.
int RegisterProductLinks()
{
    QStringList types = DesktopEntryTypes();
    types << QString::fromLatin1(kProductLinkType);
    QString failed = WriteDesktopEntry(QCoreApplication::applicationFilePath(), types);
    if (failed.isEmpty())
        failed =
            SetDefaultApplications({QString::fromLatin1(kProductLinkType)}, QString::fromLatin1(kDesktopEntryName));
    if (!failed.isEmpty()) {
        Say(Tr(kLinksFailedText).arg(failed));
        return 1;
    }
    Say(Tr(kLinksRegisteredText));
    return 0;
}

/// The run-now prompt of a start by the virtual camera. False when the user does not want the program now.
bool AskRunNow(AppSettings& s)
{
    KeyStore& keys = KeyStore::Current();
    if (keys.Get<uint32_t>(kForcedSettingsKey, "AutoRunThisApp").value_or(1) == 0)
        return true;
    // The prompt comes before the settings are loaded, but speaks the stored language in the skin's colours.
    if (const int language = SettingsProfile().ReadInt(kSettingsSection, "InterfaceLanguage", 0); language != 0)
        SetLanguage(s, language);
    UseSkinLookBeforeTheWindow();
    AskRunAppNowDlg dialog;
    const bool yes = dialog.exec() == QDialog::Accepted;
    // The camera reads the answer that is not to be asked again.
    if (dialog.DoNotAskAgain())
        keys.Set(kForcedSettingsKey, "AskRunThisAppNoMores", uint32_t(yes ? 1 : 0));
    return yes;
}

/// The one-shot switches, which end start-up, before the settings are loaded; and the run-now prompt.
std::optional<int> EarlyExit(AppSettings& s)
{
    const uint32_t flags = s.CmdLineFlags;
    if (flags & CL_INIT) {
        const int links = RegisterProductLinks();
        return CallCameraServer("DllRegisterServer", kCameraRegisteredText) != 0 || links != 0 ? 1 : 0;
    }
    if (flags & CL_REMOVE) {
        const int library = CallCameraServer("DllUnregisterServer", kCameraUnregisteredText);
        if (const QString failed = RemoveCameraModule(CameraSystem::Current()); !failed.isEmpty()) {
            Say(Tr(kCameraRemoveFailedText).arg(failed));
            return 1;
        }
        return library;
    }
    if (flags & CL_SETUP) {
        // The user's own steps first: they need no administrator.
        const int links = RegisterProductLinks();
        const int library = CallCameraServer("DllRegisterServer", kCameraRegisteredText);
        // A fresh set-up starts from the default settings, keeping the work folder and the user's account.
        const bool reset = ResetStoredSettings(KeyStore::Current());
        if (!reset)
            Say(Tr(kResetFailedText));
        if (const QString failed = SetupCameraModule(CameraSystem::Current(), VirtualCameraName()); !failed.isEmpty()) {
            Say(Tr(kCameraSetupFailedText).arg(failed));
            return 1;
        }
        Say(Tr(kCameraSetUpText).arg(VirtualCameraName()));
        return links != 0 || library != 0 || !reset ? 1 : 0;
    }
    if (flags & CL_RUNNOW) {
        if (SaysItNeedsADisplay())
            return 1;
        if (!AskRunNow(s))
            return 0;
    }
    if (flags & (CL_INSTALLRX17 | CL_UNINSTALLRX17)) {
        const bool install = flags & CL_INSTALLRX17;
        const QString failed = install ? InstallRx17() : UninstallRx17();
        if (!failed.isEmpty()) {
            Say(Tr(kRx17FailedText).arg(install ? "install" : "uninstall", failed));
            return 1;
        }
        Say(Tr(install ? kRx17InstalledText : kRx17UninstalledText));
        return 0;
    }
    if (flags & CL_HELP) {
        // In the stored interface language and the skin's look.
        s.UpdateData(false);
        if (!g_withoutDisplay)
            UseSkinLookBeforeTheWindow();
        ShowUsage();
        return 0;
    }
    if ((flags & CL_CLOSE) && s.CmdLineFiles.isEmpty())
        return 0;
    return std::nullopt;
}

/// The one-shot switches that are read with the settings loaded.
std::optional<int> ExitAfterLoading(const AppSettings& s)
{
    const uint32_t flags = s.CmdLineFlags;
    if (!(flags & (CL_REGVID | CL_REGAUD | CL_UNREGALL)))
        return std::nullopt;
    QStringList extensions;
    for (const CMediaFormatCategory& category : s.MediaFormats.Categories()) {
        const bool wanted = (flags & CL_UNREGALL) || ((flags & CL_REGVID) && !category.IsAudioOnly()) ||
                            ((flags & CL_REGAUD) && category.IsAudioOnly());
        if (wanted)
            extensions << category.GetExts().split(u' ', Qt::SkipEmptyParts);
    }
    const bool on = !(flags & CL_UNREGALL);
    if (const QString failed = AssociateExtensions(extensions, on, QCoreApplication::applicationFilePath());
        !failed.isEmpty()) {
        Say(Tr(kAssociationsFailedText).arg(failed));
        return 1;
    }
    Say(Tr(on ? kAssociatedText : kUnassociatedText));
    return 0;
}

/// The text with its tabs turned into blanks that line the descriptions up, in a fixed-pitch font.
QString AlignedColumns(const QString& text)
{
    constexpr qsizetype kDescriptionColumn = 24;
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            continue;
        qsizetype rest = tab;
        while (rest < line.size() && line[rest] == u'\t')
            ++rest;
        const QString name = line.left(tab);
        line = name.leftJustified(std::max(kDescriptionColumn, name.size() + 1)) + line.mid(rest);
    }
    return lines.join(u'\n');
}

} // namespace

AppCore::AppCore() = default;

AppCore::~AppCore() = default;

void MarkWithoutDisplay()
{
    g_withoutDisplay = true;
}

bool SaysItNeedsADisplay()
{
    if (!g_withoutDisplay)
        return false;
    Say(Tr(kNeedsDisplayText));
    return true;
}

void ShowUsage()
{
    const QString text = Tr(kUsageText);
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    if (g_withoutDisplay)
        return;
    QMessageBox box(QMessageBox::Information, "Melodra", "<pre>" + AlignedColumns(text).toHtmlEscaped() + "</pre>",
                    QMessageBox::Ok);
    box.setTextFormat(Qt::RichText);
    box.exec();
}

std::optional<int> AppCore::Prepare(const QStringList& arguments)
{
    m_commandLine = PreProcessCommandLine(arguments);
    if (const std::optional<int> code = ChooseRun())
        return code;
    ServeLaterStarts();
    return std::nullopt;
}

std::optional<int> AppCore::ChooseRun()
{
    QDir().mkpath(GetPlaylistFolder());
    CreateWorkFolders();
    ChooseSettingsStore();
    AppSettings& settings = CurrentSettings();
    settings.ParseCommandLine(m_commandLine);
    if (const auto code = EarlyExit(settings))
        return code;
    settings.UpdateData(false);
    // Loading may ask for full screen; the command line is read again on top of the stored settings.
    settings.ParseCommandLine(m_commandLine);
    if (const auto code = ExitAfterLoading(settings))
        return code;

    // A start without words, with /new, with several instances allowed (unless it adds to the playlist), or where no
    // private socket can be had, is an instance of its own.
    const uint32_t flags = settings.CmdLineFlags;
    const bool handOver =
        (!settings.AllowMultipleInstances && !(flags & (CL_NEW | CL_ADMINOPTION)) && !m_commandLine.isEmpty()) ||
        (flags & CL_ADD);
    // Without a display, only a hand-over to a player that runs goes on. Such a start does not keep the instance's
    // lock: it would be the first for a moment, and a player started meanwhile would hand its files to it.
    m_instance = std::make_unique<SingleInstance>(UserDataFolder(), !g_withoutDisplay);
    if (g_withoutDisplay && (!handOver || !m_instance->IsHeld())) {
        SaysItNeedsADisplay();
        return 1;
    }
    if (!m_instance->LockError().isEmpty())
        Say(Tr(kNoLockText).arg(InstanceLockPath(UserDataFolder()), m_instance->LockError()));
    else if (m_instance->IsUnavailable())
        Say(Tr(kNoPrivateFolderText));
    if (m_instance->IsFirst())
        return std::nullopt;
    // A player that is not the first waits for the lock from now on: a start meanwhile finds it held.
    if (m_instance->IsUnavailable() || !handOver) {
        RunBesideAnother();
        return std::nullopt;
    }
    // The first instance may hold its lock for a moment before it serves its socket, or end without serving it, as a
    // player that failed or is closing does. Then a start with a display takes the lock and is the first.
    HandoverOutcome outcome = HandoverOutcome::NoInstance;
    for (int attempt = 0; !m_instance->IsFirst(); ++attempt) {
        outcome = SendCommandLine(m_commandLine, m_instance->SocketPath());
        if (outcome != HandoverOutcome::NoInstance)
            break;
        // A start without a display stops once the lock's holder has ended without serving; one with a display
        // takes the lock then.
        const bool holderEnded = g_withoutDisplay ? !m_instance->IsHeld() : m_instance->TryToBecomeFirst();
        if (holderEnded || attempt == kHandoverAttempts)
            break;
        QThread::msleep(kHandoverRetryMs);
    }
    if (m_instance->IsFirst()) {
        LoadSettingsAgain();
        return std::nullopt;
    }
    if (outcome == HandoverOutcome::Delivered)
        return 0;
    if (outcome != HandoverOutcome::NoInstance) {
        SayHandoverFailed(outcome);
        return 1;
    }
    if (SaysItNeedsADisplay())
        return 1;
    // A first instance holds the lock and serves nothing: this one runs on its own, and serves once the lock is free.
    RunBesideAnother();
    return std::nullopt;
}

void AppCore::RunBesideAnother()
{
    m_instance->WaitToBecomeFirst({});
    m_loadedBeside = StoredValues(CurrentSettings());
}

void AppCore::LoadSettingsAgain()
{
    AppSettings& settings = CurrentSettings();
    // The player that held the folder saves as it ends, which may have been after this process loaded them; it may
    // also have switched the store.
    ChooseSettingsStore();
    settings.Initialized = false;
    settings.UpdateData(false);
    settings.ParseCommandLine(m_commandLine);
}

void AppCore::ServeLaterStarts()
{
    m_handover = std::make_unique<HandoverServer>();
    // Until the program is ready, with its own command line first in line.
    m_handover->SetBusy(true);
    if (!m_commandLine.isEmpty())
        m_handover->Submit(m_commandLine);
    QObject::connect(m_handover.get(), &HandoverServer::Refused,
                     [](HandoverRefusal reason) { Say(Tr(RefusalText(reason))); });
    if (!m_instance || m_instance->IsUnavailable())
        return;
    const auto listen = [this] {
        if (!m_handover->Listen(m_instance->SocketPath()))
            Say(Tr(kCannotServeText).arg(m_instance->SocketPath(), m_handover->ListenError()));
    };
    if (m_instance->IsFirst())
        listen();
    else
        // Another process holds the lock: once it has ended, this player is the one that later starts hand over to.
        m_instance->WaitToBecomeFirst(listen);
}

void AppCore::StartServices(CRemoteCtrlClient::CommandSink sink)
{
    m_winLirc.SetWnd(sink);
    m_uIce.SetWnd(sink);
    ApplyRemoteSettings();
}

void AppCore::StopServing()
{
    if (m_instance)
        m_instance->StopWaiting();
    if (m_handover)
        m_handover->Close();
}

void AppCore::ApplyRemoteSettings()
{
    const AppSettings& s = CurrentSettings();
    if (s.UseWinLirc)
        m_winLirc.Connect(s.WinLircAddr);
    else
        m_winLirc.Disconnect();
    if (s.UseUICE)
        m_uIce.Connect(s.UICEAddr);
    else
        m_uIce.Disconnect();
}

void AppCore::SaveSettings()
{
    // Another player may have saved meanwhile: what this one did not change is left as that one saved it.
    if (m_loadedBeside)
        SaveChangedSettings(CurrentSettings(), SettingsProfile(), *m_loadedBeside);
    else
        CurrentSettings().UpdateData(true);
}
