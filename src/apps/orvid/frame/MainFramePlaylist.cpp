#include "apps/orvid/app/ContentType.h"
#include "apps/orvid/bars/PlayerCaptureBar.h"
#include "apps/orvid/bars/PlaylistNames.h"
#include "apps/orvid/bars/PlaylistThumbnails.h"
#include "apps/orvid/dialogs/OpenDialogs.h"
#include "apps/orvid/frame/FramePlaylistLink.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "content/DspModule.h"
#include "content/ProductContext.h"
#include "effects/RightToolbar.h"
#include "filters/decoders/switcher/AudioSwitcher.h"
#include "platform/base/Paths.h"
#include "settings/Settings.h"
#include "skin/Skin.h"
#include "skin/SkinLook.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QProxyStyle>
#include <QTimer>
#include <QUrl>

namespace {

/// The width of the right bar with its task list shown.
constexpr int kRightBarWidth = 338;

} // namespace

namespace {

/// How long the servers asked for one action, nested lists included, may hold up the window.
constexpr auto kProbeBudget = std::chrono::seconds(3);

/// What a name added to the playlist holds, and the media that a playlist or redirector names. A server is asked only
/// for a name whose extension says it is such a list, and not for long: the playlist waits for the answer on the UI
/// thread, so all probes until the window next handles its events share one budget.
ContentType ProbeContentType(const QString& name)
{
    ContentType content = ContentTypeByExtension(name);
    if (!content.type.isEmpty())
        return content;
    static const QStringList kListExtensions{".asx", ".pls", ".m3u", ".qtl", ".ram"};
    if (name.contains(QLatin1String("://")) && !kListExtensions.contains(LowerCaseExtension(QUrl(name).path())))
        return content;
    static std::optional<std::chrono::steady_clock::time_point> budgetEnd;
    if (!budgetEnd) {
        budgetEnd = std::chrono::steady_clock::now() + kProbeBudget;
        QTimer::singleShot(0, qApp, [] { budgetEnd.reset(); });
    }
    ProbeLimits limits;
    limits.wait = kProbeBudget;
    limits.total = kProbeBudget;
    limits.deadline = *budgetEnd;
    content.type = GetContentType(name, &content.redirects, limits);
    return content;
}

/// The application's style, with no room between a dock and the central widget.
class NoDockSeparatorStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        return metric == PM_DockWidgetSeparatorExtent ? 0 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

/// The dock's title bar: none. A widget without a layout has no size hint, and the dock would add its -1 to its
/// content's height and ask for a negative minimum size.
class NoDockTitle final : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {0, 0}; }
};

} // namespace

void CMainFrame::CreatePlaylistParts()
{
    m_playlistLink = std::make_shared<FramePlaylistLink>(*this);
    m_playlistLink->SetInitialTaskBarHidden(mdrToolRightbar::IsTaskBarHiddenStored(Product().Settings));
    CreateRightBarDock();
    CreateCameraPane();
    CreatePipPanel();
    connect(this, &CMainFrame::LoadStateChanged, this, &CMainFrame::OnPlaylistLoadState);
    connect(this, &CMainFrame::OpenFailed, this, &CMainFrame::OnPlaylistOpenFailed);
    AddPlaylistCommands();
    // The panels' start-up work runs once the window shows, so that their entries follow the fixed ones.
    QTimer::singleShot(0, this, [this] {
        if (m_rightBar)
            m_rightBar->TaskView().RunStartupHooks();
    });
}

void CMainFrame::CreateRightBarDock()
{
    CProductContext& product = Product();
    const auto makeBar = [link = m_playlistLink.get()](QWidget& parent, const QString& path) {
        auto bar = std::make_unique<CPlayerPlaylistBar>(path, Product().Settings, &parent);
        bar->SetHost(link);
        bar->LoadSkin(Skin());
        bar->Service().SetContentTypeReader(ProbeContentType);
        return bar;
    };

    auto* dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("rightBarDock"));
    dock->setTitleBarWidget(new NoDockTitle(dock));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_rightBar = new mdrToolRightbar(dock, makeBar, m_playlistLink.get(), product.Settings);
    m_rightBar->SetBaseWidth(product.Ui.rightBarWidth > 0 ? product.Ui.rightBarWidth : kRightBarWidth);
    dock->setWidget(m_rightBar);
    dock->setFixedWidth(m_rightBar->BarWidth());
    addDockWidget(Qt::RightDockWidgetArea, dock);
}

void CMainFrame::HideDockSeparators()
{
    // The right bar has a fixed width, so the dock's splitter would only draw a bright line beside the video.
    // Set before the window's parts, the style is theirs too: it goes with the program, after the last of them.
    auto* separatorless = new NoDockSeparatorStyle(NewSkinStyle());
    separatorless->setParent(qApp);
    setStyle(separatorless);
}

CPlayerPlaylistBar* CMainFrame::PlaylistBar() const
{
    if (!m_rightBar)
        return nullptr;
    return dynamic_cast<CPlayerPlaylistBar*>(m_rightBar->TaskView().PlaylistPanel().CurrentBar());
}

