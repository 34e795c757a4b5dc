// The playback commands: play, pause, stop, step, rate, seek, volume and delay, and the accessors of the media's state
// that the rest of the window and outside callers use.

#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/VideoOSD.h"

#include "apps/orvid/bars/PlayerSeekBar.h"
#include "apps/orvid/bars/PlayerToolBar.h"
#include "apps/orvid/dialogs/GoToDlg.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "apps/orvid/frame/PlaybackMath.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "content/ProductContext.h"
#include "engine/presenters/RendererPinHooks.h"
#include "filters/decoders/switcher/AudioSwitcher.h"
#include "platform/graph/GraphInterfaces.h"
#include "preview/Preview.h"
#include "settings/Settings.h"
#include "skin/BitmapSlider.h"
#include "util/GraphHelpers.h"

#include <QApplication>

#include <cmath>

namespace {

// REFERENCE_TIME counts in units of 100 nanoseconds.
constexpr REFERENCE_TIME kAudioDelayStep = 100'000; // 10 ms

// Both ends belong to the range.
bool IsBetween(Command command, Command first, Command last)
{
    return command >= first && command <= last;
}

} // namespace

void CMainFrame::CreateCommandParts()
{
    // The slider starts where the user left it, and so does mute.
    m_skin->ToolBar().SetMute(CurrentSettings().Mute);
    SetUpTimers();
    SetUpIdleInhibit();
    // The menus land in the skin's top bar, the window's menu bar, which the skin has made by now.
    BuildMenus();
    setFocusPolicy(Qt::StrongFocus);
    // A filter on the application object sees events for the program's other objects in this
    // thread before they do, not just those sent to this window.
    qApp->installEventFilter(this);
}

void CMainFrame::RegisterPlaybackCommands()
{
    RegisterNavigationCommands();
    // Makes a rule for a given command. The inner lambda holds its own copy of the command, so it
    // stays valid after this method has returned.
    auto playRule = [this](Command command) { return [this, command] { return PlayCommandState(command); }; };
    m_commands.Add(
        Command::Play, [this] { OnPlay(); }, playRule(Command::Play));
    m_commands.Add(
        Command::Pause, [this] { OnPause(); }, playRule(Command::Pause));
    m_commands.Add(
        Command::PlayPause, [this] { OnPlayPause(); }, playRule(Command::PlayPause));
    m_commands.Add(
        Command::Stop, [this] { OnStop(); }, playRule(Command::Stop));
    m_commands.Add(
        Command::GoTo, [this] { OnGoTo(); },
        [this] {
            return CommandState(IsLoaded() && (g_playbackMode == PlaybackMode::File ||
                                               (g_playbackMode == PlaybackMode::Dvd && m_disc->InTitle())));
        });
    m_commands.Add(
        Command::FrameStep, [this] { OnFrameStep(Command::FrameStep); },
        [this] { return CanFrameStep(Command::FrameStep); });
    m_commands.Add(
        Command::FrameStepBack, [this] { OnFrameStep(Command::FrameStepBack); },
        [this] { return CanFrameStep(Command::FrameStepBack); });
    m_commands.Add(
        Command::DecreaseRate, [this] { OnPlayChangeRate(Command::DecreaseRate); },
        [this] { return CanChangeRate(Command::DecreaseRate); });
    m_commands.Add(
        Command::IncreaseRate, [this] { OnPlayChangeRate(Command::IncreaseRate); },
        [this] { return CanChangeRate(Command::IncreaseRate); });
    m_commands.Add(
        Command::ResetRate, [this] { OnPlayResetRate(); }, [this] { return IsLoaded(); });
    auto jumpRule = [this] { return CanJump(); };
    m_commands.Add(
        Command::JumpBackwardKeyFrame, [this] { OnSeekKeyFrame(false); }, jumpRule);
    m_commands.Add(
        Command::JumpForwardKeyFrame, [this] { OnSeekKeyFrame(true); }, jumpRule);
    // The index counts from JumpBackwardSmall, so adding the two gives the command back.
    // OnPlaySeek then reads size and direction from it.
    m_commands.Add(
        CommandRange{Command::JumpBackwardSmall, Command::JumpForwardLarge},
        [this](int index) { OnPlaySeek(Command(int(Command::JumpBackwardSmall) + index)); },
        [this](int) { return CanJump(); });
    auto hasGraph = [this] { return CommandState(Graph() != nullptr); };
    m_commands.Add(
        Command::IncreaseAudioDelay, [this] { OnAudioDelayStep(true); }, hasGraph);
    m_commands.Add(
        Command::DecreaseAudioDelay, [this] { OnAudioDelayStep(false); }, hasGraph);
    // The tool bar handles these by moving its slider or mute button; the graph then follows it.
    for (const Command command : {Command::VolumeUp, Command::VolumeDown, Command::VolumeMute})
        m_commands.AddFollower(command, [this] { OnVolumeCommand(); });
    m_commands.Add(CommandRange{Command::IncreaseVolumeBoost, Command::MaximumVolumeBoost},
                   [this](int index) { OnVolumeBoost(BoostStep(index)); });
    m_commands.Add(
        Command::QuickOpenFile, [this] { OnFileQuickOpen(); },
        [this] { return CommandState(m_iMediaLoadState != LoadState::Loading && PlaylistBar() != nullptr); });
    m_commands.Add(
        Command::OpenDirectory, [this] { OnFileOpenDirectory(); },
        [this] { return CommandState(m_iMediaLoadState != LoadState::Loading && PlaylistBar() != nullptr); });
}

