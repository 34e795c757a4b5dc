/*
 * Holds the wording of the player's menus, commands, failures and status messages as constants,
 * with English, Simplified Chinese and Traditional Chinese in that order. A caller hands a
 * constant to Tr, as PlayerBar.cpp does, and place markers such as %1 are filled in afterwards.
 * The two Chinese columns are separate translations, not character conversions, so both need care
 * when a text changes. An ampersand marks the access key; the Chinese labels put the same Latin
 * letter in parentheses, so a key works alike in every language. Being inline, a constant is one
 * object shared by all sources that include it.
 */
#pragma once

// The texts of the player's commands, menus and status display.

#include "platform/ui/UiString.h"

// Menus.
inline constexpr UiString kFileMenuText{"&File", "文件(&F)", "檔案(&F)"};
inline constexpr UiString kViewMenuText{"&View", "查看(&V)", "檢視(&V)"};
inline constexpr UiString kPlayMenuText{"&Play", "播放(&P)", "播放(&P)"};
inline constexpr UiString kNavigateMenuText{"&Navigate", "导航(&N)", "導覽(&N)"};
// The three dots tell the user that the entry asks for more before it acts. In the Chinese labels
// they come after the parenthesised key.
inline constexpr UiString kLoadSubtitleMenuText{"&Load Subtitle...", "加载字幕(&L)...", "載入字幕(&L)..."};
// The key is U because S belongs to Save As. The other Save entries use I, A and T, so all five
// can stand in one menu without sharing a letter.
inline constexpr UiString kSaveSubtitleMenuText{"Save S&ubtitle...", "保存字幕(&U)...", "儲存字幕(&U)..."};
inline constexpr UiString kPropertiesMenuText{"P&roperties", "属性(&R)", "內容(&R)"};
// File already has F as its access key, so this name takes its second letter.
inline constexpr UiString kFavoritesMenuText{"F&avorites", "收藏夹(&A)", "我的最愛(&A)"};
inline constexpr UiString kAddToFavoritesText{"&Add to Favorites...", "添加到收藏夹(&A)...", "加入我的最愛(&A)..."};
inline constexpr UiString kOrganizeFavoritesText{"&Organize Favorites...", "整理收藏夹(&O)...", "整理我的最愛(&O)..."};
inline constexpr UiString kPreviewMenuText{"Pre&view", "预览(&V)", "預覽(&V)"};
inline constexpr UiString kHelpMenuText{"&Help", "帮助(&H)", "說明(&H)"};
inline constexpr UiString kVolumeMenuText{"&Volume", "音量(&V)", "音量(&V)"};
// There is no access key here, nor on the entries of this choice, from Exit to Log Off.
inline constexpr UiString kAfterPlaybackMenuText{"After Playback", "播放结束后", "播放結束後"};
// PlayerBar.cpp uses this text and kRepeatMenuText as both caption and tooltip of its mode
// buttons, so a change of wording shows there too.
inline constexpr UiString kAudioChannelMenuText{"&Audio Channel", "声道(&A)", "聲道(&A)"};
inline constexpr UiString kRepeatMenuText{"Rep&eat", "循环模式(&E)", "循環模式(&E)"};
// O is the key of Open File and D that of Open Directory, so the second letter serves here.
inline constexpr UiString kOpenDiscMenuText{"O&pen Disc", "打开光盘(&P)", "開啟光碟(&P)"};
inline constexpr UiString kFiltersMenuText{"Filters", "滤镜", "濾鏡"};
inline constexpr UiString kAudioTrackMenuText{"Audio &Track", "音轨(&T)", "音軌(&T)"};
inline constexpr UiString kSubtitlesMenuText{"Subtitles", "字幕", "字幕"};
inline constexpr UiString kAudioLanguageMenuText{"Audio Language", "音频语言", "音訊語言"};
inline constexpr UiString kSubtitleLanguageMenuText{"Subtitle Language", "字幕语言", "字幕語言"};
inline constexpr UiString kVideoAngleMenuText{"Video Angle", "视频角度", "視訊角度"};
inline constexpr UiString kJumpToMenuText{"Jump To...", "跳转到...", "跳至..."};

