#include "platform/stock/dvd/DvdCommands.h"

namespace {

/// The jumps and calls, by the low four bits of a jump command's second byte.
enum class Jump : uint8_t { Exit = 1, Title = 2, TitleSetTitle = 3, TitleSetChapter = 5, Jump = 6, Call = 8 };
/// The links within a domain, by the same bits of a link command, of a set command that links, and of a system set.
enum class Link : uint8_t { SubInstruction = 1, Chain = 4, Chapter = 5, Program = 6, Cell = 7 };
/// The links that a link's last byte names, relative to the current place.
enum class SubLink : uint8_t {
    None = 0,
    TopCell = 1,
    NextCell = 2,
    PreviousCell = 3,
    TopProgram = 5,
    NextProgram = 6,
    PreviousProgram = 7,
    TopChain = 9,
    NextChain = 10,
    PreviousChain = 11,
    UpperChain = 12,
    TailChain = 13,
    Resume = 16
};
/// Where a jump or call to the system space goes, by the top two bits of its sixth byte.
enum class SystemSpace : uint8_t { FirstPlay = 0, ManagerMenu = 1, TitleSetMenu = 2, ManagerChain = 3 };

constexpr uint8_t kLinkType = 1;
constexpr uint8_t kSystemSetType = 2;
constexpr uint8_t kSetType = 3;
/// Set and compare commands whose link is always a sub-instruction.
constexpr uint8_t kFirstSubLinkType = 4;
constexpr uint8_t kLastSubLinkType = 6;

bool IsMenu(DvdCommandDomain domain)
{
    return domain == DvdCommandDomain::ManagerMenu || domain == DvdCommandDomain::TitleSetMenu;
}

/// A number of 1 or more that the set marks, or that lies beyond it.
bool Marked(const std::bitset<100>& marks, int number)
{
    return number >= 1 && (size_t(number) >= marks.size() || marks[size_t(number)]);
}

bool SystemSpaceSound(DvdCommandBytes command, DvdCommandDomain from, bool call, const DvdProgramBounds& bounds)
{
    // A call leaves a title and comes back to it; a jump goes from the first play or a menu.
    if (call ? from != DvdCommandDomain::Title : from == DvdCommandDomain::Title)
        return false;
    const auto space = SystemSpace(command[5] >> 6);
    const int menu = command[5] & 0x0F;
    switch (space) {
    case SystemSpace::FirstPlay:
        return call || IsMenu(from);
    case SystemSpace::ManagerMenu:
        return (bounds.managerMenus >> menu & 1) != 0;
    case SystemSpace::TitleSetMenu: {
        // A jump names the title set whose menu it enters, or none for the current title set's own menus, which only
        // those menus may jump to; a call goes to the menus of the title playing. The machine stops at a menu that
        // the title set has not.
        const bool ownMenu = call || command[4] == 0;
        if (ownMenu && bounds.titleSetMenus && (*bounds.titleSetMenus >> menu & 1) == 0)
            return false;
        return call || ((command[4] == 0) == (from == DvdCommandDomain::TitleSetMenu) &&
                        !Marked(bounds.unreadableTitleSets, command[4]));
    }
    case SystemSpace::ManagerChain: {
        const int chain = command[2] << 8 | command[3];
        return chain >= 1 && chain <= bounds.managerChains;
    }
    }
    return true;
}

bool Within(int number, int count)
{
    return count == 0 || (number >= 1 && number <= count);
}

bool JumpSound(DvdCommandBytes command, DvdCommandDomain from, const DvdProgramBounds& bounds,
               const DvdChainPlace& place)
{
    const bool inTitleSet = from == DvdCommandDomain::TitleSetMenu || from == DvdCommandDomain::Title;
    switch (Jump(command[1] & 0x0F)) {
    case Jump::Exit:
        return true;
    case Jump::Title:
        // A title by the manager's number is the manager's to jump to: the machine stops at one made inside a title
        // set.
        return !inTitleSet && command[5] >= 1 && command[5] <= bounds.titles &&
               !Marked(bounds.unplayableTitles, command[5]);
    case Jump::TitleSetTitle:
    case Jump::TitleSetChapter:
        // A title that the manager does not list has no number for the machine to play it by.
        return inTitleSet && command[5] >= 1 && (bounds.titleSetTitles == 0 || command[5] <= bounds.titleSetTitles) &&
               (bounds.listedTitles.none() ||
                (command[5] < bounds.listedTitles.size() && bounds.listedTitles[command[5]]));
    case Jump::Jump:
        return SystemSpaceSound(command, from, false, bounds);
    case Jump::Call: {
        // The call names the cell to resume at, 0 for the current one; the machine stops at one that the chain has not.
        const int resumeCell = command[4];
        return SystemSpaceSound(command, from, true, bounds) &&
               (resumeCell == 0 || (!place.withoutCells && Within(resumeCell, place.cells)));
    }
    }
    return true;
}

/// A chain that the place names lies in its table.
bool ChainLinkSound(int chain, const DvdChainPlace& place)
{
    return chain >= 1 && Within(chain, place.chains);
}

bool SubLinkSound(uint8_t link, const DvdChainPlace& place)
{
    const auto sublink = SubLink(link & 0x1F);
    if (place.withoutCells && sublink <= SubLink::PreviousProgram)
        return false;
    // The post-commands run past the chain's last cell, in its last program: a link to no place leaves the machine
    // there, one to the current cell or the chain's tail runs them again without end, and one to a next cell or
    // program has none to go to.
    if (place.afterCells && (sublink == SubLink::None || sublink == SubLink::TopCell || sublink == SubLink::NextCell ||
                             sublink == SubLink::NextProgram || sublink == SubLink::TailChain))
        return false;
    switch (sublink) {
    case SubLink::None:
        // Before the first cell the machine stays at a cell 0, which no chain has.
        return !place.beforeCells;
    case SubLink::TopProgram:
    case SubLink::NextProgram:
    case SubLink::NextCell:
    case SubLink::TailChain:
    case SubLink::Resume:
        return true;
    case SubLink::TopCell:
        return !place.beforeCells;
    case SubLink::PreviousCell:
        return !place.beforeCells && !place.firstCell;
    case SubLink::PreviousProgram:
        return !place.beforeCells && !place.firstProgram;
    case SubLink::TopChain:
        // The pre-commands would run again without end.
        return !place.beforeCells;
    case SubLink::NextChain:
        return place.chains == 0 || ChainLinkSound(place.next, place);
    case SubLink::PreviousChain:
        return place.chains == 0 || ChainLinkSound(place.previous, place);
    case SubLink::UpperChain:
        return place.chains == 0 || ChainLinkSound(place.up, place);
    }
    // The machine turns round a reserved code without end; one beyond the last code links nowhere.
    return (link & 0x1F) > uint8_t(SubLink::Resume);
}

/// A link within the domain: a link command, a system set, or a set command that names a link.
bool Links(DvdCommandBytes command)
{
    const uint8_t type = command[0] >> 5;
    return (type == kLinkType && !(command[0] & 0x10)) || type == kSystemSetType ||
           (type == kSetType && (command[1] & 0x0F) != 0);
}

bool LinkSound(DvdCommandBytes command, DvdCommandDomain domain, const DvdChainPlace& place)
{
    const int number = command[6] << 8 | command[7];
    switch (Link(command[1] & 0x0F)) {
    case Link::SubInstruction:
        return SubLinkSound(command[7], place);
    case Link::Chain:
        return (number & 0x7FFF) >= 1 && Within(number & 0x7FFF, place.chains);
    // A chapter is a title's.
    case Link::Chapter:
        return domain == DvdCommandDomain::Title && (number & 0x3FF) >= 1;
    case Link::Program:
        return !place.withoutCells && (command[7] & 0x7F) >= 1 && Within(command[7] & 0x7F, place.programs);
    case Link::Cell:
        return !place.withoutCells && command[7] >= 1 && Within(command[7], place.cells);
    }
    return true;
}

/// The chain that a link of the command leads to from `place` in chain `self` (0: none there), or nothing for a
/// command that links to no chain.
std::optional<int> ChainTarget(DvdCommandBytes command, const DvdChainPlace& place, int self)
{
    const uint8_t type = command[0] >> 5;
    uint8_t sublink = 0;
    if (type >= kFirstSubLinkType && type <= kLastSubLinkType) {
        sublink = command[7] & 0x1F;
    } else if (Links(command)) {
        const auto link = Link(command[1] & 0x0F);
        if (link == Link::Chain)
            return (command[6] << 8 | command[7]) & 0x7FFF;
        if (link != Link::SubInstruction)
            return std::nullopt;
        sublink = command[7] & 0x1F;
    }
    switch (SubLink(sublink)) {
    case SubLink::TopChain:
        return self;
    case SubLink::NextChain:
        return place.next;
    case SubLink::PreviousChain:
        return place.previous;
    case SubLink::UpperChain:
        return place.up;
    default:
        return std::nullopt;
    }
}

} // namespace

