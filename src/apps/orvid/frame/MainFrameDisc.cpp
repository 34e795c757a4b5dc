// Opening discs and capture devices, and the commands that act on a disc: its menus and their keys, its titles and
// chapters, its streams. What the disc does between two commands is `DiscPlayback`'s.

#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/LCDDisplay.h"

#include "apps/orvid/bars/PlayerSeekBar.h"
#include "apps/orvid/bars/PlayerToolBar.h"
#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/dialogs/OpenDialogs.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/DiscTexts.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/SourcePresenter.h"
#include "apps/orvid/frame/VideoOSD.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "settings/Settings.h"
#include "util/Disc.h"
#include "util/FilterLoading.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

constexpr CommandRange kOpenDiscItems{Command(4000), Command(4099)};
constexpr CommandRange kDiscMenus{Command::DvdTitleMenu, Command::DvdChapterMenu};

/// The text of a disc's rendering failure.
QString DiscRenderFailureText(HRESULT result, bool haveInterfaces)
{
    if (result == VFW_S_PARTIAL_RENDER)
        return Tr(kDvdPartialRenderText);
    if (result == VFW_E_CANNOT_RENDER)
        return Tr(kDvdNoRenderText);
    if (result == E_INVALIDARG)
        return Tr(kDvdNotFoundText);
    if (result == E_NOINTERFACE || (Succeeded(result) && !haveInterfaces))
        return Tr(kDvdNoInterfacesText);
    if (result == VFW_E_CANNOT_LOAD_SOURCE_FILTER)
        return Tr(kDvdNoNavigatorText);
    if (Failed(result))
        return Tr(kDvdFailedText);
    return {};
}

QString DiscItemText(const Drive& drive, DiscKind kind)
{
    QString label = QueryVolumeLabel(drive);
    if (label.isEmpty())
        label = Tr(kind == DiscKind::AudioCd ? kAudioCdText : kind == DiscKind::VideoCd ? kVideoCdText : kDvdVideoText);
    return Tr(kDiscDriveItemText).arg(label, drive.device);
}

/// The drives whose discs play: each item's text and what plays of it. Reads every drive.
std::vector<std::pair<QString, QStringList>> PlayableDiscItems()
{
    std::vector<std::pair<QString, QStringList>> items;
    for (const Drive& drive : OpticalDrives()) {
        Disc disc = ClassifyDisc(drive);
        if (disc.kind == DiscKind::AudioCd || disc.kind == DiscKind::VideoCd || disc.kind == DiscKind::Dvd)
            items.emplace_back(DiscItemText(drive, disc.kind), std::move(disc.files));
    }
    return items;
}

/// Which of the request's two devices a display name is, by the category that registered it.
std::optional<int> CaptureSlotOf(const QString& displayName)
{
    const std::optional<FilterRegistration> registration = FindByDisplayName(displayName);
    if (!registration)
        return std::nullopt;
    if (registration->category == CLSID_VideoInputDeviceCategory)
        return 0;
    if (registration->category == CLSID_AudioInputDeviceCategory)
        return 1;
    return std::nullopt;
}

/// The output pin's stream configuration whose formats are of the major type; null when none.
ComPtr<IAMStreamConfig> StreamConfigOf(IBaseFilter& filter, const GUID& major)
{
    for (const ComPtr<IPin>& pin : filter.EnumPins()) {
        if (pin->Direction() != PinDirection::Output)
            continue;
        const auto config = ComQuery<IAMStreamConfig>(pin);
        if (!config)
            continue;
        if (config->GetFormat().majortype == major)
            return config;
        const std::optional<StreamCapability> first = config->GetStreamCaps(0);
        if (first && first->type.majortype == major)
            return config;
    }
    return nullptr;
}

} // namespace

void CMainFrame::CreateDiscPlayback()
{
    DiscHost host;
    host.send = [this](Command command) { return m_commands.Send(command); };
    host.isRunning = [this] { return PlayState() == MediaState::Running; };
    host.showNote = [this](const QString& text, int milliseconds) {
        ShowOsdMessage(OsdMessagePos::TopLeft, text, milliseconds);
    };
    host.showNotice = [this](const QString& text) { ShowStatusMessage(text, kStatusNoticeMs); };
    host.showPosition = [this](REFERENCE_TIME position, REFERENCE_TIME duration) {
        CPlayerSeekBar& bar = m_skin->SeekBar();
        bar.Enable(duration > 0);
        bar.SetRange(0, duration);
        if (!bar.IsDragging())
            bar.SetPos(position);
        m_OSD->SetRange(0, duration);
        m_OSD->SetPosition(position);
        m_lcd->SetMediaRange(0, duration);
        m_lcd->SetMediaPos(position);
        // The subtitles that the window draws are timed by the title: a menu's time is its own.
        if (const auto session = Session(); session && session->subtitlePresenter && m_disc->InTitle())
            session->subtitlePresenter->SetTime(position);
        Q_EMIT StatusChanged();
    };
    host.closeWithMessage = [this](const QString& message) {
        m_commands.Send(Command::CloseMedia);
        ShowNoteOnceClosed(message, kStatusNoticeMs);
    };
    host.placeVideo = [this] { PlaceVideoWindow(false); };
    host.followDomain = [this] { SelectSubtitleStream(false); };
    host.runAside = [this](std::function<void()> call) {
        if (m_pGraphThread)
            m_pGraphThread->Post([call = std::move(call), token = m_graphJobs.Enter()] { call(); });
    };
    // The picture's place is kept in the coordinates of the view's picture pane.
    host.pictureArea = [this] { return m_wndView->VideoRect().translated(VideoArea().topLeft()); };
    m_disc = std::make_unique<DiscPlayback>(std::move(host));
}

