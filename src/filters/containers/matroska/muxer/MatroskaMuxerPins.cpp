/*
 * Receives samples on the input pins and turns them into timed block groups, which wait in a queue
 * per pin for the multiplexer's thread. Connecting builds the track entry, and `Receive` then
 * sorts out Vorbis headers, cuts MPEG audio into frames and passes the rest on whole to
 * `QueueBlockGroup`. The queue lock covers what both threads touch: the queue, the track entry and
 * the Vorbis headers. It is not recursive, so methods that take it must not be called while it is
 * held.
 */
#include "filters/containers/matroska/muxer/MatroskaMuxer.h"

#include "filters/containers/matroska/MatroskaSplitterFilter.h"
#include "filters/containers/muxer/BaseMuxerPins.h"
#include "filters/splitters/mpeg/AudioHeaders.h"
#include "platform/graph/FormatBlocks.h"

#include <thread>

using namespace MatroskaWriter;

namespace {

constexpr uint64_t kSubtitleTrack = 0x11;
/// Bytes in which no frame of MPEG audio begins are dropped beyond this.
constexpr size_t kLongestAudioSearch = 65536;

bool IsMpegAudioOfLayersOneAndTwo(const CMediaType& type)
{
    // Layer III has a format tag of its own and is not cut into frames.
    const auto* wave = type.Format<WAVEFORMATEX>();
    return type.majortype == MEDIATYPE_Audio && wave && wave->wFormatTag == WAVE_FORMAT_MPEG;
}

/// Milliseconds, rounded half up: below zero too, where a division that cuts toward zero would put a time up to
/// 1.5 ms off, and every time after it by as much once the first time is moved to zero.
int64_t ToTimeCode(REFERENCE_TIME time)
{
    // Half a millisecond is added, then the division is made to round down. For -16000, -1.6 ms,
    // the shifted value is -11000, which divides to -1 with a remainder of -1000, so the result is
    // -2.
    const REFERENCE_TIME shifted = time + 5000;
    return shifted / 10000 - (shifted % 10000 < 0 ? 1 : 0);
}

} // namespace

CMatroskaMuxerInputPin::CMatroskaMuxerInputPin(const QString& name, CMatroskaMuxerFilter& filter, int trackNumber)
    : CBaseInputPin(filter, name), m_muxer(filter), m_trackNumber(trackNumber)
{}

// A first sieve by type only: `CompleteConnect` still refuses a type for which `MakeTrackEntry`
// returns nothing.
HRESULT CMatroskaMuxerInputPin::CheckMediaType(const CMediaType& type)
{
    if (type.majortype == MEDIATYPE_Video) {
        if (type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_VideoInfo2 ||
            type.formattype == FORMAT_MPEG2Video)
            return S_OK;
        if (type.subtype == MEDIASUBTYPE_DiracVideo && type.formattype == FORMAT_DiracVideoInfo)
            return S_OK;
        return E_INVALIDARG;
    }
    if (type.majortype == MEDIATYPE_Audio) {
        if (type.subtype == MEDIASUBTYPE_Vorbis && type.formattype == FORMAT_VorbisFormat)
            return S_OK;
        if (type.subtype == MEDIASUBTYPE_Vorbis2 && type.formattype == FORMAT_VorbisFormat2)
            return S_OK;
        // The subtype must be the GUID made from the format tag; RealAudio kinds are let through
        // without that match.
        if (const auto* wave = type.Format<WAVEFORMATEX>())
            return type.subtype == FourCCGuid(wave->wFormatTag) || IsRealAudioSubtype(type.subtype) ? S_OK
                                                                                                    : E_INVALIDARG;
        return E_INVALIDARG;
    }
    if (type.majortype == MEDIATYPE_Text)
        return type.subtype.IsNull() && type.formattype == FORMAT_None ? S_OK : E_INVALIDARG;
    if (type.majortype == MEDIATYPE_Subtitle && type.formattype == FORMAT_SubtitleInfo)
        return S_OK;
    return E_INVALIDARG;
}

HRESULT CMatroskaMuxerInputPin::CompleteConnect(IPin& peer)
{
    RETURN_IF_FAILED(CBaseInputPin::CompleteConnect(peer));
    // Asked once and kept, so the filter's `GetDuration` does not go upstream again.
    m_duration = UpstreamDuration(peer);
    auto entry = MakeTrackEntry(CurrentMediaType());
    if (!entry)
        return E_FAIL;
    entry->TrackNumber.Set(uint64_t(m_trackNumber));
    // This and `AddInput` below take the filter's pins mutex, and neither is called with the queue
    // lock held.
    entry->TrackUID.Set(m_muxer.NewTrackUID());
    {
        std::lock_guard lock(m_queueMutex);
        m_trackEntry = std::move(entry);
    }
    // Only after the base class has connected, since `AddInput` does nothing while it finds an
    // unconnected input.
    m_muxer.AddInput();
    return S_OK;
}

