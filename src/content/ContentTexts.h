#pragma once

#include "platform/ui/UiString.h"

// These captions also name their values in the profile, which therefore follow the interface language.
inline constexpr UiString kRedText{"Red: ", "红色: ", "紅色: "};
inline constexpr UiString kGreenText{"Green: ", "绿色: ", "綠色: "};
inline constexpr UiString kBlueText{"Blue: ", "蓝色: ", "藍色: "};
inline constexpr UiString kImageMovingText{"Image Moving", "图片移动", "圖片移動"};

inline constexpr UiString kBrowseDirectoryText{"Browse Directory", "浏览目录", "瀏覽目錄"};
