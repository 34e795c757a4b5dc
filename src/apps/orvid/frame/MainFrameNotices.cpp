#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "apps/orvid/bars/PlaylistService.h"
#include "apps/orvid/frame/ControllerNotices.h"
#include "apps/orvid/frame/FrameWebPlayer.h"
#include "apps/orvid/frame/MainFrame.h"

#include "settings/Settings.h"
#include "webserver/WebServer.h"

#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>

namespace {

inline constexpr UiString kWebServerFailedText{"The web interface cannot listen on port %1: %2",
                                               "网页界面无法监听端口 %1：%2", "網頁介面無法監聽連接埠 %1：%2"};

} // namespace

CWebServer* CMainFrame::StartWebServer(int port)
{
    if (m_pWebServer)
        return m_pWebServer.get();
    if (!m_webPlayer)
        m_webPlayer = new CFrameWebPlayer(*this);
    PublishSettings();
    m_pWebServer = std::make_unique<CWebServer>(*m_webPlayer, *m_webPlayer, port);
    if (!m_pWebServer->Error().isEmpty()) {
        ShowStatusMessage(Tr(kWebServerFailedText).arg(port).arg(m_pWebServer->Error()), kStatusNoticeMs);
        std::fprintf(stderr, "Melodra: %s\n",
                     qUtf8Printable(Tr(kWebServerFailedText).arg(port).arg(m_pWebServer->Error())));
    }
    return m_pWebServer.get();
}

void CMainFrame::StopWebServer()
{
    m_pWebServer.reset();
}

void CMainFrame::ApplyNoticeSettings()
{
    const AppSettings& settings = CurrentSettings();
    ShowTrayIcon(settings.TrayIcon);
    if (settings.EnableWebServer)
        StartWebServer(settings.WebServerPort);
    if (!settings.MasterWindow.isEmpty())
        ConnectControllerNotices();
}

void CMainFrame::ConnectControllerNotices()
{
    const auto notify = [](ControllerNotice code, const QString& text) {
        SendControllerNotice(CurrentSettings().MasterWindow, code, text);
    };
    notify(ControllerNotice::Window, QString::number(winId()));
    connect(this, &CMainFrame::LoadStateChanged, this, [this, notify](LoadState state) {
        notify(ControllerNotice::LoadState, QString::number(int(state)));
        if (state == LoadState::Loaded) {
            SendNowPlayingToController();
            SendPlaylistToController();
        }
    });
    connect(this, &CMainFrame::PlayStateNoticed, this,
            [notify](int state) { notify(ControllerNotice::PlayState, QString::number(state)); });
    connect(this, &CMainFrame::ControllerNoticed, this, notify);
}

void CMainFrame::SendNowPlayingToController()
{
    if (CurrentSettings().MasterWindow.isEmpty() || m_iMediaLoadState != LoadState::Loaded)
        return;
    const int64_t seconds = g_playbackMode == PlaybackMode::File ? GetDuration() / kUnitsPerSecond : 0;
    // The current item's name as the playlist shows it: its label, else its first file.
    QString file;
    if (CPlayerPlaylistBar* bar = PlaylistBar()) {
        CPlaylist& playlist = bar->Service().Playlist();
        if (const CPlaylist::Pos current = playlist.GetPos(); !playlist.IsNull(current))
            file = current->label.isEmpty() ? current->fileNames.value(0) : current->label;
    }
    Q_EMIT ControllerNoticed(ControllerNotice::NowPlaying,
                             QString("|||%1|%2").arg(EscapeNoticeText(file)).arg(seconds));
    NotifySubtitleList();
    NotifyAudioTrackList();
}

void CMainFrame::SendPlaylistToController()
{
    if (CurrentSettings().MasterWindow.isEmpty())
        return;
    QStringList files;
    int current = -1;
    if (CPlayerPlaylistBar* bar = PlaylistBar()) {
        current = bar->Service().FindCurItem();
        for (const CPlaylistItem& item : bar->Service().Playlist())
            if (item.type == PlaylistItemKind::File)
                files.push_back(item.fileNames.value(0));
    }
    Q_EMIT ControllerNoticed(ControllerNotice::Playlist, NoticeList(files, current));
}

void CMainFrame::ShowTrayIcon(bool show)
{
    if (show == (m_trayIcon != nullptr))
        return;
    if (!show) {
        delete m_trayIcon;
        m_trayIcon = nullptr;
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon->setToolTip(windowTitle());
    connect(this, &QWidget::windowTitleChanged, m_trayIcon, &QSystemTrayIcon::setToolTip);
    // The right button gives the long menu's first part.
    if (m_longMenu && !m_longMenu->actions().isEmpty())
        m_trayIcon->setContextMenu(m_longMenu->actions().front()->menu());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
            return;
        if (isVisible() && !isMinimized()) {
            hide();
        } else {
            showNormal();
            activateWindow();
            raise();
        }
    });
    m_trayIcon->show();
}
