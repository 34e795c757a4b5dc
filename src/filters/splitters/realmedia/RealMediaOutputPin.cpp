/*
 * Reshapes the packets of one stream before the base pin passes them on. The media subtype picks
 * the path: AC-3 is byte-swapped in place, RealVideo goes to a slice assembler, AAC is cut into
 * frames, and everything else passes unchanged. The assembler keeps its state between packets, so
 * one picture may span several of them; it goes out once its last slice has come or a packet with
 * another time arrives. A new segment drops a half-built picture.
 */
#include "filters/splitters/realmedia/RealMediaOutputPin.h"

#include "filters/splitters/realmedia/RMFile.h"
#include "platform/base/ByteWriter.h"

namespace {

/// A frame's first byte counts its slices.
constexpr size_t kMostSlices = 256;
/// No compressed picture is larger, whatever a damaged file says.
constexpr uint32_t kLargestFrame = 32 << 20;

bool IsRealVideo(const GUID& subtype)
{
    constexpr GUID kSubtypes[] = {FourCCGuid(FourCC("RV10")), FourCCGuid(FourCC("RV20")), FourCCGuid(FourCC("RV30")),
                                  FourCCGuid(FourCC("RV40")), FourCCGuid(FourCC("RV41"))};
    return std::ranges::count(kSubtypes, subtype) > 0;
}

} // namespace

HRESULT CRealMediaSplitterOutputPin::DeliverPacket(Packet packet)
{
    const GUID subtype = (packet.mediaType ? *packet.mediaType : CurrentMediaType()).subtype;
    // An odd last byte stays where it is, since the loop swaps full pairs only.
    if (subtype == MEDIASUBTYPE_WAVE_DOLBY_AC3) {
        // The stream stores each 16-bit word with its bytes the other way round.
        for (size_t i = 0; i + 1 < packet.data.size(); i += 2)
            std::swap(packet.data[i], packet.data[i + 1]);
        return CBaseSplitterOutputPin::DeliverPacket(std::move(packet));
    }
    if (IsRealVideo(subtype))
        return AssembleFrames(std::move(packet));
    // StreamTypes offers an AAC stream under its own code and as plain AAC, so both subtypes need
    // the same splitting.
    if (subtype == FourCCGuid(FourCC("RAAC")) || subtype == FourCCGuid(FourCC("RACP")) || subtype == MEDIASUBTYPE_AAC)
        return SplitAac(std::move(packet));
    return CBaseSplitterOutputPin::DeliverPacket(std::move(packet));
}

// RealVideo

HRESULT CRealMediaSplitterOutputPin::AssembleFrames(Packet packet)
{
    if (packet.mediaType) {
        // The type goes ahead of the frames on an empty packet.
        Packet typeChange{.track = packet.track, .mediaType = std::move(packet.mediaType)};
        RETURN_IF_FAILED(CBaseSplitterOutputPin::DeliverPacket(std::move(typeChange)));
    }
    // Another time stamp means that the collected slices belong to an earlier picture. They must
    // go out before the fields below are overwritten.
    if (packet.start != m_frameStart)
        RETURN_IF_FAILED(DeliverFrame());
    // A gap flagged by any packet of the picture has to survive until the picture is delivered, so
    // this flag accumulates.
    m_discontinuity |= packet.discontinuity;
    m_syncPoint = packet.syncPoint;
    m_frameStart = packet.start;

    ByteReader in(packet.data);
    while (!in.AtEnd()) {
        const std::optional<rm::SliceHeader> slice = rm::ReadSliceHeader(in);
        // A cut header leaves the rest of the packet out; a frame that claims to be huge is dropped.
        if (!slice)
            break;
        if (slice->frameLength > kLargestFrame) {
            ClearFrame();
            break;
        }
        m_merged |= slice->merged;
        if (slice->kind == rm::SliceKind::LastWithTime)
            m_frameStart = int64_t(slice->time) * kUnitsPerMillisecond - SegmentStart();
        // A packet can hold several slices. With a frame length of 5000, an offset of 4000 and
        // 3000 bytes left, this slice takes 1000 bytes, and the next header is read after them.
        const size_t size = std::min<size_t>(in.Remaining(), slice->frameLength - slice->offset);
        // The slice count less one must fit into a byte, so slices past the 256th are dropped.
        // Their bytes are still skipped to keep the reader on the next header.
        if (m_slices.size() < kMostSlices)
            m_slices.emplace_back(slice->offset, ToBytes(in.Take(size)));
        else
            in.Skip(size);
        if (slice->EndsFrame() || slice->offset + size >= slice->frameLength)
            RETURN_IF_FAILED(DeliverFrame());
    }
    return S_OK;
}