// State.

MediaState CMainFrame::PlayState() const
{
    // The graph is asked on each call and nothing is remembered, so the answer can change between
    // two calls in the same method. Methods that need one consistent answer keep it in a local.
    if (!IsLoaded())
        return MediaState::NotLoaded;
    const auto control = ComQuery<IMediaControl>(Graph());
    if (!control)
        return MediaState::NotLoaded;
    // The time limit of 0 asks without waiting, so a menu rule is not held up while the graph is
    // changing state.
    switch (control->GetState(std::chrono::milliseconds(0)).state) {
    case FilterState::Stopped:
        return MediaState::Stopped;
    case FilterState::Paused:
        return MediaState::Paused;
    case FilterState::Running:
        return MediaState::Running;
    }
    return MediaState::NotLoaded;
}

int CMainFrame::GetMediaState() const
{
    return int(PlayState());
}

// Taken from the seek bar and not from the graph. OnSeekKeyFrame, which needs the graph's own
// time, asks the graph instead.
REFERENCE_TIME CMainFrame::GetPosition() const
{
    return IsLoaded() ? m_skin->SeekBar().GetPosReal() : 0;
}

REFERENCE_TIME CMainFrame::GetDuration() const
{
    return IsLoaded() ? m_skin->SeekBar().GetRange().second : 0;
}

// Moves the graph alone. Unlike SeekTo it leaves the seek bar, the end-of-stream flag and the
// on-screen message untouched, and it ignores zero and negative positions.
void CMainFrame::SetMediaPosition(REFERENCE_TIME position)
{
    if (position <= 0)
        return;
    if (const auto seeking = ComQuery<IMediaSeeking>(Graph()))
        seeking->SetPositions(SeekPosition::At(position), {});
}

// Answers two separate questions: the playback mode decides whether the command can be used, and
// the play state decides whether it is shown as the current one. An unusable command can therefore
// still be marked.
CommandState CMainFrame::PlayCommandState(Command command) const
{
    const MediaState state = PlayState();
    CommandState rule(false);
    if (state != MediaState::NotLoaded) {
        switch (g_playbackMode.load()) {
        case PlaybackMode::File:
        case PlaybackMode::Capture:
            // Recording blocks all the commands that use this rule, while media that cannot seek
            // blocks only Pause.
            rule = CommandState(!m_playback.recording && (command != Command::Pause || !m_playback.noSeek));
            break;
        case PlaybackMode::Dvd:
            // The disc's menus play by themselves; a stopped disc cannot pause.
            rule = CommandState(!m_disc->InMenu() && (command != Command::Pause || state != MediaState::Stopped));
            break;
        default:
            break;
        }
    }
    bool checked = false;
    // Stepping is tested before the graph's state, so Pause stays marked while the stepper moves
    // the graph.
    if (m_fFrameSteppingActive)
        checked = command == Command::Pause || command == Command::PlayPause;
    else if (state == MediaState::Running)
        checked = command == Command::Play || command == Command::PlayPause;
    else if (state == MediaState::Paused)
        checked = command == Command::Pause || command == Command::PlayPause;
    else if (state == MediaState::Stopped)
        checked = command == Command::Stop;
    return rule.Checked(checked);
}

