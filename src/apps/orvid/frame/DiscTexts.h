#pragma once

// The texts of discs and capture devices: their menus, notes and failures, and the names of what a disc holds.

#include "platform/graph/Dvd.h"
#include "platform/ui/UiString.h"

// Menus.
inline constexpr UiString kOpenDvdText{"Open &DVD...", "打开 DVD(&D)...", "開啟 DVD(&D)..."};
inline constexpr UiString kTitleMenuText{"Title Menu", "标题菜单", "標題選單"};
inline constexpr UiString kRootMenuText{"&Root Menu", "根菜单(&R)", "根選單(&R)"};
inline constexpr UiString kSubtitleMenuText{"&Subtitle Menu", "字幕菜单(&S)", "字幕選單(&S)"};
inline constexpr UiString kAudioMenuText{"&Audio Menu", "音频菜单(&A)", "音訊選單(&A)"};
inline constexpr UiString kAngleMenuText{"An&gle Menu", "视角菜单(&G)", "視角選單(&G)"};
inline constexpr UiString kChapterMenuText{"&Chapter Menu", "章节菜单(&C)", "章節選單(&C)"};
inline constexpr UiString kDiscTitleItemText{"Title %1", "标题 %1", "標題 %1"};
inline constexpr UiString kDiscChapterItemText{"Chapter %1", "章节 %1", "章節 %1"};
inline constexpr UiString kDiscAngleItemText{"Angle %1", "视角 %1", "視角 %1"};
inline constexpr UiString kDiscUnknownLanguageText{"Unknown %1", "未知 %1", "未知 %1"};
inline constexpr UiString kDiscSubtitlesEnabledText{"Enabled", "启用", "啟用"};
inline constexpr UiString kDiscAudioItemText{"%1, %2 %3Hz %4bits %5 %6", "%1, %2 %3Hz %4位 %5 %6",
                                             "%1, %2 %3Hz %4位元 %5 %6"};
/// A stream that states no bit depth, as a coded one does not.
inline constexpr UiString kDiscAudioItemWithoutBitsText{"%1, %2 %3Hz %4 %5", "%1, %2 %3Hz %4 %5", "%1, %2 %3Hz %4 %5"};
inline constexpr UiString kChannelText{"channel", "声道", "聲道"};
inline constexpr UiString kChannelsText{"channels", "声道", "聲道"};
inline constexpr UiString kCaptionsText{" (Captions)", "（字幕）", "（字幕）"};
inline constexpr UiString kVisuallyImpairedText{" (Visually Impaired)", "（视障）", "（視障）"};
inline constexpr UiString kDirectorComments1Text{" (Director Comments 1)", "（导演评论 1）", "（導演評論 1）"};
inline constexpr UiString kDirectorComments2Text{" (Director Comments 2)", "（导演评论 2）", "（導演評論 2）"};
inline constexpr UiString kBigText{" (Big)", "（大）", "（大）"};
inline constexpr UiString kChildrenText{" (Children)", "（儿童）", "（兒童）"};
inline constexpr UiString kClosedCaptionsText{" (CC)", "（隐藏字幕）", "（隱藏字幕）"};
inline constexpr UiString kClosedCaptionsBigText{" (CC Big)", "（隐藏字幕，大）", "（隱藏字幕，大）"};
inline constexpr UiString kClosedCaptionsChildrenText{" (CC Children)", "（隐藏字幕，儿童）", "（隱藏字幕，兒童）"};
inline constexpr UiString kForcedText{" (Forced)", "（强制）", "（強制）"};
inline constexpr UiString kDirectorCommentsText{" (Director Comments)", "（导演评论）", "（導演評論）"};
inline constexpr UiString kDirectorCommentsBigText{" (Director Comments, Big)", "（导演评论，大）", "（導演評論，大）"};
inline constexpr UiString kDirectorCommentsChildrenText{" (Director Comments, Children)", "（导演评论，儿童）",
                                                        "（導演評論，兒童）"};
inline constexpr UiString kUnknownFormatText{"Unknown format", "未知格式", "未知格式"};
inline constexpr UiString kAudioCdText{"Audio CD", "音乐 CD", "音樂 CD"};
inline constexpr UiString kVideoCdText{"(S)VCD", "(S)VCD", "(S)VCD"};
inline constexpr UiString kDvdVideoText{"DVD Video", "DVD 视频", "DVD 視訊"};
inline constexpr UiString kDiscDriveItemText{"%1 (%2)", "%1 (%2)", "%1 (%2)"};
inline constexpr UiString kSelectDvdFolderText{"Select the path for the DVD:", "选择 DVD 的路径：",
                                               "選擇 DVD 的路徑："};
/// The files that Open DVD lists beside the folders: images, and the VIDEO_TS.IFO that names its folder.
inline constexpr UiString kDvdPathFilterText{"DVD folders and images", "DVD 文件夹和映像文件", "DVD 資料夾和映像檔"};