// Commands.
inline constexpr UiString kOpenFileCommandText{"&Open File...", "打开文件(&O)...", "開啟檔案(&O)..."};
inline constexpr UiString kQuickOpenText{"&Quick Open File...", "快速打开文件(&Q)...", "快速開啟檔案(&Q)..."};
inline constexpr UiString kOpenDirectoryText{"Open &Directory...", "打开文件夹(&D)...", "開啟資料夾(&D)..."};
inline constexpr UiString kCloseMediaText{"&Close", "关闭(&C)", "關閉(&C)"};
inline constexpr UiString kPlayPauseText{"&Play/Pause", "播放/暂停(&P)", "播放/暫停(&P)"};
inline constexpr UiString kStopMenuText{"&Stop", "停止(&S)", "停止(&S)"};
inline constexpr UiString kFrameStepText{"F&rame Step", "逐帧前进(&R)", "逐格前進(&R)"};
inline constexpr UiString kFrameStepBackText{"Frame Step Back", "逐帧后退", "逐格後退"};
inline constexpr UiString kDecreaseRateText{"&Decrease Rate", "减速(&D)", "減速(&D)"};
inline constexpr UiString kIncreaseRateText{"&Increase Rate", "加速(&I)", "加速(&I)"};
inline constexpr UiString kResetRateText{"Reset Rate", "正常速度", "正常速度"};
inline constexpr UiString kJumpBackwardKeyText{"Jump Backward (keyframe)", "后退 (关键帧)", "後退 (關鍵畫格)"};
inline constexpr UiString kJumpForwardKeyText{"Jump Forward (keyframe)", "前进 (关键帧)", "前進 (關鍵畫格)"};
// The small, medium and large jumps give no length, so the labels stay right if the distances
// change. The pair above goes by key frames instead, the case KeyFrameJumpTarget works out.
inline constexpr UiString kJumpBackwardSmallText{"Jump Backward (small)", "后退 (小)", "後退 (小)"};
inline constexpr UiString kJumpForwardSmallText{"Jump Forward (small)", "前进 (小)", "前進 (小)"};
inline constexpr UiString kJumpBackwardMediumText{"Jump Backward (medium)", "后退 (中)", "後退 (中)"};
inline constexpr UiString kJumpForwardMediumText{"Jump Forward (medium)", "前进 (中)", "前進 (中)"};
inline constexpr UiString kJumpBackwardLargeText{"Jump Backward (large)", "后退 (大)", "後退 (大)"};
inline constexpr UiString kJumpForwardLargeText{"Jump Forward (large)", "前进 (大)", "前進 (大)"};
// The 10 ms step is part of the wording here and in the next text. A command that moves the delay
// by another amount needs both labels changed in three languages.
inline constexpr UiString kAudioDelayUpText{"Audio Delay +10ms", "音频延迟 +10ms", "音訊延遲 +10ms"};
inline constexpr UiString kAudioDelayDownText{"Audio Delay -10ms", "音频延迟 -10ms", "音訊延遲 -10ms"};
// Up and Down rely on the Volume menu for their subject. Shown elsewhere, they would not say what
// goes up or down.
inline constexpr UiString kVolumeUpText{"&Up", "增大(&U)", "增大(&U)"};
inline constexpr UiString kVolumeDownText{"&Down", "减小(&D)", "減小(&D)"};
inline constexpr UiString kMuteText{"&Mute", "静音(&M)", "靜音(&M)"};
// The four boost labels match the values of BoostStep in PlaybackMath.h: a step up, a step down
// and the two ends of the range, which are factors 1 and 100.
inline constexpr UiString kBoostUpText{"Volume boost increase", "增强音量", "增強音量"};
inline constexpr UiString kBoostDownText{"Volume boost decrease", "减弱音量增强", "減弱音量增強"};
inline constexpr UiString kBoostMinText{"Volume boost Min", "音量增强最小", "音量增強最小"};
inline constexpr UiString kBoostMaxText{"Volume boost Max", "音量增强最大", "音量增強最大"};
// Previous and Next leave open what is meant, and PlayerBar.cpp uses them as tooltips of its skip
// buttons. The pair below names the playlist item, so the two pairs are not interchangeable.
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
// From here to Log Off the order is that of the after-playback bits listed at PowerActionOfFlags.
// Exit and Do Nothing stand apart, since neither is a power action.
inline constexpr UiString kStandByAfterText{"Stand By", "待机", "待命"};
inline constexpr UiString kHibernateAfterText{"Hibernate", "休眠", "休眠"};
inline constexpr UiString kShutDownAfterText{"Shut Down", "关机", "關機"};
inline constexpr UiString kLogOffAfterText{"Log Off", "注销", "登出"};
// The marker follows a colon in all three languages, so what replaces it has to read as a detail
// on its own, not as the rest of the sentence.
inline constexpr UiString kPowerActionFailedText{"The system refused the action after playback: %1",
                                                 "系统拒绝了播放结束后的操作：%1", "系統拒絕了播放結束後的操作：%1"};
