#include "apps/orvid/frame/FrameCapture.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/VideoOSD.h"

#include "apps/orvid/app/AppHelpers.h"
#include "apps/orvid/bars/PlayerStatusBar.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "apps/orvid/frame/PlaybackMath.h"
#include "apps/orvid/frame/RendererChoice.h"
#include "content/ProductContext.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/stock/video/VideoInterfaces.h"
#include "settings/Settings.h"

#include <QApplication>

/// The status bar's sound picture: 203 mono, 204 more channels, 202 when no renderer of sound says, 0 for MIDI.
static int SoundBitmapOf(IGraphBuilder2& graph)
{
    for (const ComPtr<IBaseFilter>& filter : graph.EnumFilters()) {
        if (!ComQuery<IBasicAudio>(filter))
            continue;
        for (const ComPtr<IPin>& pin : filter->EnumPins()) {
            if (pin->Direction() != PinDirection::Input || !pin->ConnectedTo())
                continue;
            const std::optional<CMediaType> type = pin->ConnectionMediaType();
            if (type && type->majortype == MEDIATYPE_Midi)
                return 0;
            if (const auto* wave = type && type->majortype == MEDIATYPE_Audio ? type->Format<WAVEFORMATEX>() : nullptr)
                return wave->nChannels == 1 ? 203 : 204;
        }
    }
    return 202;
}

void CMainFrame::OpenSetupStatusBar(MediaSession& session)
{
    CPlayerStatusBar& bar = m_skin->StatusBar();
    bar.ShowTimer(true);
    bar.SetStatusBitmap(SoundBitmapOf(*session.graph));
    if (g_playbackMode == PlaybackMode::File) {
        const QString name = CurrentFileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        bar.SetStatusTypeIcon(dot < 0 ? QIcon() : LoadFileIcon(name.mid(dot), true));
    } else if (g_playbackMode == PlaybackMode::Dvd) {
        bar.SetStatusTypeIcon(LoadFileIcon(QStringLiteral(".ifo"), true));
    }
}

void CMainFrame::OnPostOpenMedia()
{
    const auto session = Session();
    if (!session)
        return;
    OpenSetupStatusBar(*session);
    m_endsPlayed = 0;
    // The index that the open selected stays; only the delay starts afresh.
    if (session->subtitlePresenter)
        session->subtitlePresenter->SetSubtitleDelay(0);
    SetLoadState(LoadState::Loaded);
    if (!m_openFailureNotice.isEmpty() && m_playback.statusMessage == std::exchange(m_openFailureNotice, {}))
        ShowStatusMessage({}, 0);
    // A renderer with a window of its own gets it here, on the UI thread, once the graph is finished.
    if (session->sessionSource == 0 && session->videoWindow)
        session->videoWindow->SetOwner(&VideoWindow());
    AppSettings& settings = CurrentSettings();
    for (const ComPtr<IBaseFilter>& filter : session->graph->EnumFilters())
        if (const auto mixer = ComQuery<IVMRMixerControl9>(filter); mixer && !session->mixerControl)
            session->mixerControl = mixer;
    StartOsd(*session);
    if (session->mixerControl)
        FetchColorControlRanges(*session->mixerControl);
    SetVMR9ColorControls(settings.ColorBrightness, settings.ColorContrast, settings.ColorHue, settings.ColorSaturation);
    if (!m_shadersOff)
        ApplyShaders();
    ApplyVolumeAndBalance();
    ApplyAudioChannelMode();
    ApplyAudioSwitcherSettings();
    if (m_capture->Graph())
        SetupCaptureBar(true);
    // A dubbed file's delay from the command line holds for this open.
    if (settings.DubShift != 0) {
        SetAudioDelay(settings.DubShift);
        settings.DubShift = 0;
    }
    // The audio stream that was chosen last.
    OnSelectAudioTrack(1 + Product().Karaoke.musicAudioLanguage);
    if (isVisible() && settings.AutoZoom && !isMaximized() && !isMinimized() && !m_fAudioOnly)
        ApplyZoom();
    PlaceVideoWindow(false);
    if (!m_fAudioOnly && (settings.CmdLineFlags & CL_FULLSCREEN)) {
        m_commands.Send(Command::Fullscreen);
        settings.CmdLineFlags &= ~uint32_t(CL_FULLSCREEN);
    }
    if (!IsRendererAvailable(settings.DSVidRen))
        ShowStatusMessage(Tr(kRendererMissingText), kStatusNoticeMs);
    // Events that came while the media was loading wait for this.
    OnGraphNotify();
}

void CMainFrame::OnResumePosition(REFERENCE_TIME position)
{
    SeekTo(position);
}