void CMainFrame::OpenPlaylistFiles(const QStringList& files, const QStringList& subtitles, REFERENCE_TIME start)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar) {
        OpenFiles(files, subtitles, start);
        return;
    }
    // The playlist is never emptied by opening; the last item added becomes current. Several names are an item each.
    PlaylistService& playlist = bar->Service();
    if (!playlist.AppendAndSelectLast(files, files.size() > 1, subtitles) && playlist.FindCurItem() < 0)
        playlist.SetFirst();
    OpenCurrentPlaylistItem(start);
}

void CMainFrame::OpenCurrentPlaylistItem(REFERENCE_TIME start)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar)
        return;
    // Without a current item the last one, which is the one added last, becomes current.
    if (bar->Service().FindCurItem() < 0)
        bar->Service().SetLast();
    if (std::unique_ptr<OpenMediaData> request = bar->Service().GetCurOpenMediaData(start))
        OpenMedia(std::move(request));
}

bool CMainFrame::OpenNextPlaylistItem(bool random)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar || bar->GetCount() == 0)
        return false;
    random ? bar->Service().SetRandom() : bar->Service().SetNext();
    OpenCurrentPlaylistItem();
    return true;
}

bool CMainFrame::IsPlaylistAtEnd() const
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    return !bar || bar->Service().FindCurItem() < 0 || bar->Service().IsAtEnd();
}

void CMainFrame::OpenAdjacentPlaylistItem(bool next)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar || bar->GetCount() == 0)
        return;
    next ? bar->Service().SetNext() : bar->Service().SetPrev();
    OpenCurrentPlaylistItem();
}

void CMainFrame::OpenPlaylistRow(int row)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar || row < 0 || row >= bar->GetCount())
        return;
    bar->Service().SetSelIdx(row);
    OpenCurrentPlaylistItem();
}

void CMainFrame::SetPlaylistItemDuration(REFERENCE_TIME duration)
{
    if (CPlayerPlaylistBar* bar = PlaylistBar())
        bar->Service().SetCurTime(duration);
}

QStringList CMainFrame::PlaylistLabels() const
{
    QStringList labels;
    if (CPlayerPlaylistBar* bar = PlaylistBar())
        for (int row = 0; row < bar->Service().GetCount(); ++row)
            labels.push_back(bar->Service().FindNodeString(bar->Service().FindPos(row)));
    return labels;
}

int CMainFrame::PlaylistCurrentRow() const
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    return bar ? bar->Service().FindCurItem() : -1;
}

void CMainFrame::AppendToPlaylist(const QStringList& names, bool multi, const QStringList& subtitles, bool selectLast)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar)
        return;
    if (selectLast)
        bar->Service().AppendAndSelectLast(names, multi, subtitles);
    else
        bar->Service().Append(names, multi, subtitles);
}

void CMainFrame::PutTracksInPlaylist(const QString& image, const QStringList& tracks)
{
    if (CPlayerPlaylistBar* bar = PlaylistBar())
        bar->Service().ReplaceWithTracks(image, tracks);
}

void CMainFrame::EmptyPlaylist()
{
    if (CPlayerPlaylistBar* bar = PlaylistBar())
        bar->Service().Empty();
}

void CMainFrame::OnPlaylistLoadState(LoadState state)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (bar && state == LoadState::Loaded) {
        bar->Service().SetCurValid(true);
        bar->Service().SetCurTime(GetDuration());
    }
}

void CMainFrame::OnPlaylistOpenFailed()
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar || m_iMediaLoadState != LoadState::Closed)
        return;
    PlaylistService& playlist = bar->Service();
    const CPlaylist::Pos failed = playlist.Playlist().GetPos();
    if (playlist.Playlist().IsNull(failed))
        return;
    playlist.SetCurValid(false);
    if (playlist.GetCount() < 2)
        return;
    playlist.SetNext();
    if (playlist.Playlist().GetPos() != failed)
        OpenCurrentPlaylistItem();
}

void CMainFrame::AddPlaylistCommands()
{
    m_commands.Add(
        Command::OpenFile,
        [this] {
            COpenDlg dialog(this);
            if (dialog.exec() != QDialog::Accepted || dialog.FileNames().value(0).trimmed().isEmpty())
                return;
            QStringList files = dialog.FileNames();
            if (!dialog.IsMultipleFiles() && files.size() == 2 && files[1].trimmed().isEmpty())
                files.removeLast();
            // What plays is closed first, so that the film it was, given again with a dub or subtitles, opens again
            // with them.
            m_commands.Send(Command::CloseMedia);
            if (dialog.IsAppendPlaylist()) {
                if (CPlayerPlaylistBar* bar = PlaylistBar())
                    bar->Service().Append(files, dialog.IsMultipleFiles());
                return;
            }
            // Without "multiple files" the names are one item: the film and the dub that plays with it.
            if (CPlayerPlaylistBar* bar = PlaylistBar()) {
                bar->Service().AppendAndSelectLast(files, dialog.IsMultipleFiles());
                OpenCurrentPlaylistItem();
                return;
            }
            OpenFiles(files);
        },
        [this] {
            return CommandState(m_iMediaLoadState != LoadState::Loading && PlaylistBar() != nullptr &&
                                !IsFullscreenWindowActive());
        });
    // Closing from a menu empties the playlist without asking.
    m_commands.Add(Command::Close, [this] {
        m_commands.Send(Command::CloseMedia);
        if (CPlayerPlaylistBar* bar = PlaylistBar())
            bar->EmptyNow();
        RefitWindowAfterClose();
    });
    m_commands.Add(Command::Options, [this] { ShowOptions(); });
}

