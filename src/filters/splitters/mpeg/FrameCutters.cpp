#include "filters/splitters/mpeg/FrameCutters.h"

#include "filters/splitters/base/StartCode.h"
#include "filters/splitters/mpeg/AudioHeaders.h"
#include "filters/splitters/mpeg/GenericStreams.h"
#include "platform/base/ByteReader.h"
#include "util/NalUnitScanner.h"

#include <algorithm>
#include <array>
#include <span>

namespace mpeg {
namespace {

/// AAC frames, without their ADTS headers. A packet often holds several frames; those after its first follow on from
/// the frame before them, since a multiplexer needs each frame's time and only the first carries the packet's.
class AdtsCutter final : public FrameCutter {
public:
    std::optional<Packet> TakeFrame() override
    {
        for (; Pending().size() >= AdtsHeader::kLeastSize; Drop(1)) {
            const ByteSpan bytes = Pending();
            const std::optional<AdtsHeader> header = ReadAdtsHeader(bytes);
            if (!header)
                continue;
            if (header->frameSize > bytes.size())
                break;
            if (!MayBeginFrame(bytes.subspan(header->frameSize)))
                continue;
            Packet frame = BeginFrame();
            if (!frame.HasTime() && m_nextStart && !frame.discontinuity) {
                frame.start = *m_nextStart;
                frame.stop = AddTimes(frame.start, header->Duration());
                frame.syncPoint = true;
            }
            m_nextStart = frame.HasTime() ? std::optional(AddTimes(frame.start, header->Duration())) : std::nullopt;
            frame.data = CopyToBuffer(bytes.first(header->frameSize).subspan(header->headerSize));
            Drop(header->frameSize);
            return frame;
        }
        return std::nullopt;
    }

private:
    std::optional<REFERENCE_TIME> m_nextStart; ///< Of a frame that follows on from the last one.

    static bool MayBeginFrame(ByteSpan bytes)
    {
        return bytes.size() < 2 || (bytes[0] == 0xFF && (bytes[1] & 0xF6) == 0xF0);
    }
};

/// AAC in LATM, each audio mux element with the LOAS header that its decoder reads first.
class LoasCutter final : public FrameCutter {
public:
    std::optional<Packet> TakeFrame() override
    {
        for (; Pending().size() >= kHeaderSize; Drop(1)) {
            const ByteSpan bytes = Pending();
            const std::optional<size_t> size = FrameSizeAt(bytes);
            if (!size)
                continue;
            if (*size > bytes.size())
                break;
            // A false sync word is rarely followed by another at the end of its length.
            if (bytes.size() >= *size + kHeaderSize && !FrameSizeAt(bytes.subspan(*size)))
                continue;
            Packet frame = BeginFrame();
            frame.data = CopyToBuffer(bytes.first(*size));
            Drop(*size);
            return frame;
        }
        return std::nullopt;
    }

private:
    static constexpr size_t kHeaderSize = 3;

