#pragma once

// The texts of the player's commands, menus and status display.

#include "platform/ui/UiString.h"

// Menus.
inline constexpr UiString kFileMenuText{"&File", "文件(&F)", "檔案(&F)"};
inline constexpr UiString kViewMenuText{"&View", "查看(&V)", "檢視(&V)"};
inline constexpr UiString kPlayMenuText{"&Play", "播放(&P)", "播放(&P)"};
inline constexpr UiString kNavigateMenuText{"&Navigate", "导航(&N)", "導覽(&N)"};
inline constexpr UiString kPreviewMenuText{"Pre&view", "预览(&V)", "預覽(&V)"};
inline constexpr UiString kHelpMenuText{"&Help", "帮助(&H)", "說明(&H)"};
inline constexpr UiString kVolumeMenuText{"&Volume", "音量(&V)", "音量(&V)"};
inline constexpr UiString kAfterPlaybackMenuText{"After Playback", "播放结束后", "播放結束後"};
inline constexpr UiString kAudioChannelMenuText{"&Audio Channel", "声道(&A)", "聲道(&A)"};
inline constexpr UiString kRepeatMenuText{"Rep&eat", "循环模式(&E)", "循環模式(&E)"};
inline constexpr UiString kOpenDiscMenuText{"O&pen Disc", "打开光盘(&P)", "開啟光碟(&P)"};
inline constexpr UiString kFiltersMenuText{"Filters", "滤镜", "濾鏡"};
inline constexpr UiString kAudioTrackMenuText{"Audio &Track", "音轨(&T)", "音軌(&T)"};
inline constexpr UiString kSubtitlesMenuText{"Subtitles", "字幕", "字幕"};
inline constexpr UiString kAudioLanguageMenuText{"Audio Language", "音频语言", "音訊語言"};
inline constexpr UiString kSubtitleLanguageMenuText{"Subtitle Language", "字幕语言", "字幕語言"};
inline constexpr UiString kVideoAngleMenuText{"Video Angle", "视频角度", "視訊角度"};
inline constexpr UiString kJumpToMenuText{"Jump To...", "跳转到...", "跳至..."};

// Commands.
inline constexpr UiString kOpenFileText{"&Open File...", "打开文件(&O)...", "開啟檔案(&O)..."};
inline constexpr UiString kQuickOpenText{"&Quick Open File...", "快速打开文件(&Q)...", "快速開啟檔案(&Q)..."};
inline constexpr UiString kOpenDirectoryText{"Open &Directory...", "打开文件夹(&D)...", "開啟資料夾(&D)..."};
inline constexpr UiString kCloseText{"&Close", "关闭(&C)", "關閉(&C)"};
inline constexpr UiString kOptionsMenuText{"&Options...", "选项(&O)...", "選項(&O)..."};
inline constexpr UiString kOptionsTitleText{"Options", "选项", "選項"};
inline constexpr UiString kPlayPauseText{"&Play/Pause", "播放/暂停(&P)", "播放/暫停(&P)"};
inline constexpr UiString kStopMenuText{"&Stop", "停止(&S)", "停止(&S)"};
inline constexpr UiString kFrameStepText{"F&rame Step", "逐帧前进(&R)", "逐格前進(&R)"};
inline constexpr UiString kFrameStepBackText{"Frame Step Back", "逐帧后退", "逐格後退"};
inline constexpr UiString kDecreaseRateText{"&Decrease Rate", "减速(&D)", "減速(&D)"};
inline constexpr UiString kIncreaseRateText{"&Increase Rate", "加速(&I)", "加速(&I)"};
inline constexpr UiString kResetRateText{"Reset Rate", "正常速度", "正常速度"};
inline constexpr UiString kJumpBackwardKeyText{"Jump Backward (keyframe)", "后退 (关键帧)", "後退 (關鍵畫格)"};
inline constexpr UiString kJumpForwardKeyText{"Jump Forward (keyframe)", "前进 (关键帧)", "前進 (關鍵畫格)"};
inline constexpr UiString kJumpBackwardSmallText{"Jump Backward (small)", "后退 (小)", "後退 (小)"};
inline constexpr UiString kJumpForwardSmallText{"Jump Forward (small)", "前进 (小)", "前進 (小)"};
inline constexpr UiString kJumpBackwardMediumText{"Jump Backward (medium)", "后退 (中)", "後退 (中)"};
inline constexpr UiString kJumpForwardMediumText{"Jump Forward (medium)", "前进 (中)", "前進 (中)"};
inline constexpr UiString kJumpBackwardLargeText{"Jump Backward (large)", "后退 (大)", "後退 (大)"};
inline constexpr UiString kJumpForwardLargeText{"Jump Forward (large)", "前进 (大)", "前進 (大)"};
inline constexpr UiString kAudioDelayUpText{"Audio Delay +10ms", "音频延迟 +10ms", "音訊延遲 +10ms"};
inline constexpr UiString kAudioDelayDownText{"Audio Delay -10ms", "音频延迟 -10ms", "音訊延遲 -10ms"};
inline constexpr UiString kVolumeUpText{"&Up", "增大(&U)", "增大(&U)"};
inline constexpr UiString kVolumeDownText{"&Down", "减小(&D)", "減小(&D)"};
inline constexpr UiString kMuteText{"&Mute", "静音(&M)", "靜音(&M)"};
inline constexpr UiString kBoostUpText{"Volume boost increase", "增强音量", "增強音量"};
inline constexpr UiString kBoostDownText{"Volume boost decrease", "减弱音量增强", "減弱音量增強"};
inline constexpr UiString kBoostMinText{"Volume boost Min", "音量增强最小", "音量增強最小"};
inline constexpr UiString kBoostMaxText{"Volume boost Max", "音量增强最大", "音量增強最大"};
inline constexpr UiString kPreviousText{"&Previous", "上一个(&P)", "上一個(&P)"};
inline constexpr UiString kNextText{"&Next", "下一个(&N)", "下一個(&N)"};
inline constexpr UiString kPreviousItemText{"Previous Playlist Item", "播放列表上一项", "播放清單上一項"};
inline constexpr UiString kNextItemText{"Next Playlist Item", "播放列表下一项", "播放清單下一項"};
inline constexpr UiString kNextAudioText{"Next Audio Track", "下一音轨", "下一音軌"};
inline constexpr UiString kPreviousAudioText{"Previous Audio Track", "上一音轨", "上一音軌"};
inline constexpr UiString kNextSubtitleText{"Next Subtitle", "下一字幕", "下一字幕"};
inline constexpr UiString kPreviousSubtitleText{"Previous Subtitle", "上一字幕", "上一字幕"};
inline constexpr UiString kToggleSubtitlesText{"Subtitles On/Off", "字幕开/关", "字幕開/關"};
inline constexpr UiString kSubtitleDelayDownText{"Subtitle Delay -", "字幕延迟 -", "字幕延遲 -"};
inline constexpr UiString kSubtitleDelayUpText{"Subtitle Delay +", "字幕延迟 +", "字幕延遲 +"};
inline constexpr UiString kOsdTimeText{"OSD Time Display", "屏幕显示时间", "螢幕顯示時間"};
inline constexpr UiString kExitAfterText{"Exit", "退出", "結束"};
inline constexpr UiString kDoNothingAfterText{"Do Nothing", "不做任何事", "不做任何事"};
inline constexpr UiString kStandByAfterText{"Stand By", "待机", "待命"};
inline constexpr UiString kHibernateAfterText{"Hibernate", "休眠", "休眠"};
inline constexpr UiString kShutDownAfterText{"Shut Down", "关机", "關機"};
inline constexpr UiString kLogOffAfterText{"Log Off", "注销", "登出"};
inline constexpr UiString kMinimizeText{"Pause and Minimize", "暂停并最小化", "暫停並最小化"};