// Notes on the picture and the status line.
inline constexpr UiString kDiscAudioNoteText{"Audio : %1 - %2 %3", "音频：%1 - %2 %3", "音訊：%1 - %2 %3"};
inline constexpr UiString kDiscSubtitleOffText{"Subtitle : off", "字幕：关", "字幕：關"};
inline constexpr UiString kDiscSubtitleNoteText{"Subtitle : %1 %2", "字幕：%1 %2", "字幕：%1 %2"};
inline constexpr UiString kDiscErrorWordText{"Error", "错误", "錯誤"};
inline constexpr UiString kDiscPlaceText{"Title %1, Chapter %2", "标题 %1，章节 %2", "標題 %1，章節 %2"};
inline constexpr UiString kDiscInMenuText{"Menu", "菜单", "選單"};
/// After the latest place that the disc could not read, when more came since the last was told.
inline constexpr UiString kDiscMoreFailuresText{"(%1 more places could not be read)", "（另有 %1 处无法读取）",
                                                "（另有 %1 處無法讀取）"};

inline constexpr UiString kInvalidInputText{"Can't open, invalid input parameters", "无法打开，输入参数无效",
                                            "無法開啟，輸入參數無效"};

// Failures of a disc's open.
inline constexpr UiString kDvdPartialRenderText{"Failed to render some of the pins of the DVD Navigator filter",
                                                "无法渲染 DVD 导航器的部分输出", "無法轉譯 DVD 導覽器的部分輸出"};
inline constexpr UiString kDvdNoRenderText{"Failed to render all pins of the DVD Navigator filter",
                                           "无法渲染 DVD 导航器的任何输出", "無法轉譯 DVD 導覽器的任何輸出"};
inline constexpr UiString kDvdNotFoundText{"Cannot find DVD directory", "找不到 DVD 目录", "找不到 DVD 目錄"};
inline constexpr UiString kDvdNoInterfacesText{"Failed to query the needed interfaces for DVD playback",
                                               "无法取得 DVD 播放所需的接口", "無法取得 DVD 播放所需的介面"};
inline constexpr UiString kDvdNoNavigatorText{"Can't create the DVD Navigator filter", "无法创建 DVD 导航器",
                                              "無法建立 DVD 導覽器"};
inline constexpr UiString kDvdFailedText{"Failed", "失败", "失敗"};

// The navigator's errors, by its code.
inline constexpr UiString kDvdUnexpectedErrorText{"DVD: Unexpected error", "DVD：意外错误", "DVD：意外錯誤"};
inline constexpr UiString kDvdErrorTexts[] = {
    {"DVD: Copy-Protect Fail", "DVD：复制保护失败", "DVD：複製保護失敗"},
    {"DVD: Invalid DVD 1.x Disc", "DVD：无效的 DVD 1.x 光盘", "DVD：無效的 DVD 1.x 光碟"},
    {"DVD: Invalid Disc Region", "DVD：无效的光盘区域", "DVD：無效的光碟區域"},
    {"DVD: Low Parental Level", "DVD：家长控制级别过低", "DVD：家長控制等級過低"},
    {"DVD: Macrovision Fail", "DVD：Macrovision 失败", "DVD：Macrovision 失敗"},
    {"DVD: Incompatible System And Decoder Regions", "DVD：系统与解码器区域不兼容", "DVD：系統與解碼器區域不相容"},
    {"DVD: Incompatible Disc And Decoder Regions", "DVD：光盘与解码器区域不兼容", "DVD：光碟與解碼器區域不相容"},
};

// Failures of a capture device's open.
inline constexpr UiString kNoCaptureFilterText{"Can't create video capture filter", "无法创建视频捕获滤镜",
                                               "無法建立視訊擷取濾鏡"};
inline constexpr UiString kNoCaptureFiltersText{"No capture filters", "没有捕获滤镜", "沒有擷取濾鏡"};
inline constexpr UiString kAddVideoCaptureText{"Can't add video capture filter to the graph",
                                               "无法将视频捕获滤镜加入图表", "無法將視訊擷取濾鏡加入圖表"};
inline constexpr UiString kAddAudioCaptureText{"Can't add audio capture filter to the graph",
                                               "无法将音频捕获滤镜加入图表", "無法將音訊擷取濾鏡加入圖表"};
inline constexpr UiString kNoDeviceOpenedText{"Couldn't open any device", "无法打开任何设备", "無法開啟任何裝置"};

/// The text of a navigator's error code, as the closed-state message.
QString DvdErrorText(int32_t code);
/// "AC3", "MPEG2", ..., or "Unknown format".
QString DvdAudioFormatName(DvdAudioFormat format);
/// An audio stream's item: its name, its format, and what its attributes state of its sound.
QString DvdAudioItemText(const QString& name, const QString& format, const DvdAudioAttributes& attributes);
/// The English name of a language as a disc stores it ("en"); empty for one not known.
QString DvdLanguageName(const QString& language);
/// The two letters of the locale's language; empty for 0 or a locale not known.
QString DvdLanguageOfLcid(uint32_t lcid);
/// " (Captions)" and the like; empty for none.
QString DvdAudioExtensionText(DvdAudioLanguageExtension extension);
QString DvdSubpictureExtensionText(DvdSubpictureLanguageExtension extension);
