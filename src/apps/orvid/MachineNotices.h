#pragma once

#include "platform/base/Notice.h"
#include "platform/ui/UiString.h"

/// Said when the render device cannot start: the film's own renderer still shows the picture, but nothing that the
/// mixer draws (subtitles, lyrics, effects) appears, and the camera and the recorder get no picture.
inline constexpr UiString kNoOpenGlNotice{
    "OpenGL 3.3 is not available: films play without subtitles, and lyrics, effects, the virtual camera and "
    "recordings have no picture.",
    "OpenGL 3.3 不可用：影片可以播放，但没有字幕；歌词、特效、虚拟摄像头和录像都没有画面。",
    "OpenGL 3.3 無法使用：影片可以播放，但沒有字幕；歌詞、特效、虛擬攝影機和錄影都沒有畫面。"};
inline constexpr UiString kNoSoundDeviceNotice{"No sound device is available. Playback continues without sound.",
                                               "没有可用的声音设备。播放继续，但没有声音。",
                                               "沒有可用的聲音裝置。播放繼續，但沒有聲音。"};

/// The words for what the machine lacks, in the interface language. Callable from any thread.
QString MachineLackText(MachineLack lack);
