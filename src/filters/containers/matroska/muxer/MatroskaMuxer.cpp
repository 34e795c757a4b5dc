/*
 * Merges the blocks that the input pins queue into one Matroska file on a thread of its own.
 * `MuxLoop` picks the queued block with the earliest time and hands it to `Writer`, which gathers
 * blocks into a cluster in memory and writes it once a later block falls outside. `Begin` must
 * come first, then `Take` for each block, then `End`, which goes back to fill in what is known
 * only when the rest is written. Stream errors travel as `WriteFailure` up to `ThreadProc`, which
 * reports them as an event.
 */
#include "filters/containers/matroska/muxer/MatroskaMuxer.h"

#include "platform/base/Random.h"

#include <QDateTime>

#include <cmath>

using namespace MatroskaWriter;

namespace {

constexpr ID kInfoId = Of(Id::Info);
constexpr ID kTracksId = Of(Id::Tracks);
constexpr ID kClusterId = Of(Id::Cluster);
constexpr ID kCuesId = Of(Id::Cues);
constexpr ID kTagsId = Of(Id::Tags);
constexpr int64_t kClusterSpan = 1000; ///< Milliseconds.
constexpr int64_t kShortest = -32768;  ///< The block's 16-bit time code, relative to its cluster.
constexpr int64_t kLongest = 32767;

struct WriteFailure {
    HRESULT code;
};

/// A Void element of exactly `size` bytes, 2 or more.
Void VoidOfSize(uint64_t size)
{
    // The ID takes one byte and the length field `width` bytes. For a size of 300, 298 needs a
    // 2-byte length, so the payload is 297 and 1 + 2 + 297 = 300. The width is fixed because the
    // smaller payload might otherwise be given a shorter length field, and the element would miss
    // its size.
    const auto width = int(CLength(size - 2).Size());
    Void filler(size - 1 - uint64_t(width));
    filler.SetLengthWidth(width);
    return filler;
}

} // namespace

/// The file as it is written: header, reserved room, info, tracks, clusters, cues, tags, and at the end the seek
/// head in the reserved room and the info again.
class CMatroskaMuxerFilter::Writer {
public:
    Writer(CMatroskaMuxerFilter& filter, IStream& stream) : m_filter(filter), m_stream(stream) {}

    void Begin(REFERENCE_TIME duration);
    void Take(CMatroskaMuxerInputPin& pin, std::unique_ptr<BlockGroup> group,
              const std::vector<CMatroskaMuxerInputPin*>& active);
    void End();

private:
    void Put(const CID& element);
    int64_t Position() const { return m_stream.Position(); }
    int64_t FromSegment() const { return Position() - m_segmentStart; }
    void SeekTo(int64_t position);
    void RecordSeek(ID id, int64_t position) { m_seeks.emplace_back(id, position); }
    void WriteTracks(const std::vector<CMatroskaMuxerInputPin*>& active);
    void CloseCluster();
    void WriteSeekHead();

    CMatroskaMuxerFilter& m_filter;
    IStream& m_stream;
    CMemoryStream m_buffer;
    // Seek and cue positions count from here, not from the start of the file.
    int64_t m_segmentStart = 0;
    int64_t m_reservedAt = 0;
    uint64_t m_reservedSize = 0;
    int64_t m_infoAt = 0;
    Info m_info;
    std::vector<std::pair<ID, int64_t>> m_seeks;
    Cue m_cues = MakeCues();
    Cluster m_cluster;
    // Milliseconds and never negative, as `CloseCluster` writes it unsigned.
    int64_t m_clusterTime = 0;
    bool m_tracksWritten = false;
    // Stays at the first input's number when no track is video.
    int m_cueTrack = 1;
    int64_t m_offset = 0;
    // No real position equals -1, so the first key block gets a cue.
    int64_t m_lastCuePosition = -1;
    int64_t m_lastCueTime = 0;
};

void CMatroskaMuxerFilter::Writer::Put(const CID& element)
{
    // The element is built in memory first, so that it reaches the stream in a single write whose
    // result can be checked.
    m_buffer.Clear();
    (void)element.Write(m_buffer);
    if (const HRESULT result = m_stream.Write(m_buffer.Data()); Failed(result))
        throw WriteFailure{result};
}