// Channel and repeat modes, as the tool bar shows them.
inline constexpr UiString kStereoText{"Stereo", "立体声", "立體聲"};
inline constexpr UiString kLeftChannelText{"Left Channel", "左声道", "左聲道"};
inline constexpr UiString kRightChannelText{"Right Channel", "右声道", "右聲道"};
inline constexpr UiString kRemoveVocalText{"Remove Vocal", "消除人声", "消除人聲"};
inline constexpr UiString kPlayOnceText{"Play Current File Only Once", "单个播放", "單個播放"};
inline constexpr UiString kRepeatFileText{"Repeat Current File", "单个循环", "單個循環"};
inline constexpr UiString kRandomPlaylistText{"Random Playlist", "随机播放", "隨機播放"};
inline constexpr UiString kRepeatPlaylistText{"Repeat Playlist", "列表循环", "清單循環"};

// Streams.
inline constexpr UiString kDisabledStreamText{"Disabled", "禁用", "停用"};
inline constexpr UiString kUnknownStreamNumberText{"Unknown %1", "未知 %1", "未知 %1"};
inline constexpr UiString kUnknownStreamText{"Unknown Stream", "未知流", "未知串流"};
inline constexpr UiString kAudioWordText{"Audio", "音频", "音訊"};
inline constexpr UiString kVideoWordText{"Video", "视频", "視訊"};
inline constexpr UiString kDefaultWordText{"Default", "默认", "預設"};
inline constexpr UiString kReloadSubtitlesText{"&Reload", "重新加载(&R)", "重新載入(&R)"};
inline constexpr UiString kEnableSubtitlesText{"&Enable", "启用(&E)", "啟用(&E)"};
inline constexpr UiString kPropertiesItemText{"&Properties...", "属性(&P)...", "內容(&P)..."};

// What the status label and the on-screen display say.
inline constexpr UiString kPlayingText{"Playing", "正在播放", "正在播放"};
inline constexpr UiString kPausedText{"Paused", "已暂停", "已暫停"};
inline constexpr UiString kStoppedText{"Stopped", "已停止", "已停止"};
inline constexpr UiString kOpeningText{"Opening...", "正在打开...", "正在開啟..."};
inline constexpr UiString kClosingText{"Closing...", "正在关闭...", "正在關閉..."};
inline constexpr UiString kBufferingText{"Buffering...(%1%)", "正在缓冲...(%1%)", "正在緩衝...(%1%)"};
inline constexpr UiString kChapterText{"Chapter ", "章节 ", "章節 "};
inline constexpr UiString kAudioDelayText{"Audio Delay: %1ms", "音频延迟: %1ms", "音訊延遲: %1ms"};
inline constexpr UiString kSubtitleDelayText{"Sub delay: %1 ms", "字幕延迟: %1 ms", "字幕延遲: %1 ms"};
inline constexpr UiString kAudioStreamOsdText{"Audio : %1", "音频 : %1", "音訊 : %1"};
inline constexpr UiString kSubtitleStreamOsdText{"Subtitle : %1", "字幕 : %1", "字幕 : %1"};
