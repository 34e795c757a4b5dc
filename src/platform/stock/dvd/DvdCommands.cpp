#include "platform/stock/dvd/DvdCommands.h"

namespace {

/// The jumps and calls, by the low four bits of a jump command's second byte.
enum class Jump : uint8_t { Exit = 1, Title = 2, TitleSetTitle = 3, TitleSetChapter = 5, Jump = 6, Call = 8 };
/// The links within a domain, by the same bits of a link command.
enum class Link : uint8_t { Chain = 4, Chapter = 5 };
/// Where a jump or call to the system space goes, by the top two bits of its sixth byte.
enum class SystemSpace : uint8_t { FirstPlay = 0, ManagerMenu = 1, TitleSetMenu = 2, ManagerChain = 3 };

constexpr uint8_t kLinkType = 1;

bool IsMenu(DvdCommandDomain domain)
{
    return domain == DvdCommandDomain::ManagerMenu || domain == DvdCommandDomain::TitleSetMenu;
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
    case SystemSpace::TitleSetMenu:
        return true;
    case SystemSpace::ManagerChain: {
        const int chain = command[2] << 8 | command[3];
        return chain >= 1 && chain <= bounds.managerChains;
    }
    }
    return true;
}

bool JumpSound(DvdCommandBytes command, DvdCommandDomain from, const DvdProgramBounds& bounds)
{
    const bool inTitleSet = from == DvdCommandDomain::TitleSetMenu || from == DvdCommandDomain::Title;
    switch (Jump(command[1] & 0x0F)) {
    case Jump::Exit:
        return true;
    case Jump::Title:
        return command[5] >= 1 && command[5] <= bounds.titles;
    case Jump::TitleSetTitle:
    case Jump::TitleSetChapter:
        return inTitleSet && command[5] >= 1 && (bounds.titleSetTitles == 0 || command[5] <= bounds.titleSetTitles);
    case Jump::Jump:
        return SystemSpaceSound(command, from, false, bounds);
    case Jump::Call:
        return SystemSpaceSound(command, from, true, bounds);
    }
    return true;
}

} // namespace

bool DvdCommandSound(DvdCommandBytes command, DvdCommandDomain domain, const DvdProgramBounds& bounds)
{
    if (command[0] >> 5 != kLinkType)
        return true;
    if (command[0] & 0x10)
        return JumpSound(command, domain, bounds);
    // A chapter is a title's; a chain, a domain's own, which only the current place tells.
    return Link(command[1] & 0x0F) != Link::Chapter || domain == DvdCommandDomain::Title;
}
