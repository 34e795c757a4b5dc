/*
 * Compile-time constants that are compared by value, so a changed digit makes a different class or
 * category without any compile error. The first group names categories and the second classes;
 * both are plain CLSIDs, so the compiler does not notice one passed in place of the other.
 */
#pragma once

// The class identifiers of the stock filters and of the registry's categories, for those who create or recognise them.

#include "platform/base/Guid.h"

// The category of a `FilterRegistration` that sets none. A category is also the first half of each
// display name, so a name saved earlier is no longer found once the value changes.
inline constexpr CLSID CLSID_LegacyAmFilterCategory = "083863F1-70DE-11D0-BD40-00A0C911CE86"_guid;
inline constexpr CLSID CLSID_AudioRendererCategory = "E0F158E1-CB04-11D0-BD4E-00A0C911CE86"_guid;
inline constexpr CLSID CLSID_AudioInputDeviceCategory = "33D9A762-90C8-11D0-BD43-00A0C911CE86"_guid;
inline constexpr CLSID CLSID_VideoInputDeviceCategory = "860BB310-5D01-11D0-BD3B-00A0C911CE86"_guid;

// Differs from the next one in a single digit, so compare the first group with care when editing.
inline constexpr CLSID CLSID_AsyncReader = "E436EBB5-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr CLSID CLSID_URLReader = "E436EBB6-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr CLSID CLSID_FileWriter = "8596E5F0-0DA5-11D0-BD21-00A0C911CE86"_guid;
inline constexpr CLSID CLSID_AviSplitter = "1B544C20-FD0B-11CE-8C63-00AA0044B51E"_guid;
inline constexpr CLSID CLSID_AVIDec = "CF49D4E0-1115-11CE-B03A-0020AF0BA770"_guid;
inline constexpr CLSID CLSID_ACMWrapper = "6A08CF80-0E18-11CF-A24D-0020AFD79767"_guid;
inline constexpr CLSID CLSID_DMOWrapperFilter = "94297043-BD82-4DFD-B0DE-8177739C6D20"_guid;
inline constexpr CLSID CLSID_SmartTee = "CC58E280-8AA1-11D1-B3F1-00AA003761C5"_guid;
inline constexpr CLSID CLSID_Colour = "1643E180-90F5-11CE-97D5-00AA0055595A"_guid;
inline constexpr CLSID CLSID_NullRenderer = "C1F400A4-3F08-11D3-9F0B-006008039E37"_guid;
inline constexpr CLSID CLSID_DSoundRender = "79376820-07D0-11CF-A24D-0020AFD79767"_guid;
// This pair, too, differs only in the last digit of the first group.
inline constexpr CLSID CLSID_AudioRender = "E30629D1-27E5-11CE-875D-00608CB78066"_guid;
inline constexpr CLSID CLSID_AudioRecord = "E30629D2-27E5-11CE-875D-00608CB78066"_guid;
inline constexpr CLSID CLSID_VideoRenderer = "70E102B0-5556-11CE-97C0-00AA0055595A"_guid;
inline constexpr CLSID CLSID_VideoMixingRenderer = "B87BEB7B-8D29-423F-AE4D-6582C10175AC"_guid;
inline constexpr CLSID CLSID_VideoMixingRenderer9 = "51B4ABF3-748F-4E3B-A276-C828330E926A"_guid;
inline constexpr CLSID CLSID_EnhancedVideoRenderer = "FA10746C-9B63-4B6C-BC49-FC300EA5F256"_guid;
inline constexpr CLSID CLSID_OverlayMixer = "CD8743A1-3736-11D0-9E69-00C04FD7C15B"_guid;
inline constexpr CLSID CLSID_DVDNavigator = "9B8C4620-2C1A-11D0-8493-00A02438AD48"_guid;
