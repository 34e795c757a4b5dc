/*
 * Holds each text as a constant in English, simplified Chinese and traditional Chinese, in that
 * order. Some texts carry more than wording: a key in brackets, a placeholder, or a name used in
 * the profile, and these parts have to stay in step with the code that relies on them.
 */
#pragma once

#include "platform/ui/UiString.h"

// The texts of the screen-capture pane, its capture frame and its finder strip.

inline constexpr UiString kScreenCaptureText{"Screen Capture", "屏幕捕捉", "螢幕擷取"};
inline constexpr UiString kStartCaptureText{"Start Capture", "开始捕捉", "開始擷取"};
// The key in brackets is plain text, repeated in all three languages, so a change of key has to be
// made here by hand.
inline constexpr UiString kStopCaptureText{"Stop Capture(ESC)", "停止捕捉(ESC)", "停止擷取(ESC)"};
inline constexpr UiString kScreenPhotoText{"Photo(F8)", "拍照(F8)", "拍照(F8)"};
inline constexpr UiString kDrawStartStopText{"Draw Start/Stop(F12)", "开始/停止画图(F12)", "開始/停止畫圖(F12)"};
// The pane can put the key of a recording caption on a line of its own where the row is narrow, so
// these texts hold the name first and the key in brackets after it.
inline constexpr UiString kScreenRecordText{"Record(F9)", "录制(F9)", "錄製(F9)"};
inline constexpr UiString kScreenPauseText{"Pause(F10)", "暂停(F10)", "暫停(F10)"};
// Shares F10 with the pause text, as one command toggles between the two states.
inline constexpr UiString kScreenContinueText{"Continue(F10)", "继续(F10)", "繼續(F10)"};
inline constexpr UiString kScreenStopText{"Stop(F11)", "停止(F11)", "停止(F11)"};
inline constexpr UiString kNoDisplayText{"The screen cannot be captured here: there is no X display.",
                                         "此处无法捕捉屏幕：没有 X 显示。", "此處無法擷取螢幕：沒有 X 顯示。"};

inline constexpr UiString kCursorSettingsText{"Cursor Settings»", "光标设置»", "游標設定»"};
inline constexpr UiString kHideCursorText{"Hide Cursor", "隐藏光标", "隱藏游標"};
inline constexpr UiString kCursorStyleText{"Cursor Style: ", "光标样式：", "游標樣式："};
inline constexpr UiString kHilightCursorText{"Hilight Cursor", "突出显示光标", "突顯游標"};
inline constexpr UiString kHilightColorText{"Hilight Color: ", "突出颜色：", "突顯顏色："};
inline constexpr UiString kHilightSizeText{"Hilight Size: ", "突出大小：", "突顯大小："};
inline constexpr UiString kDrawSettingsText{"Draw Settings»", "画图设置»", "畫圖設定»"};
inline constexpr UiString kDrawStyleText{"Draw Style: ", "画图样式：", "畫圖樣式："};
// Also the profile's value name for the drawing colour, in the interface's language. After a
// change to any character here, the colon and the trailing space included, a colour stored under
// the old text is no longer found and reads as 0, black.
inline constexpr UiString kDrawColorText{"Draw Color: ", "画图颜色：", "畫圖顏色："};
inline constexpr UiString kDrawLineWidthText{"Draw Line Width: ", "线条宽度：", "線條寬度："};
inline constexpr UiString kCaptureSettingsText{"Capture Settings»", "捕捉设置»", "擷取設定»"};
inline constexpr UiString kCaptureAreaText{"Capture Area: ", "捕捉区域：", "擷取區域："};
// The two area modes: 0 is the client area, 1 the window with its frame.
inline constexpr UiString kClientAreaText{"Client Area", "客户区", "工作區"};
inline constexpr UiString kWindowAreaText{"Window Area", "窗口区", "視窗區"};
inline constexpr UiString kCaptureSizeText{"Capture Size: ", "捕捉大小：", "擷取大小："};
// Names index 0 of the capture sizes, which is taken as index 2, 176 by 144.
inline constexpr UiString kDefaultSizeText{"Default", "默认", "預設"};
inline constexpr UiString kEnableRelayText{"Enable Relay Function", "启用转播功能", "啟用轉播功能"};
inline constexpr UiString kHideCaptureBoxText{"Hide Capture Box", "隐藏捕捉框", "隱藏擷取框"};
inline constexpr UiString kMoveByCursorText{"Capture Box Move by Cursor", "捕捉框跟随光标", "擷取框跟隨游標"};

// The colour names stand in the order of `kScreenColours`, black at 0 to red at 7; the highlight's
// default, 5, is yellow.
inline constexpr UiString kBlackColourText{"Black", "黑色", "黑色"};
inline constexpr UiString kBlueColourText{"Blue", "蓝色", "藍色"};
inline constexpr UiString kCyanColourText{"Cyan", "青色", "青色"};
inline constexpr UiString kGreenColourText{"Green", "绿色", "綠色"};
inline constexpr UiString kMagentaColourText{"Magenta", "洋红", "洋紅"};
inline constexpr UiString kYellowColourText{"Yellow", "黄色", "黃色"};
inline constexpr UiString kWhiteColourText{"White", "白色", "白色"};
inline constexpr UiString kRedColourText{"Red", "红色", "紅色"};

// The literals are joined as they stand, so the space that ends the first English piece keeps
// "window" and "and" apart.
inline constexpr UiString kFinderHelpText{
    "Search for a window by pressing the left-mouse button on the right Finder Tool and then dragging it over a window "
    "and then releasing the mouse button to select the window.",
    "在右边的查找工具上按下鼠标左键，拖到一个窗口上再松开鼠标，即可选中该窗口。",
    "在右邊的尋找工具上按下滑鼠左鍵，拖到一個視窗上再放開滑鼠，即可選取該視窗。"};
inline constexpr UiString kPreviewText{"Preview", "预览", "預覽"};

// Every language needs both placeholders: filled with 320 and 240, the English text reads "Drag
// Here(320x240)".
inline constexpr UiString kDragHereText{"Drag Here(%1x%2)", "拖动此处(%1x%2)", "拖曳此處(%1x%2)"};
// The frame's own captions are short and name no keys, unlike those of the pane.
inline constexpr UiString kFrameRecordText{"Record", "录制", "錄製"};
inline constexpr UiString kFramePauseText{"Pause", "暂停", "暫停"};
inline constexpr UiString kFrameStopText{"Stop", "停止", "停止"};
inline constexpr UiString kFramePhotoText{"Photo", "拍照", "拍照"};
inline constexpr UiString kFrameHideText{"Hide", "隐藏", "隱藏"};
