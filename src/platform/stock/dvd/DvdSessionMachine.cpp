// The disc's machine beyond its place: its general registers and the menu chain that plays. libdvdnav has no call that
// reads the registers or enters a chain by its number; it runs any command of the machine as a button's, which can
// set a register, jump to a menu chain, and highlight a register's value as a button.

#include "platform/stock/dvd/DvdSession.h"

#include <dvdnav/dvdnav.h>

#include <memory>

namespace {

/// The machine's command codes, as a disc stores them: the first byte, with the operand in the fourth (a register)
/// and in the fifth and sixth (a value, or the register that a button number is taken from).
constexpr uint8_t kSetRegister = 0x71;
constexpr uint8_t kSubtractFromRegister = 0x74;
constexpr uint8_t kMultiplyRegister = 0x75;
constexpr uint8_t kHighlightFromRegister = 0x46;
/// A jump to the disc's menu chain in the second and third bytes, from a menu or the first play.
constexpr std::array<uint8_t, 8> kJumpToManagerChain{0x30, 0x06, 0, 0, 0, 0xC0, 0, 0};
/// A jump to the menu of a title set (fourth byte) and its title (fifth), whose id is or'ed into the sixth.
constexpr std::array<uint8_t, 8> kJumpToTitleSetMenu{0x30, 0x06, 0, 0, 1, 0x80, 0, 0};
/// A link to the chain in the seventh and eighth bytes, in the domain that plays.
constexpr std::array<uint8_t, 8> kLinkToChain{0x20, 0x04, 0, 0, 0, 0, 0, 0};

/// The register's value stands in the top six of the sixteen bits of the highlighted button's number.
constexpr int kButtonShift = 10;
constexpr int kButtonBits = 6;
constexpr int kMostEventsForHighlight = 16;

std::array<uint8_t, 8> RegisterCommand(uint8_t code, int reg, uint16_t value)
{
    return {code, 0, 0, uint8_t(reg), uint8_t(value >> 8), uint8_t(value)};
}

bool Run(dvdnav_t* nav, int button, std::span<const uint8_t, 8> command)
{
    vm_cmd_t cmd{};
    std::copy(command.begin(), command.end(), cmd.bytes);
    return dvdnav_button_activate_cmd(nav, std::max(button, 1), &cmd) == DVDNAV_STATUS_OK;
}

/// The button that the copy highlights now: libdvdnav tells a change as the next thing it reads, before any block.
int HighlightedButton(dvdnav_t* copy, std::span<uint8_t> block)
{
    for (int i = 0; i < kMostEventsForHighlight; ++i) {
        int event = DVDNAV_NOP;
        int length = 0;
        if (dvdnav_get_next_block(copy, block.data(), &event, &length) != DVDNAV_STATUS_OK)
            break;
        if (event == DVDNAV_HIGHLIGHT)
            return int(reinterpret_cast<const dvdnav_highlight_event_t*>(block.data())->buttonN);
        if (event == DVDNAV_BLOCK_OK || event == DVDNAV_STILL_FRAME || event == DVDNAV_STOP)
            break;
        if (event == DVDNAV_WAIT)
            dvdnav_wait_skip(copy);
    }
    int32_t button = 0;
    dvdnav_get_current_highlight(copy, &button);
    return button;
}

/// The sector of the navigation pack of the place that the copy plays. A jump's new place has it only once the
/// pack is read; a still is read up to, so its pack is known when it holds.
std::optional<uint32_t> NavigationSector(dvdnav_t* copy, std::span<uint8_t> block)
{
    constexpr int kMostEventsForPack = 64;
    for (int i = 0; i < kMostEventsForPack; ++i) {
        int event = DVDNAV_NOP;
        int length = 0;
        if (dvdnav_get_next_block(copy, block.data(), &event, &length) != DVDNAV_STATUS_OK)
            return std::nullopt;
        if (event == DVDNAV_NAV_PACKET || event == DVDNAV_STILL_FRAME)
            break;
        if (event == DVDNAV_WAIT)
            dvdnav_wait_skip(copy);
        if (event == DVDNAV_STOP)
            return std::nullopt;
    }
    const dsi_t* navigation = dvdnav_get_current_nav_dsi(copy);
    if (!navigation)
        return std::nullopt;
    // The pack's fields are packed as the disc stores them: the sector is read out by value, never bound in place.
    const uint32_t sector = navigation->dsi_gi.nv_pck_lbn;
    return sector;
}

struct CopyCloser {
    void operator()(dvdnav_t* copy) const { dvdnav_free_dup(copy); }
};

} // namespace

bool DvdSession::RunMachineCommand(std::span<const uint8_t, 8> command)
{
    int32_t button = 0;
    dvdnav_get_current_highlight(m_nav, &button);
    return Run(m_nav, button, command);
}

