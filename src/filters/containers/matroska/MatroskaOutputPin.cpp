/*
 * Turns one track's blocks into timed packets. A block often does not say how long it lasts, so
 * AddBlock holds it until the next one starts, and Drain ends the last. ReleaseHeld then shares
 * the time among the frames and appends the packets to the caller's list.
 */
#include "filters/containers/matroska/MatroskaOutputPin.h"

#include "filters/containers/matroska/TrackTypes.h"
#include "filters/splitters/base/PacketBuffers.h"

using namespace matroska;

CMatroskaSplitterOutputPin::CMatroskaSplitterOutputPin(CBaseSplitterFilter& filter, QString name,
                                                       std::vector<CMediaType> types, TrackEntry track)
    : CBaseSplitterOutputPin(filter, std::move(name), std::move(types)), m_track(std::move(track))
{}

void CMatroskaSplitterOutputPin::AppendHeaders(Packets& ready) const
{
    if (m_track.codecId != "A_VORBIS" || !IsConnectedAs(MEDIASUBTYPE_Vorbis))
        return;
    // The private data holds the codec's headers in a Xiph lace; each goes out as a packet of its
    // own ahead of the sound.
    for (const ByteSpan header : SplitXiphLace(m_track.codecPrivate))
        ready.push_back({.track = m_track.number, .start = 0, .stop = 1, .data = ToBytes(header)});
}

// The block held before is released first, and lasts at least 1 unit: held at 100 with the next at
// 60, it stops at 101.
void CMatroskaSplitterOutputPin::AddBlock(const Block& block, REFERENCE_TIME start,
                                          std::optional<REFERENCE_TIME> duration, Packets& ready)
{
    // Pictures come in the order of decoding, so the next block may well start earlier.
    if (m_held)
        ReleaseHeld(std::max(start, AddTimes(m_held->start, 1)), ready);

    m_held = {start, block.isKeyFrame};
    for (const ByteSpan frame : block.frames) {
        Bytes& data = m_held->frames.emplace_back(Buffers().Copy(frame));
        // A frame that cannot be expanded is emptied, not removed, so that the frames after it
        // keep their times.
        if (!m_track.Expand(data, EncodingScope::Frames))
            data.clear();
    }
    if (IsConnectedAs(FourCCGuid(kWavPackFormatTag)))
        std::ranges::transform(block.additions, std::back_inserter(m_held->additions), ToBytes);

    // With its duration known, the block need not wait for the next one. A subtitle does not wait
    // either: the next may be far off, so without a duration it goes out with no length.
    if (duration || m_track.type == TrackType::Subtitle)
        ReleaseHeld(AddTimes(start, duration.value_or(0)), ready);
}

void CMatroskaSplitterOutputPin::Drain(Packets& ready)
{
    // The default duration is that of one frame.
    if (m_held) {
        // 3 frames of 400 make 1200; a track without a default duration still gets 1.
        const REFERENCE_TIME duration = MulDiv(m_track.defaultDuration, std::ssize(m_held->frames), 1);
        ReleaseHeld(AddTimes(m_held->start, std::max<REFERENCE_TIME>(duration, 1)), ready);
    }
}

void CMatroskaSplitterOutputPin::ReleaseHeld(REFERENCE_TIME stop, Packets& ready)
{
    HeldBlock block = *std::exchange(m_held, std::nullopt);
    // ParseBlock refuses blocks without frames, so the divisor is not 0. From 1000 to 1600, 3
    // frames start at 1000, 1200 and 1400.
    const REFERENCE_TIME frameDuration = SubtractTimes(stop, block.start) / std::ssize(block.frames);
    REFERENCE_TIME start = block.start;
    for (Bytes& frame : block.frames) {
        const REFERENCE_TIME next = AddTimes(start, frameDuration);
        // Only the first frame can be a sync point; the mark is used up even when that frame is
        // empty and left out.
        const bool syncPoint = std::exchange(block.isKeyFrame, false);
        if (!frame.empty())
            ready.push_back({.track = m_track.number,
                             .start = start,
                             .stop = next,
                             .syncPoint = syncPoint,
                             .data = std::move(frame)});
        start = next;
    }
    // Additions follow the frames and span the whole block.
    for (Bytes& correction : block.additions)
        ready.push_back({.track = m_track.number, .start = block.start, .stop = stop, .data = std::move(correction)});
}
