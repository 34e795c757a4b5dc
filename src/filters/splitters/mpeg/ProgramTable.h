#pragma once

#include "platform/base/Bytes.h"

#include <map>
#include <mutex>
#include <optional>
#include <vector>

struct MpegProgram {
    struct Stream {
        uint16_t pid = 0;
        uint8_t type = 0;
        /// The format identifier of its registration descriptor, big-endian; 0 when it has none.
        uint32_t registration = 0;
        /// The tags of its descriptors.
        std::vector<uint8_t> descriptors;
    };

    uint16_t number = 0;
    std::vector<Stream> streams;

    const Stream* FindStream(uint16_t pid) const;
};

/// The programs of a transport stream, as its tables last described them. For any thread.
class ProgramTable {
public:
    /// Takes the payload of any packet that starts a unit, and uses it when it is one of the tables.
    void ParseProgramTables(uint16_t pid, ByteSpan payload);
    std::optional<MpegProgram> FindProgramOfPid(uint16_t pid) const;

private:
    void ReadAssociations(ByteSpan body);

    mutable std::mutex m_mutex;
    std::map<uint16_t, MpegProgram> m_programs; ///< By the PID of the program's map.
};
