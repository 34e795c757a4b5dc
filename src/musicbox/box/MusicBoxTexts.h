/*
 * Keeps the wording of the music box as constants with three forms each: English, simplified
 * Chinese and traditional Chinese. Code passes a constant to Tr when it needs the text, or
 * registers it with LanguageTexts for a widget that stays on screen. Where a form holds %1, the
 * caller fills it with arg after Tr, so the placeholder has to be present in all three forms.
 */
#pragma once

#include "platform/ui/UiString.h"

// The texts of the music box window, its song lists and its category tree.

inline constexpr UiString kSongLocalText{"Local√", "本地√", "本機√"};
inline constexpr UiString kSongOnlineText{"Online≈", "在线≈", "線上≈"};
inline constexpr UiString kSongDownText{"Down...", "下载...", "下載..."};
// Shown for a row outside the array, and for a song in none of the online, requested or local
// states that has no status text of its own.
inline constexpr UiString kSongUnavailableText{"N/A...", "无...", "無..."};
inline constexpr UiString kTitleColumnText{"Title", "标题", "標題"};
inline constexpr UiString kArtistColumnText{"Aritist", "歌手", "歌手"};
inline constexpr UiString kStatusColumnText{"Status", "状态", "狀態"};

inline constexpr UiString kCheckAllText{"Check All", "全选", "全選"};
inline constexpr UiString kAddFileText{"Add File", "添加文件", "新增檔案"};
inline constexpr UiString kRemoveFromListText{"Remove From List", "从列表删除", "從清單移除"};
inline constexpr UiString kEmptyListText{"Empty List", "清空列表", "清空清單"};
inline constexpr UiString kCloseSongText{"Close", "关闭", "關閉"};
inline constexpr UiString kAddToText{"Add to...", "添加到...", "加入到..."};
inline constexpr UiString kLyricsText{"Lyrics", "歌词", "歌詞"};
inline constexpr UiString kPauseP2PText{"Pause P2P", "暂停P2P", "暫停P2P"};
inline constexpr UiString kListTabText{"List", "列表", "清單"};
inline constexpr UiString kWaitPleaseText{"Wait Please...", "请稍候...", "請稍候..."};
inline constexpr UiString kSongsDialogText{"Songs", "歌曲", "歌曲"};
// Only the label in front differs between the languages; a change to the patterns has to be made
// in all three forms.
inline constexpr UiString kAudioFilesFilterText{
    "Audio Files (*.wma; *.wav; *.mpa; *.mp2; *.mp3; *.au; *.aif; *.aiff; *.snd)",
    "音频文件 (*.wma; *.wav; *.mpa; *.mp2; *.mp3; *.au; *.aif; *.aiff; *.snd)",
    "音訊檔案 (*.wma; *.wav; *.mpa; *.mp2; *.mp3; *.au; *.aif; *.aiff; *.snd)"};
inline constexpr UiString kAllFilesFilterText{"All Files (*.*)", "所有文件 (*.*)", "所有檔案 (*.*)"};

inline constexpr UiString kPlaySongTipText{"Play", "播放", "播放"};
inline constexpr UiString kSearchArtistTipText{"Search", "搜索", "搜尋"};
inline constexpr UiString kAutoRecordText{"Auto Record", "自动录制", "自動錄製"};
inline constexpr UiString kCopyNameText{"Copy Name『%1』to clipboard", "复制歌名『%1』到剪贴板",
                                        "複製歌名『%1』到剪貼簿"};
inline constexpr UiString kCopyArtistText{"Copy Artist『%1』to clipboard", "复制歌手『%1』到剪贴板",
                                          "複製歌手『%1』到剪貼簿"};
// %1 is the name of the list that is about to lose its songs, not a number of items.
inline constexpr UiString kReallyDeleteItemsText{"Really want to delete items(%1)?", "确实要删除（%1）的所有歌曲吗？",
                                                 "確定要刪除（%1）的所有歌曲嗎？"};
inline constexpr UiString kReallyCloseListText{"Really want to close item(%1)?", "确实要关闭项（%1）吗？",
                                               "確定要關閉項目（%1）嗎？"};
inline constexpr UiString kMusicBoxWarningText{"Warning", "警告", "警告"};
// MakeRecordingTitle puts this before the arrow and the singer's name. The finished title is cut
// to 64 characters, so a longer word here leaves less room for the name.
inline constexpr UiString kSingerText{"Singer", "演唱", "演唱"};

inline constexpr UiString kMyFavoritesText{"My Favorites»", "我的收藏»", "我的收藏»"};
inline constexpr UiString kDefaultListText{"Default", "默认", "預設"};
inline constexpr UiString kMusicCategoriesText{"Music Categories»", "音乐分类»", "音樂分類»"};
inline constexpr UiString kArtistCategoriesText{"Arist Categories»", "歌手分类»", "歌手分類»"};
inline constexpr UiString kSearchResultText{"Search Result»", "搜索结果»", "搜尋結果»"};
inline constexpr UiString kMusicPlayerGroupText{"Music Player»", "音乐播放器»", "音樂播放器»"};
inline constexpr UiString kNewListText{"New Item", "新建项", "新增項目"};
inline constexpr UiString kMusicWorldText{"Music World", "音乐天地", "音樂天地"};
/// The menu of an item in a task panel, here and in the right bar.
inline constexpr UiString kCloseItemText{"Close Item", "关闭项", "關閉項目"};
inline constexpr UiString kRenameItemText{"Rename Item", "重命名项", "重新命名項目"};
inline constexpr UiString kMusicBoxTabText{"Music Box(New)", "音乐盒(新)", "音樂盒(新)"};
// The search button widens to fit this text and the field beside it gives up the space.
inline constexpr UiString kMusicSearchText{"Search", "搜索", "搜尋"};
inline constexpr UiString kMusicSearchTipText{"Search songs by title or artist", "按歌名或歌手搜索歌曲",
                                              "按歌名或歌手搜尋歌曲"};
