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
constexpr size_t kCellPlaybackSize = 24;
constexpr size_t kCellPositionSize = 4;
/// Where a chain keeps its counts of programs and cells, and the offsets of its program map and cell tables.
constexpr size_t kChainCounts = 2;
constexpr size_t kChainMaps = 0xE6;
/// The standard's limit of commands in one program chain.
constexpr uint32_t kMostCommands = 255;
constexpr size_t kMostChains = 1000;
constexpr size_t kFirstPlayPointer = 0x84;
constexpr size_t kTableHead = 8;
/// Where each table lies, by the pointers of `kManagerTables` and `kTitleSetTables`.
constexpr size_t kTitles = 0xC4;
constexpr size_t kManagerMenus = 0xC8;
constexpr size_t kParentalLevels = 0xCC;
constexpr size_t kChapters = 0xC8;
constexpr size_t kTitleSetChains = 0xCC;
constexpr size_t kTitleSetMenus = 0xD0;
constexpr size_t kTimeMaps = 0xD4;
/// The size of an entry of the titles, chains, language units, parental countries and chapters of a title.
constexpr size_t kTitleEntry = 12;
constexpr size_t kChainEntry = 8;
constexpr size_t kUnitEntry = 8;
constexpr size_t kCountryEntry = 8;
constexpr size_t kParentalLevelsOfCountry = 8 * 2;
constexpr size_t kChapterEntry = 4;
constexpr size_t kOffsetEntry = 4;

uint64_t Be16(ByteSpan ifo, uint64_t at)
{
    return at + 2 <= ifo.size() ? ByteReader(ifo.subspan(size_t(at))).U16BE() : 0;
}

uint64_t Be32(ByteSpan ifo, uint64_t at)
{
    return at + 4 <= ifo.size() ? ByteReader(ifo.subspan(size_t(at))).U32BE() : 0;
}

uint64_t SectorPointer(ByteSpan ifo, size_t at)
{
    return Be32(ifo, at) * kSectorSize;
}

/// The end of the table that the pointer at `at` leads to, by the last byte it states; 0 when it has none.
uint64_t TableEnd(ByteSpan ifo, size_t at)
{
    const uint64_t start = SectorPointer(ifo, at);
    return start == 0 ? 0 : start + Be32(ifo, start + 4) + 1;
}

/// A table whose head counts `count` entries of `size` bytes, which must lie within the length the table states.
bool EntriesFit(ByteSpan ifo, size_t at, uint64_t count, size_t size)
{
    const uint64_t start = SectorPointer(ifo, at);
    return start == 0 || start + kTableHead + count * size <= TableEnd(ifo, at);
}

/// A program chain, its command table, program map and cell tables lie within the file, with at most the standard's
/// number of commands.
bool ChainFits(ByteSpan ifo, uint64_t offset)
{
    if (offset + kPgcSize > ifo.size())
        return false;
    const uint64_t programs = ifo[size_t(offset + kChainCounts)];
    const uint64_t cells = ifo[size_t(offset + kChainCounts + 1)];
    const uint64_t lengths[] = {programs, cells * kCellPlaybackSize, cells * kCellPositionSize};
    for (size_t i = 0; i < std::size(lengths); ++i) {
        const uint64_t map = Be16(ifo, offset + kChainMaps + 2 * i);
        if (map != 0 && lengths[i] != 0 && offset + map + lengths[i] > ifo.size())
            return false;
    }
    const uint64_t table = Be16(ifo, offset + kCommandTableOffset);
    if (table == 0)
        return true;
    if (offset + table + kCommandTableHead > ifo.size())
        return false;
    ByteReader counts(ifo.subspan(size_t(offset + table)));
    const uint32_t commands = uint32_t(counts.U16BE()) + counts.U16BE() + counts.U16BE();
    return commands <= kMostCommands && offset + table + kCommandTableHead + commands * kCommandSize <= ifo.size();
}