CommandState CMainFrame::CanFrameStep(Command command) const
{
    const bool discTitle = g_playbackMode.load() == PlaybackMode::Dvd && m_disc->InTitle();
    if (!IsLoaded() || (g_playbackMode.load() != PlaybackMode::File && !discTitle) || m_playback.noSeek)
        return false;
    // Our graphs count positions in time, not in frames, so only the stepper can step, and only forward. It steps only
    // with a connected video renderer, so it also tells whether there is a picture, before the picture's size is
    // known.
    const auto stepper = ComQuery<IVideoFrameStep>(Graph());
    return command == Command::FrameStep && stepper && stepper->CanStep();
}

// The limits are tested against the present level, before the step. IncreaseRate is allowed at
// level 6 and leads to 7, where it stops.
CommandState CMainFrame::CanChangeRate(Command command) const
{
    if (!IsLoaded() || m_playback.noSeek)
        return false;
    const PlaybackMode mode = g_playbackMode.load();
    if (command == Command::IncreaseRate && m_playback.rateLevel > 6)
        return false;
    // A file at level -3 may still go down once: OnPlayChangeRate turns the resulting -4 into a
    // pause.
    if (command == Command::DecreaseRate && mode == PlaybackMode::File && m_playback.rateLevel < -3)
        return false;
    if (mode == PlaybackMode::Capture)
        return false; // The tuner's channels need a tuner, which no capture graph of ours has.
    // A disc at level -10 may still go to -11, and its rate can change only inside a title.
    if (mode == PlaybackMode::Dvd)
        return m_disc->InTitle() && (command != Command::DecreaseRate || m_playback.rateLevel >= -10);
    return mode == PlaybackMode::File;
}

CommandState CMainFrame::CanJump() const
{
    const MediaState state = PlayState();
    // A disc must be running to jump, while a file may also be paused. A stopped file is refused
    // here, although SeekTo itself can handle one by pausing it first.
    if (g_playbackMode.load() == PlaybackMode::Dvd)
        return state == MediaState::Running && m_disc->InTitle();
    return (state == MediaState::Paused || state == MediaState::Running) && g_playbackMode.load() == PlaybackMode::File;
}

// Play, pause and stop.

void CMainFrame::StartPlaybackTimers()
{
    // The seek bar shows the media's length at once, not only at the first tick.
    OnPositionTimer();
    m_positionTimer.start();
    m_statusTimer.start();
}

void CMainFrame::StopPlaybackTimers()
{
    m_statusTimer.stop();
    m_positionTimer.stop();
}

// The counterpart of OnFrameStep, which silences the graph: the tool bar's volume is applied
// again. It returns at once when no stepping is under way, so play and stop can call it every
// time.
void CMainFrame::EndFrameStep()
{
    if (!m_fFrameSteppingActive)
        return;
    m_fFrameSteppingActive = false;
    ApplyToolBarVolume();
}

