#include "apps/orvid/app/AppCore.h"

#include "apps/orvid/app/AppHelpers.h"
#include "platform/base/Paths.h"
#include "platform/desktop/Handover.h"
#include "settings/CommandLine.h"
#include "settings/Persistence.h"
#include "settings/Settings.h"

#include <QDir>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kHandoverAttempts = 50;
constexpr int kHandoverRetryMs = 100;

constexpr UiString kHandoverFailedText{"The running player did not take the files: %1",
                                       "正在运行的播放器没有接收这些文件：%1", "正在執行的播放器沒有接收這些檔案：%1"};

/// The switches that end start-up before the settings are loaded, and those that the program has no task for.
std::optional<int> EarlyExit(const AppSettings& s)
{
    if (s.CmdLineFlags & CL_HELP) {
        ShowUsage();
        return 0;
    }
    if ((s.CmdLineFlags & CL_CLOSE) && s.CmdLineFiles.isEmpty())
        return 0;
    return std::nullopt;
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

void ShowUsage()
{
    const QString text = Tr(kUsageText);
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    QMessageBox box(QMessageBox::Information, "Melodra", "<pre>" + AlignedColumns(text).toHtmlEscaped() + "</pre>",
                    QMessageBox::Ok);
    box.setTextFormat(Qt::RichText);
    box.exec();
}

std::optional<int> AppCore::Prepare(const QStringList& arguments)
{
    m_commandLine = PreProcessCommandLine(arguments);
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

    // A start without words, with /new, or where no private socket can be had, is an instance of its own.
    m_instance = std::make_unique<SingleInstance>(UserDataFolder());
    if (m_instance->IsFirst() || m_instance->SocketPath().isEmpty() || m_commandLine.isEmpty() ||
        (settings.CmdLineFlags & CL_NEW))
        return std::nullopt;
    // The first instance may hold its lock for a moment before it serves its socket.
    HandoverOutcome outcome = SendCommandLine(m_commandLine, m_instance->SocketPath());
    for (int attempt = 0; outcome == HandoverOutcome::NoInstance && attempt < kHandoverAttempts; ++attempt) {
        QThread::msleep(kHandoverRetryMs);
        outcome = SendCommandLine(m_commandLine, m_instance->SocketPath());
    }
    if (outcome == HandoverOutcome::Delivered)
        return 0;
    if (outcome == HandoverOutcome::Refused) {
        std::fprintf(stderr, "%s\n", qPrintable(Tr(kHandoverFailedText).arg(m_instance->SocketPath())));
        return 1;
    }
    // The first instance ended without serving: this one runs on its own.
    return std::nullopt;
}

bool AppCore::StartServices(std::function<bool(const QStringList&)> handler, CRemoteCtrlClient::CommandSink sink)
{
    m_winLirc.SetWnd(sink);
    m_uIce.SetWnd(sink);
    ApplyRemoteSettings();
    if (!m_instance || !m_instance->IsFirst())
        return false;
    m_handover = std::make_unique<HandoverServer>();
    m_handover->SetHandler(std::move(handler));
    QObject::connect(m_handover.get(), &HandoverServer::Refused, [](const QString& reason) {
        std::fprintf(stderr, "Refused a hand-over from %s\n", qPrintable(reason));
    });
    return m_handover->Listen(m_instance->SocketPath());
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
    CurrentSettings().UpdateData(true);
}
