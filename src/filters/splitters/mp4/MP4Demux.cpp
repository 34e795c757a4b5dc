// What the splitter does on its demux thread.

#include "filters/splitters/mp4/MP4SplitterFilter.h"
#include "filters/splitters/mp4/TimedText.h"

using namespace mp4;

namespace {

/// Sound whose samples are single bytes or frames travels in packets of about this size.
constexpr uint32_t kJoinedSoundSize = 1200;

/// The last sync sample up to `index` that shows no later than `time`; failing that, the first.
uint32_t SyncSampleFor(const Track& track, uint32_t index, REFERENCE_TIME time)
{
    const std::vector<uint32_t>& syncSamples = track.samples.SyncSamples();
    if (syncSamples.empty())
        return index;
    auto found = std::prev(std::upper_bound(syncSamples.begin() + 1, syncSamples.end(), index));
    while (found != syncSamples.begin() && track.TimeOf(track.samples.At(*found)->compositionTime) > time)
        --found;
    return *found;
}

/// Whether the packet before the one at `index` is needed to decode it: each packet of compressed sound overlaps the
/// one before, and the decoder must see that one, which it decodes but does not let be heard, since it comes before
/// the wanted time. An edit list starts a track of AAC after such a packet.
bool IsLappedSound(const Track& track, uint32_t index)
{
    constexpr uint32_t kPcmTypes[] = {FourCCBE("twos"), FourCCBE("sowt"), FourCCBE("raw "),
                                      FourCCBE("NONE"), FourCCBE("lpcm"), FourCCBE("in24"),
                                      FourCCBE("in32"), FourCCBE("fl32"), FourCCBE("fl64")};
    const std::optional<Sample> sample = track.samples.At(index);
    const SampleEntry* entry = sample ? track.EntryOf(*sample) : nullptr;
    if (track.kind != TrackKind::Audio || index == 0 || !entry || std::ranges::count(kPcmTypes, entry->type))
        return false;
    const bool isJoined = sample->size == 1 && track.samples.HasFixedSize();
    return !isJoined && !track.IsOneSoundFrame(*sample);
}

/// Without its data.
Packet PacketOf(const Track& track, const Sample& sample)
{
    const REFERENCE_TIME start = track.TimeOf(sample.compositionTime);
    return {track.id, start, AddTimes(start, track.ToTime(sample.duration)), sample.isSync};
}

} // namespace

void CMP4SplitterFilter::TrackPosition::MoveTo(uint32_t sample)
{
    index = sample;
    if (const std::optional<Sample> next = track->samples.At(index))
        time = track->TimeOf(next->compositionTime);
}

void CMP4SplitterFilter::DemuxSeek(REFERENCE_TIME time)
{
    constexpr int64_t kMillisecondsPerSecond = 1000;
    for (TrackPosition& position : m_positions) {
        const Track& track = *position.track;
        // A time within the film stays within the track, whose last pictures the edit list may show earlier.
        const int64_t unshifted = MulDiv(time / kUnitsPerMillisecond, track.timeScale, kMillisecondsPerSecond);
        const int64_t last = track.samples.Duration() - 1;
        const int64_t target = unshifted < last ? std::min(AddTimes(unshifted, track.mediaStart), last) : unshifted;
        position.MoveTo(track.samples.IndexAt(target));
        if (position.index < track.samples.Count())
            position.index = SyncSampleFor(track, position.index, time);
        if (IsLappedSound(track, position.index))
            position.MoveTo(position.index - 1);
    }
}

bool CMP4SplitterFilter::DemuxLoop()
{
    std::vector<TrackPosition*> playing;
    for (TrackPosition& position : m_positions) {
        if (IsTrackActive(position.track->id) || IsTrackActive(PlainTextTwinOf(position.track->id)))
            playing.push_back(&position);
    }
    while (!CheckRequest()) {
        std::erase_if(playing, [](const TrackPosition* each) { return each->index >= each->track->samples.Count(); });
        if (playing.empty() || Failed(DeliverNext(*std::ranges::min(playing, {}, &TrackPosition::time))))
            break;
    }
    return true;
}

/// Passes over a sample that cannot be read.
HRESULT CMP4SplitterFilter::DeliverNext(TrackPosition& position)
{
    const Track& track = *position.track;
    const Sample sample = *track.samples.At(position.index);
    if (track.kind == TrackKind::Audio && sample.size == 1 && track.samples.HasFixedSize()) {
        const auto* wave = GetOutputPin(track.id)->CurrentMediaType().Format<WAVEFORMATEX>();
        if (!wave || wave->nBlockAlign <= 1)
            return DeliverJoinedSound(position, kJoinedSoundSize);
        position.index -= position.index % wave->nBlockAlign;
        return DeliverJoinedSound(position, wave->nBlockAlign);
    }
    if (track.IsOneSoundFrame(sample))
        return DeliverJoinedSound(position, kJoinedSoundSize);

    position.MoveTo(position.index + 1);
    Result<Bytes> data = m_file->ReadSample(sample, Buffers().Take(sample.size));
    if (!data)
        return S_FALSE;
    if (track.kind == TrackKind::Text)
        return DeliverText(track, sample, *data);
    Packet packet = PacketOf(track, sample);
    packet.data = *std::move(data);
    return DeliverPacket(std::move(packet));
}

HRESULT CMP4SplitterFilter::DeliverJoinedSound(TrackPosition& position, uint32_t leastSize)
{
    const Track& track = *position.track;
    Packet packet = PacketOf(track, *track.samples.At(position.index));
    uint32_t index = position.index;
    for (uint64_t size = 0; size < leastSize && index < track.samples.Count(); ++index) {
        const Sample sample = *track.samples.At(index);
        size += sample.size;
        if (const Result<Bytes> data = m_file->ReadSample(sample)) {
            Append(packet.data, *data);
            packet.stop = track.TimeOf(AddTimes(sample.compositionTime, sample.duration));
        }
    }
    position.MoveTo(index);
    return packet.data.empty() ? S_FALSE : DeliverPacket(std::move(packet));
}

HRESULT CMP4SplitterFilter::DeliverText(const Track& track, const Sample& sample, ByteSpan data)
{
    const SampleEntry* entry = track.EntryOf(sample);
    const TextStage stage{m_frameSize, track.translation, track.ToTime(sample.duration) / kUnitsPerMillisecond};
    const TextPackets texts =
        ConvertTextSample(data, entry ? std::get_if<TimedTextEntry>(&entry->details) : nullptr, stage);
    const auto deliver = [&](uint32_t number, const QByteArray& text) {
        Packet part = PacketOf(track, sample);
        part.track = number;
        part.data = ToBytes(AsBytes(text));
        return DeliverPacket(std::move(part));
    };
    if (!texts.background.isEmpty())
        RETURN_IF_FAILED(deliver(track.id, texts.background));
    if (!texts.plain.isEmpty())
        RETURN_IF_FAILED(deliver(PlainTextTwinOf(track.id), texts.plain));
    return deliver(track.id, texts.styled);
}