bool DvdCommandSound(DvdCommandBytes command, DvdCommandDomain domain, const DvdProgramBounds& bounds,
                     const DvdChainPlace& place)
{
    // The first play has no chains of its own: the machine links from it into the manager's menu chains, and stops
    // the program at one that they have not.
    if (domain == DvdCommandDomain::FirstPlay) {
        if (const std::optional<int> chain = ChainTarget(command, place, 0))
            return *chain >= 1 && *chain <= bounds.managerChains;
    }
    const uint8_t type = command[0] >> 5;
    if (type >= kFirstSubLinkType && type <= kLastSubLinkType)
        return SubLinkSound(command[7], place);
    if (type == kLinkType && (command[0] & 0x10))
        return JumpSound(command, domain, bounds, place);
    if (Links(command))
        return LinkSound(command, domain, place);
    return true;
}

bool DvdCommandJumps(DvdCommandBytes command)
{
    return command[0] >> 5 == kLinkType && (command[0] & 0x10) != 0;
}

DvdSystemJump DvdCommandSystemJump(DvdCommandBytes command)
{
    if (!DvdCommandJumps(command))
        return {};
    const auto jump = Jump(command[1] & 0x0F);
    using To = DvdSystemJump::To;
    switch (jump) {
    case Jump::Title:
        return {To::Title, command[5]};
    case Jump::TitleSetTitle:
        return {To::TitleSetTitle, command[5]};
    case Jump::TitleSetChapter:
        return {.to = To::TitleSetTitle, .number = command[5], .chapter = (command[2] << 8 | command[3]) & 0x3FF};
    case Jump::Jump:
    case Jump::Call:
        break;
    default:
        return {};
    }
    const int menu = command[5] & 0x0F;
    switch (SystemSpace(command[5] >> 6)) {
    case SystemSpace::FirstPlay:
        return {To::FirstPlay};
    case SystemSpace::ManagerMenu:
        return {To::ManagerMenu, menu};
    case SystemSpace::TitleSetMenu:
        // A jump that names a title set enters its menus from outside; a call goes to the menus of the title playing,
        // and its fifth byte is the cell to resume at.
        if (jump == Jump::Call || command[4] == 0)
            return {To::OwnTitleSetMenu, menu};
        return {.to = To::TitleSetMenu, .number = menu, .titleSet = command[4]};
    case SystemSpace::ManagerChain:
        return {To::ManagerChain, command[2] << 8 | command[3]};
    }
    return {};
}

