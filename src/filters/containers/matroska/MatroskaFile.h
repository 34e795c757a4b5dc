#pragma once

#include "filters/containers/matroska/Block.h"
#include "filters/containers/matroska/Model.h"
#include "filters/splitters/base/BaseSplitterFile.h"

namespace matroska {

/// Where an element lies in the file.
struct CElementNode {
    Id id;
    int64_t headerPosition;
    int64_t dataPosition;
    /// No later than the end of its parent.
    int64_t end;
    bool hasSize;
    /// Its size says that it goes on past `end`.
    bool isCut;
};

/// A place inside a cluster. A copy can be read on from later.
struct ClusterCursor {
    CElementNode cluster;
    int64_t timecode = 0;
    int64_t position = 0; ///< Of the next child.
};

/// Reads a file's description at opening, and its clusters on demand.
class CMatroskaFile final : private CBaseSplitterFile {
public:
    using CBaseSplitterFile::CBaseSplitterFile;
    using CBaseSplitterFile::IsRandomAccess;

    /// E_FAIL for anything but a "matroska" document that a reader of version 2 can read.
    HRESULT Init();

    Segment& GetSegment() { return m_segment; }
    /// The time of the first cluster, which the splitter takes as 0.
    REFERENCE_TIME TimeOffset() const { return m_timeOffset; }

    std::optional<ClusterCursor> FirstCluster() const { return m_firstCluster; }
    /// Empty when no cluster starts there.
    std::optional<ClusterCursor> ClusterAt(int64_t position);
    std::optional<ClusterCursor> NextCluster(ClusterCursor cursor);
    /// The cluster's next sound block, valid until the next call.
    std::optional<Block> NextBlock(ClusterCursor& cursor);
    /// Counted from the file's own origin, not from `TimeOffset`.
    REFERENCE_TIME TimeOf(const ClusterCursor& cursor, const Block& block) const;

private:
    std::optional<CElementNode> NodeAt(int64_t position, int64_t parentEnd);
    std::optional<CElementNode> SegmentChildFrom(int64_t position);
    std::optional<CElementNode> Resync(int64_t position);
    std::optional<CElementNode> NextInCluster(ClusterCursor& cursor);
    std::optional<ClusterCursor> ClusterFrom(int64_t position);
    Element Load(const CElementNode& node);

    void ReadSegment(const CElementNode& node);
    void ReadReferencedElements();
    void Absorb(const CElementNode& node);

    Segment m_segment;
    std::vector<int64_t> m_absorbed; ///< Positions of the elements that are in `m_segment`.
    std::optional<ClusterCursor> m_firstCluster;
    REFERENCE_TIME m_timeOffset = 0;
};

} // namespace matroska
