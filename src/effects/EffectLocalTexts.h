/*
 * Holds constant interface texts, each in English, Simplified Chinese and Traditional Chinese, in
 * that order. Being inline, each is one object across the program, so the panel's row table can
 * keep pointers to the captions.
 */
#pragma once

#include "effects/ImageFileTexts.h"
#include "platform/ui/UiString.h"

// The texts of the local effects panel, its lists and the folder panel.

inline constexpr UiString kEffectListText{"Effect List", "特效列表", "特效清單"};
// The panel appends the row count in parentheses.
inline constexpr UiString kLocalEffectsText{"Loacl Effects", "本地特效", "本機特效"};
inline constexpr UiString kEffectSettingsText{"Effect Settings»", "特效设置»", "特效設定»"};
inline constexpr UiString kEffectFileText{"Effect File: ", "特效文件：", "特效檔案："};
inline constexpr UiString kEffectFileAddText{"Add", "添加", "新增"};
inline constexpr UiString kOffsetXText{"Offset X: ", "水平偏移：", "水平偏移："};
inline constexpr UiString kOffsetYText{"Offset Y: ", "垂直偏移：", "垂直偏移："};
inline constexpr UiString kVideoScaleText{"Video Scale: ", "视频缩放：", "視訊縮放："};
inline constexpr UiString kOpacityText{"Opacity: ", "不透明度：", "不透明度："};
// ShowDownloadActivity appends up to five dots to this during a download.
inline constexpr UiString kClickIconText{"Click Icon to Use Effect.", "点击图标使用特效。", "點擊圖示使用特效。"};
// Goes into a Qt file filter, where ";;" separates entries, so no translation may contain it.
inline constexpr UiString kAllFilesText{"All Files (*.*)", "所有文件 (*.*)", "所有檔案 (*.*)"};
inline constexpr UiString kAddEffectText{"Add Effect", "添加特效", "新增特效"};
inline constexpr UiString kDeleteEffectText{"Delete Effect", "删除特效", "刪除特效"};
// Shown beside its icon; the other two tool bar buttons show theirs only as tooltips.
inline constexpr UiString kCancelEffectsText{"Cancel", "取消", "取消"};
inline constexpr UiString kPlayAsMovieText{"Play as Movie File", "作为影片播放", "作為影片播放"};
inline constexpr UiString kResetPlacementText{"Reset", "复位", "重設"};

inline constexpr UiString kLocalStateText{"Local√", "本地√", "本機√"};
inline constexpr UiString kOnlineStateText{"Online≈", "在线≈", "線上≈"};
inline constexpr UiString kFailStateText{"Fail", "失败", "失敗"};
inline constexpr UiString kDownloadingStateText{"Down...", "下载中...", "下載中..."};

inline constexpr UiString kFolderListText{"Folder List", "文件夹列表", "資料夾清單"};
