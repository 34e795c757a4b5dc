/*
 * Finds its way through a Matroska file by element headers and loads only what is needed. NodeAt
 * reads one header, and Load fetches the data behind it. Init checks the document, lets
 * ReadSegment collect the descriptions into m_segment, and only then looks for the first cluster.
 * After that, callers go from cluster to cluster and block to block with ClusterCursor values,
 * which hold the whole reading position. Where a header makes no sense, SegmentChildFrom falls
 * back on Resync to search for the next known child.
 */
#include "filters/containers/matroska/MatroskaFile.h"

#include <set>

namespace matroska {
namespace {

constexpr Id kDescriptions[] = {Id::SeekHead, Id::Info, Id::Tracks, Id::Cues, Id::Attachments, Id::Chapters};
/// A sound file has a handful; a damaged one must not make us load the same bytes without end.
constexpr size_t kMostDescriptions = 256;

bool IsDescription(Id id)
{
    return std::ranges::count(kDescriptions, id) != 0;
}

bool IsSegmentChild(Id id)
{
    return id == Id::Cluster || id == Id::Tags || IsDescription(id);
}

bool IsReadableDocument(const Element& header)
{
    constexpr uint64_t kOurVersion = 2;
    // A missing DocType reads as empty and is refused; a missing version reads as 0 and passes.
    return header.String(Id::DocType) == "matroska" && header.UInt(Id::DocTypeReadVersion) <= kOurVersion;
}

} // namespace

// Reads the header at `position` and fits the element into its parent. Empty at the parent's end,
// which is what ends the walks over siblings.
std::optional<CElementNode> CMatroskaFile::NodeAt(int64_t position, int64_t parentEnd)
{
    if (position >= parentEnd)
        return std::nullopt;
    Seek(position);
    // Never looks past the parent, so a header that straddles its end counts as malformed.
    ByteReader in(Peek(size_t(std::min<int64_t>(ElementHeader::kLargestSize, parentEnd - position))));
    const std::optional<ElementHeader> header = ReadElementHeader(in);
    if (!header)
        return std::nullopt;
    const int64_t data = position + int64_t(in.Position());
    const auto room = uint64_t(parentEnd - data);
    // An element without a size takes all the room. With a parent ending at 1000, data at 900 and
    // a size of 300, the end is 1000 and the element is cut.
    const uint64_t size = header->size.value_or(room);
    return CElementNode{header->id,         position,   data, data + int64_t(std::min(size, room)),
                        bool(header->size), size > room};
}

/// Valid until the next read; without data when it cannot be had whole.
Element CMatroskaFile::Load(const CElementNode& node)
{
    const auto size = size_t(node.end - node.dataPosition);
    Seek(node.dataPosition);
    const ByteSpan data = node.isCut || !node.hasSize ? ByteSpan() : Peek(size);
    return {node.id, data.size() == size ? data : ByteSpan()};
}

std::optional<CElementNode> CMatroskaFile::SegmentChildFrom(int64_t position)
{
    const std::optional<CElementNode> node = NodeAt(position, m_segment.end);
    // A known child is taken even when cut or without a size. Any other must have a size that
    // fits, since that is all there is to hop over it by; otherwise it counts as damage.
    if (node && (IsSegmentChild(node->id) || (node->hasSize && !node->isCut)))
        return node;
    return Resync(position);
}

/// Looks for the next child of the segment after damage.
std::optional<CElementNode> CMatroskaFile::Resync(int64_t position)
{
    constexpr size_t kStride = 16 * 1024;
    constexpr int kIdSize = 4;
    // Kept from one stride to the next, so an identifier that lies across the boundary is still
    // found.
    uint32_t window = 0;
    while (position < m_segment.end) {
        Seek(position);
        const ByteSpan bytes = Peek(kStride);
        if (bytes.empty())
            break;
        const auto found = std::ranges::find_if(bytes, [&](uint8_t byte) {
            window = window << 8 | byte;
            return IsSegmentChild(Id(window));
        });
        const bool hit = found != bytes.end();
        // Moves to just after the matching byte, or past the whole stride. An identifier at 100 to
        // 103 gives 104, and 104 - 4 is where its header starts. If that header is bad, the search
        // goes on from 104.
        position += found - bytes.begin() + hit;
        if (const auto node = hit ? NodeAt(position - kIdSize, m_segment.end) : std::nullopt)
            return node;
    }
    return std::nullopt;
}

// Opening

HRESULT CMatroskaFile::Init()
{
    RETURN_IF_FAILED(Attach(SourceNeed::KnownLength));
    const std::optional<CElementNode> header = NodeAt(0, GetLength());
    // A header that is cut loads without data, so it fails the DocType check too.
    if (!header || header->id != Id::Ebml || !IsReadableDocument(Load(*header)))
        return E_FAIL;

    std::optional<CElementNode> node = header;
    while (node && node->id != Id::Segment)
        node = NodeAt(node->end, GetLength());
    if (!node)
        return E_FAIL;
    ReadSegment(*node);

    // Has to follow ReadSegment, which sets the segment's bounds and the information that ToTime
    // works with.
    m_firstCluster = ClusterFrom(m_segment.start);
    m_timeOffset = m_firstCluster ? m_segment.info.ToTime(m_firstCluster->timecode) : 0;
    return S_OK;
}

void CMatroskaFile::ReadSegment(const CElementNode& segment)
{
    m_segment.start = segment.dataPosition;
    m_segment.end = segment.end;

    // A seek head leads to the rest. Without one, only a file that is all there is worth hopping through.
    std::set<Id> missing{Id::Info, Id::Tracks};
    if (IsRandomAccess())
        missing.insert(Id::SeekHead);
    for (auto node = SegmentChildFrom(m_segment.start); node; node = SegmentChildFrom(node->end)) {
        Absorb(*node);
        // `erase` gives 0 for a kind that was not missing, so only a newly found one can end the
        // walk.
        if (missing.erase(node->id) && missing.empty())
            break;
    }
    if (IsRandomAccess())
        ReadReferencedElements();
}

void CMatroskaFile::ReadReferencedElements()
{
    // The list grows when an entry leads to a further seek head.
    for (size_t i = 0; i < m_segment.seekEntries.size(); ++i) {
        // A copy, because Absorb can add entries and so move the list's storage.
        const SeekEntry entry = m_segment.seekEntries[i];
        // The walk in ReadSegment has already looked for these two up to the segment's end.
        if (!IsDescription(entry.id) || entry.id == Id::Info || entry.id == Id::Tracks)
            continue;
        auto node = NodeAt(AddTimes(m_segment.start, entry.position), m_segment.end);
        // An entry may lead to the first of several elements of one kind, so the siblings that
        // follow it are taken too.
        for (; node && node->id == entry.id; node = NodeAt(node->end, m_segment.end))
            Absorb(*node);
    }
}

// Adds a description to m_segment once. The walk and a seek head can both lead to the same
// element, and seek heads can point at each other; the recorded positions stop such a circle.
void CMatroskaFile::Absorb(const CElementNode& node)
{
    if (!IsDescription(node.id) || m_absorbed.size() == kMostDescriptions ||
        std::ranges::count(m_absorbed, node.headerPosition))
        return;
    m_absorbed.push_back(node.headerPosition);
    m_segment.Add(Load(node));
}

// Clusters

std::optional<ClusterCursor> CMatroskaFile::ClusterAt(int64_t position)
{
    const std::optional<CElementNode> node = NodeAt(position, m_segment.end);
    if (!node || node->id != Id::Cluster)
        return std::nullopt;

    ClusterCursor cursor{*node, 0, node->dataPosition};
    // The search moves a copy, so the cursor returned still stands at the first child. Without a
    // time code the cluster counts from 0.
    ClusterCursor search = cursor;
    while (const std::optional<CElementNode> child = NextInCluster(search)) {
        if (child->id == Id::Timecode) {
            cursor.timecode = Signed(Load(*child).AsUInt());
            break;
        }
    }
    return cursor;
}

std::optional<ClusterCursor> CMatroskaFile::ClusterFrom(int64_t position)
{
    std::optional<CElementNode> node = SegmentChildFrom(position);
    while (node && node->id != Id::Cluster)
        node = SegmentChildFrom(node->end);
    return node ? ClusterAt(node->headerPosition) : std::nullopt;
}

// Takes the cursor by value, so the caller's stays where it is. A sized cluster is skipped in one
// step; otherwise its remaining children are walked to find the end.
std::optional<ClusterCursor> CMatroskaFile::NextCluster(ClusterCursor cursor)
{
    if (cursor.cluster.hasSize && !cursor.cluster.isCut)
        return ClusterFrom(cursor.cluster.end);
    while (NextInCluster(cursor))
        continue;
    return ClusterFrom(cursor.position);
}

/// A cluster that was written without a size ends where the segment's next child begins.
std::optional<CElementNode> CMatroskaFile::NextInCluster(ClusterCursor& cursor)
{
    const std::optional<CElementNode> child = NodeAt(cursor.position, cursor.cluster.end);
    // The cursor stays put when this fails, so ClusterFrom can start at the very element that
    // ended the cluster.
    if (!child || !child->hasSize || child->isCut || IsSegmentChild(child->id))
        return std::nullopt;
    cursor.position = child->end;
    return child;
}

std::optional<Block> CMatroskaFile::NextBlock(ClusterCursor& cursor)
{
    while (const std::optional<CElementNode> child = NextInCluster(cursor)) {
        if (child->id != Id::SimpleBlock && child->id != Id::BlockGroup)
            continue;
        // A block that does not parse is passed over; the cluster goes on.
        if (std::optional<Block> block = ParseBlock(Load(*child)))
            return block;
    }
    return std::nullopt;
}

REFERENCE_TIME CMatroskaFile::TimeOf(const ClusterCursor& cursor, const Block& block) const
{
    // Added as time codes and converted once: 5000 and -40 give 4960.
    return m_segment.info.ToTime(AddTimes(cursor.timecode, block.timecode));
}

} // namespace matroska
