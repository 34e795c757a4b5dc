/*
 * Turns the queued packets of the connected streams into a DSM file. MuxHeader writes the
 * properties, media types, resources and chapters, MuxPacket writes the samples and notes their
 * sync points, and MuxFooter writes the index. The notes go through two lists that MuxInit
 * empties: m_pending holds the sync points still in force, and m_index the entries made from them.
 */
#include "filters/containers/dsm/DSMMuxerFilter.h"

#include "util/GraphHelpers.h"

#include <QCoreApplication>
#include <QDateTime>

using namespace dsm;

namespace {

/// Index entries are at least this far apart.
constexpr REFERENCE_TIME kIndexSpacing = 1000000;

uint8_t StreamIdOf(const CBaseMuxerInputPin& pin)
{
    return uint8_t(pin.StreamId());
}

void Put(IBitStream& stream, ByteSpan bytes)
{
    if (!bytes.empty())
        stream.WriteBytes(bytes);
}

QString MuxerName()
{
    const QString name =
        QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Melodra") : QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("DSM Muxer (%1)").arg(version.isEmpty() ? name : name + u' ' + version);
}

/// Without a time, and those whose text is empty once non-breaking spaces are taken for white space.
bool IsEmptyText(ByteSpan payload)
{
    QByteArray text = ToByteArray(payload);
    // The form with the semicolon goes first, or its semicolon would be left over and the text
    // would not count as empty.
    text.replace('\xFF', ' ').replace("&nbsp;", " ").replace("&nbsp", " ");
    return text.trimmed().isEmpty();
}

} // namespace

CDSMMuxerFilter::CDSMMuxerFilter(bool gatherChapters, bool gatherResources)
    : CBaseMuxerFilter(kClsid), m_gatherChapters(gatherChapters), m_gatherResources(gatherResources)
{}

HRESULT CDSMMuxerFilter::MuxInit()
{
    m_pending.clear();
    m_index.clear();
    return S_OK;
}

void CDSMMuxerFilter::MuxHeader(IBitStream& stream)
{
    // Both are set before the properties are gathered, so that the file's info packet can carry
    // them.
    SetProperty(QStringLiteral("MUXR"), MuxerName());
    SetProperty(QStringLiteral("DATE"), QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd HH:mm:ss"));
    Put(stream, FileInfoPacket(InfoEntriesOf(*this)));
    for (CBaseMuxerInputPin* pin : RunPins()) {
        Put(stream, MediaTypePacket(StreamIdOf(*pin), pin->CurrentMediaType()));
        Put(stream, StreamInfoPacket(StreamIdOf(*pin), InfoEntriesOf(*pin)));
    }
    WriteAttachments(stream);
}

// Walks from each pin up through the filters that feed it, from input pin to peer, until none is
// connected. The muxer's own chapters win; while the bag at hand has none, the next filter's takes
// its place.
void CDSMMuxerFilter::WriteAttachments(IBitStream& stream)
{
    std::vector<ComPtr<IDSMResourceBag>> bags{ComPtr<IDSMResourceBag>(static_cast<IDSMResourceBag*>(this))};
    ComPtr<IDSMChapterBag> chapters(static_cast<IDSMChapterBag*>(this));
    for (CBaseMuxerInputPin* pin : RunPins()) {
        for (ComPtr<IPin> upstream = pin->ConnectedTo(); upstream;) {
            IBaseFilter* filter = PinOwnerFilter(upstream.Get());
            if (!filter)
                break;
            // Several streams can lead up to the same filter, whose resources must be written only
            // once.
            if (auto bag = ComQuery<IDSMResourceBag>(filter);
                m_gatherResources && bag &&
                std::ranges::none_of(bags, [&](const auto& known) { return IsSameObject(known.Get(), bag.Get()); }))
                bags.push_back(bag);
            if (m_gatherChapters && chapters->GetChapterCount() == 0)
                chapters = ComQuery<IDSMChapterBag>(filter);
            upstream = PeerOfInputPin(filter);
            if (!chapters)
                chapters = ComPtr<IDSMChapterBag>(static_cast<IDSMChapterBag*>(this));
        }
    }
    for (const auto& bag : bags) {
        for (int i = 0; i < bag->GetResourceCount(); ++i) {
            if (const Result<CDSMResource> resource = bag->GetResource(i))
                Put(stream, ResourcePacket(*resource));
        }
    }
    chapters->SortChapters();
    std::vector<DSMChapterItem> items;
    for (int i = 0; i < chapters->GetChapterCount(); ++i) {
        if (Result<DSMChapterItem> chapter = chapters->GetChapter(i))
            items.push_back(*std::move(chapter));
    }
    Put(stream, ChaptersPacket(items));
}

void CDSMMuxerFilter::MuxPacket(IBitStream& stream, const MuxerQueuedPacket& packet)
{
    if (packet.IsEndOfStream())
        return;
    if (packet.pin->CurrentMediaType().majortype == MEDIATYPE_Text && IsEmptyText(packet.data))
        return;
    const std::optional<REFERENCE_TIME> start = packet.IsTimeValid() ? std::optional(packet.start) : std::nullopt;
    // The position is taken before the head is written, so that the index points at the start of
    // the packet.
    if (start)
        RecordSyncPoint(packet, stream.GetPosition());
    Put(stream, SampleHead(StreamIdOf(*packet.pin), packet.IsSyncPoint(), start, packet.stop, packet.data.size()));
    Put(stream, packet.data);
}

// An entry pairs the newest pending time with the position of the oldest pending point, so that
// reading from there meets every pending point. Say the last entry's first time is 0, video is
// pending at 2000000 from byte 500 and audio at 2100000 from byte 900. A video point at 4000000
// then adds an entry for 2100000 at byte 500, after which the old video point goes and the audio
// point stays.
void CDSMMuxerFilter::RecordSyncPoint(const MuxerQueuedPacket& packet, int64_t position)
{
    if (position < 0 || !packet.IsTimeValid() || !packet.IsSyncPoint())
        return;
    const PendingSyncPoint point{StreamIdOf(*packet.pin), packet.start,
                                 packet.pin->CarriesSubtitles() ? packet.stop : kMaxTime, position};
    const PendingSyncPoint& oldest = m_pending.empty() ? point : m_pending.front();
    const PendingSyncPoint& newest = m_pending.empty() ? point : m_pending.back();
    const REFERENCE_TIME threshold = (m_index.empty() ? kNoTime : m_index.back().firstTime) + kIndexSpacing;
    // The two references may reach into m_pending, so the entry is made before the erase below
    // moves its elements.
    if (oldest.time > threshold)
        m_index.push_back({oldest.stream, newest.time, oldest.time, oldest.position});
    // A subtitle goes once its stop is reached; other points are held until kMaxTime and go when
    // their own stream brings the next one.
    std::erase_if(m_pending, [&](const PendingSyncPoint& pending) {
        return pending.release <= point.time || (pending.stream == point.stream && pending.release <= point.release);
    });
    m_pending.push_back(point);
}

void CDSMMuxerFilter::MuxFooter(IBitStream& stream)
{
    std::vector<IndexEntry> entries;
    for (const IndexRecord& record : m_index) {
        // SyncPointsPacket writes the steps between positions without a sign, so a record that
        // lies before the last one kept is left out.
        if (entries.empty() || record.position >= entries.back().position)
            entries.push_back({record.time, record.position});
    }
    Put(stream, SyncPointsPacket(entries));
}