inline constexpr UiString kPauseAndMinimizeText{"Pause and Minimize", "暂停并最小化", "暫停並最小化"};

// The File and View menus.
inline constexpr UiString kSaveAsText{"&Save As...", "另存为(&S)...", "另存新檔(&S)..."};
inline constexpr UiString kSubtitleDbMenuText{"Subtitle Data&base", "字幕数据库(&B)", "字幕資料庫(&B)"};
inline constexpr UiString kSubtitleDbSearchText{"&Search...", "搜索(&S)...", "搜尋(&S)..."};
inline constexpr UiString kSubtitleDbUploadText{"&Upload...", "上传(&U)...", "上傳(&U)..."};
inline constexpr UiString kSubtitleDbDownloadText{"&Download...", "下载(&D)...", "下載(&D)..."};
inline constexpr UiString kSaveImageText{"Save &Image...", "保存图像(&I)...", "儲存影像(&I)..."};
inline constexpr UiString kSaveImageAutoText{"Save Image (&auto)", "保存图像 (自动)(&A)", "儲存影像 (自動)(&A)"};
inline constexpr UiString kSaveThumbnailsText{"Save &Thumbnails...", "保存缩略图(&T)...", "儲存縮圖(&T)..."};
// This is the menu entry with X as its key. kExitAfterText is the same word without a key, for the
// after-playback choice.
inline constexpr UiString kExitText{"E&xit", "退出(&X)", "結束(&X)"};
// The doubled ampersand shows as a single one and the other marks M, so the English reads Caption
// & Menu. The Chinese labels use a word for "and" and need no doubling.
inline constexpr UiString kCaptionAndMenuText{"Caption && &Menu", "标题栏和菜单(&M)", "標題列和功能表(&M)"};
inline constexpr UiString kPresetsMenuText{"Pr&esets", "预设(&E)", "預設(&E)"};
inline constexpr UiString kMinimalPresetText{"&Minimal", "最简(&M)", "最簡(&M)"};
inline constexpr UiString kCompactPresetText{"&Compact", "紧凑(&C)", "緊湊(&C)"};
inline constexpr UiString kNormalPresetText{"&Normal", "标准(&N)", "標準(&N)"};
inline constexpr UiString kFullscreenText{"F&ull Screen", "全屏(&U)", "全螢幕(&U)"};
inline constexpr UiString kZoomMenuText{"&Zoom", "缩放(&Z)", "縮放(&Z)"};
// The ampersand sits before the first digit, so 5, 1 and 2 are the keys of the three fixed zoom
// levels.
inline constexpr UiString kZoom50Text{"&50%", "&50%", "&50%"};
inline constexpr UiString kZoom100Text{"&100%", "&100%", "&100%"};
inline constexpr UiString kZoom200Text{"&200%", "&200%", "&200%"};
inline constexpr UiString kZoomAutoFitText{"Auto &Fit", "自动适应(&F)", "自動調整(&F)"};
inline constexpr UiString kVideoFrameMenuText{"&Video Frame", "视频画面(&V)", "視訊畫面(&V)"};
inline constexpr UiString kHalfSizeText{"&Half Size", "一半大小(&H)", "一半大小(&H)"};
inline constexpr UiString kNormalSizeText{"&Normal Size", "正常大小(&N)", "正常大小(&N)"};
inline constexpr UiString kDoubleSizeText{"&Double Size", "两倍大小(&D)", "兩倍大小(&D)"};
inline constexpr UiString kStretchToWindowText{"&Stretch To Window", "拉伸到窗口(&S)", "延展到視窗(&S)"};
inline constexpr UiString kTouchInsideText{"Touch Window From &Inside", "从内部贴合窗口(&I)", "從內部貼合視窗(&I)"};
inline constexpr UiString kTouchOutsideText{"Touch Window From &Outside", "从外部贴合窗口(&O)", "從外部貼合視窗(&O)"};
inline constexpr UiString kKeepAspectRatioText{"&Keep Aspect Ratio", "保持纵横比(&K)", "保持長寬比(&K)"};
inline constexpr UiString kCorrectMonitorText{"Correct &Monitor/Desktop AR Diff", "校正显示器/桌面纵横比差异(&M)",
                                              "校正顯示器/桌面長寬比差異(&M)"};
