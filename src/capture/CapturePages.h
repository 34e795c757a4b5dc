#pragma once

// The pages that a capture's filters show in a property sheet: "Camera Adjust", a slider for each of the camera's
// controls and a check for each switch, and a compressor's rate or quality.

#include "platform/graph/PropertyPages.h"
#include "platform/ui/UiString.h"

inline constexpr UiString kCameraAdjustTitle{"Camera Adjust", "摄像头调节", "攝影機調整"};
inline constexpr UiString kNoControlsText{"The camera has no controls to adjust.", "摄像头没有可调节的控制项。",
                                          "攝影機沒有可調整的控制項。"};

/// Edits the first object that has `ICameraControls`; changes reach the camera on Apply.
ComPtr<IPropertyPage> MakeCameraAdjustPage();
/// Edits the first object that has `ICompressorSetting`.
ComPtr<IPropertyPage> MakeCompressorPage();
