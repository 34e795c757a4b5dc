/*
 * Supplies constant captions and name tables, with each text in English, Simplified Chinese and
 * Traditional Chinese, in that order. The tables are read by position, so reordering or inserting
 * an entry renames those after it. In kEffectNames, effect 1 is index 0, "Deferred", and effect 45
 * is index 44, "ToonShader"; a number of 0 or above 45 has no entry. Names do not identify an
 * effect: numbers 5 and 6 are both "Plane Scene".
 */
#pragma once

#include "platform/ui/UiString.h"

#include <array>

// The texts of the 3D effects panel and the colour adjustment panel.

inline constexpr UiString kAdjustColorText{"Adjust Color", "调整颜色", "調整顏色"};
inline constexpr UiString k3DEffectText{"3D Effect", "3D特效", "3D特效"};
// Has the same words as kCancelEffectsText in EffectLocalTexts.h but a name of its own, so that
// both headers can be included together.
inline constexpr UiString kEffectCancelText{"Cancel", "取消", "取消"};
inline constexpr UiString k3DEffectSettingsText{"3D Effect Settings»", "3D特效设置»", "3D特效設定»"};
inline constexpr UiString kCurrentEffectText{"Current Effect: ", "当前特效: ", "目前特效: "};
inline constexpr UiString k3DEffectListText{"3D Effect List:", "3D特效列表:", "3D特效清單:"};
inline constexpr UiString kColorAdjustSettingsText{"Color Adjust Settings»", "颜色调整设置»", "顏色調整設定»"};
inline constexpr UiString kColorAdjustListText{"Color Adjust List:", "颜色调整列表:", "顏色調整清單:"};
inline constexpr UiString kResetColorText{"Reset all three to 255", "三项都恢复为 255", "三項都恢復為 255"};

// Indices run from 0, "Blue", to 3, "Yellow". The outer braces belong to std::array and the inner
// ones to the array it wraps; a fifth name needs the size raised too.
inline constexpr std::array<UiString, 4> kTintNames{{
    {"Blue", "蓝色", "藍色"},
    {"Magenta", "洋红", "洋紅"},
    {"Red", "红色", "紅色"},
    {"Yellow", "黄色", "黃色"},
}};

/// By effect number less one.
inline constexpr std::array<UiString, 45> kEffectNames{{
    {"Deferred", "延迟光照", "延遲光照"},
    {"Wave Flag", "飘扬旗帜", "飄揚旗幟"},
    {"Under Water", "水下", "水下"},
    {"Bump Lens", "凸透镜", "凸透鏡"},
    {"Plane Scene", "平面场景", "平面場景"},
    {"Plane Scene", "平面场景", "平面場景"},
    {"Shade Wave", "明暗波浪", "明暗波浪"},
    {"Spot Light", "聚光灯", "聚光燈"},
    {"Gray Scale", "灰度", "灰階"},
    {"Emboss", "浮雕", "浮雕"},
    {"Invert", "反色", "反色"},
    {"Night Vision", "夜视", "夜視"},
    {"Monochrome", "单色", "單色"},
    {"ColorTone", "色调", "色調"},
    {"Sharpen", "锐化", "銳化"},
    {"Bright", "明亮", "明亮"},
    {"Contrast", "对比度", "對比度"},
    {"Swirl", "漩涡", "漩渦"},
    {"Ripple", "涟漪", "漣漪"},
    {"Morph", "变形", "變形"},
    {"Path", "路径", "路徑"},
    {"Warp Perspective", "透视变形", "透視變形"},
    {"Super Ellipse", "超椭圆", "超橢圓"},
    {"Cylindrical Helix", "圆柱螺旋", "圓柱螺旋"},
    {"Piovt1", "转轴", "轉軸"},
    {"Bands", "条带", "條帶"},
    {"GlassTile", "玻璃砖", "玻璃磚"},
    {"Tiler", "平铺", "平鋪"},
    {"Tiler(1x2)", "平铺(1x2)", "平鋪(1x2)"},
    {"Pixelate", "像素化", "像素化"},
    {"ZoomBlur", "缩放模糊", "縮放模糊"},
    {"Blur", "模糊", "模糊"},
    {"Bloom", "光晕", "光暈"},
    {"LightStreak", "光线条纹", "光線條紋"},
    {"Magnify", "放大镜", "放大鏡"},
    {"Reflection", "倒影", "倒影"},
    {"Reflection2", "倒影2", "倒影2"},
    {"Reflection3", "倒影3", "倒影3"},
    {"Reflection4", "倒影4", "倒影4"},
    {"Reflection5", "倒影5", "倒影5"},
    {"Glass TV", "玻璃电视", "玻璃電視"},
    {"Hue,Saturation", "色相,饱和度", "色相,飽和度"},
    {"Auto Color", "自动颜色", "自動顏色"},
    {"ToneMapping", "色调映射", "色調映射"},
    {"ToonShader", "卡通渲染", "卡通渲染"},
}};

