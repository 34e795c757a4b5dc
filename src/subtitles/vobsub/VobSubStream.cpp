/*
 * Keeps a stream's packets as timed records and draws the one that shows at a given time. Open
 * reads the settings from the header, Add files the packets by start time, and the position
 * methods find records by id. Render decodes a packet when needed and leaves placement and scaling
 * to CVobSubSettings. The methods that touch the records or the image hold m_listLock. m_decoded
 * names the record whose picture `image` holds, which spares decoding it again on repeated draws.
 */
#include "subtitles/vobsub/VobSubStream.h"

#include "platform/base/ByteReader.h"
#include "subtitles/subpic/RecordPositions.h"

#include <QStringList>

#include <ranges>

namespace {

/// The settings lines of a stream's header are those of the latest index.
constexpr int kHeaderVersion = 7;

} // namespace

CVobSubStream::CVobSubStream(CCritSec* lock) : ISubPicProviderImpl(lock) {}

CVobSubStream::~CVobSubStream() = default;

void* CVobSubStream::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IPersist, ISubStream>(this, iid))
        return found;
    return ISubPicProviderImpl::NonDelegatingQueryInterface(iid);
}

void CVobSubStream::Open(const QString& name, ByteSpan header)
{
    const std::lock_guard lock(m_listLock);
    m_name = name;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
    // The header is an index's settings: a line that does not read leaves what it did not reach as it was.
    for (const QString& line : text.split(u'\n')) {
        // Only the first colon parts key from value, so "time offset: 00:00:01:000" keeps the
        // colons of its time.
        const qsizetype colon = line.indexOf(u':');
        const QString value = line.mid(colon + 1).trimmed();
        // `colon < 1` covers both a line without a colon, where it is -1, and one with an empty
        // key.
        if (line.trimmed().startsWith(u'#') || colon < 1 || value.isEmpty())
            continue;
        ReadSettingLine(line.left(colon).trimmed().toLower(), value, kHeaderVersion);
    }
    // ReadSettingLine does not invalidate the image for a new palette, so it is done here once
    // after all lines.
    image.Invalidate();
    m_decoded = kNoSubPosition;
}

void CVobSubStream::Add(REFERENCE_TIME start, REFERENCE_TIME stop, ByteSpan packet)
{
    // The first two bytes state the packet's length, high byte first: 0x01 0x2C is 300. The size
    // is tested before them, which also lets Render read the four header bytes of a stored packet
    // unchecked.
    if (packet.size() < 5 || (size_t(packet[0]) << 8 | packet[1]) != packet.size())
        return;
    const int dataSize = packet[2] << 8 | packet[3];
    // A packet whose pictures would run past its end is damage.
    if (dataSize > int(packet.size()))
        return;
    // A local image takes the packet's details, so the shared one stays untouched and no lock is
    // needed yet.
    CVobSubImage info;
    info.GetPacketInfo(packet, int(packet.size()), dataSize);
    // A duration found in the packet outranks the caller's stop; 10000 turns milliseconds into
    // units of 100 ns.
    SubPicRecord record{.start = start,
                        .stop = info.duration > 0 ? start + 10000 * info.duration : stop,
                        .packet = Bytes(packet.begin(), packet.end())};
    const std::lock_guard lock(m_listLock);
    // Keeps the starts strictly rising, which the search from the back in GetStartPosition relies
    // on. With records at 10, 20 and 30, a new one at 20 drops the last two.
    while (!m_records.empty() && m_records.back().start >= start) {
        m_records.pop_back();
        m_decoded = kNoSubPosition;
    }
    // RemoveAll does not restart the count, so a position from before it does not name a newer
    // record.
    record.id = m_nextId++;
    m_records.push_back(std::move(record));
}

void CVobSubStream::RemoveAll()
{
    const std::lock_guard lock(m_listLock);
    m_records.clear();
    m_decoded = kNoSubPosition;
}

SubPosition CVobSubStream::GetStartPosition(REFERENCE_TIME time, double)
{
    const std::lock_guard lock(m_listLock);
    auto it = m_records.end();
    while (it != m_records.begin()) {
        --it;
        // The latest record that has begun decides. With records from 0 to 5 and 10 to 15, time 3
        // gives the first and time 7 the second, as the first has ended. A time before the first
        // start or from the last stop on gives kNoSubPosition.
        if (it->start <= time) {
            if (time >= it->stop)
                ++it;
            return it == m_records.end() ? kNoSubPosition : it->id;
        }
    }
    return kNoSubPosition;
}

SubPosition CVobSubStream::GetNextPosition(SubPosition position)
{
    const std::lock_guard lock(m_listLock);
    return NextRecordPosition(m_records, position);
}

REFERENCE_TIME CVobSubStream::GetStart(SubPosition position, double)
{
    const std::lock_guard lock(m_listLock);
    return RecordStart(m_records, position);
}

REFERENCE_TIME CVobSubStream::GetStop(SubPosition position, double)
{
    const std::lock_guard lock(m_listLock);
    return RecordStop(m_records, position);
}

HRESULT CVobSubStream::Render(const SubPicBufferDesc& target, REFERENCE_TIME time, double, QRect& bounds)
{
    bounds = QRect();
    if (target.pitch != 0 && target.pitch < 4 * target.width)
        return E_INVALIDARG;
    const std::lock_guard lock(m_listLock);
    // The last one that shows at that time.
    const auto shown = std::ranges::find_if(m_records | std::views::reverse, [&](const SubPicRecord& record) {
        return record.start <= time && time < record.stop;
    });
    if (shown == m_records.rend())
        return E_FAIL;
    const SubPicRecord& record = *shown;
    if (m_decoded != record.id) {
        const ByteSpan packet = record.packet;
        const int packetSize = packet[0] << 8 | packet[1];
        const int dataSize = packet[2] << 8 | packet[3];
        // Cleared before decoding, so that a failure does not leave the image marked as holding a
        // picture and the next call tries again.
        m_decoded = kNoSubPosition;
        if (!image.Decode(packet, packetSize, dataSize, customPaletteOn, transparencyMask, dvdPalette, customColours,
                          true))
            return E_FAIL;
        m_decoded = record.id;
    }
    return CVobSubSettings::Render(target, bounds);
}

Result<SubStreamInfo> CVobSubStream::GetStreamInfo(int)
{
    // The index is ignored, as there is one stream to describe; the lock is for m_name, which Open
    // replaces.
    const std::lock_guard lock(m_listLock);
    return SubStreamInfo{m_name, 0};
}
