#include "platform/stock/dvd/IfoCheck.h"

#include "platform/base/ByteReader.h"

namespace {

constexpr size_t kSectorSize = 2048;

struct TablePointer {
    size_t at;           ///< Where the table's sector number is, in the file's first sector.
    size_t lengthOffset; ///< Where the table keeps its last byte's offset.
};

/// The tables of the manager: titles, menus, parental levels, title set attributes, cells, units of presentation.
constexpr TablePointer kManagerTables[] = {{0xC4, 4}, {0xC8, 4}, {0xCC, 4}, {0xD0, 4}, {0xD8, 4}, {0xDC, 0}};
/// The tables of a title set: chapters, program chains, menus, time maps, and cells and units of both.
constexpr TablePointer kTitleSetTables[] = {{0xC8, 4}, {0xCC, 4}, {0xD0, 4}, {0xD4, 4},
                                            {0xD8, 4}, {0xDC, 0}, {0xE0, 4}, {0xE4, 0}};

} // namespace

bool IfoTablesFit(ByteSpan ifo, IfoKind kind)
{
    const std::span<const TablePointer> tables =
        kind == IfoKind::VideoManager ? std::span<const TablePointer>(kManagerTables) : kTitleSetTables;
    if (ifo.size() < kSectorSize)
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
        if (offset + lastByte + 1 > ifo.size())
            return false;
    }
    return true;
}
