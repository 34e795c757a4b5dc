/*
 * Answers the web remote from the main window: it gathers the state to show, and turns remote
 * requests into the window's own commands, seeks and volume changes. Apart from the current file
 * name, which follows the load state signal, nothing is stored, and each call reads the window
 * afresh. Position, seeking and the current picture need loaded media, so a request during an open
 * or a close gets default values, no picture or no seek.
 */
#include "apps/orvid/frame/FrameWebPlayer.h"

#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "apps/orvid/bars/PlayerToolBar.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "platform/graph/GraphInterfaces.h"
#include "settings/Settings.h"
#include "skin/BitmapSlider.h"
#include "util/DSMResourceBag.h"

#include <QStatusBar>

namespace {

inline constexpr UiString kVolumeStatusText{"Volume: %1%", "音量：%1%", "音量：%1%"};

} // namespace

CFrameWebPlayer::CFrameWebPlayer(CMainFrame& frame) : QObject(&frame), m_frame(frame)
{
    // The file name is the graph thread's until the open has ended.
    connect(&frame, &CMainFrame::LoadStateChanged, this, [this](LoadState state) {
        if (state == LoadState::Loaded)
            m_currentFile = m_frame.LastOpenedFile();
        else if (state == LoadState::Closed)
            m_currentFile.clear();
    });
}

WebPlayerState CFrameWebPlayer::State()
{
    WebPlayerState state;
    state.mediaState = m_frame.GetMediaState();
    if (m_frame.GetLoadState() == LoadState::Loaded) {
        state.position = m_frame.GetPosition();
        state.duration = m_frame.GetDuration();
        CPlayerPlaylistBar* playlist = m_frame.PlaylistBar();
        // With a playlist bar its current item gives the name; the stored name serves only when
        // there is no bar.
        state.currentFile = playlist ? playlist->Service().GetCurFileName() : m_currentFile;
    }
    // The tool bar reports silence while muted and at its lowest level.
    const CPlayerToolBar& toolBar = m_frame.SkinParts().ToolBar();
    // The level is the slider's position rather than GetVolume, which gives silence while muted;
    // the remote can so show the level and the mute side by side.
    state.volumeLevel = toolBar.VolumeSlider().Pos();
    state.muted = toolBar.GetVolume() == IBasicAudio::kSilence;
    state.title = m_frame.windowTitle();
    state.statusText = m_frame.statusBar()->currentMessage();
    return state;
}

void CFrameWebPlayer::RunCommand(int command)
{
    // The number is a Command value, the same that Commands() hands out with each name.
    m_frame.Commands().Send(Command(command));
}

void CFrameWebPlayer::SeekTo(REFERENCE_TIME position)
{
    // The inner max turns a negative duration into 0, because std::clamp needs an upper bound that
    // is not below the lower one. With a duration of 500, a request for 900 seeks to 500 and one
    // for -20 to 0.
    if (m_frame.GetLoadState() == LoadState::Loaded)
        m_frame.SeekTo(std::clamp<REFERENCE_TIME>(position, 0, std::max<REFERENCE_TIME>(m_frame.GetDuration(), 0)));
}

void CFrameWebPlayer::SetVolume(int level)
{
    // As if the user had moved the slider: the window applies the tool bar's volume.
    const int position = std::clamp(level, 1, 100);
    // A request for 0 arrives here as 1 and one for 150 as 100; the status note names this clamped
    // level, not the one asked for.
    m_frame.SkinParts().ToolBar().SetVolume(position);
    m_frame.ShowStatusMessage(Tr(kVolumeStatusText).arg(position), CMainFrame::kStatusNoteMs);
}

void CFrameWebPlayer::OpenFile(const QString& path, bool takeFocus)
{
    // As a second start's file opens, but a name, never a switch: it becomes the playlist's current item and opens.
    m_frame.OpenPlaylistFiles({path});
    if (takeFocus) {
        m_frame.activateWindow();
        m_frame.raise();
    }
}

std::optional<Bytes> CFrameWebPlayer::CurrentImage()
{
    if (m_frame.GetLoadState() != LoadState::Loaded || !m_frame.HasPicture())
        return std::nullopt;
    auto image = m_frame.GetCurrentImage();
    // Media with a picture can still fail to deliver one at this moment, which the caller sees as
    // the same empty result.
    if (!image)
        return std::nullopt;
    return std::move(*image);
}

QString CFrameWebPlayer::PlaylistFilePath()
{
    const CPlayerPlaylistBar* playlist = m_frame.PlaylistBar();
    return playlist ? playlist->PlaylistPath() : QString();
}

std::vector<WebCommandEntry> CFrameWebPlayer::Commands()
{
    std::vector<WebCommandEntry> entries;
    for (const wmcmd& command : CurrentSettings().Commands)
        entries.push_back({int(command.cmd), command.GetName()});
    return entries;
}

std::optional<WebAttachment> CFrameWebPlayer::Attachment(uint64_t id)
{
    // An id that the registry does not find gives an empty result.
    const auto resource = DSMResourceRegistry::Find(uintptr_t(id));
    if (!resource)
        return std::nullopt;
    return WebAttachment{resource->data, resource->mime};
}