void CMatroskaMuxerInputPin::BreakConnect()
{
    CBaseInputPin::BreakConnect();
    std::lock_guard lock(m_queueMutex);
    m_trackEntry.reset();
}

std::optional<TrackEntry> CMatroskaMuxerInputPin::TrackEntryCopy() const
{
    // The copy is made under the lock because a third Vorbis header may change the entry
    // meanwhile.
    std::lock_guard lock(m_queueMutex);
    return m_trackEntry;
}

bool CMatroskaMuxerInputPin::IsSubtitleTrack() const
{
    std::lock_guard lock(m_queueMutex);
    return m_trackEntry && m_trackEntry->TrackType.Value() == kSubtitleTrack;
}

HRESULT CMatroskaMuxerInputPin::Active()
{
    m_active = true;
    m_lastStart.reset();
    m_pendingAudio.clear();
    m_nextAudioTime.reset();
    m_endOfStream = false;
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.clear();
        // With the headers gone, the first three samples of the next run are taken as headers
        // again.
        m_vorbisHeaders.clear();
    }
    return CBaseInputPin::Active();
}

void CMatroskaMuxerInputPin::Inactive()
{
    // What the queue holds stays for the muxing thread, which writes it before it ends the file.
    m_active = false;
    CBaseInputPin::Inactive();
}