QString FramePlaylistLink::CurrentFileName() const
{
    return m_frame.CurrentFileName();
}

bool FramePlaylistLink::IsMediaLoaded() const
{
    return m_frame.GetLoadState() == LoadState::Loaded;
}

bool FramePlaylistLink::IsMediaLoading() const
{
    return m_frame.GetLoadState() == LoadState::Loading;
}

void FramePlaylistLink::SeekTo(REFERENCE_TIME position)
{
    m_frame.SeekTo(position);
}

void FramePlaylistLink::Play()
{
    m_frame.Commands().Send(Command::Play);
}

void FramePlaylistLink::CloseCamera()
{
    if (g_playbackMode.load() == PlaybackMode::Capture)
        m_frame.CloseMedia();
}

bool FramePlaylistLink::IsOpen(const QString& path) const
{
    switch (m_frame.GetLoadState()) {
    case LoadState::Closed:
        return false;
    case LoadState::Loaded: {
        const QString open = QFileInfo(m_frame.CurrentFileName()).canonicalFilePath();
        return !open.isEmpty() && open == QFileInfo(path).canonicalFilePath();
    }
    default:
        // The file that an open or a close is busy with is not known yet, or no longer.
        return true;
    }
}

void FramePlaylistLink::CloseMedia()
{
    m_frame.CloseMedia();
}

void FramePlaylistLink::OpenCurrentPlaylistItem(REFERENCE_TIME start)
{
    m_frame.OpenCurrentPlaylistItem(start);
}

void FramePlaylistLink::ClearResumePosition(const QString& file)
{
    for (FilePosition& position : CurrentSettings().FilePositions)
        if (!file.isEmpty() && position.File == file)
            position.Position = 0;
}

std::unique_ptr<OpenDeviceData> FramePlaylistLink::PlayingDevices() const
{
    const auto session = m_frame.Session();
    if (!m_frame.IsLoaded() || g_playbackMode != PlaybackMode::Capture || !session)
        return nullptr;
    auto devices = std::make_unique<OpenDeviceData>();
    devices->displayNames = session->deviceNames;
    const CPlayerCaptureDialog& dialog = m_frame.CaptureBar().m_capdlg;
    devices->videoInput = dialog.VideoInput();
    devices->videoChannel = dialog.GetChannel();
    devices->audioInput = dialog.AudioInput();
    return devices;
}

bool FramePlaylistLink::IsLoadedWithVideo() const
{
    return IsMediaLoaded() && !m_frame.IsAudioOnly();
}

void FramePlaylistLink::OpenPath(const QString& path)
{
    m_frame.OpenFiles({path});
}

bool FramePlaylistLink::TakePhotoNow()
{
    return m_frame.TakePhotoNow();
}

std::function<QImage(const QString& path, const std::atomic<bool>& stop)> FramePlaylistLink::FilmPictureReader() const
{
    return [](const QString& path, const std::atomic<bool>& stop) { return ReadFilmPicture(path, stop); };
}

void FramePlaylistLink::QuickOpen()
{
    m_frame.Commands().Send(Command::QuickOpenFile);
}

int FramePlaylistLink::PlayMode() const
{
    return int(m_frame.VideoRepeatMode());
}

void FramePlaylistLink::SetPlayMode(int mode)
{
    m_frame.SetVideoRepeatMode(RepeatModeOf(mode));
}

int FramePlaylistLink::CurrentChannelMode() const
{
    return int(m_frame.AudioChannelMode());
}

void FramePlaylistLink::SetChannelMode(int mode)
{
    // The menu's mode is the film's and the karaoke song's alike.
    Product().Karaoke.channelMode = DspChannelNumber(ChannelModeOf(mode));
    m_frame.SetAudioChannelMode(ChannelModeOf(mode));
}

IFilterGraph* FramePlaylistLink::MediaGraph() const
{
    return m_frame.Graph();
}

void FramePlaylistLink::SetTaskBarHidden(bool hidden)
{
    m_taskBarHidden = hidden;
    if (mdrToolRightbar* bar = m_frame.RightBar(); bar && bar->parentWidget())
        bar->parentWidget()->setFixedWidth(bar->BarWidth());
    // The window lays the narrower bar out when events are next handled; the picture is placed after that.
    QTimer::singleShot(0, &m_frame, [frame = &m_frame] {
        frame->FitWindowToSkinLayout();
        frame->PlaceVideoWindow();
    });
}
