/*
 * Holds the wording of the skin's windows and menus, each text in English, Simplified Chinese and
 * Traditional Chinese, in that order. The top bar and the splash take their texts from here.
 */
#pragma once

#include "platform/ui/UiString.h"

inline constexpr UiString kMinimizeText{"Minimize", "最小化", "最小化"};
inline constexpr UiString kCloseText{"Close", "关闭", "關閉"};
inline constexpr UiString kOpenMenuText{"Open", "打开", "開啟"};
inline constexpr UiString kOpenFileMenuText{"Open File...", "打开文件...", "開啟檔案..."};
inline constexpr UiString kOpenDiscTopbarText{"Open Disc", "打开光盘", "開啟光碟"};
/* `%1` is the place of a value put in later, so every translation has to keep it. */
inline constexpr UiString kAboutTitleText{"About %1", "关于 %1", "關於 %1"};
inline constexpr UiString kAboutOkText{"OK", "确定", "確定"};
/* Neighbouring literals join into one string; the commas alone part the languages. */
inline constexpr UiString kAboutBodyText{
    "A karaoke and video-effects player: its own splitters, decoders and subtitle engine, vocal removal, mixing of "
    "pictures and a virtual camera.",
    "卡拉OK与视频特效播放器：自有的分离器、解码器和字幕引擎，去除人声，画面混合与虚拟摄像头。",
    "卡拉OK與視訊特效播放器：自有的分離器、解碼器和字幕引擎，去除人聲，畫面混合與虛擬攝影機。"};
inline constexpr UiString kAboutBuiltWithText{"Built with Qt %1 and FFmpeg's libraries.",
                                              "使用 Qt %1 与 FFmpeg 库构建。", "使用 Qt %1 與 FFmpeg 函式庫建置。"};
inline constexpr UiString kAboutMenuText{"About Melodra...", "关于 Melodra...", "關於 Melodra..."};
inline constexpr UiString kUsageMenuText{"Command-Line Switches...", "命令行参数...", "命令列參數..."};
inline constexpr UiString kHomePageMenuText{"Home Page", "主页", "首頁"};
inline constexpr UiString kStartingText{"Starting...", "正在启动...", "正在啟動..."};