    /// The whole frame's size, header included, when the bytes begin with a sync word.
    static std::optional<size_t> FrameSizeAt(ByteSpan bytes)
    {
        constexpr uint32_t kSyncWord = 0x2B7;
        if (bytes.size() < kHeaderSize)
            return std::nullopt;
        const uint32_t lead = uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | bytes[2];
        if (lead >> 13 != kSyncWord)
            return std::nullopt;
        return kHeaderSize + (lead & 0x1FFF);
    }
};

/// Opus packets, without the control header that each has in a transport stream.
class OpusControlCutter final : public FrameCutter {
public:
    std::optional<Packet> TakeFrame() override
    {
        constexpr uint16_t kPrefixBits = 0xFFE0;
        constexpr uint16_t kPrefix = 0x7FE0;
        constexpr uint16_t kStartTrim = 0x10;
        constexpr uint16_t kEndTrim = 0x08;
        constexpr uint16_t kExtension = 0x04;
        for (; Pending().size() >= 2; Drop(1)) {
            ByteReader in(Pending());
            const uint16_t lead = in.U16BE();
            if ((lead & kPrefixBits) != kPrefix)
                continue;
            size_t size = 0;
            for (uint8_t part = 0xFF; part == 0xFF && !in.Overrun();) {
                part = in.U8();
                size += part;
            }
            in.Skip(lead & kStartTrim ? 2 : 0);
            in.Skip(lead & kEndTrim ? 2 : 0);
            in.Skip(lead & kExtension ? in.U8() : 0);
            if (in.Overrun() || size > in.Remaining())
                break;
            Packet frame = BeginFrame();
            frame.data = CopyToBuffer(in.Take(size));
            Drop(Pending().size() - in.Remaining());
            return frame;
        }
        return std::nullopt;
    }
};

/// Frames that last from one start code of a certain kind to the next.
class StartCodeCutter : public FrameCutter {
public:
    std::optional<Packet> TakeFrame() final
    {
        if (m_ended)
            return std::exchange(m_ended, std::nullopt);
        while (const std::optional<size_t> code = FindStartCode(Pending(), m_searched)) {
            m_searched = *code + kStartCodeSize - 1;
            m_codes.push_back(*code);
            const std::optional<size_t> start = FrameStartAt(*code, m_frame.has_value());
            if (!start)
                continue;
            std::optional<Packet> ended = EndFrame(*start);
            m_frame = BeginFrame();
            if (ended)
                return ended;
        }
        if (IsFinished())
            return EndFrame(Pending().size());
        // The last bytes may be the beginning of a code.
        if (Pending().size() > m_searched + kStartCodeSize)
            m_searched = Pending().size() - kStartCodeSize;
        return std::nullopt;
    }

protected:
    /// Where the frame begins, if the start code at that offset begins one.
    virtual std::optional<size_t> FrameStartAt(size_t code, bool isInFrame) = 0;
    /// The frame's data, from its bytes and the offsets of the start codes in them, in order.
    virtual Bytes Convert(ByteSpan frame, std::span<const size_t> /*codes*/) const { return CopyToBuffer(frame); }

private:
    std::optional<Packet> EndFrame(size_t size)
    {
        const auto after = std::ranges::lower_bound(m_codes, size);
        if (m_frame)
            m_frame->data = Convert(Pending().first(size), std::span(m_codes.begin(), after));
        Drop(size);
        m_searched -= std::min(size, m_searched);
        m_codes.erase(m_codes.begin(), after);
        for (size_t& code : m_codes)
            code -= size;
        return std::exchange(m_frame, std::nullopt);
    }

    void OnOverflow() final
    {
        m_frame.reset();
        m_searched = 0;
        m_codes.clear();
    }

    /// A stream whose packets each begin a frame, as most do, needs no copy of them: what `TakeFrame` would do once
    /// the packet's bytes were added is done here, from the first few of them.
    void EndBefore(ByteSpan next) final
    {
        // Enough for a start code at the packet's beginning, the byte after it, and a zero before it.
        constexpr size_t kLookedAt = 8;
        if (next.size() < kLookedAt)
            return;
        const size_t boundary = Pending().size();
        Extend(next.first(kLookedAt));
        const std::optional<size_t> code = FindStartCode(Pending(), m_searched);
        if (code && FrameStartAt(*code, m_frame.has_value()) == boundary) {
            m_searched = *code + kStartCodeSize - 1;
            m_codes.push_back(*code);
            m_ended = EndFrame(boundary);
            m_frame = BeginFrame();
        }
        Retract(kLookedAt);
    }

    std::optional<Packet> m_frame; ///< The one that the pending bytes begin with.
    std::optional<Packet> m_ended; ///< Ended by `EndBefore`, for `TakeFrame` to give first.
    size_t m_searched = 0;
    /// Every start code found in the pending bytes, so that a frame's units need not be searched for again.
    std::vector<size_t> m_codes;
};

class Vc1Cutter final : public StartCodeCutter {
    std::optional<size_t> FrameStartAt(size_t code, bool) override
    {
        constexpr uint8_t kFrameCode = 0x0D;
        return LeadingStartCode(Pending().subspan(code)) == kFrameCode ? std::optional(code) : std::nullopt;
    }
};

/// H.264 access units, with a length in place of each start code. They begin at delimiters, or in a stream without
/// those, where a time stamp is.
class AvcCutter final : public StartCodeCutter {
    std::optional<size_t> FrameStartAt(size_t code, bool isInFrame) override
    {
        constexpr int kDelimiter = 9;
        // The first unit of a picture has a start code of four bytes.
        if (code == 0 || Pending()[code - 1] != 0)
            return std::nullopt;
        const size_t start = code - 1;
        const bool isDelimiter = NalUnit{Pending().subspan(code + kStartCodeSize - 1)}.Type() == kDelimiter;
        m_hasDelimiters |= isDelimiter;
        return !isInFrame || (m_hasDelimiters ? isDelimiter : HasTimeAt(start)) ? std::optional(start) : std::nullopt;
    }