// On screen this reads Pan&Scan with P as its key. Dropping one of the doubled ampersands would
// hide the sign and make S a key.
inline constexpr UiString kPanScanMenuText{"&Pan&&Scan", "平移和扫描(&P)", "平移和掃描(&P)"};
inline constexpr UiString kSubresyncBarText{"Su&bresync", "字幕同步(&B)", "字幕同步(&B)"};
inline constexpr UiString kPanScanEditText{"Edit...", "编辑...", "編輯..."};
inline constexpr UiString kPanScanResetText{"&Reset", "重置(&R)", "重設(&R)"};
// The size and move labels down to Move Down-Right have no access keys. Of the pan and scan
// entries only Reset and Center do, with R and C.
inline constexpr UiString kPanScanIncreaseSizeText{"Increase Size", "放大", "放大"};
inline constexpr UiString kPanScanDecreaseSizeText{"Decrease Size", "缩小", "縮小"};
inline constexpr UiString kPanScanIncreaseWidthText{"Increase Width", "加宽", "加寬"};
inline constexpr UiString kPanScanDecreaseWidthText{"Decrease Width", "变窄", "變窄"};
inline constexpr UiString kPanScanIncreaseHeightText{"Increase Height", "加高", "加高"};
inline constexpr UiString kPanScanDecreaseHeightText{"Decrease Height", "变矮", "變矮"};
inline constexpr UiString kPanScanMoveLeftText{"Move Left", "左移", "左移"};
inline constexpr UiString kPanScanMoveRightText{"Move Right", "右移", "右移"};
inline constexpr UiString kPanScanMoveUpText{"Move Up", "上移", "上移"};
inline constexpr UiString kPanScanMoveDownText{"Move Down", "下移", "下移"};
inline constexpr UiString kPanScanMoveUpLeftText{"Move Up-Left", "左上移", "左上移"};
inline constexpr UiString kPanScanMoveUpRightText{"Move Up-Right", "右上移", "右上移"};
inline constexpr UiString kPanScanMoveDownLeftText{"Move Down-Left", "左下移", "左下移"};
inline constexpr UiString kPanScanMoveDownRightText{"Move Down-Right", "右下移", "右下移"};
inline constexpr UiString kPanScanCenterText{"&Center", "居中(&C)", "置中(&C)"};
inline constexpr UiString kAspectRatioMenuText{"&Aspect Ratio", "纵横比(&A)", "長寬比(&A)"};
inline constexpr UiString kAspectDefaultText{"&Default", "默认(&D)", "預設(&D)"};
inline constexpr UiString kAspect4x3Text{"&4:3", "&4:3", "&4:3"};
inline constexpr UiString kAspect5x4Text{"&5:4", "&5:4", "&5:4"};
inline constexpr UiString kAspect16x9Text{"&16:9", "&16:9", "&16:9"};
// The ratio is written in whole numbers: 235:100 is 2.35 to 1.
inline constexpr UiString kAspect235Text{"&235:100", "&235:100", "&235:100"};
// The key is 8 because 16:9 already uses 1. The aspect ratio entries then have D, 4, 5, 1, 2, 8
// and N, all different.
inline constexpr UiString kAspect185Text{"1&85:100", "1&85:100", "1&85:100"};
inline constexpr UiString kNextAspectRatioText{"&Next", "下一个(&N)", "下一個(&N)"};
inline constexpr UiString kOnTopMenuText{"On &Top", "总在最前(&T)", "永遠在最上層(&T)"};
/// Without a key of its own: in the short menu the letter is Audio Track's.
inline constexpr UiString kOnTopPlainText{"On Top", "总在最前", "永遠在最上層"};
inline constexpr UiString kOnTopNeverText{"&Never", "从不(&N)", "從不(&N)"};
inline constexpr UiString kOnTopAlwaysText{"&Always", "总是(&A)", "總是(&A)"};
inline constexpr UiString kOnTopWhilePlayingText{"While &Playing", "播放时(&P)", "播放時(&P)"};
inline constexpr UiString kLanguageMenuText{"&Language", "语言(&L)", "語言(&L)"};
/// Each language's name in that language.
inline constexpr UiString kLanguageNameText{"English", "简体中文", "繁體中文"};
inline constexpr UiString kOptionsText{"&Options...", "选项(&O)...", "選項(&O)..."};
inline constexpr UiString kGoToText{"&Go To...", "转到(&G)...", "跳至(&G)..."};
inline constexpr UiString kSelectDirectoryText{"Select Directory", "选择文件夹", "選擇資料夾"};
inline constexpr UiString kIncludeSubfoldersText{"Incl. subdir", "包括子文件夹", "包括子資料夾"};

