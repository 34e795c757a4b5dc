/*
 * Holds the wording that the record pane and its recording control show, each text in English,
 * Simplified and Traditional Chinese, in that order. The constants carry all three languages, and
 * `Tr` picks one where a text is used, so a text that is already on screen has to be set again
 * after a change of language. A `%1` is filled in by the caller after that pick, so it has to
 * stand in all three versions.
 */
#pragma once

#include "platform/ui/UiString.h"

// The texts of the record pane and its list of recordings.

inline constexpr UiString kVideoRecordText{"Video Record", "视频录制", "視訊錄製"};
inline constexpr UiString kPlayFileText{"Play File", "播放文件", "播放檔案"};
inline constexpr UiString kDeleteFileText{"Delete File", "删除文件", "刪除檔案"};
/// A file of the list that the trash refused, by its path.
inline constexpr UiString kTrashRefusedText{"%1 cannot be moved to the trash.", "无法将 %1 移到回收站。",
                                            "無法將 %1 移到資源回收筒。"};
inline constexpr UiString kPlayCaptureText{"Play", "播放", "播放"};
inline constexpr UiString kDeleteCaptureText{"Delete", "删除", "刪除"};
inline constexpr UiString kSnapPhotoText{"Snap Photo", "拍照", "拍照"};
inline constexpr UiString kRecordText{"Record", "录制", "錄製"};
// `OnRecordStop` puts this back on the button of `kPauseCommand`, because the one command both
// pauses and continues.
inline constexpr UiString kPauseText{"Pause", "暂停", "暫停"};
inline constexpr UiString kContinueText{"Continue", "继续", "繼續"};
inline constexpr UiString kStopText{"Stop", "停止", "停止"};

inline constexpr UiString kRecordSettingsText{"Record Settings»", "录制设置»", "錄製設定»"};
inline constexpr UiString kRecordVideoText{"Record Video", "录制视频", "錄製視訊"};
inline constexpr UiString kVideoCodecText{"Video Codec: ", "视频编码：", "視訊編碼："};
// `VideoFormatOf` clamps the quality choice to 0..`kHighestQuality` and takes (quality + 1) * 320
// kbit/s: 0 gives 320, and each further step adds 320.
inline constexpr UiString kCodingBitrateText{"Coding bitrate: ", "编码码率：", "編碼位元率："};
inline constexpr UiString kLowBitrateText{"Low bitrate(smaller file)", "低码率（文件较小）", "低位元率（檔案較小）"};
inline constexpr UiString kMediumBitrateText{"Medium bitrate", "中码率", "中位元率"};
inline constexpr UiString kHighBitrateText{"High bitrate(higt quality)", "高码率（高质量）", "高位元率（高品質）"};
inline constexpr UiString kRecordAudioText{"Record Audio(Microphone plugin)", "录制音频（插入麦克风）",
                                           "錄製音訊（插入麥克風）"};
inline constexpr UiString kAudioDeviceText{"Audio Device: ", "音频设备：", "音訊裝置："};
inline constexpr UiString kAudioSourceText{"Audio Source: ", "音频来源：", "音訊來源："};
// Without the system's mix the next two choices do not change the meter's captions:
// `MeterCaptions` returns plain left and right before it looks at them.
inline constexpr UiString kStereoMixText{"Also Record Srereo Mix(Need WIN7 or Later)",
                                         "同时录制立体声混音（需要 WIN7 或更高）",
                                         "同時錄製立體聲混音（需要 WIN7 或更高）"};
inline constexpr UiString kMicMixLeftRightText{"Also Record MIC and Mix as Left Right Channel",
                                               "将麦克风和混音分别录为左右声道", "將麥克風和混音分別錄為左右聲道"};
// Wins over the left and right split when both are set: `MeterCaptions` tests the mute first and
// names the mix on both sides.
inline constexpr UiString kMicMuteText{"Microphone Mute When Record Srereo Mix", "录制立体声混音时麦克风静音",
                                       "錄製立體聲混音時麥克風靜音"};
inline constexpr UiString kRecordOutputText{"Record Outout»", "录制输出»", "錄製輸出»"};
inline constexpr UiString kAudioMeterText{"Audio Meter: ", "音量表：", "音量表："};
inline constexpr UiString kRecordFolderText{"Record Folder: ", "录制文件夹：", "錄製資料夾："};
inline constexpr UiString kChangeFolderText{"Change", "更改", "變更"};
inline constexpr UiString kOpenFolderText{"Open", "打开", "開啟"};
inline constexpr UiString kRecordFileText{"Record File: ", "录制文件：", "錄製檔案："};
inline constexpr UiString kRecordStatusText{"Record Status: ", "录制状态：", "錄製狀態："};
inline constexpr UiString kRecordFileListText{"Record File List:", "录制文件列表：", "錄製檔案清單："};

// Stands only briefly: a start and a pause toggle set `m_lastSeconds` to -1, so the next timer
// tick that knows a frame rate writes the clock over it.
inline constexpr UiString kStatusRecordText{"==>Record", "==>录制", "==>錄製"};
/// While a start waits for its sound device's first sound.
inline constexpr UiString kStatusWaitingForSoundText{"==>Waiting for sound", "==>等待声音", "==>等待聲音"};
inline constexpr UiString kStatusPauseText{"==>Pause", "==>暂停", "==>暫停"};
// Stays on the status line, since `Stop` halts the timer first; also ends a start that was still
// waiting for its sound.
inline constexpr UiString kStatusStopText{"==>Stop", "==>停止", "==>停止"};
inline constexpr UiString kRecordFailedText{"Recording", "录制", "錄製"};
// For a device that fails to open or goes before its first sound; one that opens but stays silent
// gets `kNoSoundCameText`. With video chosen, the recording starts without sound instead.
inline constexpr UiString kAudioOnlyWithoutSoundText{
    "The sound device %1 cannot be opened: a recording of sound alone has nothing to record.",
    "无法打开声音设备 %1：只录声音的录制没有可录的内容。", "無法開啟聲音裝置 %1：只錄聲音的錄製沒有可錄的內容。"};
inline constexpr UiString kPhotoNotSavedText{"The photo could not be saved in %1.", "无法将照片保存到 %1。",
                                             "無法將照片儲存到 %1。"};
inline constexpr UiString kNoPictureForPhotoText{"There is no picture on screen to take a photo of.",
                                                 "屏幕上没有可拍照的画面。", "螢幕上沒有可拍照的畫面。"};
