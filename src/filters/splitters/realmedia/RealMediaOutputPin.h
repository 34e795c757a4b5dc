#pragma once

#include "filters/splitters/base/BaseSplitterOutputPin.h"

/// One stream of a RealMedia file. It joins the slices of RealVideo pictures into frames, splits RealAudio AAC
/// packets into single frames, and turns the byte order of AC-3 around.
class CRealMediaSplitterOutputPin final : public CBaseSplitterOutputPin {
public:
    CRealMediaSplitterOutputPin(CBaseSplitterFilter& filter, QString name, std::vector<CMediaType> types)
        : CBaseSplitterOutputPin(filter, std::move(name), std::move(types))
    {}

    /// Each AAC packet is then one frame, delivered whole.
    void TakeAacPacketsWhole() { m_wholeAacPackets = true; }

    /// A joined frame: the count of its slices less one, a table of each slice's 1 and offset (little-endian), and
    /// the picture with every slice at its offset.
    static Bytes JoinSlices(const std::vector<std::pair<uint32_t, Bytes>>& slices, bool merged);

private:
    HRESULT DeliverPacket(Packet packet) override;
    void OnNewSegment() override
    {
        ClearFrame();
        m_lastAacStart.reset();
    }

    HRESULT AssembleFrames(Packet packet);
    HRESULT DeliverFrame();
    void ClearFrame();
    HRESULT SplitAac(Packet packet);

    // The frame being joined: each slice's offset and bytes, in the order of arrival
    std::vector<std::pair<uint32_t, Bytes>> m_slices;
    REFERENCE_TIME m_frameStart = 0;
    bool m_discontinuity = false;
    bool m_syncPoint = false;
    bool m_merged = false;
    bool m_wholeAacPackets = false;
    // The time of the last whole AAC packet, and where its frame ended
    std::optional<REFERENCE_TIME> m_lastAacStart;
    REFERENCE_TIME m_nextAacStart = 0;
};