DvdCommandFlow DvdCommandFlowOf(DvdCommandBytes command)
{
    constexpr uint8_t kSpecialType = 0;
    enum class Special : uint8_t { Nop = 0, Goto = 1, Break = 2, SetParentalLevel = 3 };
    const uint8_t type = command[0] >> 5;
    const bool compares = (command[1] >> 4 & 0x07) != 0;
    if (type == kSpecialType) {
        const auto special = Special(command[1] & 0x0F);
        return special == Special::Nop || special == Special::SetParentalLevel ? DvdCommandFlow::GoesOn
                                                                               : DvdCommandFlow::MayLeave;
    }
    // These compare before they link, when they name a link at all.
    if (type >= kFirstSubLinkType && type <= kLastSubLinkType)
        return (command[7] & 0x1F) == 0 ? DvdCommandFlow::GoesOn : DvdCommandFlow::MayLeave;
    if ((!DvdCommandJumps(command) && !Links(command)) || (type == kSystemSetType && (command[1] & 0x0F) == 0))
        return DvdCommandFlow::GoesOn;
    return compares ? DvdCommandFlow::MayLeave : DvdCommandFlow::Leaves;
}

int DvdCommandChainLink(DvdCommandBytes command, const DvdChainPlace& place, int self)
{
    return ChainTarget(command, place, self).value_or(0);
}