bool CMainFrame::IsDiscLoaded() const
{
    return IsLoaded() && g_playbackMode == PlaybackMode::Dvd && m_disc->IsOpen();
}

// Opening.

QString CMainFrame::OpenDisc(OpenDVDData& request, MediaSession& session)
{
    AttachSourceToSession(session);
    const HRESULT result = session.graph->RenderFile(request.path);
    for (const ComPtr<IBaseFilter>& filter : session.graph->EnumFilters()) {
        auto control = ComQuery<IDvdControl2>(filter);
        auto info = ComQuery<IDvdInfo2>(filter);
        if (control && info) {
            session.dvdControl = std::move(control);
            session.dvdInfo = std::move(info);
            break;
        }
    }
    if (session.presenter)
        session.presenter->SetDiscDomains(ComQuery<IDvdDomainTimeline>(session.dvdInfo));
    if (const QString failure = DiscRenderFailureText(result, session.dvdControl && session.dvdInfo);
        !failure.isEmpty())
        return failure;
    constexpr qsizetype kLongestFolder = 260;
    request.title = session.dvdInfo->GetDVDDirectory().left(kLongestFolder);
    DiscPlayback::PrepareNavigator(*session.dvdControl);
    session.file = request.title;
    session.dvdResume = request.state;
    session.mode = PlaybackMode::Dvd;
    return {};
}

QString CMainFrame::OpenCapture(OpenDeviceData& request, MediaSession& session)
{
    // A device goes where its category says; one that the registry does not know, where the request put it.
    std::array<std::optional<BoundFilter>, 2> devices;
    std::array<QString, 2> names;
    for (int given = 0; given < 2; ++given) {
        const QString& name = request.displayNames[size_t(given)];
        if (name.isEmpty())
            continue;
        const int slot = CaptureSlotOf(name).value_or(given);
        devices[size_t(slot)] = BindFilterMoniker(name);
        names[size_t(slot)] = name;
        if (!devices[size_t(slot)])
            return Tr(kNoCaptureFilterText);
    }
    request.displayNames = names;
    session.deviceNames = names;
    if (!devices[0] && !devices[1])
        return Tr(kNoCaptureFiltersText);

    if (const auto& video = devices[0]) {
        if (Failed(session.graph->AddFilter(*video->filter, video->friendlyName)))
            return Tr(kAddVideoCaptureText);
        session.videoCapture = video->filter;
        session.videoCaptureConfig = StreamConfigOf(*video->filter, MEDIATYPE_Video);
        session.videoPreviewConfig = session.videoCaptureConfig;
        // A camera that also hears is the audio device too, unless one was given.
        if (!devices[1])
            if (auto audio = StreamConfigOf(*video->filter, MEDIATYPE_Audio)) {
                session.audioCaptureConfig = std::move(audio);
                session.audioCapture = video->filter;
            }
    }
    if (const auto& audio = devices[1]) {
        if (Failed(session.graph->AddFilter(*audio->filter, audio->friendlyName)))
            return Tr(kAddAudioCaptureText);
        session.audioCapture = audio->filter;
        session.audioCaptureConfig = StreamConfigOf(*audio->filter, MEDIATYPE_Audio);
    }
    if (!session.videoCapture && !session.audioCapture)
        return Tr(kNoDeviceOpenedText);
    request.title = QStringLiteral("Live");
    session.mode = PlaybackMode::Capture;
    return {};
}

// The open commands.

void CMainFrame::OnFileOpenDvd()
{
    if (m_iMediaLoadState == LoadState::Loading || IsFullscreenWindowActive())
        return;
    AppSettings& settings = CurrentSettings();
    // A folder is chosen by an empty name once it is shown; an image, or a VIDEO_TS.IFO for its folder, by its name.
    COpenFileDlg dialog({{Tr(kDvdPathFilterText), QStringLiteral("*.iso;*.ifo")}}, true, settings.DVDPath, false, this);
    dialog.setWindowTitle(Tr(kSelectDvdFolderText));
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedNames().isEmpty())
        return;
    // What another file holds, and a Blu-ray folder's playlists, are read where the disc opens, beside the window.
    QString chosen = dialog.SelectedNames().first();
    if (chosen.endsWith(u".ifo", Qt::CaseInsensitive))
        chosen = QFileInfo(chosen).absolutePath() + u'/';
    settings.DVDPath = chosen;
    OpenDiscFolder(chosen);
}