void CMainFrame::OnGraphNotify()
{
    for (;;) {
        // The loaded state is set after the interfaces, which are then left as they are.
        if (m_iMediaLoadState != LoadState::Loaded)
            return;
        const auto session = Session();
        if (!session || !session->events)
            return;
        // The event owns what it carries until it has been handled. Those that a frame step held back come first.
        std::optional<GraphEvent> event;
        if (!session->heldEvents.empty()) {
            event = std::move(session->heldEvents.front());
            session->heldEvents.pop_front();
        } else {
            event = session->events->GetEvent(std::chrono::milliseconds(0));
        }
        if (!event)
            return;
        switch (event->code) {
        case EC_COMPLETE:
            OnEndOfMedia();
            break;
        case EC_VIDEO_SIZE_CHANGED: {
            // Our renderers and decoders give the width and the height as the two parameters.
            const int width = int(event->param1);
            const int height = int(event->param2);
            m_fAudioOnly = width <= 0 || height <= 0;
            if (!CurrentSettings().AutoZoom || isMaximized() || isMinimized())
                PlaceVideoWindow(false);
            else
                ApplyZoom();
            if (!m_fAudioOnly && (CurrentSettings().CmdLineFlags & CL_FULLSCREEN)) {
                m_commands.Post(Command::Fullscreen);
                CurrentSettings().CmdLineFlags &= ~uint32_t(CL_FULLSCREEN);
            }
            break;
        }
        case EC_BUFFERING_DATA:
            m_fBuffering = event->param1 != 0;
            if (!m_fBuffering)
                m_playback.noSeek = false;
            UpdateBufferingText();
            Q_EMIT StatusChanged();
            break;
        case EC_LENGTH_CHANGED:
            if (session->seeking)
                if (const Result<REFERENCE_TIME> duration = session->seeking->GetDuration())
                    SetPlaylistItemDuration(*duration);
            break;
        case EC_DEVICE_LOST:
            if (g_playbackMode == PlaybackMode::Capture && event->param2 == 0)
                OnCaptureDeviceLost();
            break;
        case EC_STEP_COMPLETE:
            if (m_fFrameSteppingActive) {
                m_fFrameSteppingActive = false;
                if (session->basicAudio)
                    session->basicAudio->SetVolume(m_nVolumeBeforeFrameStepping);
            }
            break;
        default:
            m_disc->OnEvent(*event);
            // The navigator plays a menu at normal speed, however the title played.
            if (event->code == EC_DVD_DOMAIN_CHANGE && !m_disc->InTitle())
                m_playback.rateLevel = 0;
            break;
        }
    }
}

void CMainFrame::OnEndOfMedia()
{
    const auto session = Session();
    switch (m_videoRepeatMode) {
    case RepeatMode::RepeatFile:
        if (DoAfterPlaybackAction())
            return;
        if (PlayState() == MediaState::Stopped) {
            m_commands.Send(Command::Play);
        } else if (!session || !session->seeking) {
            // A graph that cannot go back to its start ends as it would playing once.
            break;
        } else {
            session->seeking->SetPositions(SeekPosition::At(0), {});
            if (PlayState() == MediaState::Paused)
                m_commands.Send(Command::Play);
        }
        return;
    case RepeatMode::RandomPlaylist:
    case RepeatMode::RepeatPlaylist:
        if (IsPlaylistAtEnd() && DoAfterPlaybackAction())
            return;
        if (OpenNextPlaylistItem(m_videoRepeatMode == RepeatMode::RandomPlaylist))
            return;
        break;
    case RepeatMode::PlayOnce: {
        // Playing once never goes on to the next item, so each item's end is the end of playback, once the loop
        // count of the playback options has been played.
        const AppSettings& settings = CurrentSettings();
        const EndOfFileSteps steps =
            EndOfFileStepsFor(m_endsPlayed++, settings.Loop, settings.LoopNum, settings.Rewind,
                              settings.ExitFullscreenAtTheEnd, isFullScreen() || IsFullscreenWindowActive());
        if (steps.playAgain && session && session->seeking) {
            session->seeking->SetPositions(SeekPosition::At(0), {});
            if (PlayState() != MediaState::Running)
                m_commands.Send(Command::Play);
            return;
        }
        if (steps.leaveFullScreen)
            ToggleFullscreen();
        if (DoAfterPlaybackAction())
            return;
        if (steps.rewind && session && session->seeking)
            session->seeking->SetPositions(SeekPosition::At(0), {});
        break;
    }
    }
    m_fEndOfStream = true;
    m_commands.Post(Command::Pause);
}
