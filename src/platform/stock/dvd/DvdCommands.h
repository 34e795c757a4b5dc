#pragma once

// A look at the jumps, calls and links of a disc's program before the disc's machine runs them. The machine stops the
// whole program when a command leaves for a domain from which the standard does not allow it, or for a title, menu or
// program chain that the disc has not.

#include <cstdint>
#include <span>

enum class DvdCommandDomain { FirstPlay, ManagerMenu, TitleSetMenu, Title };

/// What a disc's program may reach.
struct DvdProgramBounds {
    int titles = 0;
    /// The manager's menu chains, in its largest language unit, and a bit for each menu id that one of them enters.
    int managerChains = 0;
    uint32_t managerMenus = 0;
    /// The titles of the title set that the command belongs to; 0 when unknown.
    int titleSetTitles = 0;
};

/// One command of eight bytes, as the disc stores it.
using DvdCommandBytes = std::span<const uint8_t, 8>;

/// False when the command jumps, calls or links where it cannot from `domain`. Commands of other kinds, and those
/// whose aim only the current place can tell, count as sound.
bool DvdCommandSound(DvdCommandBytes command, DvdCommandDomain domain, const DvdProgramBounds& bounds);