/// Each chain of a table of program chains that starts at `offset`, whose entries lie within the table.
bool ChainsFit(ByteSpan ifo, uint64_t offset)
{
    if (offset + kTableHead > ifo.size())
        return false;
    ByteReader in(ifo.subspan(size_t(offset)));
    const size_t chains = in.U16BE();
    in.Skip(2);
    const uint64_t end = offset + in.U32BE() + 1;
    if (offset + kTableHead + chains * kChainEntry > end)
        return false;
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
    if (offset + kTableHead > ifo.size())
        return false;
    ByteReader in(ifo.subspan(size_t(offset)));
    const size_t units = in.U16BE();
    in.Skip(2);
    if (offset + kTableHead + units * kUnitEntry > offset + in.U32BE() + 1)
        return false;
    for (size_t i = 0; i < std::min(units, kMostChains); ++i) {
        in.Skip(4);
        const uint32_t start = in.U32BE();
        if (in.Overrun() || !ChainsFit(ifo, offset + start))
            return false;
    }
    return true;
}

/// The chapters of a title set's titles: the reader reads each title's chapters from where its offset points, counted
/// from the table's head, and stops at the first title whose offset points beyond the table.
bool ChaptersFit(ByteSpan ifo)
{
    const uint64_t start = SectorPointer(ifo, kChapters);
    if (start == 0)
        return true;
    const uint64_t titles = Be16(ifo, start);
    const uint64_t end = TableEnd(ifo, kChapters);
    if (start + kTableHead + titles * kOffsetEntry > end)
        return false;
    for (uint64_t i = 0; i < titles; ++i) {
        const uint64_t at = Be32(ifo, start + kTableHead + i * kOffsetEntry);
        if (start + at + kChapterEntry > end)
            break;
        if (at < kTableHead)
            return false;
    }
    return true;
}

/// The parental levels: each country's levels for the manager and every title set lie within the table.
bool ParentalLevelsFit(ByteSpan ifo)
{
    const uint64_t start = SectorPointer(ifo, kParentalLevels);
    if (start == 0)
        return true;
    const uint64_t countries = Be16(ifo, start);
    const uint64_t levels = (Be16(ifo, start + 2) + 1) * kParentalLevelsOfCountry;
    const uint64_t end = TableEnd(ifo, kParentalLevels);
    if (start + kTableHead + countries * kCountryEntry > end)
        return false;
    for (uint64_t i = 0; i < countries; ++i) {
        if (start + Be16(ifo, start + kTableHead + i * kCountryEntry + 4) + levels > end)
            return false;
    }
    return true;
}

/// The time maps: each map's entries lie within the table.
bool TimeMapsFit(ByteSpan ifo)
{
    const uint64_t start = SectorPointer(ifo, kTimeMaps);
    if (start == 0)
        return true;
    const uint64_t maps = Be16(ifo, start);
    const uint64_t end = TableEnd(ifo, kTimeMaps);
    if (start + kTableHead + maps * kOffsetEntry > end)
        return false;
    for (uint64_t i = 0; i < maps; ++i) {
        const uint64_t at = start + Be32(ifo, start + kTableHead + i * kOffsetEntry);
        if (at + 4 > end || at + 4 + Be16(ifo, at + 2) * kOffsetEntry > end)
            return false;
    }
    return true;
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
        const uint64_t offset = SectorPointer(ifo, table.at);
        if (offset == 0)
            continue;
        if (offset + table.lengthOffset + 4 > ifo.size())
            return false;
        const uint64_t lastByte = Be32(ifo, offset + table.lengthOffset);
        // The reader takes the header's size from the length, unchecked.
        if (offset + lastByte + 1 > ifo.size() || lastByte + 1 < table.lengthOffset + 4)
            return false;
    }
    // The reader frees a chain's commands twice when it refuses their number, and reads as many chapters, levels and
    // entries as the tables count, wherever their offsets point.
    if (kind == IfoKind::VideoManager) {
        const uint64_t firstPlay = Be32(ifo, kFirstPlayPointer);
        const uint64_t menus = SectorPointer(ifo, kManagerMenus);
        return (firstPlay == 0 || ChainFits(ifo, firstPlay)) && (menus == 0 || MenusFit(ifo, menus)) &&
               EntriesFit(ifo, kTitles, Be16(ifo, SectorPointer(ifo, kTitles)), kTitleEntry) && ParentalLevelsFit(ifo);
    }
    const uint64_t chains = SectorPointer(ifo, kTitleSetChains);
    const uint64_t menus = SectorPointer(ifo, kTitleSetMenus);
    return (chains == 0 || ChainsFit(ifo, chains)) && (menus == 0 || MenusFit(ifo, menus)) && ChaptersFit(ifo) &&
           TimeMapsFit(ifo);
}
