// The splitter's demux thread: seeking, and reading packets.

#include "filters/splitters/mpeg/MpegSplitterFilter.h"

#include <numeric>

namespace {

/// There is no index of key frames, so a pass begins this long before its time, for the decoders to find one.
constexpr REFERENCE_TIME kLeadIn = kUnitsPerSecond;
constexpr REFERENCE_TIME kLeadInTolerance = kUnitsPerSecond / 2;

/// A growing source is joined this far from its end, and read only while the second amount lies ahead.
constexpr int64_t kLiveBacklog = 100 * 1024;
constexpr int64_t kLiveMargin = 500 * 1024;

/// Between two looks for a request, so many transport packets that only carry on with a unit may be read.
constexpr size_t kContinuationsInTurn = 64;

/// A PES packet that states no length is passed on in pieces when it grows beyond this.
constexpr size_t kLargestUnit = 4 << 20;

/// The track's last packet stamped no later than `time`. Empty unless the stamps really pass through that time, which
/// they need not where they start over or jump.
std::optional<int64_t> Bisect(CMpegSplitterFile& file, uint16_t track, REFERENCE_TIME time,
                              const std::function<bool()>& isInterrupted)
{
    constexpr REFERENCE_TIME kLargestGap = 2 * kUnitsPerSecond;
    std::optional<int64_t> closeBefore;
    bool hasLaterStamp = false;
    for (int64_t low = 0, high = file.GetLength(); low < high && !isInterrupted();) {
        const int64_t middle = std::midpoint(low, high);
        file.Seek(middle);
        const std::optional<REFERENCE_TIME> found =
            file.FindNextTimestamp(track, [&] { return file.GetPos() >= high || isInterrupted(); });
        if (found && *found <= time) {
            closeBefore = time - *found <= kLargestGap ? std::optional(file.GetPos()) : std::nullopt;
            low = file.GetPos() + 1;
        } else {
            hasLaterStamp |= found.has_value();
            high = middle;
        }
    }
    return hasLaterStamp ? closeBefore : std::nullopt;
}

} // namespace

bool CMpegSplitterFilter::DemuxInit()
{
    m_startOffset.reset();
    return m_file != nullptr;
}

void CMpegSplitterFilter::DemuxSeek(REFERENCE_TIME time)
{
    m_anchor.reset();
    const uint16_t masterTrack = Streams().front().Track();
    if (m_file->IsStreaming()) {
        const int64_t position = m_file->GetLength() - kLiveBacklog;
        m_file->Seek(position);
        if (const std::optional<REFERENCE_TIME> next = NextTimestamp(masterTrack)) {
            m_startOffset = m_file->FirstPts() + *next;
        } else {
            m_file->Seek(position);
            m_anchor = 0;
        }
    } else if (time <= kLeadIn || Duration() <= 0) {
        m_file->Seek(0);
        m_startOffset.reset();
    } else if (const std::optional<int64_t> found = m_startOffset ? std::nullopt : FindPositionByTimes(time)) {
        m_file->Seek(*found);
    } else if (!CheckRequest()) {
        // The time stamps do not follow the positions. Go by the byte rate, and call what is there the wanted time.
        const REFERENCE_TIME start = time - kLeadIn;
        m_file->Seek(EstimatedSize(start));
        if (const std::optional<REFERENCE_TIME> next = NextTimestamp(masterTrack))
            m_startOffset = m_file->FirstPts() + *next - start;
        else
            m_anchor = start;
        m_file->Seek(EstimatedSize(start));
    }
}

std::optional<REFERENCE_TIME> CMpegSplitterFilter::NextTimestamp(uint16_t track)
{
    return m_file->FindNextTimestamp(track, [this] { return CheckRequest().has_value(); });
}

/// The earliest position that the video or the sound needs.
std::optional<int64_t> CMpegSplitterFilter::FindPositionByTimes(REFERENCE_TIME time)
{
    std::optional<int64_t> best;
    for (const MpegStream& stream : Streams()) {
        const CBaseSplitterOutputPin* pin = GetOutputPin(stream.Track());
        if (stream.Kind() == MpegStreamKind::Subtitle || !pin || !pin->IsConnected())
            continue;
        if (const std::optional<int64_t> position = FindPositionInTrack(stream.Track(), time))
            best = std::min(*position, best.value_or(*position));
    }
    return best;
}

