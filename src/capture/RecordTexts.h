/*
 * Holds a recording's messages and short labels as compile-time constants, each in English,
 * Simplified Chinese and Traditional Chinese, in that order. %1 and %2 mark where a value goes in,
 * and the three texts of a constant use the same markers, so a marker added or dropped in one must
 * change in all three. The wording tells apart what stops a recording, what it outlasts with less
 * sound, and what leaves nothing recorded.
 */
#pragma once

#include "platform/ui/UiString.h"

inline constexpr UiString kCannotWriteRecordingText{"The recording cannot be written to %1: %2",
                                                    "无法将录制写入 %1：%2", "無法將錄製寫入 %1：%2"};
/* A clause without capital, full stop or marker, so that it can stand as the reason within a
   longer message, as after the colon of the text above. */
inline constexpr UiString kRecordingInUseText{"another recording is writing to it", "另一个录制正在写入它",
                                              "另一個錄製正在寫入它"};
/* %1 is what was being written and %2 the reason, which stands in brackets and so should be a
   short phrase. */
inline constexpr UiString kWriteFailedText{
    "Recording stopped: %1 could not be written (%2). What was recorded is kept.",
    "录制已停止：无法写入 %1（%2）。已录制的内容已保留。", "錄製已停止：無法寫入 %1（%2）。已錄製的內容已保留。"};
inline constexpr UiString kNoVideoEncoderText{"The video encoder for %1 cannot be opened.",
                                              "无法打开 %1 的视频编码器。", "無法開啟 %1 的視訊編碼器。"};
inline constexpr UiString kNoAudioEncoderText{"The audio encoder for %1 cannot be opened.",
                                              "无法打开 %1 的音频编码器。", "無法開啟 %1 的音訊編碼器。"};
inline constexpr UiString kEncodeFailedText{"Recording stopped: the encoder failed on %1.",
                                            "录制已停止：编码器在处理 %1 时出错。",
                                            "錄製已停止：編碼器在處理 %1 時出錯。"};
inline constexpr UiString kDisplayDepthText{"Unsupported Display Settings(16-bit or higher needed)",
                                            "不支持的显示设置（需要 16 位或更高）",
                                            "不支援的顯示設定（需要 16 位元或更高）"};
inline constexpr UiString kFrameTooLargeText{
    "Recording stopped: a frame came that is too large for %1. What was recorded is kept.",
    "录制已停止：收到的一帧对 %1 来说过大。已录制的内容已保留。",
    "錄製已停止：收到的一幀對 %1 來說過大。已錄製的內容已保留。"};
/* Told apart from the next text by its cause: here the recording has nothing that the kind of file
   can hold, there a picture was expected and none arrived. */
inline constexpr UiString kNothingToKeepText{
    "Nothing can be recorded into %1: the recording has neither a picture nor sound that this kind keeps.",
    "无法录制到 %1：录制既没有画面，也没有这种文件能保存的声音。",
    "無法錄製到 %1：錄製既沒有畫面，也沒有這種檔案能保存的聲音。"};
inline constexpr UiString kNoPictureText{"Nothing was recorded into %1: no picture reached the recording.",
                                         "%1 中没有录制任何内容：录制没有收到画面。",
                                         "%1 中沒有錄製任何內容：錄製沒有收到畫面。"};
inline constexpr UiString kNothingKeptText{"This kind of recording keeps no file.", "这种录制不保存文件。",
                                           "這種錄製不保存檔案。"};
/* One text for two causes, so it fits whichever limit was met. The English is two literals that
   the compiler joins; a comma between them would shift each language by one place. */
inline constexpr UiString kDiskLimitText{
    "Recording stopped: the disk is nearly full, or %1 has reached the largest size of its kind. What was recorded is "
    "kept.",
    "录制已停止：磁盘空间将满，或 %1 已达到这种文件的最大大小。已录制的内容已保留。",
    "錄製已停止：磁碟空間將滿，或 %1 已達到這種檔案的最大大小。已錄製的內容已保留。"};
inline constexpr UiString kNoSoundDeviceText{
    "The sound device %1 cannot be opened: the picture is recorded without sound.",
    "无法打开声音设备 %1：只录制画面，没有声音。", "無法開啟聲音裝置 %1：只錄製畫面，沒有聲音。"};
/* Here the device gave nothing though the text does not say that opening failed, and the picture
   still goes on; the next text is for when no picture is left to record either. */
inline constexpr UiString kSilentSoundDeviceText{
    "The sound device %1 gave no sound: the picture is recorded without sound.",
    "声音设备 %1 没有提供声音：只录制画面，没有声音。", "聲音裝置 %1 沒有提供聲音：只錄製畫面，沒有聲音。"};
inline constexpr UiString kNoSoundCameText{"The sound device %1 gave no sound: nothing was recorded.",
                                           "声音设备 %1 没有提供声音：没有录制任何内容。",
                                           "聲音裝置 %1 沒有提供聲音：沒有錄製任何內容。"};
inline constexpr UiString kSystemMixLostText{
    "The system mix stopped delivering: the recording goes on with the microphone alone.",
    "系统混音已停止提供声音：录制继续，只有麦克风的声音。", "系統混音已停止提供聲音：錄製繼續，只有麥克風的聲音。"};
/* For a mix that could not be had at all, where the text above is for one that stopped midway;
   both leave the microphone recording. */
inline constexpr UiString kSystemMixMissingText{
    "The system mix cannot be recorded: there is no sound server, or it has no default output. The recording goes on "
    "with the microphone alone.",
    "无法录制系统混音：没有声音服务器，或它没有默认输出。录制继续，只有麦克风的声音。",
    "無法錄製系統混音：沒有聲音伺服器，或它沒有預設輸出。錄製繼續，只有麥克風的聲音。"};
/* Unlike the loss of the system mix, this one ends the recording. */
inline constexpr UiString kSoundDeviceLostText{
    "The sound device %1 stopped delivering: the recording was stopped, and what was recorded is kept.",
    "声音设备 %1 已停止提供声音：录制已停止，已录制的内容已保留。",
    "聲音裝置 %1 已停止提供聲音：錄製已停止，已錄製的內容已保留。"};
inline constexpr UiString kNoRecorderText{"The recording could not be started.", "无法开始录制。", "無法開始錄製。"};

inline constexpr UiString kMicrophoneText{"Mic", "麦克", "麥克"};
inline constexpr UiString kSystemMixText{"Mix", "混音", "混音"};
inline constexpr UiString kLeftText{"L", "左", "左"};
inline constexpr UiString kRightText{"R", "右", "右"};
