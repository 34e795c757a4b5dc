/*
 * Evens out the time stamps of one output's packets, then sends them on directly or through a
 * frame cutter chosen by media type. The time offset and the cutter carry over from packet to
 * packet, and a new segment starts both afresh.
 */
#include "filters/splitters/mpeg/MpegSplitterOutputPin.h"

#include "filters/splitters/mpeg/AudioHeaders.h"

void CMpegSplitterOutputPin::OnNewSegment()
{
    m_cutter = mpeg::FrameCutter::For(CurrentMediaType().subtype, Buffers());
    m_previousStart.reset();
    m_timeOffset = 0;
}

HRESULT CMpegSplitterOutputPin::DeliverPacket(Packet packet)
{
    // Times are mended before the cutter takes the packet in, so frames are cut from mended ones.
    // Sparse streams are left out, since long pauses are normal there.
    if (packet.HasTime() && !IsSparseStream())
        RepairTime(packet);
    if (packet.mediaType) {
        // Another stream begins. An empty packet leaves its type for the next sample.
        RETURN_IF_FAILED(
            CBaseSplitterOutputPin::DeliverPacket({.mediaType = std::exchange(packet.mediaType, std::nullopt)}));
        // The cutter depends on the current type, so it is chosen after the new type has gone out.
        m_cutter = mpeg::FrameCutter::For(CurrentMediaType().subtype, Buffers());
    }

    if (m_cutter) {
        Buffers().GiveBack(m_cutter->Add(std::move(packet)));
        return DeliverFrames();
    }
    if (CurrentMediaType().subtype == MEDIASUBTYPE_HDMV_LPCM_AUDIO) {
        const size_t headerSize = std::min(packet.data.size(), mpeg::kHdmvLpcmHeaderSize);
        packet.data.erase(packet.data.begin(), packet.data.begin() + ptrdiff_t(headerSize));
    }
    return CBaseSplitterOutputPin::DeliverPacket(std::move(packet));
}

HRESULT CMpegSplitterOutputPin::DeliverEndOfStream()
{
    if (m_cutter) {
        // This lets the cutter release what it still holds, which must go out before the end of
        // the stream.
        m_cutter->Finish();
        DeliverFrames();
    }
    return CBaseSplitterOutputPin::DeliverEndOfStream();
}

void CMpegSplitterOutputPin::RepairTime(Packet& packet)
{
    constexpr REFERENCE_TIME kLargestJump = 5 * kUnitsPerSecond;
    if (m_previousStart) {
        const REFERENCE_TIME jump = SubtractTimes(AddTimes(packet.start, m_timeOffset), *m_previousStart);
        // After 100 seconds, a stamp of 20 is a jump of -80. The offset becomes +80, so the packet
        // gets 100 again, and a following 20.04 gives 100.04.
        if (std::abs(jump) > kLargestJump)
            m_timeOffset = SubtractTimes(m_timeOffset, jump);
    }
    packet.start = AddTimes(packet.start, m_timeOffset);
    packet.stop = AddTimes(packet.stop, m_timeOffset);
    m_previousStart = packet.start;
}

HRESULT CMpegSplitterOutputPin::DeliverFrames()
{
    while (std::optional<Packet> frame = m_cutter->TakeFrame()) {
        // Other results than S_OK, S_FALSE included, stop the delivery.
        if (const HRESULT result = CBaseSplitterOutputPin::DeliverPacket(*std::move(frame)); result != S_OK)
            return result;
    }
    return S_OK;
}
