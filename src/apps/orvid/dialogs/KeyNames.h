#pragma once

// The texts of keys, modifiers, mouse actions and application keys, as the keys page and the menus show them.

#include "platform/ui/Accelerator.h"

#include <QString>

/// A virtual key's constant name, such as "VK_LEFT"; a character, or a code without a name, as "%c, 0x%02x".
QString MakeVirtualKeyName(uint16_t code, bool virtualKey);
/// "Ctrl", "Alt" and "Shift" joined by " + "; "None" without any.
QString MakeModifierLabel(uint8_t flags);
/// Such as "Ctrl+Alt+Left".
QString MakeAccelShortcutLabel(const Accelerator& accel);
/// "Left Down" to "Wheel Down" for 1 to 17; "None" for any other number.
QString MakeMouseCommandName(uint32_t action);
/// The name of an application key from 1 to 52, such as "MEDIA_PLAY_PAUSE"; empty for any other number.
QString MakeAppCommandName(uint32_t command);
/// The label of the first shortcut of the command in the live command table; empty when it has none.
QString GetCommandShortcutLabel(Command command);
