/*
 * Holds the wording of the shader menu, the toggle command and its messages in English, Simplified
 * and Traditional Chinese; the load-failure text ends in a colon, ready for text to be appended.
 */
#pragma once

#include "platform/ui/UiString.h"

inline constexpr UiString kShadersMenuText{"Shaders", "着色器", "著色器"};
inline constexpr UiString kShadersOffText{"Off", "关闭", "關閉"};
inline constexpr UiString kShadersCombineText{"&Combine...", "组合(&C)...", "組合(&C)..."};
inline constexpr UiString kShadersEditText{"&Edit...", "编辑(&E)...", "編輯(&E)..."};
inline constexpr UiString kTogglePixelShaderText{"Toggle Pixel Shader", "切换像素着色器", "切換像素著色器"};
inline constexpr UiString kCouldNotLoadShaderText{"Could not load shader: ", "无法加载着色器：", "無法載入著色器："};
inline constexpr UiString kPixelShaderOnText{"Pixel Shader on", "像素着色器已开启", "像素著色器已開啟"};
inline constexpr UiString kPixelShaderOffText{"Pixel Shader off", "像素着色器已关闭", "像素著色器已關閉"};