    /// A unit runs from the header byte after its start code to the next start code. A code whose header byte would
    /// lie past the frame's end, which can only be the last, belongs to the unit before it.
    Bytes Convert(ByteSpan frame, std::span<const size_t> codes) const override
    {
        constexpr size_t kRoomForLengths = 64;
        constexpr size_t kCodeBytes = kStartCodeSize - 1;
        Bytes bytes = TakeBuffer(frame.size() + kRoomForLengths);
        if (!codes.empty() && codes.back() + kCodeBytes >= frame.size())
            codes = codes.first(codes.size() - 1);
        for (size_t i = 0; i < codes.size(); ++i) {
            const size_t end = i + 1 < codes.size() ? codes[i + 1] : frame.size();
            const ByteSpan unit = frame.first(end).subspan(codes[i] + kCodeBytes);
            // No unit ends in a zero: that belongs to the next start code.
            const ByteSpan payload = unit.first(AsText(unit).find_last_not_of('\0') + 1);
            if (payload.empty())
                continue;
            // Inserted rather than written with a `ByteWriter`, which would clear the room before each copy.
            const auto length = uint32_t(payload.size());
            const std::array<uint8_t, 4> lengthBytes{uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                                                     uint8_t(length)};
            bytes.insert(bytes.end(), lengthBytes.begin(), lengthBytes.end());
            bytes.insert(bytes.end(), payload.begin(), payload.end());
        }
        return bytes;
    }

    bool m_hasDelimiters = false;
};

} // namespace

std::unique_ptr<FrameCutter> FrameCutter::For(const GUID& subtype, PacketBuffers& buffers)
{
    std::unique_ptr<FrameCutter> cutter;
    if (subtype == MEDIASUBTYPE_AAC)
        cutter = std::make_unique<AdtsCutter>();
    else if (subtype == MEDIASUBTYPE_AVC1)
        cutter = std::make_unique<AvcCutter>();
    else if (subtype == MEDIASUBTYPE_WVC1)
        cutter = std::make_unique<Vc1Cutter>();
    else if (subtype == FourCCGuid(kOpusCode))
        cutter = std::make_unique<OpusControlCutter>();
    else if (subtype == FourCCGuid(kLoasCode))
        cutter = std::make_unique<LoasCutter>();
    if (cutter)
        cutter->m_buffers = &buffers;
    return cutter;
}

Bytes FrameCutter::Add(Packet packet)
{
    constexpr size_t kLargestFrame = 32 << 20;
    constexpr size_t kDroppedPerPending = 4;
    if (Pending().size() > kLargestFrame) {
        Drop(Pending().size());
        OnOverflow();
        m_discontinuity = true;
    }
    // Of the stamps in the dropped bytes, only the last can still find a frame.
    while (m_dropped > 0 && m_stamps.size() > 1 && m_stamps[1].index <= m_dropped)
        m_stamps.pop_front();
    // A frame that waits for the start of the next is moved to the front only once the dropped bytes before it are
    // several times as many, rather than at every packet that adds to it.
    if (m_dropped > 0 && m_dropped >= kDroppedPerPending * Pending().size()) {
        for (Stamp& stamp : m_stamps)
            stamp.index -= std::min(stamp.index, m_dropped);
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + ptrdiff_t(std::exchange(m_dropped, 0)));
    }

    m_discontinuity |= packet.discontinuity;
    if (packet.HasTime())
        m_stamps.push_back({m_bytes.size(), packet.start, packet.stop});
    EndBefore(packet.data);
    if (!Pending().empty()) {
        m_bytes.insert(m_bytes.end(), packet.data.begin(), packet.data.end());
        return std::move(packet.data);
    }
    // As the bytes are moved to the front before they are added to.
    for (Stamp& stamp : m_stamps)
        stamp.index = 0;
    m_dropped = 0;
    return std::exchange(m_bytes, std::move(packet.data));
}

bool FrameCutter::HasTimeAt(size_t offset) const
{
    return !m_stamps.empty() && m_stamps.front().index <= m_dropped + offset;
}

Packet FrameCutter::BeginFrame()
{
    Packet frame{.discontinuity = std::exchange(m_discontinuity, false)};
    for (; HasTimeAt(0); m_stamps.pop_front()) {
        frame.start = m_stamps.front().start;
        frame.stop = m_stamps.front().stop;
        frame.syncPoint = true;
    }
    return frame;
}

} // namespace mpeg