bool CMatroskaMuxerInputPin::WaitForRoom()
{
    constexpr int kMostWaits = 1000;
    for (int waits = 0; m_active && waits < kMostWaits; ++waits) {
        {
            std::lock_guard lock(m_queueMutex);
            // The limit is read anew each time, as the multiplexer's thread may begin or stop
            // starving during the wait. The lock is released before the sleep so that it can take
            // blocks.
            if (m_queue.size() < (m_muxer.IsStarved() ? kStarvedQueueRoom : kQueueRoom))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_active;
}

bool CMatroskaMuxerInputPin::TakeVorbisHeader(ByteSpan data)
{
    std::lock_guard lock(m_queueMutex);
    // Only this Vorbis format sends its headers as samples. Once three are stored, every later
    // sample is sound.
    if (!m_trackEntry || CurrentMediaType().formattype != FORMAT_VorbisFormat || m_vorbisHeaders.size() >= 3)
        return false;
    m_vorbisHeaders.push_back(ToBytes(data));
    // The private data needs all three headers, so the entry is completed with the last of them.
    if (m_vorbisHeaders.size() == 3) {
        const ByteSpan headers[] = {m_vorbisHeaders[0], m_vorbisHeaders[1], m_vorbisHeaders[2]};
        m_trackEntry->CodecPrivate.Set(VorbisPrivateData(headers));
    }
    return true;
}

HRESULT CMatroskaMuxerInputPin::Receive(IMediaSample& sample)
{
    if (m_endOfStream)
        return S_FALSE;
    std::lock_guard receiving(m_receiveMutex);
    // False means that the pin was stopped while it waited, so the sample is refused.
    if (!WaitForRoom())
        return S_FALSE;
    RETURN_IF_FAILED(CBaseInputPin::Receive(sample));

    // A start alone reads as a time that stops one unit later, as a sample's time does (VFW_S_NO_STOP_TIME, a
    // success). No start ends the run. Every value is a time, -1 too: a sound that starts early has frames there.
    const SampleProperties& properties = sample.Properties();
    if (!properties.start) {
        m_muxer.NotifyEvent(EC_ERRORABORT, VFW_E_SAMPLE_TIME_NOT_SET, 0);
        return VFW_E_SAMPLE_TIME_NOT_SET;
    }
    const REFERENCE_TIME start = *properties.start;
    const REFERENCE_TIME stop = properties.stop.value_or(start + 1);
    // Headers go into the track entry and are not queued, so they never become blocks.
    if (TakeVorbisHeader(sample.Data()))
        return S_OK;

    if (IsMpegAudioOfLayersOneAndTwo(CurrentMediaType())) {
        QueueMpegAudioFrames(sample.Data(), start);
        return S_OK;
    }
    bool syncPoint = properties.syncPoint;
    // PCM and MP3 samples count as sync points whatever the sample says, which keeps needless
    // references out of their blocks.
    if (const auto* wave = CurrentMediaType().Format<WAVEFORMATEX>())
        syncPoint |= wave->wFormatTag == WAVE_FORMAT_PCM || wave->wFormatTag == WAVE_FORMAT_MPEGLAYER3;
    QueueBlockGroup(sample.Data(), start, stop, syncPoint);
    return S_OK;
}

void CMatroskaMuxerInputPin::QueueMpegAudioFrames(ByteSpan data, REFERENCE_TIME start)
{
    // The first frame that begins in the sample is at the sample's time, each after it one frame later.
    const size_t before = m_pendingAudio.size();
    Append(m_pendingAudio, data);
    bool timed = false;
    size_t at = 0;
    while (at + mpeg::MpegAudioHeader::kSize <= m_pendingAudio.size()) {
        const ByteSpan rest = ByteSpan(m_pendingAudio).subspan(at);
        const std::optional<mpeg::MpegAudioHeader> header = mpeg::ReadMpegAudioHeader(rest);
        if (!header || header->frameSize < mpeg::MpegAudioHeader::kSize) {
            // No usable header here: the search goes on one byte further.
            ++at;
            continue;
        }
        // The frame's end has not arrived. It is kept from its header on and tried again with the
        // next sample.
        if (header->frameSize > rest.size())
            break;
        // A frame lasting 24 ms is 240000 units: two that begin in a sample at 1000000 get 1000000
        // and 1240000. A frame begun in an earlier sample goes on from `m_nextAudioTime`, if there
        // is one.
        if ((at >= before && !std::exchange(timed, true)) || !m_nextAudioTime)
            m_nextAudioTime = start;
        QueueBlockGroup(rest.first(header->frameSize), *m_nextAudioTime, *m_nextAudioTime + header->duration, true);
        *m_nextAudioTime += header->duration;
        at += header->frameSize;
    }
    if (m_pendingAudio.size() - at > kLongestAudioSearch)
        at = m_pendingAudio.size();
    // Only now, because `rest` points into this buffer during the loop.
    m_pendingAudio.erase(m_pendingAudio.begin(), m_pendingAudio.begin() + ptrdiff_t(at));
}

void CMatroskaMuxerInputPin::QueueBlockGroup(ByteSpan frame, REFERENCE_TIME start, REFERENCE_TIME stop, bool syncPoint)
{
    auto group = std::make_unique<BlockGroup>();
    // The first block of a run gets no reference. Later ones do when they are not sync points, or
    // when they repeat the last start, in which case the reference is 0.
    if (m_lastStart && (!syncPoint || start == *m_lastStart)) {
        const REFERENCE_TIME back = *m_lastStart - start;
        // Milliseconds back to the previous block, rounded to the nearest: from 800000 to 400000
        // is -405000 / 10000 = -40.
        group->ReferenceBlock.Set((back + (back < 0 ? -5000 : 5000)) / 10000);
    }
    group->Block.TrackNumber = CLength(uint64_t(m_trackNumber));
    group->Block.TimeCode = ToTimeCode(start);
    group->Block.TimeCodeStop = ToTimeCode(stop);
    group->Block.frame.assign(frame.begin(), frame.end());
    // Must stay above the lock below, which `IsSubtitleTrack` takes itself. A stop before the
    // start gives a duration of 0.
    if (IsSubtitleTrack())
        group->BlockDuration.Set(uint64_t(std::max<int64_t>(ToTimeCode(stop - start), 0)));

    std::lock_guard lock(m_queueMutex);
    m_queue.push_back(std::move(group));
    m_lastStart = start;
}

HRESULT CMatroskaMuxerInputPin::EndOfStream()
{
    // Under the queue lock, so that `LookAtOldest` sees the flag and the queue in step.
    std::lock_guard lock(m_queueMutex);
    m_endOfStream = true;
    return S_OK;
}

HRESULT CMatroskaMuxerInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    std::lock_guard receiving(m_receiveMutex);
    return CBaseInputPin::NewSegment(start, stop, rate);
}

bool CMatroskaMuxerInputPin::IsOverfull() const
{
    std::lock_guard lock(m_queueMutex);
    return m_queue.size() >= kStarvedQueueRoom;
}

// Hands the block over to the caller. `MuxLoop` calls it only for a pin that it has just seen
// holding one.
std::unique_ptr<BlockGroup> CMatroskaMuxerInputPin::TakeOldest()
{
    std::lock_guard lock(m_queueMutex);
    if (m_queue.empty())
        return nullptr;
    auto group = std::move(m_queue.front());
    m_queue.pop_front();
    return group;
}

// The output

CMatroskaMuxerOutputPin::CMatroskaMuxerOutputPin(CMatroskaMuxerFilter& filter) : CBaseOutputPin(filter, "Output") {}

std::vector<CMediaType> CMatroskaMuxerOutputPin::EnumMediaTypes()
{
    CMediaType type{MEDIATYPE_Stream, MEDIASUBTYPE_Matroska};
    type.formattype = FORMAT_None;
    return {type};
}

HRESULT CMatroskaMuxerOutputPin::CheckMediaType(const CMediaType& type)
{
    // The format type is not looked at.
    return type.majortype == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_Matroska ? S_OK : E_INVALIDARG;
}

HRESULT CMatroskaMuxerOutputPin::CompleteConnect(IPin& peer)
{
    RETURN_IF_FAILED(CBaseOutputPin::CompleteConnect(peer));
    // The file goes through the peer's `IStream`, yet a connection without an allocator of at
    // least one byte is refused.
    return Allocator() && Allocator()->GetProperties().bufferSize >= 1 ? S_OK : E_FAIL;
}
