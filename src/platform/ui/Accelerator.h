#pragma once

#include "platform/ui/Command.h"

class QKeyEvent;

/// Bits of `Accelerator::fVirt`.
inline constexpr uint8_t FVIRTKEY = 0x01; ///< The key is a virtual-key code; without it, a character.
inline constexpr uint8_t FNOINVERT = 0x02;
inline constexpr uint8_t FSHIFT = 0x04;
inline constexpr uint8_t FCONTROL = 0x08;
inline constexpr uint8_t FALT = 0x10;

/// Virtual-key codes, the numbers by which the settings store keys. Those of letters and digits are their capitals.
inline constexpr uint16_t VK_RETURN = 0x0D;
inline constexpr uint16_t VK_SPACE = 0x20;
inline constexpr uint16_t VK_PRIOR = 0x21;
inline constexpr uint16_t VK_NEXT = 0x22;
inline constexpr uint16_t VK_LEFT = 0x25;
inline constexpr uint16_t VK_UP = 0x26;
inline constexpr uint16_t VK_RIGHT = 0x27;
inline constexpr uint16_t VK_DOWN = 0x28;
inline constexpr uint16_t VK_NUMPAD0 = 0x60;
inline constexpr uint16_t VK_ADD = 0x6B;
inline constexpr uint16_t VK_SUBTRACT = 0x6D;
inline constexpr uint16_t VK_F1 = 0x70;
inline constexpr uint16_t VK_F2 = 0x71;
inline constexpr uint16_t VK_F10 = 0x79;
inline constexpr uint16_t VK_F11 = 0x7A;

/// A key that sends a command.
struct Accelerator {
    uint8_t fVirt = 0;
    uint16_t key = 0; ///< 0 for none.
    Command cmd = Command::None;

    bool operator==(const Accelerator&) const = default;
    bool Matches(const QKeyEvent& press) const;
};
