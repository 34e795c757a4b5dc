// What the karaoke product adds to the main window: the channel mode that removes vocals, the repeat mode, the mute
// button, and the links of the product's web pages.

#include "apps/orvid/frame/Effect3DCommands.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/ScreenCaptureCommands.h"

#include "apps/orvid/bars/PlayerToolBar.h"
#include "apps/orvid/frame/ChildViewPlayer.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/ProductLinks.h"
#include "content/ContentDownload.h"
#include "content/DataFiles.h"
#include "content/DspModule.h"
#include "content/ProductContext.h"
#include "effects/RightToolbar.h"
#include "filters/decoders/switcher/AudioSwitcher.h"
#include "platform/base/File.h"
#include "platform/base/Paths.h"

namespace {

/// The right bar's tasks that a link shows.
constexpr int kPlayListTask = 33264;
constexpr int kKaraokeTask = 33329;

constexpr UiString kRepeatModeTexts[] = {kPlayCurrentOnceText, kRepeatFileText, kRandomPlaylistText,
                                         kRepeatPlaylistText};

} // namespace

QString ChannelModeText(ChannelMode mode)
{
    return Tr(ChannelModeName(mode));
}

QString RepeatModeText(RepeatMode mode)
{
    return Tr(kRepeatModeTexts[std::clamp(int(mode), 0, kRepeatModeCount - 1)]);
}

void CMainFrame::RegisterProductCommands()
{
    // The tool bar read the repeat mode from the profile.
    m_videoRepeatMode = m_skin->ToolBar().PlayMode();
    RegisterPreviewRecordCommands(m_commands, [this] { return RightBar(); });
    RegisterPreviewEffectCommands(m_commands, [this] { return RightBar(); });
    RegisterScreenCaptureCommands(m_commands, [this] { return RightBar(); });
    RegisterPipCommands();
    RegisterEffect3DCommands(m_commands, [this] { return RightBar(); });
    m_commands.Add(Command::VolumeOn, [this] { OnPlayVolumeOnOff(); });
    m_commands.Add(Command::VolumeOff, [this] { OnPlayVolumeOnOff(); });
    m_commands.Add(Command::VideoRepeat, [this] { OnPlayVideoRepeat(); });
    m_commands.Add(Command::AudioChannel, [this] { OnPlayAudioChannel(); });
}

ChannelMode CMainFrame::AudioChannelMode() const
{
    return m_skin->ToolBar().AudioChannelMode();
}

void CMainFrame::SetAudioChannelMode(ChannelMode mode)
{
    m_skin->ToolBar().SetAudioChannelMode(mode);
    ApplyAudioChannelMode();
}

void CMainFrame::ApplyAudioChannelMode()
{
    // The karaoke song's plug-in takes the product's mode; the film's switcher the tool bar's.
    LoadDspModuleSetChannel(Product().Karaoke.channelMode);
    ApplyAudioSwitcherChannelMode(AudioChannelMode(), Graph());
}

void CMainFrame::OnPlayAudioChannel()
{
    SetAudioChannelMode(NextChannelMode(AudioChannelMode()));
    ShowStatusMessage(ChannelModeText(AudioChannelMode()), kStatusNoteMs);
}

void CMainFrame::OnPlayVideoRepeat()
{
    SetVideoRepeatMode(NextRepeatMode(m_videoRepeatMode));
    ShowStatusMessage(RepeatModeText(m_videoRepeatMode), kStatusNoteMs);
}

void CMainFrame::SetVideoRepeatMode(RepeatMode mode)
{
    m_videoRepeatMode = mode;
    m_skin->ToolBar().SetPlayMode(mode);
    Product().Settings.WriteInt(kSettingsSection, kRepeatModeSetting, int(mode));
}

void CMainFrame::OnPlayVolumeOnOff()
{
    CPlayerToolBar& toolBar = m_skin->ToolBar();
    // Either button toggles mute; the tool bar shows the other one, and the volume follows.
    toolBar.SetMute(!toolBar.IsMuted());
    OnVolumeCommand();
}

void CMainFrame::OnLinkMessage(const QString& text)
{
    const std::optional<ProductLink> link = ParseProductLink(text);
    if (!link)
        return;
    if (link->kind == ProductLinkKind::Audio) {
        // A song is streamed by the karaoke pane, which its task shows.
        if (m_rightBar) {
            m_rightBar->TaskView().SelectTask(kKaraokeTask);
            m_rightBar->TaskView().KaraokePane().KtvOpenAudioFile(link->source);
        }
        return;
    }
    // Effect packages belong to the right bar's effect list.
    if (link->kind != ProductLinkKind::Video)
        return;
    SetVideoRepeatMode(RepeatMode::RepeatFile);
    if (m_rightBar)
        m_rightBar->TaskView().SelectTask(kPlayListTask);
    const QString local = CreateDataSubfolder(QStringLiteral("video")) + '/' + link->localName;
    if (GetFileSize64(local) == link->expectedSize) {
        PostMainFrameOpenPath(local);
        return;
    }
    if (link->expectedSize > int64_t(UINT32_MAX))
        return;
    StartDownload({QUrl(link->source), local, uint32_t(link->expectedSize),
                   [](const QString& target) { PostMainFrameOpenPath(target); }});
}

void CMainFrame::StartDownload(ContentDownload request)
{
    // Finished downloads let their threads go before another starts, so that the list holds only those that run.
    std::erase_if(m_downloads, [](const Download& download) { return download.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::jthread watcher([request = std::move(request), done](std::stop_token stop) mutable {
        std::jthread fetch = ContentDownloadThread(std::move(request));
        const std::stop_callback forward(stop, [&fetch] { fetch.request_stop(); });
        fetch.join();
        *done = true;
    });
    m_downloads.push_back({std::move(watcher), std::move(done)});
}
