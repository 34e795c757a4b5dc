// What the splitter does on its demux thread.

#include "filters/containers/matroska/MatroskaOutputPin.h"
#include "filters/containers/matroska/MatroskaSplitterFilter.h"

#include <ranges>

using namespace matroska;

// Fails when there is no cluster to play. A file without cues gets them made here, but only with
// random access, since that takes a walk through the whole file.
bool CMatroskaSplitterFilter::DemuxInit()
{
    if (!m_file->FirstCluster())
        return false;
    if (m_file->IsRandomAccess() && m_file->GetSegment().cues.empty())
        IndexClusters();
    return true;
}

/// Makes a cue of every cluster, from their headers alone.
void CMatroskaSplitterFilter::IndexClusters()
{
    matroska::Segment& segment = m_file->GetSegment();
    const uint32_t master = segment.GetMasterTrack();
    std::vector<CuePoint> cues;
    auto cursor = m_file->FirstCluster();
    for (; cursor && !CheckRequest(); cursor = m_file->NextCluster(*cursor)) {
        // Stored relative to the segment's data, as cues from a file are: with a start of 100, a
        // cluster at 5100 becomes 5000.
        cues.push_back({cursor->timecode, {{master, cursor->cluster.headerPosition - segment.start}}});
        SetOpenProgress(int(MulDiv(cursor->position, kWholeProgress, segment.end)));
    }
    SetOpenProgress(kWholeProgress);

    // Only the exchange is done under the lock, so the long walk above holds up nobody who needs
    // the cues. A walk that a request broke off is dropped, because seeks past its last cue would
    // land too early.
    std::lock_guard lock(m_cuesMutex);
    if (!CheckRequest())
        segment.cues = std::move(cues);
}

void CMatroskaSplitterFilter::DemuxSeek(REFERENCE_TIME time)
{
    // The fallback for everything below: when no key frame is found, or a request comes in, the
    // pass starts at the first cluster.
    m_cursor = m_file->FirstCluster();
    if (time <= 0)
        return;

    const matroska::Segment& segment = m_file->GetSegment();
    // Back to the file's own clock: if the first cluster is at 2 s, a seek to 5 s looks for 7 s.
    const REFERENCE_TIME target = AddTimes(time, m_file->TimeOffset());
    const uint32_t master = segment.GetMasterTrack();
    std::optional<int64_t> tried;
    // Tries the last cue first and goes back to earlier ones while a cluster yields no key frame
    // in time.
    for (const CuePoint& cue : segment.cues | std::views::reverse) {
        if (segment.info.ToTime(cue.timecode) > target)
            continue;
        for (const auto [track, position] : cue.positions) {
            // `tried` keeps neighbouring cues that point to the same cluster from having it
            // scanned again.
            if (track != master || std::exchange(tried, position) == position || CheckRequest())
                continue;
            if (const auto keyFrame = FindKeyFrame(AddTimes(segment.start, position), target)) {
                m_cursor = keyFrame;
                return;
            }
        }
    }
}

/// The cluster's last key frame of the master track that is not after `target`.
std::optional<ClusterCursor> CMatroskaSplitterFilter::FindKeyFrame(int64_t clusterPosition, REFERENCE_TIME target)
{
    constexpr REFERENCE_TIME kInterleaveSlack = kUnitsPerSecond / 2;
    const uint32_t master = m_file->GetSegment().GetMasterTrack();
    std::optional<ClusterCursor> cursor = m_file->ClusterAt(clusterPosition);
    std::optional<ClusterCursor> found;
    while (cursor) {
        // Taken before the block is read, so that a pass started from `found` delivers the key
        // frame itself.
        const ClusterCursor before = *cursor;
        const std::optional<Block> block = m_file->NextBlock(*cursor);
        // Tracks are only loosely interleaved. With a target of 7 s a master block after 7 s ends
        // the scan, while other tracks may run to 7.5 s, as a fitting master block can still
        // follow them.
        if (!block || m_file->TimeOf(before, *block) > AddTimes(target, block->track == master ? 0 : kInterleaveSlack))
            break;
        if (block->track == master && block->isKeyFrame)
            found = before;
    }
    return found;
}

bool CMatroskaSplitterFilter::DemuxLoop()
{
    for (const CMatroskaSplitterOutputPin* pin : m_pins)
        pin->AppendHeaders(m_ready);
    if (!DeliverReady())
        return true;

    // DeliverCluster moves m_cursor itself, so NextCluster goes on from the last block read when
    // the cluster has no size.
    for (; m_cursor; m_cursor = m_file->NextCluster(*m_cursor)) {
        if (!DeliverCluster(*m_cursor))
            return true;
    }
    // Reached only when the clusters have run out: the blocks still held have no successor to give
    // them an end.
    for (CMatroskaSplitterOutputPin* pin : m_pins)
        pin->Drain(m_ready);
    DeliverReady();
    return true;
}

/// False when the pass is to end.
bool CMatroskaSplitterFilter::DeliverCluster(ClusterCursor& cursor)
{
    const Info& info = m_file->GetSegment().info;
    // A block is valid only until the next call, so AddBlock has to copy what it keeps.
    while (const std::optional<Block> block = m_file->NextBlock(cursor)) {
        const auto pin = std::ranges::find(m_pins, block->track, [](auto* each) { return each->Track().number; });
        if (pin != m_pins.end() && IsTrackActive(block->track)) {
            const REFERENCE_TIME start = SubtractTimes(m_file->TimeOf(cursor, *block), m_file->TimeOffset());
            const auto duration = block->duration ? std::optional(info.ToTime(Signed(*block->duration))) : std::nullopt;
            (*pin)->AddBlock(*block, start, duration, m_ready);
        }
        // Done for skipped blocks too, so that a request is noticed even in a long stretch of
        // inactive tracks.
        if (!DeliverReady())
            return false;
    }
    return !CheckRequest();
}

/// False when the pass is to end.
bool CMatroskaSplitterFilter::DeliverReady()
{
    const bool taken =
        std::ranges::all_of(m_ready, [this](Packet& packet) { return Succeeded(DeliverPacket(std::move(packet))); });
    // Packets after a refused one are dropped as well, or they would turn up in the next pass.
    m_ready.clear();
    return taken && !CheckRequest();
}
