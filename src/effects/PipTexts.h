/*
 * Defines the wording of the picture-in-picture panel as compile-time constants, each holding the
 * English, the Simplified Chinese and the Traditional Chinese text in that order. The order is
 * positional, so a swapped pair would compile and show the wrong language. Being inline, the
 * constants can be included by several source files without clashing at link time. Labels that a
 * value follows end in a colon: the English ones add a space, the Chinese ones use the full-width
 * colon without one.
 */
#pragma once

#include "platform/ui/UiString.h"

// The texts of the picture-in-picture panel.

inline constexpr UiString kPictureInPictureText{"Picture in Picture", "画中画", "子母畫面"};
inline constexpr UiString kChannelBitmapText{"Channel Bitmap", "通道图", "通道圖"};
inline constexpr UiString kBackgroundMovieText{"Background Movie", "背景影片", "背景影片"};
inline constexpr UiString kForegroundMovieText{"Foreground Movie", "前景影片", "前景影片"};
inline constexpr UiString kPipCameraText{"Camera: ", "摄像头：", "攝影機："};
inline constexpr UiString kPipApplyText{"Apply", "应用", "套用"};
inline constexpr UiString kPipPlayText{"Play", "播放", "播放"};
inline constexpr UiString kPipPauseText{"Pause", "暂停", "暫停"};
inline constexpr UiString kPipCloseText{"Close", "关闭", "關閉"};

// The start, countdown and stop texts below repeat this caption in square brackets without the
// "»", in each language, so a change of wording here has to be made there too.
inline constexpr UiString kPipDeductionText{"PIP Deduction»", "画中画抠像»", "子母畫面去背»"};
inline constexpr UiString kKxThresholdText{"KX Threshold: ", "抠像阈值：", "去背臨界值："};
inline constexpr UiString kBorderThresholdText{"Border Threshold: ", "边缘阈值：", "邊緣臨界值："};
inline constexpr UiString kPipSettingsText{"PIP Settings»", "画中画设置»", "子母畫面設定»"};
inline constexpr UiString kDynamicBackgroundText{"Dynamic PIP Background", "动态画中画背景", "動態子母畫面背景"};
inline constexpr UiString kEffectOverPipText{"Effect Over PIP", "特效在画中画之上", "特效在子母畫面之上"};
inline constexpr UiString kOpenAtStartText{"Open PIP Camera(When App Start)", "启动时打开画中画摄像头",
                                           "啟動時開啟子母畫面攝影機"};
inline constexpr UiString kChannelFileText{"Channel File: ", "通道文件：", "通道檔案："};
inline constexpr UiString kAddText{"Add", "添加", "新增"};
inline constexpr UiString kChannelSmoothText{"Channel Smooth: ", "通道平滑：", "通道平滑："};
inline constexpr UiString kPipOffsetXText{"Offset X: ", "水平偏移：", "水平位移："};
inline constexpr UiString kPipOffsetYText{"Offset Y: ", "垂直偏移：", "垂直位移："};
inline constexpr UiString kPipVideoScaleText{"Video Scale: ", "视频缩放：", "影像縮放："};
inline constexpr UiString kCenterText{"Center", "居中", "置中"};
inline constexpr UiString kOpacityText{"Opacity: ", "不透明度：", "不透明度："};
inline constexpr UiString kMovieVolumeText{"Movie Volume: ", "影片音量：", "影片音量："};
inline constexpr UiString kFileListText{"File List", "文件列表", "檔案清單"};
inline constexpr UiString kFunctionText{"Function: ", "功能：", "功能："};
inline constexpr UiString kResetAllText{"Restore all settings", "恢复全部设置", "還原全部設定"};

// The three seconds are part of the wording in each language, unlike the countdown text, which
// takes its number through %1.
inline constexpr UiString kDeductionStartText{
    "After clicking on here,leave the camera view immediately,3s later to start using [PIP Deduction]",
    "点击此处后请立即离开摄像头画面，3秒后开始使用[画中画抠像]",
    "點擊此處後請立即離開攝影機畫面，3秒後開始使用[子母畫面去背]"};
// %1 is the marker that QString::arg fills: with 3, the English text reads "starts in 3 s". A
// translation must keep it, or its number is not shown.
inline constexpr UiString kDeductionCountText{"Leave the camera view: [PIP Deduction] starts in %1 s",
                                              "请离开摄像头画面：[画中画抠像]将在%1秒后开始",
                                              "請離開攝影機畫面：[子母畫面去背]將在%1秒後開始"};
inline constexpr UiString kDeductionStopText{"Stop using [PIP Deduction]", "停止使用[画中画抠像]",
                                             "停止使用[子母畫面去背]"};
inline constexpr UiString kCameraFailedText{
    "Open the camera failed, \nPlease check for proper installation and has not been occupied by other software!",
    "打开摄像头失败，\n请检查是否正确安装，以及是否被其他软件占用！",
    "開啟攝影機失敗，\n請檢查是否正確安裝，以及是否被其他軟體佔用！"};
// %1 stands inside each language's own quotation marks, so the value filled in needs none.
inline constexpr UiString kPipFilmBrokeText{
    "The picture-in-picture film \"%1\" could not be played on, and was closed.",
    "画中画影片“%1”无法继续播放，已关闭。", "子母畫面影片「%1」無法繼續播放，已關閉。"};

// This text carries its pattern in parentheses, the form of a Qt file dialog filter; the four
// names below have none.
inline constexpr UiString kMediaFilesText{"Media Files (*.*)", "媒体文件 (*.*)", "媒體檔案 (*.*)"};
inline constexpr UiString kVideoFilesText{"Video Files", "视频文件", "視訊檔案"};
inline constexpr UiString kPipImageFilesText{"Image Files", "图像文件", "影像檔案"};
inline constexpr UiString kAudioFilesText{"Audio Files", "音频文件", "音訊檔案"};
inline constexpr UiString kMidiFilesText{"MIDI Files", "MIDI文件", "MIDI檔案"};