void CMainFrame::OnPlay()
{
    if (IsLoaded()) {
        if (PlayState() == MediaState::Stopped)
            m_playback.rateLevel = 0;
        switch (g_playbackMode.load()) {
        case PlaybackMode::File:
            // Playing a file goes back to normal speed, with the stored level and the graph's rate
            // reset together. OnPlayChangeRate depends on this order and sets its own rate after
            // sending Play.
            m_playback.rateLevel = 0;
            // A file that has ended goes through Stop first. Its handler seeks to 0 and clears the
            // flag, so Run plays from the start and not from the end.
            if (m_fEndOfStream)
                m_commands.Send(Command::Stop);
            if (const auto seeking = ComQuery<IMediaSeeking>(Graph()))
                seeking->SetRate(1.0);
            if (const auto control = ComQuery<IMediaControl>(Graph()))
                control->Run();
            break;
        case PlaybackMode::Dvd:
            m_playback.rateLevel = 0;
            m_disc->Play();
            if (const auto control = ComQuery<IMediaControl>(Graph()))
                control->Run();
            break;
        case PlaybackMode::Capture:
            // A capture graph is taken through a stop before it runs, so playing after a pause
            // restarts it instead of resuming.
            if (const auto control = ComQuery<IMediaControl>(Graph())) {
                control->Stop();
                control->Run();
            }
            break;
        default:
            break;
        }
        StartPlaybackTimers();
        EndFrameStep();
        ApplyOnTop();
        Product().Camera.blackened = false;
    }
    // This and the signal come even when nothing is loaded; the placing then clears the pane or
    // leaves it to the karaoke preview.
    PlaceVideoWindow(false);
    // The signal carries 0 for play, 1 for pause and 2 for stop, so listeners depend on these
    // numbers.
    Q_EMIT PlayStateNoticed(0);
}

void CMainFrame::OnPause()
{
    // Once a decoder has announced itself to a renderer, no picture enters one while the pause is under way.
    std::unique_lock<std::mutex> pauseLock;
    // When taken, the lock is held until the method returns. Without an announced decoder the lock
    // object stays empty and releases nothing.
    if (DSObjects::DecoderAnnounced())
        pauseLock = std::unique_lock(DSObjects::PauseLock());
    if (IsLoaded()) {
        // The graph may be going with a close on another path: nothing to pause then.
        if (const auto control = ComQuery<IMediaControl>(Graph());
            control && g_playbackMode.load() != PlaybackMode::None)
            control->Pause();
        ApplyOnTop();
        // Needed when pausing from a stop: OnStop halted the timers, and both SeekTo and
        // OnSeekKeyFrame send Pause to a stopped file.
        StartPlaybackTimers();
    }
    PlaceVideoWindow(false);
    Q_EMIT PlayStateNoticed(1);
}

void CMainFrame::OnPlayPause()
{
    // The state is read once, so the choice rests on a single answer. With nothing loaded, no
    // command is sent.
    const MediaState state = PlayState();
    if (state == MediaState::Running)
        m_commands.Send(Command::Pause);
    else if (state == MediaState::Stopped || state == MediaState::Paused)
        m_commands.Send(Command::Play);
}

// Rewinds and stops the media, then resets what the window keeps about playback: rate level,
// stepping, end-of-stream flag, timers and seek bar.
void CMainFrame::OnStop()
{
    if (IsLoaded()) {
        const auto control = ComQuery<IMediaControl>(Graph());
        // A file is sent to 0 before the graph is stopped, so the next play begins at the start.
        if (g_playbackMode.load() == PlaybackMode::File) {
            if (const auto seeking = ComQuery<IMediaSeeking>(Graph()))
                seeking->SetPositions(SeekPosition::At(0), {});
        }
        // The disc's part receives the stop as a callback. The callback refers to this method's
        // local control, so it is valid only until m_disc->Stop returns.
        if (control && g_playbackMode.load() == PlaybackMode::Dvd)
            m_disc->Stop([&control] { control->Stop(); });
        else if (control && g_playbackMode.load() != PlaybackMode::None)
            control->Stop();
        if (g_playbackMode.load() == PlaybackMode::File)
            ReloadNetworkSource();
        m_skin->ToolBar().ShowPlayButton();
        m_playback.rateLevel = 0;
        EndFrameStep();
        m_fEndOfStream = false;
    }
    // The timers stop before the seek bar is set to 0 below, so no later tick moves it away again.
    StopPlaybackTimers();
    PlaceVideoWindow(false);
    if (IsLoaded()) {
        m_skin->SeekBar().SetPos(0);
        UpdateStatusTime();
        ApplyOnTop();
    }
    Q_EMIT PlayStateNoticed(2);
}

