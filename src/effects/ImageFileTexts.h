#pragma once

#include "platform/ui/UiString.h"

// The file dialog that adds pictures to a panel's list.
inline constexpr UiString kAddImagesText{"Add Images", "添加图片", "新增圖片"};
inline constexpr UiString kImageFilesText{"Image Files (*.jpg, *.bmp, *.gif, *.tga, *.png)",
                                          "图片文件 (*.jpg, *.bmp, *.gif, *.tga, *.png)",
                                          "圖片檔案 (*.jpg, *.bmp, *.gif, *.tga, *.png)"};
