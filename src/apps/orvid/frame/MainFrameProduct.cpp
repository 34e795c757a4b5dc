// What the karaoke product adds to the main window: the channel mode that removes vocals, the repeat mode, the mute
// button, and the links of the product's web pages.

#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/ProductLinks.h"
#include "content/ContentDownload.h"
#include "content/DataFiles.h"
#include "content/DspModule.h"
#include "content/ProductContext.h"
#include "filters/decoders/switcher/AudioSwitcher.h"
#include "platform/base/File.h"
#include "platform/base/Paths.h"

namespace {

const QString kRepeatModeEntry = QStringLiteral("MovieLoop");

constexpr UiString kChannelModeTexts[] = {kStereoText, kLeftChannelText, kRightChannelText, kRemoveVocalText};
constexpr UiString kRepeatModeTexts[] = {kPlayOnceText, kRepeatFileText, kRandomPlaylistText, kRepeatPlaylistText};

} // namespace

QString ChannelModeText(int mode)
{
    return Tr(kChannelModeTexts[std::clamp(mode, 0, 3)]);
}

QString RepeatModeText(RepeatMode mode)
{
    return Tr(kRepeatModeTexts[std::clamp(int(mode), 0, 3)]);
}

void CMainFrame::RegisterProductCommands()
{
    videoRepeatMode = std::clamp(Product().Settings.ReadInt(kSettingsSection, kRepeatModeEntry, 0), 0, 3);
    m_commands.Add(Command::VolumeOn, [this] { OnPlayVolumeOnOff(); });
    m_commands.Add(Command::VolumeOff, [this] { OnPlayVolumeOnOff(); });
    m_commands.Add(Command::VideoRepeat, [this] { OnPlayVideoRepeat(); });
    m_commands.Add(Command::AudioChannel, [this] { OnPlayAudioChannel(); });
    m_commands.Add(Command::PlaySkin, [] {});
}

void CMainFrame::ApplyAudioChannelMode()
{
    LoadDspModuleSetChannel(Product().Karaoke.channelMode);
    ApplyAudioSwitcherChannelMode(ChannelMode(m_toolBarState.channelMode), Graph());
    Q_EMIT ToolBarChanged();
}

void CMainFrame::OnPlayAudioChannel()
{
    m_toolBarState.channelMode = (m_toolBarState.channelMode + 1) % 4;
    ApplyAudioChannelMode();
    ShowStatusMessage(ChannelModeText(m_toolBarState.channelMode), 3000);
}

void CMainFrame::OnPlayVideoRepeat()
{
    videoRepeatMode = (videoRepeatMode + 1) % 4;
    SaveVideoRepeatMode();
    ShowStatusMessage(RepeatModeText(RepeatMode(videoRepeatMode)), 3000);
}

void CMainFrame::SaveVideoRepeatMode()
{
    Q_EMIT ToolBarChanged();
    Product().Settings.WriteInt(kSettingsSection, kRepeatModeEntry, videoRepeatMode);
}

void CMainFrame::OnPlayVolumeOnOff()
{
    m_toolBarState.muted = !m_toolBarState.muted;
    if (IsLoaded())
        if (const auto audio = ComQuery<IBasicAudio>(Graph()))
            audio->SetVolume(ToolBarVolume());
    Q_EMIT ToolBarChanged();
}

void CMainFrame::OnLinkMessage(const QString& text)
{
    const std::optional<ProductLink> link = ParseProductLink(text);
    // Effect packages go to the right bar's effect list, and songs to the karaoke pane; neither is part of this window.
    if (!link || link->kind != ProductLinkKind::Video)
        return;
    videoRepeatMode = int(RepeatMode::RepeatFile);
    SaveVideoRepeatMode();
    const QString local = CreateDataSubfolder(QStringLiteral("video")) + '/' + link->localName;
    if (GetFileSize64(local) == link->expectedSize) {
        PostMainFrameOpenPath(local);
        return;
    }
    if (link->expectedSize > int64_t(UINT32_MAX))
        return;
    m_downloads.push_back(ContentDownloadThread({QUrl(link->source), local, uint32_t(link->expectedSize),
                                                 [](const QString& target) { PostMainFrameOpenPath(target); }}));
}