// Loads a network source again after a stop. Nothing happens without a graph, without the graph
// thread or with a source that is not a network one.
void CMainFrame::ReloadNetworkSource()
{
    const std::shared_ptr<MediaSession> session = Session();
    if (!session || !session->graph || !m_pGraphThread)
        return;
    const std::vector<ComPtr<IBaseFilter>> filters = session->graph->EnumFilters();
    // A network source is recognised by having both interfaces, network status and file source.
    // Only the first such filter is loaded again.
    const auto network = std::ranges::find_if(filters, [](const ComPtr<IBaseFilter>& filter) {
        return ComQuery<IAMNetworkStatus>(filter) && ComQuery<IFileSourceFilter>(filter);
    });
    if (network == filters.end())
        return;
    const auto source = ComQuery<IFileSourceFilter>(*network);
    // Loading can take long, so it runs on the graph thread. The job holds its own references to
    // the session and the source, which keep both alive until it ends, and the token lives as long
    // as the job.
    m_pGraphThread->Post([session, source, token = m_graphJobs.Enter()] {
        {
            // The look at closing and the setting of reloading happen under one lock. Code that
            // takes the same lock to close the session comes either before both, and the load does
            // not start, or after both, and it finds the object through which a load can be
            // aborted.
            const std::lock_guard lock(session->reloadMutex);
            if (session->closing)
                return;
            session->reloading = ComQuery<IAMOpenProgress>(source);
        }
        // The lock is not held during the load; otherwise a thread that wants to reach reloading
        // would have to wait for the load to end.
        source->Load(source->GetCurFile(), nullptr);
        const std::lock_guard lock(session->reloadMutex);
        session->reloading = nullptr;
    });
}

// Stepping and rate.

void CMainFrame::OnFrameStep(Command command)
{
    const auto stepper = ComQuery<IVideoFrameStep>(Graph());
    if (!stepper || command != Command::FrameStep)
        return;
    // Stepping starts from a paused graph, so a running or stopped one is paused first.
    if (PlayState() != MediaState::Paused)
        m_commands.Send(Command::Pause);
    m_fFrameSteppingActive = true;
    m_nVolumeBeforeFrameStepping = m_skin->ToolBar().GetVolume();
    // Silenced before the step, so that stepping is not heard. The sound stays off over any number
    // of steps, until EndFrameStep runs on the next play or stop.
    if (const auto audio = ComQuery<IBasicAudio>(Graph()))
        audio->SetVolume(IBasicAudio::kSilence);
    stepper->Step(1);
}

void CMainFrame::OnPlayChangeRate(Command command)
{
    // The new level is worked out before Play is sent below, because OnPlay sets the stored level
    // to 0. At level 2 in a paused file, IncreaseRate must lead to 3; reading the level after Play
    // would give 1.
    const int level = m_playback.rateLevel + (command == Command::IncreaseRate ? 1 : -1);
    if (g_playbackMode.load() == PlaybackMode::Dvd) {
        if (PlayState() != MediaState::Running)
            m_commands.Send(Command::Play);
        // The level is stored only once the disc has accepted the rate, so a refusal leaves the
        // old one in place.
        if (!m_disc->PlayAtRate(level))
            return;
        m_playback.rateLevel = level;
        // The level's sign gives the direction and the power of two the speed: level 3 shows 8,
        // and level -2 shows 4.
        ShowStatusMessage(RateDisplayText(level, std::pow(2.0, std::abs(level))), kStatusNoteMs);
        return;
    }
    if (g_playbackMode.load() != PlaybackMode::File)
        return;
    // One step below the slowest file level means pause. The stored level is left at -3, so a
    // following IncreaseRate plays at level -2.
    if (level == -4) {
        if (PlayState() != MediaState::Paused)
            m_commands.Send(Command::Pause);
        return;
    }
    // Play comes before SetRate. The other way round, OnPlay would put the rate back to 1.
    if (PlayState() != MediaState::Running)
        m_commands.Send(Command::Play);
    const double rate = FileRateOfLevel(level);
    const auto seeking = ComQuery<IMediaSeeking>(Graph());
    if (!seeking || Failed(seeking->SetRate(rate)))
        return;
    m_playback.rateLevel = level;
    ShowOsdMessage(OsdMessagePos::TopRight, RateDisplayText(level, rate), kOsdMessageMs);
}

