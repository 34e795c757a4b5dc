#pragma once

#include "platform/base/BriefMutex.h"
#include "platform/graph/MemAllocator.h"

#include <array>
#include <mutex>
#include <optional>

/// The payload buffers of packets that have been delivered, kept for the packets to come: a splitter that runs
/// steadily then reuses memory that is already mapped and warm, instead of allocating and freeing a buffer for every
/// packet on two threads. A buffer comes back when its packet has been cut or joined, or with the sample that carried
/// it downstream. For any thread; its lock is taken last, and held for nothing else.
class PacketBuffers final : public IBytesOwner {
public:
    /// Keeps spares with rooms of up to `mostKeptBytes` in all.
    explicit PacketBuffers(size_t mostKeptBytes) : m_mostKeptBytes(mostKeptBytes) {}

    /// Room kept after a packet's data: a sample that carries the buffer downstream pads it there for the readers that
    /// read past the end.
    static constexpr size_t kPadding = 64;
    /// The largest room that `Take` reserves.
    static constexpr size_t kLargestReserved = size_t(1) << 20;

    /// An empty buffer with room for `size` bytes and the padding, and for less than four times the power of two at or
    /// above that: one of those given back when one of the two size classes that fit has it. A small packet therefore
    /// never holds the room of a large one, so that the memory of queued packets stays in proportion to their data.
    /// Above 1 MiB no room is reserved, and the caller's copy makes what it needs.
    Bytes Take(size_t size);
    /// A copy of `bytes` in a buffer from `Take`, with room for `size` bytes when that is more.
    Bytes Copy(ByteSpan bytes, size_t size = 0);
    /// Keeps the buffer's room unless as much is kept already, no packet could take it, or the splitter has never taken
    /// one.
    void GiveBack(Bytes buffer) override;

private:
    /// Spares are sorted by the power of two below their room: class `n` holds rooms from 2^n, up to 2^20 and more.
    static constexpr size_t kClassCount = 21;
    static_assert(kLargestReserved == size_t(1) << (kClassCount - 1));
    /// A packet takes a spare from its own class, whose rooms all fit it, or from the next one up.
    static constexpr size_t kClassesServing = 2;
    static_assert(kPadding == IMediaSample::kAlignment);

    std::optional<Bytes> TakeSpare(size_t firstClass);

    const size_t m_mostKeptBytes;
    BriefMutex m_mutex;
    std::array<std::vector<Bytes>, kClassCount> m_spares; ///< Empty, with room.
    size_t m_keptBytes = 0;
    /// A format that reads into buffers of its own would only fill the spares.
    bool m_taken = false;
};
