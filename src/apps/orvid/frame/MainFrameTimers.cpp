// The timers that keep the seek bar, the status label and the timed status message current while media is open.

#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/dialogs/LCDDisplay.h"
#include "apps/orvid/frame/VideoOSD.h"

#include "apps/orvid/bars/PlayerResyncBar.h"
#include "apps/orvid/bars/PlayerSeekBar.h"
#include "apps/orvid/bars/PlayerStatusBar.h"
#include "apps/orvid/bars/PlayerToolBar.h"
#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "platform/graph/FilterInterfaces.h"
#include "platform/graph/Topology.h"
#include "settings/Settings.h"

namespace {

/// How often the seek bar follows the position, and the status line the time and the buffering.
constexpr int kPositionIntervalMs = 50;
constexpr int kStatusIntervalMs = 500;

// Hours appear only from 3600 seconds on, for each of the two times separately: 65 s reads 01:05
// and 3725 s reads 1:02:05. A negative position counts as zero, and a stop of zero or less leaves
// the position alone.
QString StatusTimeText(REFERENCE_TIME position, REFERENCE_TIME stop)
{
    auto clock = [](REFERENCE_TIME time) {
        const int64_t seconds = std::max<REFERENCE_TIME>(time, 0) / kUnitsPerSecond;
        QString text = QStringLiteral("%1:%2")
                           .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        return seconds >= 3600 ? QString::number(seconds / 3600) + ':' + text : text;
    };
    return stop > 0 ? clock(position) + QStringLiteral(" / ") + clock(stop) : clock(position);
}

} // namespace

// Meant to run once: a second call would connect each slot again, and every timeout would then run
// it twice.
void CMainFrame::SetUpTimers()
{
    m_positionTimer.setInterval(kPositionIntervalMs);
    m_statusTimer.setInterval(kStatusIntervalMs);
    m_statusMessageTimer.setSingleShot(true);
    AddFullscreenTimers();
    connect(&m_positionTimer, &QTimer::timeout, this, &CMainFrame::OnPositionTimer);
    connect(&m_statusTimer, &QTimer::timeout, this, &CMainFrame::OnStatusTimer);
    // When the message's time is up, GetStatusBarText falls back to the next text in its order.
    connect(&m_statusMessageTimer, &QTimer::timeout, this, [this] {
        m_playback.statusMessage.clear();
        Q_EMIT StatusChanged();
    });
}

void CMainFrame::OnPositionTimer()
{
    UpdateBars();
    if (IsLoaded() && g_playbackMode.load() == PlaybackMode::File) {
        m_OSD->SetRange(0, GetDuration());
        m_OSD->SetPosition(GetPosition());
    }
    if (IsLoaded() && (g_playbackMode.load() == PlaybackMode::File || g_playbackMode.load() == PlaybackMode::Capture)) {
        // The LCD takes its range and position from the seek bar, so the two agree.
        const auto [start, stop] = m_skin->SeekBar().GetRange();
        m_lcd->SetMediaRange(start, stop);
        m_lcd->SetMediaPos(m_skin->SeekBar().GetPos());
    }
    // Polled here because SaveResyncedLine waits for the position to leave the shifted line.
    if (IsLoaded() && g_playbackMode.load() == PlaybackMode::File)
        SaveResyncedLine();
    // Tests the pointer instead of calling ResyncBar(), which would build the bar on the first
    // tick.
    if (m_wndSubresyncBar && IsLoaded())
        m_wndSubresyncBar->SetTime(GetPosition());
}

void CMainFrame::OnStatusTimer()
{
    if (!IsLoaded())
        return;
    UpdateBufferingText();
    // A station names what it plays now.
    m_streamTitle = CurrentPlaylistFile().contains("://") ? ContentTitle() : QString();
    if (g_playbackMode.load() == PlaybackMode::Dvd)
        if (const std::optional<int> bitmap = m_disc->SoundBitmap())
            m_skin->ToolBar().StatusBar().SetStatusBitmap(*bitmap);
    // A capture that is not being recorded gets no time.
    if (g_playbackMode.load() != PlaybackMode::Capture || m_playback.recording) {
        UpdateStatusTime();
        // Sent again at each tick, so the time on the picture keeps up. The view's own message
        // stands in while the OSD is not started.
        if (m_playback.osdTime) {
            if (m_OSD->IsStarted())
                ShowOsdMessage(OsdMessagePos::TopLeft, m_statusTime, kOsdMessageMs);
            else
                m_wndView->ShowMessage(m_statusTime, CChildView::kMessageMs);
        }
    }
}

