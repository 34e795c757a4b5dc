#pragma once

#include "filters/containers/matroska/Block.h"
#include "filters/containers/matroska/Model.h"
#include "filters/splitters/base/BaseSplitterOutputPin.h"

/// Turns a track's blocks into packets, one for each frame. Most blocks carry no duration, so such a block is held
/// until the next one shows where it ends. All of this runs on the demux thread.
class CMatroskaSplitterOutputPin final : public CBaseSplitterOutputPin {
public:
    using Packets = std::vector<Packet>;

    CMatroskaSplitterOutputPin(CBaseSplitterFilter& filter, QString name, std::vector<CMediaType> types,
                               matroska::TrackEntry track);

    const matroska::TrackEntry& Track() const { return m_track; }

    /// What must come before the first block of each pass.
    void AppendHeaders(Packets& ready) const;
    void AddBlock(const matroska::Block& block, REFERENCE_TIME start, std::optional<REFERENCE_TIME> duration,
                  Packets& ready);
    /// Gives up the last block at the end of the file.
    void Drain(Packets& ready);

private:
    struct HeldBlock {
        REFERENCE_TIME start;
        bool isKeyFrame;
        /// A frame that could not be expanded is empty, and keeps its share of the time.
        std::vector<Bytes> frames;
        std::vector<Bytes> additions;
    };

    void OnNewSegment() override { m_held.reset(); }
    void ReleaseHeld(REFERENCE_TIME stop, Packets& ready);
    bool IsConnectedAs(const GUID& subtype) const { return IsConnected() && CurrentMediaType().subtype == subtype; }

    const matroska::TrackEntry m_track;
    std::optional<HeldBlock> m_held;
};
