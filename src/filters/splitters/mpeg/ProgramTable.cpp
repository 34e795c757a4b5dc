/*
 * Builds a table of a transport stream's programs from its association and map sections, and finds
 * the program that a stream's PID belongs to. A map is taken only once an association table has
 * listed its PID; one that comes earlier is passed over. Parsing and lookup share one mutex, and a
 * lookup hands out a copy, which stays valid after the lock is gone.
 */
#include "filters/splitters/mpeg/ProgramTable.h"

#include "filters/splitters/mpeg/PacketHeaders.h"
#include "platform/base/ByteReader.h"

namespace {

constexpr uint16_t kAssociationPid = 0;
constexpr uint8_t kAssociationTable = 0;
constexpr uint8_t kProgramMapTable = 2;

uint16_t ReadPid(ByteReader& in)
{
    // The top 3 bits are no part of the PID: 0xE100 gives 0x100.
    return in.U16BE() & 0x1FFF;
}

void SkipDescriptors(ByteReader& in)
{
    in.Skip(in.U16BE() & 0xFFF);
}

void ReadStreamDescriptors(ByteReader& entry, MpegProgram::Stream& stream)
{
    constexpr uint8_t kRegistration = 0x05;
    ByteReader in(entry.Take(entry.U16BE() & 0xFFF));
    while (in.Remaining() >= 2) {
        const uint8_t tag = in.U8();
        ByteReader body(in.Take(in.U8()));
        stream.descriptors.push_back(tag);
        if (tag == kRegistration)
            stream.registration = body.U32BE();
    }
}

std::vector<MpegProgram::Stream> ReadProgramMap(ByteSpan body)
{
    constexpr size_t kLeastEntrySize = 5;
    constexpr size_t kMostStreams = 16;

    ByteReader in(body);
    in.Skip(2); // the PID of the clock
    SkipDescriptors(in);
    std::vector<MpegProgram::Stream> streams;
    // An entry takes at least 5 bytes: type, PID and the length of its descriptors.
    while (in.Remaining() >= kLeastEntrySize && streams.size() < kMostStreams) {
        const uint8_t type = in.U8();
        streams.push_back({ReadPid(in), type});
        ReadStreamDescriptors(in, streams.back());
    }
    return streams;
}

} // namespace

// The pointer leads into `streams` and holds only until that vector changes.
const MpegProgram::Stream* MpegProgram::FindStream(uint16_t pid) const
{
    const auto found = std::ranges::find(streams, pid, &Stream::pid);
    return found != streams.end() ? &*found : nullptr;
}

void ProgramTable::ParseProgramTables(uint16_t pid, ByteSpan payload)
{
    const auto section = mpeg::ReadTsSectionHeader(payload);
    if (!section)
        return;
    std::lock_guard lock(m_mutex);
    if (pid == kAssociationPid && section->tableId == kAssociationTable)
        ReadAssociations(section->body);
    else if (m_programs.contains(pid) && section->tableId == kProgramMapTable)
        m_programs[pid].streams = ReadProgramMap(section->body);
}

void ProgramTable::ReadAssociations(ByteSpan body)
{
    constexpr size_t kEntrySize = 4;
    std::vector<uint16_t> listed;
    for (ByteReader in(body); in.Remaining() >= kEntrySize;) {
        const uint16_t number = in.U16BE();
        const uint16_t pid = ReadPid(in);
        // Number 0 gives the PID of the network information, not of a program map.
        if (number != 0) {
            m_programs[pid].number = number;
            listed.push_back(number);
        }
    }
    // Programs that the new table no longer lists go. One that stays keeps its streams until its
    // next map replaces them.
    std::erase_if(m_programs, [&](const auto& entry) { return !std::ranges::count(listed, entry.second.number); });
}

std::optional<MpegProgram> ProgramTable::FindProgramOfPid(uint16_t pid) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [mapPid, program] : m_programs) {
        if (program.FindStream(pid))
            return program;
    }
    return std::nullopt;
}
