#pragma once

// A look at the jumps, calls and links of a disc's program before the disc's machine runs them. The machine stops the
// whole program when a command leaves for a domain from which the standard does not allow it, for a title, menu or
// program chain that the disc has not, or for a program or cell outside its chain.

#include <bitset>
#include <cstdint>
#include <optional>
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
    /// A bit for each menu id that one of that title set's menu chains enters; unknown when empty.
    std::optional<uint32_t> titleSetMenus;
    /// Of those, the ones that the manager's table of titles lists; none known when empty.
    std::bitset<100> listedTitles;
    /// The title sets that the machine cannot read whole, or that the disc has not, and the manager's titles in them.
    std::bitset<100> unreadableTitleSets;
    std::bitset<100> unplayableTitles;
};

/// Where in its program chain a command runs, and what the chain holds; counts of 0 are unknown.
struct DvdChainPlace {
    int programs = 0;
    int cells = 0;
    /// The chains of the chain's own table.
    int chains = 0;
    /// The chain's next, previous and upper chain; 0 when it has none.
    int next = 0;
    int previous = 0;
    int up = 0;
    /// The chain is known to have no cells: a link that stays in it, or leads to one of its cells or programs, leaves
    /// the machine at a cell that it has not.
    bool withoutCells = false;
    /// Before the chain's first cell (its pre-commands), after its last (its post-commands), in its first cell, or in
    /// its first program.
    bool beforeCells = false;
    bool afterCells = false;
    bool firstCell = false;
    bool firstProgram = false;
};

/// One command of eight bytes, as the disc stores it.
using DvdCommandBytes = std::span<const uint8_t, 8>;

/// False when the command jumps, calls or links where it cannot from `domain`, or from `place` in its chain. Commands
/// of other kinds, and those whose aim only the current place can tell, count as sound.
bool DvdCommandSound(DvdCommandBytes command, DvdCommandDomain domain, const DvdProgramBounds& bounds,
                     const DvdChainPlace& place = {});

/// Whether the command jumps or calls to another domain, title or menu (rather than linking within its own).
bool DvdCommandJumps(DvdCommandBytes command);

/// Where a jump or call of a command goes out of its chain's table: to the first play, to a menu by its id (the
/// manager's, one of the current title set's own, or one of the title set `titleSet`), to a chain of the manager's
/// menus by its number, to a title by the manager's number, or to a title of the current title set (and its chapter).
struct DvdSystemJump {
    enum class To {
        None,
        FirstPlay,
        ManagerMenu,
        OwnTitleSetMenu,
        TitleSetMenu,
        ManagerChain,
        Title,
        TitleSetTitle
    } to = To::None;
    int number = 0;
    int titleSet = 0;
    int chapter = 1;
};
DvdSystemJump DvdCommandSystemJump(DvdCommandBytes command);

/// How a command leaves the commands that follow it: it always goes on to the next, it always leaves them by a jump,
/// call or link, or it may do either (a comparison, a go-to or a break).
enum class DvdCommandFlow { GoesOn, Leaves, MayLeave };
DvdCommandFlow DvdCommandFlowOf(DvdCommandBytes command);

/// The chain of its own table that the command may link to from `place` in chain `self`, by its number or as the
/// chain's own, next, previous or upper one; 0 when it links to no chain.
int DvdCommandChainLink(DvdCommandBytes command, const DvdChainPlace& place, int self);
