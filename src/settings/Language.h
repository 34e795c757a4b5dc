#pragma once

#include "platform/ui/UiString.h"

#include <QString>

/// The file of an interface-language library by its number, 1 to 14; empty for any other number, which means the
/// program's own strings.
QString GetLanguageDllName(int index);

/// Sets the interface language and stores its number in `InterfaceLanguage`. The languages that the program carries
/// itself need no library; any other number falls back to English and stores 0.
struct AppSettings;
void SetLanguage(AppSettings& settings, int index);

/// The languages that the program carries itself, in the order that a menu offers them.
inline constexpr UiLanguage kBuiltInLanguages[] = {UiLanguage::English, UiLanguage::SimplifiedChinese,
                                                   UiLanguage::TraditionalChinese};
bool IsBuiltInLanguage(int index);