/// Starts where the byte rate puts the time, and corrects by what the time stamps there say. That takes few reads, but
/// does not settle where the rate is far from its average.
std::optional<int64_t> CMpegSplitterFilter::FindPositionInTrack(uint16_t track, REFERENCE_TIME time)
{
    constexpr int kMostSteps = 10;
    m_file->Seek(EstimatedSize(time));
    REFERENCE_TIME previousError = 0;
    for (int step = 0; step < kMostSteps; ++step) {
        const std::optional<REFERENCE_TIME> found = NextTimestamp(track);
        if (!found || *found < 0)
            break;
        REFERENCE_TIME error = *found - (time - kLeadIn);
        // A step back that was too short finds the same packet again.
        if (error > 0 && error == previousError)
            error = kUnitsPerSecond;
        if (error <= 0 && (error >= -kLeadInTolerance || previousError > 0))
            return m_file->GetPos();
        m_file->Skip(-EstimatedSize(error));
        previousError = error;
    }
    return Bisect(*m_file, track, time - kLeadIn, [this] { return CheckRequest().has_value(); });
}

bool CMpegSplitterFilter::DemuxLoop()
{
    m_units.clear();
    while (!CheckRequest()) {
        const HRESULT available = m_file->WaitForData(kLiveMargin, &RequestEvent());
        if (available == S_FALSE)
            continue;
        if (Failed(available))
            break;
        const int64_t position = m_file->GetPos();
        const auto take = [this](const TsContinuation& piece) { return Continue(m_units[piece.pid], piece.payload); };
        if (Failed(m_file->ReadContinuations(kContinuationsInTurn, take)))
            break;
        if (m_file->GetPos() != position)
            continue;
        const std::optional<MpegStreamPacket> piece = m_file->ReadPacket();
        if (piece ? piece->isScrambled || Failed(Gather(*piece)) : m_file->GetPos() == position)
            break;
    }
    for (auto& [track, unit] : m_units) {
        if (!CheckRequest())
            DeliverUnit(unit);
    }
    return true;
}

/// Joins transport packets into whole PES payloads, which spares the queues most of their work. A payload that states
/// no size gets the room of the track's last one.
HRESULT CMpegSplitterFilter::Gather(const MpegStreamPacket& piece)
{
    if (m_file->Container() != MpegContainer::TransportStream)
        return IsTrackActive(piece.track) ? DeliverPacket(BeginPacket(piece, piece.payload.size())) : S_OK;

    Unit& unit = m_units[piece.track];
    if (!piece.startsUnit)
        return Continue(unit, piece.payload);
    const size_t lastSize = unit.packet.data.size();
    RETURN_IF_FAILED(DeliverUnit(unit));
    unit.isWanted = IsTrackActive(piece.track);
    if (!unit.isWanted)
        return S_OK;
    unit.packet = BeginPacket(piece, piece.unitSize.value_or(lastSize));
    unit.size = piece.unitSize.value_or(kLargestUnit);
    return unit.packet.data.size() >= unit.size ? DeliverUnit(unit) : S_OK;
}

HRESULT CMpegSplitterFilter::Continue(Unit& unit, ByteSpan payload)
{
    // Not `Append`, which would clear the bytes before it copies them.
    if (unit.isWanted)
        unit.packet.data.insert(unit.packet.data.end(), payload.begin(), payload.end());
    return unit.packet.data.size() >= unit.size ? DeliverUnit(unit) : S_OK;
}

/// Leaves the unit ready for what may still follow before the next header.
HRESULT CMpegSplitterFilter::DeliverUnit(Unit& unit)
{
    unit.size = kLargestUnit;
    Packet packet = std::exchange(unit.packet, {.track = unit.packet.track, .appendable = true});
    return packet.data.empty() && !packet.HasTime() ? S_OK : DeliverPacket(std::move(packet));
}

/// The packet's data is in a buffer from the splitter's, with room for `size` bytes.
Packet CMpegSplitterFilter::BeginPacket(const MpegStreamPacket& piece, size_t size)
{
    Packet packet{.track = piece.track,
                  .syncPoint = piece.pts.has_value(),
                  .appendable = !piece.pts,
                  .data = Buffers().Take(std::max(size, piece.payload.size()))};
    // The packet buffers keep no room as large as the largest pictures: such a payload gets the room it needs at once,
    // rather than growing into it piece by piece.
    packet.data.reserve(size);
    packet.data.assign(piece.payload.begin(), piece.payload.end());
    if (piece.pts) {
        if (m_anchor)
            m_startOffset = *piece.pts - *std::exchange(m_anchor, std::nullopt);
        packet.start = SubtractTimes(*piece.pts, m_startOffset.value_or(m_file->FirstPts()));
        packet.stop = AddTimes(packet.start, 1);
    }
    return packet;
}