void CMainFrame::PutClipsInPlaylist(const QStringList& clips)
{
    AppendToPlaylist(clips, clips.size() > 1, {}, true);
    OpenCurrentPlaylistItem();
}

void CMainFrame::OpenDiscFolder(const QString& path)
{
    auto request = std::make_unique<OpenDVDData>();
    // A folder is named with its separator at the end; an image, as it is.
    const bool asIs = path.isEmpty() || path.endsWith('/') || QFileInfo(path).isFile();
    request->path = asIs ? path : path + '/';
    OpenMedia(std::move(request));
}

void CMainFrame::OpenDiscFromSettings()
{
    if (m_iMediaLoadState == LoadState::Loading)
        return;
    m_commands.Send(Command::CloseMedia);
    const AppSettings& settings = CurrentSettings();
    OpenDiscFolder(settings.UseDVDPath ? settings.DVDPath : QString());
}

void CMainFrame::ReadBesideWindow(std::function<std::function<void()>()> read)
{
    if (!m_pGraphThread)
        return;
    m_pGraphThread->Post([this, read = std::move(read), token = m_graphJobs.Enter()] {
        QMetaObject::invokeMethod(this, read(), Qt::QueuedConnection);
    });
}

void CMainFrame::BuildOpenDiscMenu(QMenu& menu)
{
    m_openDiscMenu = &menu;
    FillOpenDiscMenu(menu);
    if (m_iMediaLoadState == LoadState::Loading || CurrentSettings().HideCDROMsSubMenu || !m_pGraphThread ||
        std::exchange(m_readingDiscs, true))
        return;
    ReadBesideWindow([this] {
        return [this, items = PlayableDiscItems()] {
            m_readingDiscs = false;
            m_openDiscItems = items;
            if (m_openDiscMenu) {
                FillOpenDiscMenu(*m_openDiscMenu);
                m_openDiscMenu->menuAction()->setEnabled(!m_openDiscMenu->isEmpty());
            }
        };
    });
}

void CMainFrame::FillOpenDiscMenu(QMenu& menu)
{
    menu.clear();
    if (m_iMediaLoadState == LoadState::Loading || CurrentSettings().HideCDROMsSubMenu)
        return;
    int id = 0;
    for (const auto& [text, files] : m_openDiscItems) {
        if (id >= kOpenDiscItems.Size())
            break;
        m_commands.AddMenuItem(menu, kOpenDiscItems.At(id++), EscapeMenuText(text));
    }
}

void CMainFrame::OnFileOpenDisc(int index)
{
    if (index < 0 || index >= int(m_openDiscItems.size()) || m_openDiscItems[size_t(index)].second.isEmpty())
        return;
    m_commands.Send(Command::CloseMedia);
    AppendToPlaylist(m_openDiscItems[size_t(index)].second, true, {}, true);
    OpenCurrentPlaylistItem();
}

// The disc's commands.

void CMainFrame::RegisterDiscCommands()
{
    m_commands.Add(
        Command::OpenDvd, [this] { OnFileOpenDvd(); },
        [this] { return CommandState(m_iMediaLoadState != LoadState::Loading && !IsFullscreenWindowActive()); });
    m_commands.Add(
        Command::TopbarOpenDisc, [this] { OpenDiscFromSettings(); },
        [this] { return CommandState(m_iMediaLoadState != LoadState::Loading); });
    m_commands.Add(
        kOpenDiscItems, [this](int index) { OnFileOpenDisc(index); },
        [this](int) { return CommandState(m_iMediaLoadState != LoadState::Loading); });
    m_commands.Add(
        kDiscMenus,
        [this](int index) {
            if (!IsDiscLoaded())
                return;
            m_playback.rateLevel = 0;
            m_disc->ShowMenu(kDiscMenus.At(index));
        },
        [this](int index) { return IsDiscLoaded() ? m_disc->MenuState(kDiscMenus.At(index)) : CommandState(false); });
    const auto whenDisc = [this](std::function<void()> action) {
        return [this, action = std::move(action)] {
            if (IsDiscLoaded())
                action();
        };
    };
    m_commands.Add(Command::NextDvdAngle, whenDisc([this] { m_disc->AngleStep(true); }));
    m_commands.Add(Command::PreviousDvdAngle, whenDisc([this] { m_disc->AngleStep(false); }));
    m_commands.Add(Command::NextDvdAudio, whenDisc([this] { m_disc->AudioStep(true); }));
    m_commands.Add(Command::PreviousDvdAudio, whenDisc([this] { m_disc->AudioStep(false); }));
    m_commands.Add(Command::NextDvdSubtitle, whenDisc([this] { m_disc->SubtitleStep(true); }));
    m_commands.Add(Command::PreviousDvdSubtitle, whenDisc([this] { m_disc->SubtitleStep(false); }));
    m_commands.Add(Command::ToggleDvdSubtitles, whenDisc([this] { m_disc->SubtitleToggle(); }));
}