// The closed state's messages and the failures of an open.
inline constexpr UiString kClosedText{"Closed", "已关闭", "已關閉"};
inline constexpr UiString kAbortedText{"Aborted", "已中止", "已中止"};
inline constexpr UiString kOpeningAbortedText{"Opening aborted", "打开已中止", "開啟已中止"};
inline constexpr UiString kFileNotFoundText{"File not found", "找不到文件", "找不到檔案"};
inline constexpr UiString kCannotConnectText{"Cannot connect the filters", "无法连接滤镜", "無法連接濾鏡"};
// This is close in sense to kRenderFailedText below, yet worded differently in all three
// languages, so a reported message still tells which of the two was shown.
inline constexpr UiString kCannotRenderText{"Cannot render the file", "无法渲染文件", "無法轉譯檔案"};
inline constexpr UiString kInvalidFormatText{"Invalid file format", "文件格式无效", "檔案格式無效"};
inline constexpr UiString kUnknownTypeText{"Unknown file type", "未知的文件类型", "未知的檔案類型"};
inline constexpr UiString kNoSourceFilterText{"Cannot load any source filter", "无法加载任何源滤镜",
                                              "無法載入任何來源濾鏡"};
inline constexpr UiString kUnsupportedStreamText{"Unsupported stream", "不支持的流", "不支援的串流"};
inline constexpr UiString kOutOfMemoryText{"Out of memory", "内存不足", "記憶體不足"};
inline constexpr UiString kInvalidFileNameText{"Invalid file name", "文件名无效", "檔案名稱無效"};
inline constexpr UiString kRenderFailedText{"Failed to render the file", "渲染文件失败", "轉譯檔案失敗"};
inline constexpr UiString kNoGraphText{"Failed to create the filter graph object", "无法创建滤镜图表对象",
                                       "無法建立濾鏡圖表物件"};