// The parameter labels from here on end in a colon and a space in every language, so a value can
// follow directly.
inline constexpr UiString kHueText{"Hue: ", "色相: ", "色相: "};
inline constexpr UiString kDesaturationText{"Desaturation: ", "去饱和: ", "去飽和: "};
inline constexpr UiString kTonedText{"Toned: ", "色调: ", "色調: "};
inline constexpr UiString kAmountText{"Amount: ", "数量: ", "數量: "};
inline constexpr UiString kThresholdText{"Threshold: ", "阈值: ", "閾值: "};
// Its Chinese texts equal those of kBrightText below, so only the English labels tell the two
// apart.
inline constexpr UiString kBrightnessText{"Brightness: ", "亮度: ", "亮度: "};
inline constexpr UiString kContrastText{"Contrast: ", "对比度: ", "對比度: "};
// M and N read the same in all three languages.
inline constexpr UiString kMText{"M: ", "M: ", "M: "};
inline constexpr UiString kNText{"N: ", "N: ", "N: "};
inline constexpr UiString kEffectLeftText{"Left: ", "左侧: ", "左側: "};
inline constexpr UiString kEdgeText{"Edge: ", "边缘: ", "邊緣: "};
inline constexpr UiString kDensityText{"Density: ", "密度: ", "密度: "};
inline constexpr UiString kTilesText{"Tiles: ", "砖块: ", "磚塊: "};
inline constexpr UiString kVerticalText{"Vertical: ", "垂直: ", "垂直: "};
inline constexpr UiString kHorizontalText{"Horizontal: ", "水平: ", "水平: "};
inline constexpr UiString kBlurAmountText{"BlurAmount: ", "模糊量: ", "模糊量: "};
inline constexpr UiString kAngleText{"Angle: ", "角度: ", "角度: "};
inline constexpr UiString kIntensityText{"Intensity: ", "强度: ", "強度: "};
inline constexpr UiString kSaturationText{"Saturation: ", "饱和度: ", "飽和度: "};
inline constexpr UiString kBrightText{"Bright: ", "亮度: ", "亮度: "};
// Separate from kVideoScaleText, the label of the local effects panel's scale row.
inline constexpr UiString kScaleText{"Scale: ", "比例: ", "比例: "};
inline constexpr UiString kRadiusText{"Radius: ", "半径: ", "半徑: "};
inline constexpr UiString kMagnificationText{"Magnification: ", "放大倍数: ", "放大倍數: "};
inline constexpr UiString kAutoColorSpeedText{"Auto Color Speed: ", "自动颜色速度: ", "自動顏色速度: "};
inline constexpr UiString kDefogText{"Defog: ", "去雾: ", "去霧: "};
inline constexpr UiString kExposureText{"Exposure: ", "曝光: ", "曝光: "};
inline constexpr UiString kLevelsText{"Levels: ", "色阶: ", "色階: "};
