#pragma once

#include "filters/splitters/base/Packet.h"
#include "filters/splitters/base/PacketBuffers.h"

#include <algorithm>
#include <deque>
#include <memory>

namespace mpeg {

/// Cuts a stream that comes in packets of any size into the whole frames that its media type promises. A packet's time
/// goes to the first frame that begins in it.
class FrameCutter {
public:
    /// Null for a stream whose decoders take it as it comes. Frames are made in buffers from `buffers`, which must
    /// outlive the cutter.
    static std::unique_ptr<FrameCutter> For(const GUID& subtype, PacketBuffers& buffers);
    virtual ~FrameCutter() = default;

    /// Gives back a buffer that the cutter no longer needs: the packet's, or its own when it took the packet's in
    /// place of copying the bytes.
    Bytes Add(Packet packet);
    /// No more packets will come, so the last frame ends with the bytes.
    void Finish() { m_finished = true; }
    /// Empty when more bytes are needed.
    virtual std::optional<Packet> TakeFrame() = 0;

protected:
    /// The bytes that have not been dropped; offsets count from their start.
    ByteSpan Pending() const { return ByteSpan(m_bytes).subspan(m_dropped); }
    void Drop(size_t count) { m_dropped += count; }
    bool IsFinished() const { return m_finished; }
    /// Whether a frame that began at the offset would get a time.
    bool HasTimeAt(size_t offset) const;
    /// A packet without data for the frame that begins with the pending bytes.
    Packet BeginFrame();
    Bytes TakeBuffer(size_t size) const { return m_buffers->Take(size); }
    Bytes CopyToBuffer(ByteSpan bytes) const { return m_buffers->Copy(bytes); }
    /// The pending bytes were thrown away because they made no frame.
    virtual void OnOverflow() {}
    /// Called as a packet is added, after its time is noted and before its bytes are: a cutter that ends the pending
    /// frame where the packet begins leaves no bytes pending, and the packet's buffer is then taken as it is.
    virtual void EndBefore(ByteSpan /*next*/) {}
    /// For `EndBefore`, which may look at the first bytes of the packet as pending ones, then take them away again.
    void Extend(ByteSpan bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    void Retract(size_t count)
    {
        m_bytes.erase(m_bytes.end() - std::ptrdiff_t(std::min(count, m_bytes.size())), m_bytes.end());
    }

private:
    struct Stamp {
        size_t index = 0; ///< In `m_bytes`.
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
    };

    PacketBuffers* m_buffers = nullptr;
    Bytes m_bytes;
    size_t m_dropped = 0;
    std::deque<Stamp> m_stamps;
    bool m_discontinuity = false;
    bool m_finished = false;
};

} // namespace mpeg
