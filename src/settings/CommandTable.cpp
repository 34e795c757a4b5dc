#include "settings/CommandTable.h"

#include <QKeyEvent>

wmcmd::wmcmd(Command command, UiString name, uint16_t keyCode, uint8_t modifiers, ApplicationKey applicationKey,
             MouseInput mouse)
    : Accelerator{uint8_t(FVIRTKEY | FNOINVERT | modifiers), keyCode, command},
      Name(name),
      AppCommand(applicationKey),
      MouseAction(mouse),
      DefaultAccel(*this),
      DefaultAppCommand(applicationKey),
      DefaultMouseAction(mouse)
{}

bool wmcmd::IsModified() const
{
    return DefaultAccel != *this || AppCommand != DefaultAppCommand || MouseAction != DefaultMouseAction ||
           !RemoteName.isEmpty() || RemoteRepeat != kDefaultRemoteRepeat;
}

void wmcmd::Restore()
{
    Accelerator::operator=(DefaultAccel);
    AppCommand = DefaultAppCommand;
    MouseAction = DefaultMouseAction;
    RemoteName.clear();
    RemoteRepeat = kDefaultRemoteRepeat;
}

CommandTable DefaultCommandTable()
{
    return {
        {Command::QuickOpenFile, {"Quick Open File", "快速打开文件", "快速開啟檔案"}, 'Q', FCONTROL},
        {Command::OpenFile, {"Open File", "打开文件", "開啟檔案"}, 'O', FCONTROL},
        {Command::OpenDvd, {"Open DVD", "打开 DVD", "開啟 DVD"}, 'D', FCONTROL},
        {Command::Properties, {"Properties", "属性", "內容"}, VK_F10, FSHIFT},
        {Command::PlayPause,
         {"Play/Pause", "播放/暂停", "播放/暫停"},
         VK_SPACE,
         FCONTROL,
         ApplicationKey::MediaPlayPause,
         MouseInput::LeftDown},
        {Command::Play, {"Play", "播放", "播放"}},
        {Command::Pause, {"Pause", "暂停", "暫停"}},
        {Command::GoTo, {"Go To", "转到", "跳至"}, 'G', FCONTROL},
        {Command::ResetRate, {"Reset Rate", "重置速度", "重設速度"}, 'R', FCONTROL},
        {Command::IncreaseAudioDelay, {"Audio Delay +10ms", "音频延迟 +10 毫秒", "音訊延遲 +10 毫秒"}, VK_ADD},
        {Command::DecreaseAudioDelay, {"Audio Delay -10ms", "音频延迟 -10 毫秒", "音訊延遲 -10 毫秒"}, VK_SUBTRACT},
        {Command::JumpForwardSmall, {"Jump Forward (small)", "前进（小）", "往前跳（小）"}},
        {Command::JumpBackwardSmall, {"Jump Backward (small)", "后退（小）", "往後跳（小）"}},
        {Command::JumpForwardLarge, {"Jump Forward (large)", "前进（大）", "往前跳（大）"}},
        {Command::JumpBackwardLarge, {"Jump Backward (large)", "后退（大）", "往後跳（大）"}},
        {Command::JumpForwardKeyFrame,
         {"Jump Forward (keyframe)", "前进（关键帧）", "往前跳（關鍵畫格）"},
         VK_RIGHT,
         FSHIFT},
        {Command::JumpBackwardKeyFrame,
         {"Jump Backward (keyframe)", "后退（关键帧）", "往後跳（關鍵畫格）"},
         VK_LEFT,
         FSHIFT},
        {Command::NextPlaylistItem, {"Next Playlist Item", "播放列表下一项", "播放清單下一項"}, VK_NEXT, FCONTROL},
        {Command::PreviousPlaylistItem,
         {"Previous Playlist Item", "播放列表上一项", "播放清單上一項"},
         VK_PRIOR,
         FCONTROL},
        {Command::Fullscreen,
         {"Fullscreen", "全屏", "全螢幕"},
         VK_F11,
         0,
         ApplicationKey::None,
         MouseInput::LeftDoubleClick},
        {Command::FullscreenKeepingResolution,
         {"Fullscreen (w/o res.change)", "全屏（不改变分辨率）", "全螢幕（不變更解析度）"},
         VK_RETURN,
         FALT},
        {Command::NextAspectRatio, {"Next AR Preset", "下一个宽高比", "下一個長寬比"}},
        {Command::VideoFrameHalf, {"VidFrm Half", "画面：一半大小", "畫面：一半大小"}},
        {Command::VideoFrameNormal, {"VidFrm Normal", "画面：正常大小", "畫面：正常大小"}},
        {Command::VideoFrameDouble, {"VidFrm Double", "画面：两倍大小", "畫面：兩倍大小"}},
        {Command::VideoFrameStretch, {"VidFrm Stretch", "画面：拉伸到窗口", "畫面：延展至視窗"}},
        {Command::VideoFrameInside, {"VidFrm Inside", "画面：适应窗口", "畫面：符合視窗"}},
        {Command::VideoFrameOutside, {"VidFrm Outside", "画面：填满窗口", "畫面：填滿視窗"}},
        {Command::OnTopAlways, {"Always On Top", "总在最前", "最上層顯示"}, 'A', FCONTROL},
        {Command::VolumeMute, {"Volume Mute", "静音", "靜音"}, 'M', FCONTROL, ApplicationKey::VolumeMute},
        {Command::IncreaseVolumeBoost, {"Volume boost increase", "提高音量增益", "提高音量增益"}},
        {Command::DecreaseVolumeBoost, {"Volume boost decrease", "降低音量增益", "降低音量增益"}},
        {Command::MinimumVolumeBoost, {"Volume boost Min", "最小音量增益", "最小音量增益"}},
        {Command::MaximumVolumeBoost, {"Volume boost Max", "最大音量增益", "最大音量增益"}},
        {Command::DvdSubtitleMenu, {"DVD Subtitle Menu", "DVD 字幕菜单", "DVD 字幕選單"}},
        {Command::DvdAudioMenu, {"DVD Audio Menu", "DVD 音频菜单", "DVD 音訊選單"}},
        {Command::DvdAngleMenu, {"DVD Angle Menu", "DVD 视角菜单", "DVD 視角選單"}},
        {Command::DvdChapterMenu, {"DVD Chapter Menu", "DVD 章节菜单", "DVD 章節選單"}},
        {Command::DvdMenuLeft, {"DVD Menu Left", "DVD 菜单向左", "DVD 選單向左"}, VK_LEFT, FALT},
        {Command::DvdMenuRight, {"DVD Menu Right", "DVD 菜单向右", "DVD 選單向右"}, VK_RIGHT, FALT},
        {Command::DvdMenuUp, {"DVD Menu Up", "DVD 菜单向上", "DVD 選單向上"}, VK_UP, FALT},
        {Command::DvdMenuDown, {"DVD Menu Down", "DVD 菜单向下", "DVD 選單向下"}, VK_DOWN, FALT},
        {Command::DvdMenuActivate, {"DVD Menu Activate", "DVD 菜单确定", "DVD 選單確定"}, VK_SPACE, FCONTROL | FALT},
        {Command::DvdMenuBack, {"DVD Menu Back", "DVD 菜单返回", "DVD 選單返回"}},
        {Command::DvdMenuLeave, {"DVD Menu Leave", "离开 DVD 菜单", "離開 DVD 選單"}},
        {Command::ShortPlayerMenu,
         {"Player Menu (short)", "播放器菜单（简短）", "播放器選單（簡短）"},
         0,
         0,
         ApplicationKey::None,
         MouseInput::RightUp},
        {Command::LongPlayerMenu, {"Player Menu (long)", "播放器菜单（完整）", "播放器選單（完整）"}},
        {Command::FiltersMenu, {"Filters Menu", "滤镜菜单", "篩選器選單"}},
        {Command::ReloadSubtitles, {"Reload Subtitles", "重新加载字幕", "重新載入字幕"}},
        {Command::NextOgmAudio, {"Next Audio (OGM)", "下一音轨（OGM）", "下一音軌（OGM）"}},
        {Command::PreviousOgmAudio, {"Prev Audio (OGM)", "上一音轨（OGM）", "上一音軌（OGM）"}},
        {Command::NextOgmSubtitle, {"Next Subtitle (OGM)", "下一字幕（OGM）", "下一字幕（OGM）"}},
        {Command::PreviousOgmSubtitle, {"Prev Subtitle (OGM)", "上一字幕（OGM）", "上一字幕（OGM）"}},
        {Command::NextDvdAngle, {"Next Angle (DVD)", "下一视角（DVD）", "下一視角（DVD）"}},
        {Command::PreviousDvdAngle, {"Prev Angle (DVD)", "上一视角（DVD）", "上一視角（DVD）"}},
        {Command::NextDvdAudio, {"Next Audio (DVD)", "下一音轨（DVD）", "下一音軌（DVD）"}},
        {Command::PreviousDvdAudio, {"Prev Audio (DVD)", "上一音轨（DVD）", "上一音軌（DVD）"}},
        {Command::NextDvdSubtitle, {"Next Subtitle (DVD)", "下一字幕（DVD）", "下一字幕（DVD）"}},
        {Command::PreviousDvdSubtitle, {"Prev Subtitle (DVD)", "上一字幕（DVD）", "上一字幕（DVD）"}},
        {Command::ToggleDvdSubtitles, {"On/Off Subtitle (DVD)", "开/关字幕（DVD）", "開/關字幕（DVD）"}},
        {Command::DecreaseSubtitleDelay, {"Subtitle Delay -", "字幕延迟 -", "字幕延遲 -"}, VK_F1},
        {Command::IncreaseSubtitleDelay, {"Subtitle Delay +", "字幕延迟 +", "字幕延遲 +"}, VK_F2},
        {Command::SaveThumbnails, {"Save thumbnails", "保存缩略图", "儲存縮圖"}},
    };
}