inline constexpr UiString kNoInterfacesText{"Failed to query the needed interfaces for playback",
                                            "无法查询播放所需的接口", "無法查詢播放所需的介面"};
inline constexpr UiString kInvalidArgumentText{"Invalid argument", "参数无效", "參數無效"};
// Why a file did not render, after the failure's text.
inline constexpr UiString kFailureWithReasonText{"%1 (%2)", "%1（%2）", "%1（%2）"};
// The reasons begin in lower case because they go inside the parentheses of the pattern above, as
// in "Cannot render the file (no source filter reads it)".
inline constexpr UiString kNoSourceReasonText{"no source filter reads it", "没有能读取它的源滤镜",
                                              "沒有能讀取它的來源濾鏡"};
inline constexpr UiString kNoSplitterReasonText{"no splitter takes its data", "没有能接受其数据的分离器",
                                                "沒有能接受其資料的分離器"};
// This reason is a pattern itself, so its own marker is to be filled before the result goes into
// kFailureWithReasonText. Giving QString's arg both parts in one call keeps a percent sign in the
// first from being taken for a marker.
inline constexpr UiString kNoDecoderReasonText{"no decoder for %1", "没有适用于 %1 的解码器", "沒有適用於 %1 的解碼器"};
// The wording speaks of some streams only, so it suits an open that succeeded in part, not one
// that failed.
inline constexpr UiString kFailedPinsText{"Some streams could not be rendered: %1", "部分流无法渲染：%1",
                                          "部分串流無法轉譯：%1"};
// These kinds are in lower case for use within a sentence; kVideoWordText and kAudioWordText are
// the capitalised forms. The Chinese of both is the same, so a mix-up shows in English only.
inline constexpr UiString kVideoStreamKindText{"video", "视频", "視訊"};
inline constexpr UiString kAudioStreamKindText{"audio", "音频", "音訊"};
inline constexpr UiString kSubtitleStreamKindText{"subtitles", "字幕", "字幕"};
inline constexpr UiString kOtherStreamKindText{"other", "其他", "其他"};
// Two values are needed: 16 and 9 give "Aspect Ratio: 16:9", where both colons are plain text. The
// next text covers the default, which has no numbers to show.
inline constexpr UiString kAspectRatioStatusText{"Aspect Ratio: %1:%2", "纵横比: %1:%2", "長寬比: %1:%2"};
inline constexpr UiString kAspectRatioDefaultStatusText{"Aspect Ratio: Default", "纵横比: 默认", "長寬比: 預設"};
// On and off are whole texts, so neither state is put together from pieces whose order could
// differ between languages.
inline constexpr UiString kD3DFullscreenOnText{"D3D Fullscreen on", "D3D 全屏 开", "D3D 全螢幕 開"};
inline constexpr UiString kD3DFullscreenOffText{"D3D Fullscreen off", "D3D 全屏 关", "D3D 全螢幕 關"};
// Play, Pause and Stop are bare words, while kPlayingText, kPausedText and kStoppedText further
// down describe a state that has been reached. Swapping the two sets changes the meaning.
inline constexpr UiString kPlayStateText{"Play", "播放", "播放"};
inline constexpr UiString kPauseStateText{"Pause", "暂停", "暫停"};
inline constexpr UiString kStopStateText{"Stop", "停止", "停止"};

// Channel and repeat modes, as the tool bar shows them.
inline constexpr UiString kPlayCurrentOnceText{"Play Current File Only Once", "单个播放", "單個播放"};
// The Chinese names of the four repeat modes have four characters each, so a label showing them
// hardly changes its width when the mode changes.
inline constexpr UiString kRepeatFileText{"Repeat Current File", "单个循环", "單個循環"};
inline constexpr UiString kRandomPlaylistText{"Random Playlist", "随机播放", "隨機播放"};
inline constexpr UiString kRepeatPlaylistText{"Repeat Playlist", "列表循环", "清單循環"};

