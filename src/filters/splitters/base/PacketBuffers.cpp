#include "filters/splitters/base/PacketBuffers.h"

#include <algorithm>
#include <bit>

Bytes PacketBuffers::Take(size_t size)
{
    size += kPadding;
    // Every room in the class of the next power of two up is large enough.
    const size_t first = std::bit_width(size - 1);
    std::lock_guard lock(m_mutex);
    m_taken = true;
    if (std::optional<Bytes> spare = TakeSpare(first))
        return *std::move(spare);
    // With a room of a power of two, it serves every later packet of its class. A larger size may be a damaged
    // file's, which the reader refuses before it allocates anything.
    Bytes buffer;
    if (size <= kLargestReserved)
        buffer.reserve(std::bit_ceil(size));
    return buffer;
}

/// The last class also holds rooms above its own range, so there each spare's room is checked.
std::optional<Bytes> PacketBuffers::TakeSpare(size_t firstClass)
{
    if (firstClass >= kClassCount)
        return std::nullopt;
    const size_t roomLimit = size_t(1) << (firstClass + kClassesServing);
    for (size_t each = firstClass; each < std::min(firstClass + kClassesServing, kClassCount); ++each) {
        std::vector<Bytes>& spares = m_spares[each];
        const auto fitting = std::ranges::find_if(spares.rbegin(), spares.rend(),
                                                  [&](const Bytes& spare) { return spare.capacity() < roomLimit; });
        if (fitting == spares.rend())
            continue;
        Bytes buffer = std::move(*fitting);
        spares.erase(std::next(fitting).base());
        m_keptBytes -= buffer.capacity();
        return buffer;
    }
    return std::nullopt;
}

Bytes PacketBuffers::Copy(ByteSpan bytes, size_t size)
{
    Bytes buffer = Take(std::max(size, bytes.size()));
    buffer.assign(bytes.begin(), bytes.end());
    return buffer;
}

void PacketBuffers::GiveBack(Bytes buffer)
{
    const size_t room = buffer.capacity();
    // No packet takes a room as large as four times the largest one reserved.
    if (room == 0 || room >= kLargestReserved << kClassesServing)
        return;
    buffer.clear();
    std::lock_guard lock(m_mutex);
    if (!m_taken || m_keptBytes + room > m_mostKeptBytes)
        return;
    m_keptBytes += room;
    m_spares[std::min<size_t>(std::bit_width(room) - 1, kClassCount - 1)].push_back(std::move(buffer));
}
