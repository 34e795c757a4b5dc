/*
 * Holds the slide show's captions, each as one constant in English, Simplified Chinese and
 * Traditional Chinese, in that order. Being inline constants, they last as long as the program, so
 * code may keep a reference to one and translate it again when the language changes.
 */
#pragma once

#include "effects/ImageFileTexts.h"
#include "platform/ui/UiString.h"

inline constexpr UiString kSlideImagesText{"Images", "图片", "圖片"};
inline constexpr UiString kSlideAddFolderText{"Add Folder", "添加文件夹", "新增資料夾"};
inline constexpr UiString kSlidePlayText{"Play", "播放", "播放"};
inline constexpr UiString kSlidePauseText{"Pause", "暂停", "暫停"};
inline constexpr UiString kSlideStopText{"Stop", "停止", "停止"};
inline constexpr UiString kSlideRemoveImageText{"Remove Image", "删除图片", "刪除圖片"};
inline constexpr UiString kSlideEmptyImagesText{"Empty Images", "清空图片", "清空圖片"};
inline constexpr UiString kSlideDownloadAllText{"Download All", "全部下载", "全部下載"};
inline constexpr UiString kSlideShowSettingsText{"Slide Show Settings»", "幻灯片设置»", "幻燈片設定»"};
inline constexpr UiString kImageMovingText{"Image Moving", "图片移动", "圖片移動"};
inline constexpr UiString kTransitionListText{"Transition List»", "过渡列表»", "轉場清單»"};
inline constexpr UiString kDownloadDemoFirstText{"Double click to download demo image first.", "双击先下载演示图片。",
                                                 "雙擊先下載示範圖片。"};
inline constexpr UiString kReallyClearImagesText{"Really want to clear all the files from list?",
                                                 "确实要清除列表中的所有文件吗?", "確定要清除清單中的所有檔案嗎?"};
/* Same wording as kWarningText in TaskTexts.h; the names differ because TaskView.cpp includes both
   headers. */
inline constexpr UiString kSlideWarningText{"Warning", "警告", "警告"};
inline constexpr UiString kLocalImageText{"Local Image", "本地图片", "本機圖片"};
/* The caption of the slide show's group in the task list, which TaskView.cpp hands over
   untranslated so that it can follow the language. */
inline constexpr UiString kSlideShowGroupText{"Slide Show", "幻灯片", "幻燈片"};
inline constexpr UiString kOnLineText{"Online≈", "在线≈", "線上≈"};
inline constexpr UiString kFailText{"Fail", "失败", "失敗"};
inline constexpr UiString kLocalText{"Local√", "本地√", "本機√"};
inline constexpr UiString kDownloadingText{"Down...", "下载中...", "下載中..."};
inline constexpr UiString kRemoveFileText{"Remove File", "删除文件", "刪除檔案"};