// Streams.
inline constexpr UiString kDisabledStreamText{"Disabled", "禁用", "停用"};
// With a number, 3 gives "Unknown 3"; kUnknownStreamText is the form for when there is none.
inline constexpr UiString kUnknownStreamNumberText{"Unknown %1", "未知 %1", "未知 %1"};
inline constexpr UiString kUnknownStreamText{"Unknown Stream", "未知流", "未知串流"};
inline constexpr UiString kFilterPropertiesItemText{"&Properties...", "属性(&P)...", "內容(&P)..."};
// In a Qt menu, an ampersand inside the name put in for %1 counts as an access key unless it is
// doubled.
inline constexpr UiString kPinPropertiesItemText{"%1 (pin) properties...", "%1 (引脚) 属性...", "%1 (接腳) 內容..."};
// This has neither key nor dots, because an ampersand in a window title is shown as it stands.
inline constexpr UiString kFilterPropertiesTitle{"Properties", "属性", "內容"};
inline constexpr UiString kAudioWordText{"Audio", "音频", "音訊"};
inline constexpr UiString kVideoWordText{"Video", "视频", "視訊"};
inline constexpr UiString kDefaultWordText{"Default", "默认", "預設"};
inline constexpr UiString kReloadSubtitlesText{"&Reload", "重新加载(&R)", "重新載入(&R)"};
inline constexpr UiString kEnableSubtitlesText{"&Enable", "启用(&E)", "啟用(&E)"};
// The wording equals that of kFilterPropertiesItemText, but the constants are separate, so
// changing one leaves the other as it was.
inline constexpr UiString kPropertiesItemText{"&Properties...", "属性(&P)...", "內容(&P)..."};

// What the status label and the on-screen display say.
inline constexpr UiString kPlayingText{"Playing", "正在播放", "正在播放"};
inline constexpr UiString kPausedText{"Paused", "已暂停", "已暫停"};
inline constexpr UiString kStoppedText{"Stopped", "已停止", "已停止"};
inline constexpr UiString kOpeningText{"Opening...", "正在打开...", "正在開啟..."};
inline constexpr UiString kClosingText{"Closing...", "正在关闭...", "正在關閉..."};
// Only %1 is a marker; the percent sign after it stays, so 42 gives "Buffering...(42%)".
inline constexpr UiString kBufferingText{"Buffering...(%1%)", "正在缓冲...(%1%)", "正在緩衝...(%1%)"};
// The space at the end is part of the text in all three languages. It parts the word from what is
// appended, and trimming it would run the two together.
inline constexpr UiString kChapterText{"Chapter ", "章节 ", "章節 "};
// The unit is fixed in the text, so the value has to be in milliseconds: -10 gives "Audio Delay:
// -10ms". A time in 100 ns units is divided by 10,000 first.
inline constexpr UiString kAudioDelayText{"Audio Delay: %1ms", "音频延迟: %1ms", "音訊延遲: %1ms"};
// Shift here and delay in kSubtitleDelayText are two different messages, and the Chinese keeps
// them apart as well.
inline constexpr UiString kSubtitleShiftText{"Sub shift: %1 ms", "字幕平移: %1 ms", "字幕平移: %1 ms"};
inline constexpr UiString kSubtitlesSavedText{"Subtitles saved", "字幕已保存", "字幕已儲存"};
inline constexpr UiString kCannotSaveSubtitlesText{"Cannot save subtitles", "无法保存字幕", "無法儲存字幕"};
inline constexpr UiString kSubtitleDelayText{"Sub delay: %1 ms", "字幕延迟: %1 ms", "字幕延遲: %1 ms"};
// A stream name may contain percent signs of its own. A single arg call does not scan the inserted
// name again, but a second call on the result would.
inline constexpr UiString kAudioStreamOsdText{"Audio : %1", "音频 : %1", "音訊 : %1"};
inline constexpr UiString kSubtitleStreamOsdText{"Subtitle : %1", "字幕 : %1", "字幕 : %1"};
