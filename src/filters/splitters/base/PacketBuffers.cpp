#include "filters/splitters/base/PacketBuffers.h"

#include <bit>

Bytes PacketBuffers::Take(size_t size)
{
    // Every room in the class of the next power of two up is large enough.
    const size_t first = size <= 1 ? 0 : std::bit_width(size - 1);
    std::lock_guard lock(m_mutex);
    m_taken = true;
    for (size_t each = first; each < kClassCount; ++each) {
        if (std::vector<Bytes>& spares = m_spares[each]; !spares.empty()) {
            Bytes buffer = std::move(spares.back());
            spares.pop_back();
            m_keptBytes -= buffer.capacity();
            return buffer;
        }
    }
    // With a room of a power of two, it serves every later packet of its class. A larger size may be a damaged
    // file's, which the reader refuses before it allocates anything.
    Bytes buffer;
    if (size <= kLargestReserved)
        buffer.reserve(std::bit_ceil(size));
    return buffer;
}

Bytes PacketBuffers::Copy(ByteSpan bytes)
{
    Bytes buffer = Take(bytes.size());
    buffer.assign(bytes.begin(), bytes.end());
    return buffer;
}

void PacketBuffers::GiveBack(Bytes buffer)
{
    const size_t room = buffer.capacity();
    if (room == 0)
        return;
    buffer.clear();
    std::lock_guard lock(m_mutex);
    if (!m_taken || m_keptBytes + room > kMostKeptBytes)
        return;
    m_keptBytes += room;
    m_spares[std::min<size_t>(std::bit_width(room) - 1, kClassCount - 1)].push_back(std::move(buffer));
}
