/*
 * Holds captions and questions in English, Simplified Chinese and Traditional Chinese, in that
 * order, as constants that last as long as the program. Some do more than label: one is compared
 * with entries' captions, and others carry a %1 to be filled in.
 */
#pragma once

#include "platform/ui/UiString.h"

// The texts of the right bar, its task list and its playlist panel.

inline constexpr UiString kPlayListText{"Play List", "播放列表", "播放清單"};
inline constexpr UiString kMyCameraText{"My Camera", "我的摄像头", "我的攝影機"};
inline constexpr UiString kKtvSettingsText{"Ktv Settings", "KTV设置", "KTV設定"};
// TaskView.cpp recognises the blank entry by comparing its caption with this text, ignoring case.
// The comparison uses the current language, so a change of wording here also changes which entries
// can be closed or get the icon with the plus.
inline constexpr UiString kNewItemText{"New Item", "新建项", "新增項目"};
inline constexpr UiString kTaskListText{"Task List", "任务列表", "工作清單"};
inline constexpr UiString kShowHideTaskBarText{"Show/Hide Task bar", "显示/隐藏任务栏", "顯示/隱藏工作列"};
// QString::arg puts the entry's caption in place of %1, so each translation must keep the mark.
inline constexpr UiString kReallyCloseItemText{"Really want to close item(%1)?", "确实要关闭项（%1）吗？",
                                               "確定要關閉項目（%1）嗎？"};
// Here %1 is the name that was typed and refused, not the caption that the entry keeps.
inline constexpr UiString kNameRefusedText{"\"%1\" cannot name a playlist: it is taken, or holds a path.",
                                           "“%1”不能用作播放列表名：名称已被使用，或含有路径。",
                                           "「%1」不能作為播放清單名稱：名稱已被使用，或含有路徑。"};
inline constexpr UiString kWarningText{"Warning", "警告", "警告"};
inline constexpr UiString kReallyClearText{"Really want to clear all the files from list?",
                                           "确实要清除列表中的所有文件吗？", "確定要清除清單中的所有檔案嗎？"};

inline constexpr UiString kMovieText{"Movie", "影片", "影片"};
inline constexpr UiString kRemoveText{"Remove", "移除", "移除"};
inline constexpr UiString kEmptyPlaylistText{"Empty Playlist", "清空播放列表", "清空播放清單"};
inline constexpr UiString kVideoRepeatText{"Video Repeat", "循环方式", "循環方式"};
inline constexpr UiString kAudioChannelText{"Audio Channel", "声道", "聲道"};
inline constexpr UiString kPlayText{"Play", "播放", "播放"};
inline constexpr UiString kMarkPointText{"Add Current Movie Position to Playlist", "将当前影片位置加入播放列表",
                                         "將目前影片位置加入播放清單"};
inline constexpr UiString kUpdateThumbnailText{"Update Current Playing Video File Thumbnail",
                                               "更新当前播放视频的缩略图", "更新目前播放影片的縮圖"};
inline constexpr UiString kDefaultChannelText{"Default", "默认", "預設"};
inline constexpr UiString kPlayOnceText{"Play Only Once", "只播放一次", "只播放一次"};
inline constexpr UiString kRepeatCurrentText{"Repeat Current Play", "单曲循环", "單曲循環"};
inline constexpr UiString kRandomPlayText{"Random Play", "随机播放", "隨機播放"};
inline constexpr UiString kLoopPlaylistText{"Loop Play List", "列表循环", "清單循環"};