// Starts playback if it is not running, then asks for normal speed. The level is cleared only when
// the disc or graph accepts the rate.
void CMainFrame::OnPlayResetRate()
{
    if (PlayState() != MediaState::Running)
        m_commands.Send(Command::Play);
    if (g_playbackMode.load() == PlaybackMode::Dvd) {
        if (m_disc->PlayAtRate(0))
            m_playback.rateLevel = 0;
        return;
    }
    if (g_playbackMode.load() != PlaybackMode::File)
        return;
    if (const auto seeking = ComQuery<IMediaSeeking>(Graph()); seeking && Succeeded(seeking->SetRate(1.0)))
        m_playback.rateLevel = 0;
}

// Seeking.

void CMainFrame::OnPlaySeek(Command command)
{
    const AppSettings& settings = CurrentSettings();
    int distance = 0;
    // The jump commands lie in pairs of backward and forward, for small, medium and large, and the
    // pair chooses the distance. Anything outside the first two pairs counts as large.
    if (IsBetween(command, Command::JumpBackwardSmall, Command::JumpForwardSmall))
        distance = settings.JumpDistS;
    else if (IsBetween(command, Command::JumpBackwardMedium, Command::JumpForwardMedium))
        distance = settings.JumpDistM;
    else
        distance = settings.JumpDistL;
    // The distances are in milliseconds: 5000 becomes 50,000,000 units of 100 nanoseconds.
    REFERENCE_TIME step = REFERENCE_TIME(distance) * kUnitsPerMillisecond;
    // An even offset from JumpBackwardSmall is a backward jump and an odd one a forward jump, so
    // the order of these commands must not change.
    if ((int(command) - int(Command::JumpBackwardSmall)) % 2 == 0)
        step = -step;
    // A distance of 0 does nothing, rather than seeking to the present position and showing a
    // message.
    if (step != 0)
        SeekTo(GetPosition() + step, false);
}

void CMainFrame::OnSeekKeyFrame(bool forward)
{
    if (m_keyFrames.empty())
        return;
    // A stopped file is paused first, as in SeekTo, so that the graph can show the picture it
    // lands on.
    if (IsLoaded() && PlayState() == MediaState::Stopped)
        m_commands.Send(Command::Pause);
    const auto seeking = ComQuery<IMediaSeeking>(Graph());
    if (!seeking)
        return;
    const REFERENCE_TIME now = seeking->GetCurrentPosition().ValueOr(0);
    // The graph is sent 10 units, one microsecond, past the key frame's time. When there is no key
    // frame in that direction the position stays as it is.
    if (const auto target = KeyFrameJumpTarget(now, m_keyFrames, forward))
        seeking->SetPositions(SeekPosition::At(*target + 10), {});
}

