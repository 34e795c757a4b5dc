#pragma once

#include "filters/splitters/base/BaseSplitterOutputPin.h"
#include "filters/splitters/mpeg/FrameCutters.h"

/// Closes the gaps where time stamps jump, and gives decoders whole frames where they need them.
class CMpegSplitterOutputPin final : public CBaseSplitterOutputPin {
public:
    CMpegSplitterOutputPin(CBaseSplitterFilter& filter, QString name, const CMediaType& type)
        : CBaseSplitterOutputPin(filter, std::move(name), {type})
    {}

    HRESULT DeliverEndOfStream() override;

private:
    void OnNewSegment() override;
    HRESULT DeliverPacket(Packet packet) override;

    void RepairTime(Packet& packet);
    HRESULT DeliverFrames();

    std::unique_ptr<mpeg::FrameCutter> m_cutter;
    std::optional<REFERENCE_TIME> m_previousStart;
    REFERENCE_TIME m_timeOffset = 0;
};