std::optional<DvdMachineState> DvdSession::MachineState()
{
    dvdnav_t* made = nullptr;
    if (dvdnav_dup(&made, m_nav) != DVDNAV_STATUS_OK || !made)
        return std::nullopt;
    const std::unique_ptr<dvdnav_t, CopyCloser> copy(made);
    // What the copy reads is none of the disc's failures.
    const bool quiet = std::exchange(m_quiet, true);
    DvdMachineState state;
    const DvdDomain domain = Domain();
    if (domain == DvdDomain::VideoManagerMenu || domain == DvdDomain::VideoTitleSetMenu) {
        state.titleSet = domain == DvdDomain::VideoTitleSetMenu ? m_titleSet : 0;
        if (const std::optional<uint32_t> sector = NavigationSector(copy.get(), m_block))
            state.menuChain = MenuChainAt(state.titleSet, *sector);
    }
    for (int reg = 0; reg < int(state.registers.size()); ++reg) {
        // Six bits at a time from the top: each round takes them off and moves the rest up, which the copy may do.
        uint32_t value = 0;
        for (int shown = 0; shown < 16; shown += kButtonBits) {
            Run(copy.get(), 1, RegisterCommand(kHighlightFromRegister, 0, uint16_t(reg)));
            const uint32_t top = uint32_t(HighlightedButton(copy.get(), m_block)) & ((1u << kButtonBits) - 1);
            value |= (top << kButtonShift) >> shown;
            Run(copy.get(), 1, RegisterCommand(kSubtractFromRegister, reg, uint16_t(top << kButtonShift)));
            Run(copy.get(), 1, RegisterCommand(kMultiplyRegister, reg, uint16_t(1u << kButtonBits)));
        }
        state.registers[size_t(reg)] = uint16_t(value);
    }
    m_quiet = quiet;
    return state;
}

HRESULT DvdSession::SetGeneralRegisters(const std::array<uint16_t, 16>& values)
{
    for (int reg = 0; reg < int(values.size()); ++reg) {
        if (!RunMachineCommand(RegisterCommand(kSetRegister, reg, values[size_t(reg)])))
            return Answer(DVDNAV_STATUS_ERR);
    }
    return S_OK;
}

int DvdSession::MenuChainAt(int titleSet, uint32_t sector) const
{
    if (titleSet < 0 || size_t(titleSet) >= m_menuChains.size())
        return 0;
    const auto& sectors = m_menuChains[size_t(titleSet)].sectors;
    for (size_t i = 0; i < sectors.size(); ++i) {
        if (sector >= sectors[i].first && sector <= sectors[i].second)
            return int(i) + 1;
    }
    return 0;
}

HRESULT DvdSession::PlayMenuChain(int titleSet, int chain)
{
    if (titleSet < 0 || size_t(titleSet) >= m_menuChains.size() || chain < 1 ||
        size_t(chain) > m_menuChains[size_t(titleSet)].sectors.size())
        return E_INVALIDARG;
    const int entryMenu = m_menuChains[size_t(titleSet)].entryMenu;
    if (titleSet > 0 && entryMenu == 0)
        return E_INVALIDARG;
    // The machine jumps to a chain by its number only from a menu or the first play.
    const DvdDomain domain = Domain();
    if (domain == DvdDomain::Title || domain == DvdDomain::Stop)
        RETURN_IF_FAILED(ShowMenu(DvdMenuId::Root));
    LeaveStill();
    bool jumped = false;
    if (titleSet == 0) {
        std::array<uint8_t, 8> jump = kJumpToManagerChain;
        jump[2] = uint8_t(chain >> 8);
        jump[3] = uint8_t(chain);
        jumped = RunMachineCommand(jump);
    } else {
        // A title set's menus are entered by a menu id; the chain is linked to from there.
        std::array<uint8_t, 8> enter = kJumpToTitleSetMenu;
        enter[3] = uint8_t(titleSet);
        enter[5] |= uint8_t(entryMenu);
        std::array<uint8_t, 8> link = kLinkToChain;
        link[6] = uint8_t(chain >> 8);
        link[7] = uint8_t(chain);
        jumped = RunMachineCommand(enter) && RunMachineCommand(link);
    }
    m_jumpPending = jumped;
    m_timeAfterJump.reset();
    return jumped ? S_OK : Answer(DVDNAV_STATUS_ERR);
}

HRESULT DvdSession::RestorePlace(const DvdStateFields& fields)
{
    if (fields.domain != DvdDomain::Title) {
        // A state stored without the machine, or in a chain that the disc no longer has, comes back to the root menu.
        const DvdMachineState* machine = fields.machine ? &*fields.machine : nullptr;
        if (machine && machine->menuChain > 0 && Succeeded(PlayMenuChain(machine->titleSet, machine->menuChain)))
            return S_OK;
        return ShowMenu(DvdMenuId::Root);
    }
    const int chapter = std::max(fields.chapter, 1);
    RETURN_IF_FAILED(PlayChapterInTitle(fields.title, chapter));
    const std::vector<int64_t> starts = ChapterStarts(fields.title);
    const int64_t ticks = int64_t(fields.timeMs) * kDvdTicksPerSecond / 1000;
    const int64_t chapterStart = size_t(chapter) <= starts.size() ? starts[size_t(chapter) - 1] : 0;
    if (ticks > chapterStart)
        (void)PlayAtTime(ticks);
    (void)SelectAudioStream(fields.audioStream);
    (void)SelectSubpictureStream(fields.subpictureStream);
    (void)ShowSubpictures(fields.subpictureShown);
    if (fields.angle > 1)
        (void)SelectAngle(fields.angle);
    return S_OK;
}

HRESULT DvdSession::RestoreState(const DvdStateFields& fields)
{
    // The registers go first, for the commands of the place to see, and again once there, for what those did.
    const std::optional<DvdMachineState>& machine = fields.machine;
    if (machine)
        RETURN_IF_FAILED(SetGeneralRegisters(machine->registers));
    const HRESULT placed = RestorePlace(fields);
    if (Succeeded(placed) && machine)
        RETURN_IF_FAILED(SetGeneralRegisters(machine->registers));
    return placed;
}