// The common way to seek for jumps, the go-to dialog and the on-screen display. It moves the seek
// bar first and the graph second, and shows the new time last.
void CMainFrame::SeekTo(REFERENCE_TIME position, bool toKeyFrame)
{
    const MediaState state = PlayState();
    position = std::max<REFERENCE_TIME>(position, 0);
    const PlaybackMode mode = g_playbackMode.load();
    if (mode != PlaybackMode::Capture) {
        // The bar moves at once, without waiting for the graph. Only the bar's value is limited to
        // the duration; the graph gets the position as asked. Capture is left out of this.
        m_skin->SeekBar().SetPos(std::min(position, std::max<REFERENCE_TIME>(GetDuration(), 0)));
        UpdateStatusTime();
    }
    if (mode == PlaybackMode::File) {
        if (state == MediaState::Stopped)
            m_commands.Send(Command::Pause);
        // A negative index means that no key frame was found for this position, which is then used
        // unchanged.
        if (toKeyFrame && !m_keyFrames.empty()) {
            const int index = FindKeyFrameIndex(position, m_keyFrames);
            if (index >= 0)
                position = m_keyFrames[size_t(index)];
        }
        if (const auto seeking = ComQuery<IMediaSeeking>(Graph()))
            seeking->SetPositions(SeekPosition::At(position), {});
    }
    if (mode == PlaybackMode::Dvd)
        m_disc->SeekTo(position);
    // Cleared so that a later play goes on from here. With the flag still set, OnPlay would go
    // through Stop and rewind the file.
    m_fEndOfStream = false;
    if (mode != PlaybackMode::Capture) {
        // The seek target's time, now that the graph stands there.
        UpdateStatusTime();
        // The last argument keeps the time out of the status message when the on-screen display is
        // not running. The text is the one UpdateStatusTime has just refreshed.
        ShowOsdMessage(OsdMessagePos::TopLeft, m_statusTime, kOsdSeekMessageMs, false);
    }
}

// Going to a time.

/// The frames a second of the first connected video pin that says; 0 when none does.
double FrameRateOf(IGraphBuilder2& graph)
{
    for (const ComPtr<IBaseFilter>& filter : graph.EnumFilters()) {
        for (const ComPtr<IPin>& pin : filter->EnumPins()) {
            // A pin that is not connected has no agreed media type to read.
            if (!pin->ConnectedTo())
                continue;
            const std::optional<CMediaType> type = pin->ConnectionMediaType();
            if (!type || type->majortype != MEDIATYPE_Video)
                continue;
            // Stays 0 when the type has neither of the two header formats, and the search goes on.
            int64_t frameTime = 0;
            if (const auto* info = type->Format<VIDEOINFOHEADER>())
                frameTime = info->AvgTimePerFrame;
            else if (const auto* info2 = type->Format<VIDEOINFOHEADER2>())
                frameTime = info2->AvgTimePerFrame;
            // The frame time is in units of 100 nanoseconds: 400,000 gives 10,000,000 / 400,000 =
            // 25 frames a second. A stated time of 0 is passed over, which also avoids dividing by
            // zero.
            if (frameTime > 0)
                return double(kUnitsPerSecond) / double(frameTime);
        }
    }
    return 0;
}

void CMainFrame::OnGoTo()
{
    const auto session = Session();
    if (IsFullscreenWindowActive() || !session)
        return;
    CGoToDlg dialog(GetPosition() / kUnitsPerMillisecond, FrameRateOf(*session->graph), this);
    // The dialog runs its own event loop, so the media can be closed while it is open and is asked
    // for again here. The session held above keeps the graph alive meanwhile.
    if (dialog.exec() == QDialog::Accepted && IsLoaded())
        SeekTo(dialog.PositionMs() * kUnitsPerMillisecond);
}

// Delays.

ComPtr<IAudioSwitcherFilter> CMainFrame::FindAudioSwitcher() const
{
    // Null when the graph has no switcher, so each caller tests the result.
    return ComQuery<IAudioSwitcherFilter>(FindGraphFilterByClsid(CLSID_AudioSwitcher, Graph()));
}

void CMainFrame::ApplyAudioSwitcherSettings()
{
    const ComPtr<IAudioSwitcherFilter> switcher = FindAudioSwitcher();
    if (!switcher)
        return;
    const AppSettings& settings = CurrentSettings();
    // When the shift is turned off, 0 is sent rather than nothing, which clears a shift set
    // earlier.
    switcher->SetTimeShift(settings.EnableAudioTimeShift ? settings.AudioTimeShift * kUnitsPerMillisecond : 0);
    switcher->SetLevelSettings({settings.AudioNormalize, settings.AudioNormalizeRecover, settings.AudioBoost});
    switcher->EnableDownsamplingTo44100(settings.DownSampleTo441);
    SpeakerMapping map;
    map.isCustom = settings.CustomChannelMapping;
    map.sources = settings.SpeakerToChannelMapping;
    switcher->SetSpeakerMap(map);
}

