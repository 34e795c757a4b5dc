#pragma once

// What the navigator says of a disc that it cannot open or read: the closed-state message, and the notices of what
// it played past.

#include "platform/ui/UiString.h"

// Why a disc does not open. %1 is the path that was given.
inline constexpr UiString kDvdImageUnreadableText{"%1 cannot be read", "无法读取 %1", "無法讀取 %1"};
inline constexpr UiString kDvdImageWithoutVideoText{"%1 is no disc image with a VIDEO_TS folder",
                                                    "%1 不是带有 VIDEO_TS 文件夹的光盘映像",
                                                    "%1 不是含有 VIDEO_TS 資料夾的光碟映像"};
/// %2 is the folder in the user's data folder.
inline constexpr UiString kDvdImageNotUnpackedText{"The VIDEO_TS folder of %1 cannot be unpacked into %2",
                                                   "无法将 %1 的 VIDEO_TS 文件夹解开到 %2",
                                                   "無法將 %1 的 VIDEO_TS 資料夾解開到 %2"};
inline constexpr UiString kDvdNoDriveText{"No DVD drive was found", "找不到 DVD 光驱", "找不到 DVD 光碟機"};
inline constexpr UiString kDvdPathMissingText{"%1 does not exist", "%1 不存在", "%1 不存在"};
inline constexpr UiString kDvdNoVideoFolderText{"%1 holds no VIDEO_TS folder with a VIDEO_TS.IFO",
                                                "%1 中没有带 VIDEO_TS.IFO 的 VIDEO_TS 文件夹",
                                                "%1 中沒有含 VIDEO_TS.IFO 的 VIDEO_TS 資料夾"};
inline constexpr UiString kDvdManagerUnreadableText{"VIDEO_TS.IFO of %1 cannot be read", "无法读取 %1 的 VIDEO_TS.IFO",
                                                    "無法讀取 %1 的 VIDEO_TS.IFO"};
/// %2 is what was found damaged.
inline constexpr UiString kDvdNotPlayableText{"%1 cannot be played: %2", "无法播放 %1：%2", "無法播放 %1：%2"};
inline constexpr UiString kDvdNothingReadableText{"The disc's menus and titles cannot be read",
                                                  "无法读取光盘的菜单和标题", "無法讀取光碟的選單和標題"};

// What the check of the information files finds damaged. %1 is the file's name without its extension, %2 IFO or BUP.
inline constexpr UiString kDvdTablesBeyondEndText{"%1.%2 points beyond its end, or counts more than its tables hold",
                                                  "%1.%2 指向文件末尾之外，或其计数超出表的容量",
                                                  "%1.%2 指向檔案結尾之外，或其計數超出表的容量"};
inline constexpr UiString kDvdManagerDamagedText{
    "VIDEO_TS.IFO has no titles, no first chain to play, or program chains without their cells",
    "VIDEO_TS.IFO 没有标题、没有首先播放的节目链，或有节目链缺少其单元",
    "VIDEO_TS.IFO 沒有標題、沒有首先播放的節目鏈，或有節目鏈缺少其單元"};
/// %1 is the file's name with its final dot, such as "VTS_02_0.".
inline constexpr UiString kDvdTitleSetUnreadableText{"%1IFO cannot be read whole: its titles and menus do not play",
                                                     "无法完整读取 %1IFO：其标题和菜单无法播放",
                                                     "無法完整讀取 %1IFO：其標題和選單無法播放"};
inline constexpr UiString kDvdManagerCommandsText{"VIDEO_TS.IFO has commands that lead where its program cannot go",
                                                  "VIDEO_TS.IFO 中有命令通向其程序无法到达之处",
                                                  "VIDEO_TS.IFO 中有命令通往其程式無法到達之處"};
/// %1 is the title set's number, two digits.
inline constexpr UiString kDvdTitleSetDamagedText{
    "VTS_%1_0.IFO does not lead to each of its titles, has program chains without their cells, or commands that lead "
    "where its program cannot go: its titles and menus do not play",
    "VTS_%1_0.IFO 未通向其每个标题、有节目链缺少其单元，或有命令通向其程序无法到达之处：其标题和菜单无法播放",
    "VTS_%1_0.IFO 未通往其每個標題、有節目鏈缺少其單元，或有命令通往其程式無法到達之處：其標題和選單無法播放"};

// What happens while the disc plays.
inline constexpr UiString kDvdProgramLoopsText{"The disc's program runs in a circle without pictures",
                                               "光盘的程序在无画面的循环中运行", "光碟的程式在無畫面的迴圈中執行"};
/// %1 is the reader's own words.
inline constexpr UiString kDvdReadFailedText{"The disc cannot be read here: %1", "光盘此处无法读取：%1",
                                             "光碟此處無法讀取：%1"};
inline constexpr UiString kDvdCommandFailedText{"A command failed: %1", "命令失败：%1", "命令失敗：%1"};
inline constexpr UiString kDvdTitleUnreachableText{
    "Title %1 cannot be played: its title set's tables do not lead to it", "无法播放标题 %1：其标题集的表未通向它",
    "無法播放標題 %1：其標題集的表未通往它"};
inline constexpr UiString kDvdButtonUnsafeText{"Button %1 leads where the disc's program cannot go",
                                               "按钮 %1 通向光盘程序无法到达之处", "按鈕 %1 通往光碟程式無法到達之處"};