void CMainFrame::UpdateStatusTime()
{
    m_statusTime = StatusTimeText(GetPosition(), GetDuration());
    // The bar's own clock stops with the timers; a stop or a seek writes its time here once.
    if (IsLoaded())
        m_skin->ToolBar().StatusBar().SetStatusTimer(GetPosition(), GetDuration(), false, StatusTimeFormat::MediaTime);
    Q_EMIT StatusChanged();
}

// A duration of zero or less just clears the current message; stopping the timer first keeps an
// earlier message's timeout from firing after that. The timer belongs to the window's thread, so a
// caller on another one has to queue the call, as LoadSubtitle does.
void CMainFrame::ShowStatusMessage(const QString& text, int durationMs)
{
    m_statusMessageTimer.stop();
    m_playback.statusMessage.clear();
    if (durationMs > 0) {
        m_playback.statusMessage = text;
        m_statusMessageTimer.start(durationMs);
        m_lcd->SetStatusMessage(text, durationMs);
    }
    Q_EMIT StatusChanged();
}

// The text is cleared first, so each way out below that finds nothing new leaves none showing.
void CMainFrame::UpdateBufferingText()
{
    m_bufferingText.clear();
    IGraphBuilder2* graph = Graph();
    if (!graph || !IsLoaded())
        return;
    const std::vector<ComPtr<IBaseFilter>> filters = graph->EnumFilters();
    if (m_fBuffering) {
        const auto network = std::ranges::find_if(filters, [](const auto& f) { return ComQuery<IAMNetworkStatus>(f); });
        if (network != filters.end()) {
            // A progress of zero falls through to the search for a source that is still opening.
            if (const int progress = ComQuery<IAMNetworkStatus>(*network)->BufferingProgress(); progress > 0) {
                const auto [start, stop] = m_skin->SeekBar().GetRange();
                // An empty range on the seek bar leaves nothing to seek in.
                m_playback.noSeek = start == stop;
                m_bufferingText = Tr(kBufferingText).arg(progress);
                return;
            }
        }
    }
    // A source that is still fetching its file.
    for (const ComPtr<IBaseFilter>& filter : filters) {
        const auto opening = ComQuery<IAMOpenProgress>(filter);
        // A filter without input pins is a source; the others only work on what a source delivers.
        if (!opening || !PinsOf(*filter, PinDirection::Input).empty())
            continue;
        const OpenProgress progress = opening->QueryProgress();
        // The test of total also guards the division: 300 of 1200 gives 25.
        if (progress.total > 0 && progress.current < progress.total)
            m_bufferingText = Tr(kBufferingText).arg(progress.current * 100 / progress.total);
        // The first source found settles it, even when it has finished.
        return;
    }
}

// Picks one text by rank: the load state, then a timed message, the buffering, the stream's title
// while it plays, and last the play state. A lower one shows only when those above it have nothing
// to say.
QString CMainFrame::GetStatusBarText() const
{
    switch (GetLoadState()) {
    case LoadState::Loading:
        return Tr(kOpeningText);
    case LoadState::Closing:
        return Tr(kClosingText);
    case LoadState::Closed:
        return m_closedMessage;
    case LoadState::Loaded:
        break;
    }
    if (!m_playback.statusMessage.isEmpty())
        return m_playback.statusMessage;
    if (!m_bufferingText.isEmpty())
        return m_bufferingText;
    if (!m_streamTitle.isEmpty() && PlayState() == MediaState::Running)
        return m_streamTitle;
    QString state;
    // While frames are being stepped the text stays at paused, whatever PlayState() reports.
    if (m_fFrameSteppingActive) {
        state = Tr(kPausedText);
    } else {
        switch (PlayState()) {
        case MediaState::Stopped:
            state = Tr(kStoppedText);
            break;
        case MediaState::Paused:
            state = Tr(kPausedText);
            break;
        case MediaState::Running:
            state = Tr(kPlayingText);
            break;
        // Leaves state empty, which also keeps the disc's place from being added below.
        case MediaState::NotLoaded:
            break;
        }
    }
    // On a disc, where it plays: its title and chapter, or its menu.
    if (const QString place = g_playbackMode.load() == PlaybackMode::Dvd ? m_disc->PlaceText() : QString();
        !place.isEmpty() && !state.isEmpty())
        return state + QStringLiteral(" - ") + place;
    return state;
}

void CMainFrame::OnSeekBarMoved(REFERENCE_TIME position, bool toKeyFrame)
{
    if (IsLoaded())
        SeekTo(position, toKeyFrame);
}