void CMainFrame::OnAudioDelayStep(bool later)
{
    // Steps from the shift the switcher has now, not from the stored setting, and nothing here
    // writes it back to the settings. From 0, one step later gives 100,000 units and shows 10.
    if (const auto switcher = FindAudioSwitcher())
        SetAudioDelay(switcher->GetTimeShift() + (later ? kAudioDelayStep : -kAudioDelayStep));
}

void CMainFrame::SetAudioDelay(REFERENCE_TIME delay)
{
    const auto switcher = FindAudioSwitcher();
    if (!switcher)
        return;
    switcher->SetTimeShift(delay);
    const QString text = Tr(kAudioDelayText).arg(delay / kUnitsPerMillisecond);
    ShowStatusMessage(text, kStatusNoteMs);
    ShowOsdMessage(OsdMessagePos::TopLeft, text, kOsdMessageMs, false);
}

// Volume.

void CMainFrame::OnVolumeCommand()
{
    // The graph takes the new volume before the message reports it.
    ApplyToolBarVolume();
    const CPlayerToolBar& toolBar = m_skin->ToolBar();
    ShowOsdMessage(OsdMessagePos::TopLeft, VolumeDisplayText(toolBar.GetVolume(), toolBar.VolumeSlider().Pos()),
                   kOsdMessageMs);
}

void CMainFrame::SetBalance(int balance)
{
    // Limited and stored even with nothing loaded; ApplyVolumeAndBalance can then give it to a
    // later graph.
    CurrentSettings().Balance = std::clamp(balance, -100, 100);
    if (IsLoaded())
        if (const auto audio = ComQuery<IBasicAudio>(Graph()))
            audio->SetBalance(BalanceToAttenuation(CurrentSettings().Balance));
}

void CMainFrame::ApplyVolumeAndBalance()
{
    if (const auto audio = ComQuery<IBasicAudio>(Graph())) {
        audio->SetVolume(m_skin->ToolBar().GetVolume());
        audio->SetBalance(BalanceToAttenuation(CurrentSettings().Balance));
    }
}

void CMainFrame::OnVolumeBoost(BoostStep step)
{
    AppSettings& settings = CurrentSettings();
    // The setting changes even without a switcher in the graph, and ApplyAudioSwitcherSettings
    // passes it on when there is one.
    settings.AudioBoost = StepVolumeBoost(settings.AudioBoost, step);
    if (const auto switcher = FindAudioSwitcher()) {
        // The present levels are read first and only the boost replaced, so the normalising
        // settings stay as they are.
        LevelSettings levels = switcher->GetLevelSettings();
        levels.boost = settings.AudioBoost;
        switcher->SetLevelSettings(levels);
    }
}

// After a graph is built.

void CMainFrame::RemoveDanglingFilters(IFilterGraph* graph)
{
    // Each removal starts a new pass, because taking out one filter can leave the one before it
    // without a connected output. In a chain of source, splitter and decoder whose output leads
    // nowhere, the decoder goes first, then the splitter, and the source stays. The loop ends
    // after a pass that removes nothing, and a null graph skips it.
    for (bool removed = true; removed && graph;) {
        removed = false;
        for (const ComPtr<IBaseFilter>& filter : graph->EnumFilters()) {
            // Sources are kept even with no connected output, whether known by the file interface
            // or by the flag below.
            if (ComQuery<IFileSourceFilter>(filter))
                continue;
            if (const auto flags = ComQuery<IAMFilterMiscFlags>(filter);
                flags && (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_SOURCE))
                continue;
            const PinTally pins = TallyPins(filter.Get());
            // A renderer has no output pins and so never matches, and one connected output is
            // enough to keep a filter.
            if (pins.outputs > 0 && pins.connectedOutputs == 0) {
                graph->RemoveFilter(*filter);
                removed = true;
                break;
            }
        }
    }
}