// Needs 1 to 256 slices. Slices of 700 bytes at offset 0 and 300 bytes at 700 give the byte 1, the
// entries (1, 0) and (1, 700), then 1000 picture bytes: 1017 in all. Merged slices share a single
// entry at offset 0.
Bytes CRealMediaSplitterOutputPin::JoinSlices(const std::vector<std::pair<uint32_t, Bytes>>& slices, bool merged)
{
    const size_t entries = merged ? 1 : slices.size();
    size_t pictureSize = 0;
    // The furthest end counts, not the sum of sizes, because slices may overlap or leave gaps.
    for (const auto& [offset, bytes] : slices)
        pictureSize = std::max(pictureSize, offset + bytes.size());

    Bytes frame;
    frame.reserve(1 + 8 * entries + pictureSize);
    ByteWriter out(frame);
    out.U8(uint8_t(entries - 1));
    for (size_t i = 0; i < entries; ++i) {
        out.U32LE(1);
        out.U32LE(merged ? 0 : slices[i].first);
    }
    const size_t pictureStart = frame.size();
    frame.resize(pictureStart + pictureSize);
    for (const auto& [offset, bytes] : slices)
        std::copy(bytes.begin(), bytes.end(), frame.begin() + ptrdiff_t(pictureStart + offset));
    return frame;
}

HRESULT CRealMediaSplitterOutputPin::DeliverFrame()
{
    // A change of time leads here even when nothing is pending.
    if (m_slices.empty()) {
        ClearFrame();
        return S_OK;
    }
    Packet frame{.track = UINT32_MAX,
                 .start = m_frameStart,
                 .stop = m_frameStart + 1,
                 .syncPoint = m_syncPoint,
                 .discontinuity = m_discontinuity};
    frame.data = JoinSlices(m_slices, m_merged);
    // Cleared before delivery, so that a failure downstream leaves no slices behind to be sent
    // twice.
    ClearFrame();
    return CBaseSplitterOutputPin::DeliverPacket(std::move(frame));
}

void CRealMediaSplitterOutputPin::ClearFrame()
{
    m_slices.clear();
    m_frameStart = 0;
    m_discontinuity = m_syncPoint = m_merged = false;
}

// AAC

HRESULT CRealMediaSplitterOutputPin::SplitAac(Packet packet)
{
    const CMediaType type = packet.mediaType ? *packet.mediaType : CurrentMediaType();
    const WAVEFORMATEX* wave = type.Format<WAVEFORMATEX>();
    if (!wave || wave->nSamplesPerSec == 0)
        return S_OK;
    // 1024 samples in units of 100 ns: 232199 at 44100 Hz. The division truncates before the
    // doubling for a longer configuration, which gives 464398.
    const REFERENCE_TIME duration = 10'240'000'000 / wave->nSamplesPerSec * (wave->cbSize > 2 ? 2 : 1);

    ByteReader in(packet.data);
    std::vector<size_t> sizes;
    if (m_wholeAacPackets) {
        sizes.push_back(packet.data.size());
    } else {
        in.Skip(2);
        // Sizes are read for as long as their sum leaves bytes unread.
        for (size_t sum = 0; in.Remaining() >= 2 && sum < in.Remaining();) {
            // Sizes 100, 120 and 80 ahead of 300 bytes of frames: after the third, the sum and the
            // unread bytes are both 300, so the reader stands at the first frame.
            sizes.push_back(in.U16BE());
            sum += sizes.back();
        }
    }

    REFERENCE_TIME start = packet.start;
    if (m_wholeAacPackets) {
        // Frames that all bear one time stamp follow each other.
        if (m_lastAacStart == packet.start)
            start = m_nextAacStart;
        // The packet's own stamp is kept, not the adjusted start, so that a third packet with the
        // same stamp still matches.
        m_lastAacStart = packet.start;
    }
    bool first = true;
    for (const size_t size : sizes) {
        // Sizes that add up to more than follows end the packet.
        if (size > in.Remaining())
            break;
        Packet frame{.track = packet.track,
                     .start = start,
                     .stop = start + duration,
                     .syncPoint = true,
                     .discontinuity = first && packet.discontinuity};
        if (first)
            frame.mediaType = std::move(packet.mediaType);
        frame.data = ToBytes(in.Take(size));
        start += duration;
        m_nextAacStart = start;
        first = false;
        // S_FALSE also stops the remaining frames and reaches the caller.
        if (const HRESULT result = CBaseSplitterOutputPin::DeliverPacket(std::move(frame)); result != S_OK)
            return result;
    }
    return S_OK;
}