void CMatroskaMuxerFilter::Writer::SeekTo(int64_t position)
{
    if (const HRESULT result = m_stream.Seek(position); Failed(result))
        throw WriteFailure{result};
}

void CMatroskaMuxerFilter::Writer::Begin(REFERENCE_TIME duration)
{
    SeekTo(0);
    // Cuts off what the stream held before, which would otherwise remain behind a shorter new
    // file.
    if (const HRESULT result = m_stream.SetSize(0); Failed(result))
        throw WriteFailure{result};

    EBML ebml;
    ebml.DocType.Set("matroska");
    ebml.DocTypeVersion.Set(1);
    ebml.DocTypeReadVersion.Set(1);
    Put(ebml);
    Put(MatroskaWriter::Segment());
    m_segmentStart = Position();

    // 20 bytes a second; an unknown duration gets the room of a day, and so does any longer one, such as the endless
    // duration of a live source, whose room would not fit in memory.
    constexpr uint64_t kRoomOfADay = 20 * 86'400 + 100;
    const double seconds = std::round(double(duration) / kUnitsPerSecond);
    // Two minutes give 20 * 120 + 100 = 2500 bytes of payload. Clusters follow each other about a
    // second apart, and each one takes an entry in the seek head.
    const Void reserved(duration > 0 && seconds < 86'400 ? 20 * uint64_t(seconds) + 100 : kRoomOfADay);
    m_reservedAt = Position();
    // The whole element with its ID and length, since the seek head replaces all of it.
    m_reservedSize = reserved.Size();
    Put(reserved);

    m_info.TimeCodeScale.Set(1'000'000);
    // In units of the time code scale, here milliseconds. `End` writes the info again over this
    // copy, so nothing set on it later may change its encoded size.
    m_info.Duration.Set(float(double(duration) / 10'000));
    const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    m_info.DateUTC.Set(epoch.secsTo(QDateTime::currentDateTimeUtc()) * 1'000'000'000);
    m_info.MuxingApp.Set(QString::fromLatin1(kMuxingApp));
    m_infoAt = Position();
    RecordSeek(kInfoId, FromSegment());
    Put(m_info);
    // Recorded before the tracks exist: they must be the very next element written, whether by the
    // first `Take` or by `End`.
    RecordSeek(kTracksId, FromSegment());
    m_cluster.TimeCode.Set(0);
}

// Runs at the first block and not in `Begin`, because a Vorbis input completes its private data
// from its first samples. Inputs that ended without a block have left `active` by then and get no
// entry.
void CMatroskaMuxerFilter::Writer::WriteTracks(const std::vector<CMatroskaMuxerInputPin*>& active)
{
    Track tracks = MakeTracks();
    bool cueTrackFound = false;
    for (CMatroskaMuxerInputPin* pin : active) {
        auto entry = pin->TrackEntryCopy();
        if (!entry)
            continue;
        if (!cueTrackFound && entry->DescType == TrackEntry::Kind::Video) {
            m_cueTrack = pin->TrackNumber();
            cueTrackFound = true;
        }
        tracks.items.push_back(std::make_unique<TrackEntry>(std::move(*entry)));
    }
    Put(tracks);
    m_tracksWritten = true;
}

void CMatroskaMuxerFilter::Writer::CloseCluster()
{
    // An empty cluster leaves no trace in the file. Callers close before they change
    // `m_clusterTime`, which still has to be the time that the gathered blocks are relative to.
    if (!m_cluster.BlockGroups.items.empty()) {
        m_cluster.TimeCode.Set(uint64_t(m_clusterTime));
        RecordSeek(kClusterId, FromSegment());
        Put(m_cluster);
    }
    m_cluster.BlockGroups.items.clear();
}

void CMatroskaMuxerFilter::Writer::Take(CMatroskaMuxerInputPin& pin, std::unique_ptr<BlockGroup> group,
                                        const std::vector<CMatroskaMuxerInputPin*>& active)
{
    if (!m_tracksWritten) {
        WriteTracks(active);
        // The offset is chosen once, from the first block taken. If that starts at -40 and
        // negative starts are corrected, it moves to 0 and a block at 0 moves to 40, so the tracks
        // keep their distance.
        const int64_t first = group->Block.TimeCode;
        if ((first < 0 && m_filter.m_correctNegativeStart) || (first > 0 && m_filter.m_correctPositiveStart))
            m_offset = first;
    }
    CBlock& block = group->Block;
    block.TimeCode -= m_offset;
    block.TimeCodeStop -= m_offset;
    const int64_t time = block.TimeCode;
    // A cluster time is at least 0, so no cluster could reach this block with 16 bits.
    if (time < kShortest)
        return;

    if (time > m_clusterTime + kClusterSpan) {
        CloseCluster();
        // Moves on in whole seconds. From a cluster at 0, a block at 2500 gives 2499 / 1000 * 1000
        // = 2000 and is stored as 500; a block at exactly 1000 still belongs to the old cluster.
        m_clusterTime += (time - m_clusterTime - 1) / kClusterSpan * kClusterSpan;
    }
    // With the cluster at 60000, a block at 20000 would be -40000. It gets a cluster at 20000
    // instead, and the next block near 60500 opens one at 60000 again.
    if (time - m_clusterTime < kShortest) {
        // Far behind its cluster: it starts one of its own, which its 16 bits can reach.
        CloseCluster();
        m_clusterTime = std::max<int64_t>(time, 0);
    }

    // A group without a reference block counts as a key frame, and only those are worth seeking
    // to.
    if (pin.TrackNumber() == m_cueTrack && !group->ReferenceBlock.IsSet()) {
        // The open cluster is still in memory, so the stream's position is where it will begin.
        // This holds only after the closing above.
        const int64_t clusterPosition = FromSegment();
        // The first key block of a cluster gets a cue; further ones in it do only when more than a
        // second after the last cue.
        if (clusterPosition != m_lastCuePosition || time > m_lastCueTime + kClusterSpan) {
            auto cue = std::make_unique<CuePoint>();
            cue->CueTime.Set(uint64_t(std::max<int64_t>(time, 0)));
            auto position = std::make_unique<CueTrackPosition>();
            position->CueTrack.Set(uint64_t(m_cueTrack));
            position->CueClusterPosition.Set(uint64_t(clusterPosition));
            // Block numbers count from 1 and this block is not in the cluster yet: with 4 blocks
            // there it is number 5. The number is left out for the first block, as 1 is the
            // default.
            if (!m_cluster.BlockGroups.items.empty())
                position->CueBlockNumber.Set(m_cluster.BlockGroups.items.size() + 1);
            cue->CueTrackPositions.items.push_back(std::move(position));
            m_cues.items.push_back(std::move(cue));
            m_lastCuePosition = clusterPosition;
            m_lastCueTime = time;
        }
    }

    m_info.Duration.Set(std::max(m_info.Duration.Value(), float(block.TimeCodeStop)));
    m_filter.m_currentTime = time * 10'000;
    // Relative to the cluster from here on; the lines above needed the time in the file. The
    // checks before leave -32768 to 1000.
    block.TimeCode = std::clamp(time - m_clusterTime, kShortest, kLongest);
    m_cluster.BlockGroups.items.push_back(std::move(group));
}

void CMatroskaMuxerFilter::Writer::WriteSeekHead()
{
    const auto head = SeekHeadInRoom(m_seeks, m_reservedSize);
    if (!head)
        throw WriteFailure{E_FAIL};
    // The bytes fill the reserved room exactly, so the info behind it is not touched.
    SeekTo(m_reservedAt);
    if (const HRESULT result = m_stream.Write(*head); Failed(result))
        throw WriteFailure{result};
}

void CMatroskaMuxerFilter::Writer::End()
{
    // Without a single block the file still gets a tracks element, which the seek entry from
    // `Begin` points to.
    if (!m_tracksWritten)
        WriteTracks({});
    CloseCluster();
    if (!m_cues.items.empty()) {
        RecordSeek(kCuesId, FromSegment());
        Put(m_cues);
    }
    RecordSeek(kTagsId, FromSegment());
    Put(Tags());
    const int64_t end = Position();

    // Only after the last `RecordSeek`, as the head is built from all recorded entries.
    WriteSeekHead();
    const REFERENCE_TIME current = m_filter.m_currentTime;
    // The duration promised upstream is replaced when it is over a second away from the last
    // block. With 60000 ms promised and the last block at 12000 ms, it becomes 12001.
    if (std::abs(double(current) - double(m_info.Duration.Value()) * 10'000) > 10'000'000)
        m_info.Duration.Set(float(current / 10'000 + 1));
    SeekTo(m_infoAt);
    Put(m_info);
    // Leaves the stream at the end of the file for the commit, not behind the rewritten info.
    SeekTo(end);
    if (const HRESULT result = m_stream.Commit(); Failed(result))
        throw WriteFailure{result};
}

std::optional<Bytes> SeekHeadInRoom(const std::vector<std::pair<ID, int64_t>>& entries, uint64_t room)
{
    Seek head = MakeSeekHead();
    for (const auto& [id, position] : entries) {
        auto entry = std::make_unique<SeekHead>();
        entry->ID.target = id;
        entry->Position.Set(uint64_t(position));
        head.items.push_back(std::move(entry));
    }
    while (head.Size() > room) {
        // Searches from the back, so the clusters that keep their entries are the earliest ones.
        const auto last = std::ranges::find_if(head.items.rbegin(), head.items.rend(),
                                               [](const auto& entry) { return entry->ID.target == kClusterId; });
        if (last == head.items.rend())
            return std::nullopt;
        // A reverse iterator's `base()` is one element further on, hence the `next` to erase the
        // entry that was found.
        head.items.erase(std::next(last).base());
    }
    // Cannot wrap, since the loop ends only when the head fits.
    const uint64_t leftover = room - head.Size();
    // A Void needs at least two bytes, ID and length. A single spare byte is taken up by a longer
    // length field instead.
    if (leftover == 1)
        head.SetLengthWidth(int(CLength(head.Size(false)).Size()) + 1);
    CMemoryStream bytes;
    (void)head.Write(bytes);
    if (leftover >= 2)
        (void)VoidOfSize(leftover).Write(bytes);
    return bytes.Data();
}

// The filter

CMatroskaMuxerFilter::CMatroskaMuxerFilter() : CMuxingThreadFilter(kClsid, "matroska muxer")
{
    AddInput();
}

void* CMatroskaMuxerFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IMediaSeeking, IMatroskaMuxer>(this, iid))
        return found;
    return CBaseFilter::NonDelegatingQueryInterface(iid);
}

std::vector<CBasePin*> CMatroskaMuxerFilter::Pins()
{
    std::lock_guard lock(m_pinsMutex);
    std::vector<CBasePin*> pins;
    for (const auto& input : m_inputs)
        pins.push_back(input.get());
    pins.push_back(&m_output);
    return pins;
}

// The pointers stay valid after the lock is released: the pins are owned through `unique_ptr`, so
// a growing list does not move them, and none is removed before the filter goes.
std::vector<CMatroskaMuxerInputPin*> CMatroskaMuxerFilter::Inputs() const
{
    std::lock_guard lock(m_pinsMutex);
    std::vector<CMatroskaMuxerInputPin*> inputs;
    for (const auto& input : m_inputs)
        inputs.push_back(input.get());
    return inputs;
}

// Keeps one unconnected input on offer. The constructor makes the first, and each pin calls this
// after it has connected.
void CMatroskaMuxerFilter::AddInput()
{
    std::lock_guard lock(m_pinsMutex);
    if (std::ranges::any_of(m_inputs, [](const auto& input) { return !input->IsConnected(); }))
        return;
    const int number = int(m_inputs.size()) + 1;
    m_inputs.push_back(std::make_unique<CMatroskaMuxerInputPin>(QStringLiteral("Track %1").arg(number), *this, number));
}

uint64_t CMatroskaMuxerFilter::NewTrackUID()
{
    std::lock_guard lock(m_pinsMutex);
    for (;;) {
        const auto uid = uint64_t(RandomGenerator::Shared().Next30());
        // `insert` reports a repeated number as not inserted, and another is drawn.
        if (uid != 0 && m_trackUIDs.insert(uid).second)
            return uid;
    }
}

// Read when the first block is written; a later call does not affect that file.
HRESULT CMatroskaMuxerFilter::SetTimeOffsetCorrection(bool negativeStart, bool positiveStart)
{
    m_correctNegativeStart = negativeStart;
    m_correctPositiveStart = positiveStart;
    return S_OK;
}

Result<REFERENCE_TIME> CMatroskaMuxerFilter::GetDuration()
{
    REFERENCE_TIME duration = 0;
    for (const CMatroskaMuxerInputPin* input : Inputs())
        duration = std::max(duration, input->Duration());
    return duration;
}

void CMatroskaMuxerFilter::ThreadProc()
{
    const ComPtr<IStream> stream = ComQuery<IStream>(m_output.ConnectedTo().Get());
    if (!stream) {
        // With no stream to write to, requests are still answered, so that nobody waits for a
        // reply in vain.
        while (GetRequest() != kExit)
            Reply(S_OK);
        Reply(S_OK);
        return;
    }

    Writer writer(*this, *stream);
    HRESULT failure = S_OK;
    try {
        writer.Begin(GetDuration().ValueOr(0));
    } catch (const WriteFailure& error) {
        // Kept until the first run request, where it is thrown again and reported like any other
        // failure.
        failure = error.code;
    }
    std::vector<CMatroskaMuxerInputPin*> active;
    for (CMatroskaMuxerInputPin* input : Inputs()) {
        if (input->IsConnected())
            active.push_back(input);
    }
    bool ran = false;
    while (GetRequest() == kRun) {
        Reply(S_OK);
        // One thread writes one file: a further run request is answered but starts nothing.
        if (std::exchange(ran, true))
            continue;
        try {
            if (Failed(failure))
                throw WriteFailure{failure};
            MuxLoop(writer, active);
            writer.End();
        } catch (const WriteFailure& error) {
            NotifyEvent(EC_ERRORABORT, error.code, 0);
        }
        m_output.DeliverEndOfStream();
    }
    // Answers the request that ended the loop.
    Reply(S_OK);
}

void CMatroskaMuxerFilter::MuxLoop(Writer& writer, std::vector<CMatroskaMuxerInputPin*>& active)
{
    // Runs parallel to `active`, so entries must be erased from both together.
    std::vector<bool> subtitles;
    for (CMatroskaMuxerInputPin* pin : active)
        subtitles.push_back(pin->IsSubtitleTrack());
    while (!CheckRequest() && !active.empty()) {
        if (State() == FilterState::Paused) {
            RequestEvent().Wait(std::chrono::milliseconds(10));
            continue;
        }
        size_t needed = 0;
        size_t ready = 0;
        bool overfull = false;
        CMatroskaMuxerInputPin* best = nullptr;
        int64_t earliest = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i < active.size();) {
            // The block is looked at under the queue lock and may not be used after it, so the pin
            // is remembered instead. An input counts as ended only when its queue is empty too.
            const bool ended = active[i]->LookAtOldest([&](const BlockGroup* group, bool endOfStream) {
                if (!group)
                    return endOfStream;
                // Subtitles come rarely, and waiting for them would hold up the rest. They are not
                // counted, yet their blocks still compete for the earliest time.
                if (!subtitles[i])
                    ++ready;
                if (group->Block.TimeCode < earliest) {
                    earliest = group->Block.TimeCode;
                    best = active[i];
                }
                return false;
            });
            if (ended) {
                // `i` stays, as the next input slides into its place.
                active.erase(active.begin() + ptrdiff_t(i));
                subtitles.erase(subtitles.begin() + ptrdiff_t(i));
                continue;
            }
            if (!subtitles[i])
                ++needed;
            overfull = overfull || active[i]->IsOverfull();
            ++i;
        }
        // An input that has had nothing for as long as another's queue grew to its starved room is not waited for:
        // its blocks, when they come, go into clusters of their own.
        if (!best || (ready < needed && !overfull)) {
            // Lets the other inputs queue up to 1000 blocks instead of 50 while this thread waits.
            m_starved = true;
            RequestEvent().Wait(std::chrono::milliseconds(1));
            continue;
        }
        m_starved = false;
        writer.Take(*best, best->TakeOldest(), active);
    }
    m_starved = false;
    // A stop ends the file with what the inputs still hold: a live source stops without an end of stream, and the
    // blocks that waited for the other streams are its last seconds.
    for (;;) {
        // The same choice of the earliest block, but without waiting for inputs that have none.
        CMatroskaMuxerInputPin* best = nullptr;
        int64_t earliest = std::numeric_limits<int64_t>::max();
        for (CMatroskaMuxerInputPin* pin : active) {
            pin->LookAtOldest([&](const BlockGroup* group, bool) {
                if (group && group->Block.TimeCode < earliest) {
                    earliest = group->Block.TimeCode;
                    best = pin;
                }
                return false;
            });
        }
        if (!best)
            break;
        writer.Take(*best, best->TakeOldest(), active);
    }
}