wmcmd* FindCommand(CommandTable& table, Command command)
{
    const auto found = std::ranges::find(table, command, &wmcmd::cmd);
    return found != table.end() ? &*found : nullptr;
}

/// The application command that a keyboard's media key stands for; None for any other key.
static ApplicationKey ApplicationKeyOf(int key)
{
    switch (key) {
    case Qt::Key_VolumeMute:
        return ApplicationKey::VolumeMute;
    case Qt::Key_VolumeDown:
        return ApplicationKey::VolumeDown;
    case Qt::Key_VolumeUp:
        return ApplicationKey::VolumeUp;
    case Qt::Key_MediaNext:
        return ApplicationKey::MediaNextTrack;
    case Qt::Key_MediaPrevious:
        return ApplicationKey::MediaPreviousTrack;
    case Qt::Key_MediaStop:
        return ApplicationKey::MediaStop;
    case Qt::Key_MediaTogglePlayPause:
        return ApplicationKey::MediaPlayPause;
    case Qt::Key_MediaPlay:
        return ApplicationKey::MediaPlay;
    case Qt::Key_MediaPause:
        return ApplicationKey::MediaPause;
    default:
        return ApplicationKey::None;
    }
}

std::vector<Command> CommandsOfKey(const CommandTable& table, const QKeyEvent& press)
{
    const auto found = std::ranges::find_if(table, [&](const wmcmd& binding) { return binding.Matches(press); });
    if (found != table.end())
        return {found->cmd};
    // A media key acts as every command that its application command is bound to.
    const auto boundTo = [&](ApplicationKey application) {
        std::vector<Command> commands;
        if (application != ApplicationKey::None)
            for (const wmcmd& binding : table)
                if (binding.AppCommand == application && binding.cmd != Command::None)
                    commands.push_back(binding.cmd);
        return commands;
    };
    const ApplicationKey application = ApplicationKeyOf(press.key());
    std::vector<Command> commands = boundTo(application);
    if (!commands.empty())
        return commands;
    // The X keyboard's play/pause key arrives as a play key: while nothing is bound to it, it is play/pause, as the
    // global media keys have it. A pause key of a keyboard's own, unbound, pauses.
    if (application == ApplicationKey::MediaPlay)
        return boundTo(ApplicationKey::MediaPlayPause);
    if (application == ApplicationKey::MediaPause)
        return {Command::Pause};
    return commands;
}

Command CommandOfKey(const CommandTable& table, const QKeyEvent& press)
{
    const std::vector<Command> commands = CommandsOfKey(table, press);
    return commands.empty() ? Command::None : commands.front();
}
