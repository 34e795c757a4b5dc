#include "platform/stock/dvd/IfoCheck.h"

#include "platform/base/ByteReader.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr size_t kSectorSize = 2048;
/// What the first bytes of each kind of file say it is.
constexpr std::string_view kManagerIdentifier = "DVDVIDEO-VMG";
constexpr std::string_view kTitleSetIdentifier = "DVDVIDEO-VTS";

struct TablePointer {
    size_t at;           ///< Where the table's sector number is, in the file's first sector.
    size_t lengthOffset; ///< Where the table keeps its last byte's offset.
};

/// The tables of the manager: titles, menus, parental levels, title set attributes, cells, units of presentation.
constexpr TablePointer kManagerTables[] = {{0xC4, 4}, {0xC8, 4}, {0xCC, 4}, {0xD0, 4}, {0xD8, 4}, {0xDC, 0}};
/// The tables of a title set: chapters, program chains, menus, time maps, and cells and units of both.
constexpr TablePointer kTitleSetTables[] = {{0xC8, 4}, {0xCC, 4}, {0xD0, 4}, {0xD4, 4},
                                            {0xD8, 4}, {0xDC, 0}, {0xE0, 4}, {0xE4, 0}};

constexpr size_t kPgcSize = 0xEC;
constexpr size_t kCommandTableOffset = 0xE4;
constexpr size_t kCommandTableHead = 8;
constexpr size_t kCommandSize = 8;
/// The standard's limit of commands in one program chain.
constexpr uint32_t kMostCommands = 255;
constexpr size_t kMostChains = 1000;
constexpr size_t kFirstPlayPointer = 0x84;
constexpr size_t kManagerMenus = 0xC8;
constexpr size_t kTitleSetChains = 0xCC;
constexpr size_t kTitleSetMenus = 0xD0;

/// A program chain and its command table lie within the file, with at most the standard's number of commands.
bool ChainFits(ByteSpan ifo, uint64_t offset)
{
    if (offset + kPgcSize > ifo.size())
        return false;
    const uint64_t table = ByteReader(ifo.subspan(size_t(offset) + kCommandTableOffset)).U16BE();
    if (table == 0)
        return true;
    if (offset + table + kCommandTableHead > ifo.size())
        return false;
    ByteReader counts(ifo.subspan(size_t(offset + table)));
    const uint32_t commands = uint32_t(counts.U16BE()) + counts.U16BE() + counts.U16BE();
    return commands <= kMostCommands && offset + table + kCommandTableHead + commands * kCommandSize <= ifo.size();
}

/// Each chain of a table of program chains that starts at `offset`.
bool ChainsFit(ByteSpan ifo, uint64_t offset)
{
    if (offset + 8 > ifo.size())
        return false;
    ByteReader in(ifo.subspan(size_t(offset)));
    const size_t chains = in.U16BE();
    in.Skip(6);
    for (size_t i = 0; i < std::min(chains, kMostChains); ++i) {
        in.Skip(4);
        const uint32_t start = in.U32BE();
        if (in.Overrun())
            return false;
        if (!ChainFits(ifo, offset + start))
            return false;
    }
    return true;
}

/// Each language unit of a menu table, and its chains.
bool MenusFit(ByteSpan ifo, uint64_t offset)
{
    if (offset + 8 > ifo.size())
        return false;
    ByteReader in(ifo.subspan(size_t(offset)));
    const size_t units = in.U16BE();
    in.Skip(6);
    for (size_t i = 0; i < std::min(units, kMostChains); ++i) {
        in.Skip(4);
        const uint32_t start = in.U32BE();
        if (in.Overrun() || !ChainsFit(ifo, offset + start))
            return false;
    }
    return true;
}

uint64_t SectorPointer(ByteSpan ifo, size_t at)
{
    return uint64_t(ByteReader(ifo.subspan(at)).U32BE()) * kSectorSize;
}

} // namespace

bool IfoTablesFit(ByteSpan ifo, IfoKind kind)
{
    const std::span<const TablePointer> tables =
        kind == IfoKind::VideoManager ? std::span<const TablePointer>(kManagerTables) : kTitleSetTables;
    if (ifo.size() < kSectorSize)
        return false;
    // The reader parses a file by what it says it is, whatever its name, and one of the other kind is beyond its
    // checks; a file that says neither it refuses itself.
    const std::string_view other = kind == IfoKind::VideoManager ? kTitleSetIdentifier : kManagerIdentifier;
    if (std::equal(other.begin(), other.end(), ifo.begin(), [](char a, uint8_t b) { return uint8_t(a) == b; }))
        return false;
    for (const TablePointer& table : tables) {
        ByteReader pointer(ifo.subspan(table.at));
        const uint64_t offset = uint64_t(pointer.U32BE()) * kSectorSize;
        if (offset == 0)
            continue;
        if (offset + table.lengthOffset + 4 > ifo.size())
            return false;
        ByteReader header(ifo.subspan(size_t(offset) + table.lengthOffset));
        const uint64_t lastByte = header.U32BE();
        // The reader takes the header's size from the length, unchecked.
        if (offset + lastByte + 1 > ifo.size() || lastByte + 1 < table.lengthOffset + 4)
            return false;
    }
    // The reader frees a chain's commands twice when it refuses their number.
    if (kind == IfoKind::VideoManager) {
        const uint64_t firstPlay = ByteReader(ifo.subspan(kFirstPlayPointer)).U32BE();
        const uint64_t menus = SectorPointer(ifo, kManagerMenus);
        return (firstPlay == 0 || ChainFits(ifo, firstPlay)) && (menus == 0 || MenusFit(ifo, menus));
    }
    const uint64_t chains = SectorPointer(ifo, kTitleSetChains);
    const uint64_t menus = SectorPointer(ifo, kTitleSetMenus);
    return (chains == 0 || ChainsFit(ifo, chains)) && (menus == 0 || MenusFit(ifo, menus));
}
