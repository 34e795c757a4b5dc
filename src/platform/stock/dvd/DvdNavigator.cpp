/*
 * Plays a DVD as a source filter: one thread reads packs from a DvdSession, stamps them with
 * stream times and queues them on a video, an audio and a subpicture output. Commands run on the
 * caller's thread through Perform, which changes the session under its lock and, for a flushing
 * command that succeeds, raises m_generation so that packs read earlier are dropped. The session
 * tells of changes as notices, which HandleNotices turns into events, time anchors and decoder
 * settings before the pack read with them goes out. Locks nest in the order state, flush, deliver,
 * session, m_mutex. Place has no lock: while the reading thread runs, it belongs to that thread.
 */
#include "platform/stock/dvd/DvdNavigator.h"

#include "platform/base/Thread.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/DvdState.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/MediaGuids.h"
#include "platform/stock/dvd/DvdSession.h"

#include <QLoggingCategory>

#include <limits>

namespace {

Q_LOGGING_CATEGORY(lcNavigator, "melodra.dvd")

/// Samples that each output may have on their way; a pack each.
constexpr int kVideoBuffers = 256;
constexpr int kAudioBuffers = 128;
constexpr int kSubpictureBuffers = 64;
/// How far ahead of the clock the first pack after a jump is stamped, so that it is not late.
constexpr int64_t kLeadTicks = kDvdTicksPerSecond / 5;
/// How long a blocking command waits for the new place to begin.
constexpr auto kBlockingWait = std::chrono::seconds(3);
// The still length that WaitForStill takes as having no end; ReadDisc also passes it at the end of
// the disc, to wait there for a command.
constexpr int kInfiniteStill = 255;
/// How far the reading may run ahead of the clock, and how often it looks again when it has.
constexpr REFERENCE_TIME kMostAhead = kUnitsPerSecond;
/// A disc's sound lies in its packs up to about half a second behind the pictures it goes with, and the sound renderer
/// cues only on sound that is due from where the clock stands: while the graph pauses, the reading goes on until the
/// sound reaches this far beyond the clock too, or the pictures reach the second bound, for a disc whose chosen sound
/// never comes.
constexpr REFERENCE_TIME kLeastSoundAhead = kUnitsPerSecond / 2;
constexpr REFERENCE_TIME kMostAheadWithoutSound = 3 * kUnitsPerSecond;
// Marks a run that has sent no timed sound yet. It must be tested for before any conversion, since
// multiplying it in TicksToTime would overflow.
constexpr int64_t kNoSound = std::numeric_limits<int64_t>::min();
constexpr auto kPacingStep = std::chrono::milliseconds(20);
/// Backwards play shows one unit of presentation and steps back by the speed times this, plus the unit.
constexpr int64_t kBackwardsStepTicks = kDvdTicksPerSecond / 2;

// Rounds towards zero, so a trip there and back can lose a tick: 1 tick becomes 111 units of 100
// ns, and TimeToTicks makes 0 ticks of those. The product fits in 64 bits for about 118 days of
// ticks.
constexpr int64_t TicksToTime(int64_t ticks)
{
    return ticks * kUnitsPerSecond / kDvdTicksPerSecond;
}

constexpr int64_t TimeToTicks(REFERENCE_TIME time)
{
    return time * kDvdTicksPerSecond / kUnitsPerSecond;
}

// Describes the video output from the disc's attributes. The major type says DVD packs, not bare
// MPEG-2, because whole packs are sent.
CMediaType VideoType(const DvdVideoAttributes& video)
{
    MPEG2VIDEOINFO info;
    info.hdr.rcSource = info.hdr.rcTarget = {0, 0, video.width, video.height};
    // In 100 ns units: 400000 for 25 frames a second, and 333667 for any other rate, which is a
    // frame of 30000/1001 a second.
    info.hdr.AvgTimePerFrame = video.framesPerSecond == 25 ? kUnitsPerSecond / 25 : 333667;
    info.hdr.dwPictAspectRatioX = uint32_t(video.aspectX);
    info.hdr.dwPictAspectRatioY = uint32_t(video.aspectY);
    info.hdr.bmiHeader.biWidth = video.width;
    info.hdr.bmiHeader.biHeight = video.height;
    CMediaType type{MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_MPEG2_VIDEO};
    type.SetFormat(info);
    return type;
}

// Describes the audio output. The subtype and format tag follow the format, and the sizes in bytes
// are worked out for LPCM alone, where they are fixed by channels, rate and bits.
CMediaType AudioType(DvdAudioFormat format, const DvdAudioAttributes& audio)
{
    const auto channels = uint16_t(std::clamp(audio.channels, 1, 8));
    const auto rate = uint32_t(audio.frequency);
    WAVEFORMATEX wave{.nChannels = channels, .nSamplesPerSec = rate};
    GUID subtype = MEDIASUBTYPE_DOLBY_AC3;
    switch (format) {
    case DvdAudioFormat::Lpcm: {
        subtype = MEDIASUBTYPE_DVD_LPCM_AUDIO;
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.wBitsPerSample = uint16_t(audio.bitsPerSample ? audio.bitsPerSample : 16);
        // With 2 channels of 16 bits at 48000 Hz, a block is 4 bytes and a second is 192000 bytes.
        wave.nBlockAlign = uint16_t(channels * wave.wBitsPerSample / 8);
        wave.nAvgBytesPerSec = wave.nBlockAlign * rate;
        break;
    }
    case DvdAudioFormat::Mpeg1:
    case DvdAudioFormat::Mpeg1Drc:
    case DvdAudioFormat::Mpeg2:
    case DvdAudioFormat::Mpeg2Drc:
        subtype = MEDIASUBTYPE_MPEG2_AUDIO;
        wave.wFormatTag = WAVE_FORMAT_MPEG;
        break;
    case DvdAudioFormat::Dts:
        subtype = MEDIASUBTYPE_DTS;
        break;
    // Formats without a case of their own are described as AC-3, matching the subtype set at the
    // start.
    default:
        wave.wFormatTag = WAVE_FORMAT_DOLBY_AC3;
        break;
    }
    CMediaType type{MEDIATYPE_DVD_ENCRYPTED_PACK, subtype};
    type.SetFormat(wave);
    return type;
}

CMediaType SubpictureType()
{
    return {MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DVD_SUBPICTURE, FORMAT_None};
}

// Tells the format from the pack alone, which does not tell the MPEG variants apart; AudioType
// gives the same type for each of them, so Mpeg2 can stand for all four.
DvdAudioFormat FormatOfPack(DvdPackKind kind)
{
    switch (kind) {
    case DvdPackKind::Lpcm:
        return DvdAudioFormat::Lpcm;
    case DvdPackKind::Mpeg:
        return DvdAudioFormat::Mpeg2;
    case DvdPackKind::Dts:
        return DvdAudioFormat::Dts;
    default:
        return DvdAudioFormat::Ac3;
    }
}

bool IsAudio(DvdPackKind kind)
{
    return kind == DvdPackKind::Ac3 || kind == DvdPackKind::Dts || kind == DvdPackKind::Lpcm ||
           kind == DvdPackKind::Mpeg;
}

/// A video pack that ends the sequence, so that a decoder shows the still picture it holds.
const Bytes& SequenceEndPack()
{
    // Built on the first call and kept for the life of the program, so the reference returned
    // stays valid.
    static const Bytes pack = [] {
        Bytes bytes = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8, // pack
                       0x00, 0x00, 0x01, 0xE0, 0x00, 0x07, 0x81, 0x00, 0x00, // PES without a time
                       0x00, 0x00, 0x01, 0xB7};
        return bytes;
    }();
    return pack;
}

// Splits 90 kHz ticks into hours, minutes, seconds and frames, dropping any part of a frame.
// 329535000 ticks at 25 frames a second are 3661 seconds and 45000 ticks, which gives 1:01:01 and
// frame 12. Hours stop at 255, the most that their byte can hold.
DvdHmsfTimecode TimecodeOf(int64_t ticks, int framesPerSecond)
{
    const int64_t seconds = ticks / kDvdTicksPerSecond;
    const int64_t frames = (ticks % kDvdTicksPerSecond) * framesPerSecond / kDvdTicksPerSecond;
    return {uint8_t(std::min<int64_t>(seconds / 3600, 255)), uint8_t(seconds / 60 % 60), uint8_t(seconds % 60),
            uint8_t(frames)};
}

uint32_t TimecodeFlagsOf(int framesPerSecond)
{
    return framesPerSecond == 25 ? kDvdTimecode25Fps : kDvdTimecodeDropFrame;
}

// Puts the time code into one event parameter with the hours in the lowest byte: 1:02:03 and frame
// 4 becomes 0x04030201.
int64_t PackedTimecode(DvdHmsfTimecode time)
{
    return int64_t(time.hours) | int64_t(time.minutes) << 8 | int64_t(time.seconds) << 16 | int64_t(time.frames) << 24;
}

} // namespace

// The outputs

class CDVDNavigator::OutputPin final : public CBaseOutputPin {
public:
    // An output that offers a single media type and hands its samples to a COutputQueue. The queue
    // exists between Active and Inactive, so code that uses it must run while the pin is active or
    // accept that there is none.
    OutputPin(CDVDNavigator& filter, QString name, CMediaType type, int buffers)
        : CBaseOutputPin(filter, std::move(name)), m_type(std::move(type)), m_buffers(buffers)
    {}

    std::vector<CMediaType> EnumMediaTypes() override
    {
        std::lock_guard lock(m_typeMutex);
        return {m_type};
    }
    // Compares the major type and subtype and leaves the format block alone, so a peer may connect
    // with other details, such as another picture size.
    HRESULT CheckMediaType(const CMediaType& type) override
    {
        std::lock_guard lock(m_typeMutex);
        return type.majortype == m_type.majortype && type.subtype == m_type.subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    /// While unconnected.
    void SetType(CMediaType type)
    {
        std::lock_guard lock(m_typeMutex);
        m_type = std::move(type);
    }

    HRESULT Active() override
    {
        // Built on the connected pin, so the pin must have a peer here. It is made before the base
        // class is activated and made anew at each activation.
        m_queue.emplace(*ConnectedTo());
        return CBaseOutputPin::Active();
    }
    void Inactive() override
    {
        // The base class goes first and the queue is destroyed last. The reading thread must have
        // ended by now, since it uses the queue without a lock; CDVDNavigator::Stop sees to that.
        CBaseOutputPin::Inactive();
        m_queue.reset();
    }

    /// The rest is for the filter while the pin is active.
    COutputQueue* Queue() { return m_queue ? &*m_queue : nullptr; }
    // Set at the start, at each new run and at each new anchor, and cleared by the next sample
    // that gets a buffer.
    bool discontinuity = true;
    /// The type to send with the next sample.
    std::optional<CMediaType> nextType;
    // The format of the last sound pack that matched the chosen stream at normal speed; empty
    // until the first, so that pack announces no change of type.
    std::optional<DvdAudioFormat> format;

    // Copies one pack into a sample and queues it. Gives S_FALSE when the pin is not active and
    // the allocator's code when there is no buffer; in both cases discontinuity and nextType stay
    // set for the next sample.
    HRESULT Send(ByteSpan pack, std::optional<REFERENCE_TIME> start)
    {
        if (!m_queue)
            return S_FALSE;
        // The pack must fit in one buffer of kDvdPackSize bytes, which is what DecideBufferSize
        // asks for.
        const auto sample = GetDeliveryBuffer();
        if (!sample)
            return sample.Code();
        (*sample)->SetData(pack);
        SampleProperties& properties = (*sample)->Properties();
        // Samples come back from the allocator with the properties of their last use, so they are
        // cleared before the new ones are set.
        properties = {};
        properties.start = start;
        // A pack with a time is marked as a place where a decoder may begin; packs without one
        // continue what came before.
        properties.syncPoint = start.has_value();
        properties.discontinuity = std::exchange(discontinuity, false);
        properties.mediaType = std::exchange(nextType, std::nullopt);
        return m_queue->Receive(**sample);
    }

    // Gives null when the pin is unconnected or its peer has no property set, and the callers then
    // skip the setting they had for it.
    ComPtr<IKsPropertySet> PeerProperties() const
    {
        const ComPtr<IPin> peer = ConnectedTo();
        return peer ? ComQuery<IKsPropertySet>(peer) : nullptr;
    }

private:
    AllocatorProperties DecideBufferSize() override { return {m_buffers, kDvdPackSize}; }

    // Guards m_type, which the filter may replace while another thread asks for the types.
    std::mutex m_typeMutex;
    CMediaType m_type;
    const int m_buffers;
    std::optional<COutputQueue> m_queue;
};

/// What the reading thread keeps of the times it hands out.
struct CDVDNavigator::Place {
    // The value of m_generation that the current run was begun for. When the two differ, a command
    // has moved the place and ReadDisc begins a new run.
    uint64_t generation = 0;
    // False from BeginRun until the next unit starts. Until then pack times cannot be turned into
    // stream times.
    bool anchored = false;
    int64_t anchorTicks = 0;        ///< A pack time ...
    int64_t anchorStream = 0;       ///< ... and the stream time it gets, both 90 kHz.
    int64_t unitEnd = -1;           ///< The pack time at which the last unit ended.
    int64_t latestStream = 0;       ///< The latest stream time handed out, 90 kHz.
    int64_t latestSound = kNoSound; ///< The latest stream time of a sound pack handed out in this run, 90 kHz.
    REFERENCE_TIME clockSeen = 0;   ///< The stream time when the graph last ran.
    // The stream time in ticks of the last timed subpicture pack, or -1 when there has been none
    // in this run or since the stream changed.
    int64_t subpictureStart = -1;
    // The last second told by a time event, so that each second is told once; -1 makes the next
    // unit tell its time whatever it is.
    int64_t lastSecond = -1;
    // The substream number that sound packs must carry to be sent, as the session's AudioStream
    // notice gave it; physicalSubpicture does the same for subpictures.
    int physicalAudio = -1;
    int physicalSubpicture = -1;
    // Stays true while the session repeats the same still, so that the end-of-sequence pack and
    // the deadline are not set up again each time the wait is woken.
    bool inStill = false;
    std::optional<std::chrono::steady_clock::time_point> stillEnd;
    // Whether a unit has begun since backwards play did. The first is let through, and stepping
    // back starts at the one after it.
    bool backwardsShown = false;
    /// A domain that began while the run had no anchor: it begins where the run's first unit does.
    std::optional<DvdDomain> unanchoredDomain;
};

// The types given here come from default attributes; SetDVDDirectory replaces them with those of
// the disc on the pins that are unconnected. The audio pin keeps its name whatever format it
// carries.
CDVDNavigator::CDVDNavigator()
    : CBaseFilter(CLSID_DVDNavigator),
      m_video(std::make_unique<OutputPin>(*this, "Video", VideoType({}), kVideoBuffers)),
      m_audio(std::make_unique<OutputPin>(*this, "AC3", AudioType(DvdAudioFormat::Ac3, {}), kAudioBuffers)),
      m_subpicture(std::make_unique<OutputPin>(*this, "SubPicture", SubpictureType(), kSubpictureBuffers)),
      m_place(std::make_unique<Place>())
{}

// Defined here because OutputPin and Place are complete in this file, and the smart pointers that
// own them need complete types to destroy them.
CDVDNavigator::~CDVDNavigator() = default;

void* CDVDNavigator::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IDvdControl2, IDvdInfo2, IDvdDomainTimeline>(this, iid))
        return found;
    return CBaseFilter::NonDelegatingQueryInterface(iid);
}

std::vector<CBasePin*> CDVDNavigator::Pins()
{
    return {m_video.get(), m_audio.get(), m_subpicture.get()};
}

// Opens a disc while the filter is stopped. The new session replaces the old one after it has
// opened, so a path that fails leaves the earlier disc in place.
HRESULT CDVDNavigator::SetDVDDirectory(const QString& path)
{
    CAutoLock lock(StateLock());
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    QString reason;
    // Opened before m_sessionMutex is taken, so queries on the earlier disc are not held up by the
    // reading of the new one.
    auto session = DvdSession::Open(path, &reason);
    if (!session) {
        qCInfo(lcNavigator) << "No disc at" << path << ":" << reason;
        return session.Code();
    }
    const DvdDiscLayout layout = (*session)->Layout();
    std::lock_guard sessionLock(m_sessionMutex);
    m_session = *std::move(session);
    m_directory = path;
    *m_place = {};
    // Stream times of the earlier disc mean nothing for this one, so its domains go together with
    // its Place.
    ForgetDomains();
    m_failed = false;
    // A connected pin keeps the type agreed with its peer.
    if (!m_video->IsConnected())
        m_video->SetType(VideoType(layout.video));
    if (!m_audio->IsConnected())
        m_audio->SetType(AudioType(layout.audioFormat, layout.audio));
    return S_OK;
}

HRESULT CDVDNavigator::SetOption(DvdOption option, bool on)
{
    std::lock_guard lock(m_mutex);
    switch (option) {
    case DvdOption::ResetOnStop:
        m_resetOnStop = on;
        return S_OK;
    case DvdOption::HmsfTimeCodeEvents:
        m_timeCodeEvents = on;
        return S_OK;
    }
    return E_INVALIDARG;
}

// Streaming

HRESULT CDVDNavigator::Stop()
{
    // Without ResetOnStop the session is kept, so the next start goes on from where the reading
    // stood; with it the disc is opened again from its directory.
    CAutoLock lock(StateLock());
    // The thread must have ended before the base class deactivates the pins and their queues are
    // destroyed. From here on m_place may also be changed on this thread.
    StopReading();
    const HRESULT result = CBaseFilter::Stop();
    bool reset = false;
    {
        std::lock_guard innerLock(m_mutex);
        reset = m_resetOnStop;
    }
    if (reset && !m_directory.isEmpty()) {
        auto session = DvdSession::Open(m_directory);
        std::lock_guard sessionLock(m_sessionMutex);
        if (session)
            m_session = *std::move(session);
        *m_place = {};
        ForgetDomains();
    }
    return result;
}

HRESULT CDVDNavigator::Pause()
{
    CAutoLock lock(StateLock());
    // Asked before the base class changes the state. Pausing a running graph must not start a
    // second thread, and the thread must start after the base class has activated the pins, whose
    // queues it uses.
    const bool wasStopped = IsStopped();
    RETURN_IF_FAILED(CBaseFilter::Pause());
    if (wasStopped)
        StartReading();
    return S_OK;
}

// Without a disc no thread is started, and the filter still pauses; Perform then sees that nothing
// is reading and neither flushes nor waits.
void CDVDNavigator::StartReading()
{
    {
        std::lock_guard lock(m_sessionMutex);
        if (!m_session)
            return;
    }
    // The jthread passes its own stop token as the argument left open, which is how ReadDisc
    // learns of StopReading.
    m_thread = std::jthread(std::bind_front(&CDVDNavigator::ReadDisc, this));
}

// Ends the reading thread and returns once it is gone. It may be called when there is no thread.
void CDVDNavigator::StopReading()
{
    if (!m_thread.joinable())
        return;
    // The order matters: the request comes first, so that a waiter woken by Wake sees it, and the
    // queues flush before the join, so that a thread blocked in delivery is let go. Joining first
    // could wait for ever on a full queue.
    m_thread.request_stop();
    Wake();
    for (OutputPin* pin : {m_video.get(), m_audio.get(), m_subpicture.get()}) {
        if (COutputQueue* queue = pin->Queue())
            queue->BeginFlush();
    }
    m_thread.join();
    // The queues take samples again after the join, when there is no thread left to send an old
    // one.
    for (OutputPin* pin : {m_video.get(), m_audio.get(), m_subpicture.get()}) {
        if (COutputQueue* queue = pin->Queue())
            queue->EndFlush();
    }
}

void CDVDNavigator::Wake()
{
    // The flag is set under the lock that the waits use, so a thread between testing its condition
    // and going to sleep cannot miss it.
    std::lock_guard lock(m_mutex);
    m_wake = true;
    m_changed.notify_all();
}

// Throws away what is queued on the three outputs. Each queue is flushing before the first one
// ends its flush.
void CDVDNavigator::FlushOutputs()
{
    for (OutputPin* pin : {m_video.get(), m_audio.get(), m_subpicture.get()}) {
        if (COutputQueue* queue = pin->Queue())
            queue->BeginFlush();
    }
    for (OutputPin* pin : {m_video.get(), m_audio.get(), m_subpicture.get()}) {
        if (COutputQueue* queue = pin->Queue())
            queue->EndFlush();
    }
}

/// Starts a new run of samples: times begin again from the clock, and each output hears of the rate.
void CDVDNavigator::BeginRun(bool flushFirst)
{
    // Shares m_flushMutex with Perform, as otherwise the EndFlush here could end a flush that a
    // command has just begun. A caller that holds m_sessionMutex must pass false: Perform takes
    // the session's lock while holding the flush lock, and the two threads would wait for each
    // other.
    if (flushFirst) {
        std::lock_guard flushLock(m_flushMutex);
        FlushOutputs();
    }
    double speed = 1;
    {
        std::lock_guard lock(m_mutex);
        // Backwards play is made of units that each run forwards, so their samples go out at
        // normal rate.
        speed = m_backwards ? 1 : m_speed;
    }
    // The next unit sets the anchor again. latestStream is kept, so that the new run follows what
    // has already gone out unless the caller clears it.
    m_place->anchored = false;
    m_place->latestSound = kNoSound;
    m_place->subpictureStart = -1;
    m_place->stillEnd.reset();
    m_place->backwardsShown = false;
    for (OutputPin* pin : {m_video.get(), m_audio.get(), m_subpicture.get()}) {
        pin->discontinuity = true;
        if (COutputQueue* queue = pin->Queue())
            queue->NewSegment(0, kMaxTime, speed);
    }
}

// Turns a pack time into a stream time, by its distance from the anchor divided by the speed. With
// the anchor at stream tick 18000 and speed 2, a pack 90000 ticks past it gets 18000 + 45000 =
// 63000. It gives nothing before the run has an anchor, and takes m_mutex, so the caller must not
// hold it.
std::optional<int64_t> CDVDNavigator::StreamTicksOf(int64_t pts)
{
    const Place& place = *m_place;
    if (!place.anchored)
        return std::nullopt;
    double speed = 1;
    {
        std::lock_guard lock(m_mutex);
        speed = m_backwards ? 1 : m_speed;
    }
    int64_t delta = pts - place.anchorTicks;
    // A time stamp of the unit before the anchor wrapped past 2^33 belongs after it.
    constexpr int64_t kWrap = int64_t(1) << 33;
    // With the anchor 1000 ticks before 2^33 and a pack at 500, the difference is 1500 - 2^33;
    // adding 2^33 gives the true distance of 1500. A small step backwards stays negative.
    if (delta < -kWrap / 2)
        delta += kWrap;
    return place.anchorStream + int64_t(double(delta) / speed);
}

std::optional<REFERENCE_TIME> CDVDNavigator::StreamTimeOf(int64_t pts)
{
    const std::optional<int64_t> ticks = StreamTicksOf(pts);
    return ticks ? std::optional(TicksToTime(*ticks)) : std::nullopt;
}

// Tells whether reading should wait. The caller holds m_mutex, which is why m_speed and
// m_backwards are read here directly and StreamTimeOf is not used.
bool CDVDNavigator::IsFarAhead()
{
    // A pausing graph has no clock running: the disc waits a while beyond where it last ran, or where its place
    // begins, else a cueing graph would see a whole title read, and its end told, before any of it is shown.
    REFERENCE_TIME from = 0;
    const std::optional<REFERENCE_TIME> now = StreamTime();
    if (now)
        from = m_place->clockSeen = *now;
    else
        from = std::max(m_place->clockSeen, TicksToTime(m_place->anchorStream));
    // Before the first unit of a run latestStream still belongs to the run before, so it says
    // nothing about how far this one has come.
    if (!m_place->anchored)
        return false;
    // Measured to the end of the latest unit, not to the last pack: a unit that ends at 3 s with
    // the clock at 1.8 s is 1.2 s ahead, and the reading waits.
    const REFERENCE_TIME ahead = TicksToTime(m_place->latestStream) - from;
    if (ahead <= kMostAhead)
        return false;
    // A running graph has cued its sound already.
    if (now)
        return true;
    // Sound is waited for where it would be sent at all: the pin is connected, a stream is chosen
    // and play is forwards at normal speed.
    const bool soundPlays = m_audio->IsConnected() && m_place->physicalAudio >= 0 && m_speed == 1 && !m_backwards;
    const bool soundBehind =
        soundPlays && (m_place->latestSound == kNoSound || TicksToTime(m_place->latestSound) - from < kLeastSoundAhead);
    // While pausing with pictures 1.2 s ahead, sound 0.3 s ahead keeps the reading going and sound
    // 0.5 s ahead stops it. If no sound comes, it stops once the pictures are more than 3 s ahead.
    return !soundBehind || ahead > kMostAheadWithoutSound;
}

// Ties pack times to stream times. A unit that starts where the last one ended keeps the anchor;
// any other start, such as after a jump or a break in the disc's time stamps, sets a new one.
void CDVDNavigator::OnUnitStart(int64_t start, int64_t end)
{
    Place& place = *m_place;
    if (!place.anchored || start != place.unitEnd) {
        const std::optional<REFERENCE_TIME> now = StreamTime();
        const int64_t clock = now ? TimeToTicks(*now) + kLeadTicks : 0;
        place.anchorTicks = start;
        // The later of the end of what went out and the clock plus its lead. With 450000 ticks
        // handed out and the clock at 4 s (378000 with the lead), the new unit follows at 450000
        // without a gap; with the clock at 6 s it begins at 558000, 0.2 s ahead. Without a running
        // clock the end of what went out decides.
        place.anchorStream = std::max(place.latestStream, clock);
        place.anchored = true;
        // The domain that waited for an anchor can now be given its start, which had no stream
        // time before.
        if (const std::optional<DvdDomain> domain = std::exchange(place.unanchoredDomain, std::nullopt))
            BeginDomain(TicksToTime(place.anchorStream), *domain);
        for (OutputPin* pin : {m_video.get(), m_audio.get(), m_subpicture.get()})
            pin->discontinuity = true;
    }
    place.unitEnd = end;
    // Needs the anchor set above. From here on IsFarAhead counts the whole unit as handed out,
    // though its packs are still to be read.
    place.latestStream = TimeToTicks(StreamTimeOf(end).value_or(0));
}

// The reading thread: it waits while paused or far ahead, takes one step from the session under
// its lock, handles the notices of that step, and then delivers its pack or waits out its still.
// It ends on a stop request, a failed read or a scrambled pack.
void CDVDNavigator::ReadDisc(std::stop_token stop)
{
    SetThreadName("dvd navigator");
    BeginRun(false);
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(m_mutex);
            // Held by Pause(true). A stop request gets through too, as otherwise StopReading could
            // not join a paused thread.
            m_changed.wait(lock, [&] { return !m_paused || stop.stop_requested(); });
            // The disc's machine keeps near what is shown, so that its place is what the user sees.
            while (!stop.stop_requested() && m_generation == m_place->generation && IsFarAhead()) {
                m_wake = false;
                // Looks again every 20 ms because the clock moves on without telling anyone;
                // commands and StopReading cut the wait short through m_wake.
                m_changed.wait_for(lock, kPacingStep, [&] { return m_wake || stop.stop_requested(); });
            }
        }
        DvdSession::Step step;
        DvdPack pack;
        Bytes bytes;
        uint64_t generation = 0;
        {
            std::lock_guard lock(m_sessionMutex);
            {
                std::lock_guard inner(m_mutex);
                // Read under the same session lock as the step. Perform changes the session and
                // the generation under that lock, so the pack taken below belongs to this
                // generation, and Deliver can tell later whether it is out of date.
                generation = m_generation;
                // Commands made up to now are seen by Next below, so their wake is spent. One made
                // after this lock is released sets the flag again, and a still that follows is
                // left at once.
                m_wake = false;
            }
            if (generation != m_place->generation) {
                m_place->generation = generation;
                // No flush here: Perform has already flushed for this generation, and the
                // session's lock is held.
                BeginRun(false);
            }
            step = m_session->Next();
            if (step.kind == DvdSession::Step::Kind::Pack) {
                // Copied while the session is locked, because the pack is used after a command on
                // another thread may have moved the session.
                bytes.assign(step.pack.begin(), step.pack.end());
                pack = SplitDvdPack(bytes);
            }
        }
        // Comes before the pack is looked at, since the notices set the anchor that gives it a
        // time and the streams it is compared with. HandleNotices takes the session's lock itself,
        // so it is called after the lock is released.
        HandleNotices(generation);
        if (step.kind == DvdSession::Step::Kind::Failed) {
            {
                std::lock_guard lock(m_mutex);
                m_failed = true;
            }
            NotifyEvent(EC_DVD_ERROR, int64_t(DvdError::Unexpected));
            break;
        }
        // The thread does not end with the disc: it tells the outputs, then waits as in an endless
        // still until a command or a stop wakes it, and asks the session again.
        if (step.kind == DvdSession::Step::Kind::End) {
            for (OutputPin* pin : {m_video.get(), m_audio.get(), m_subpicture.get()}) {
                if (COutputQueue* queue = pin->Queue())
                    queue->EndOfStream();
            }
            NotifyEvent(EC_DVD_PLAYBACK_STOPPED);
            WaitForStill(stop, kInfiniteStill);
            continue;
        }
        // The session is asked again after each wait, whether it ended by a command or by time, so
        // a still that goes on comes back here.
        if (step.kind == DvdSession::Step::Kind::Still) {
            WaitForStill(stop, step.stillSeconds);
            continue;
        }
        m_place->inStill = false;
        m_place->stillEnd.reset();
        if (pack.scrambled) {
            qCWarning(lcNavigator) << "The disc is encrypted, and nothing here can read it";
            {
                std::lock_guard lock(m_mutex);
                m_failed = true;
            }
            NotifyEvent(EC_DVD_ERROR, int64_t(DvdError::CopyProtectFail));
            break;
        }
        if (pack.kind == DvdPackKind::Video) {
            Deliver(Stream::Video, bytes, pack.pts, generation);
        } else if (IsAudio(pack.kind) && pack.substream == m_place->physicalAudio) {
            bool normalSpeed = false;
            {
                std::lock_guard lock(m_mutex);
                // Sound is sent at normal speed and forwards; at other speeds its packs are read
                // and dropped.
                normalSpeed = m_speed == 1 && !m_backwards;
            }
            if (normalSpeed) {
                const DvdAudioFormat format = FormatOfPack(pack.kind);
                // The format changed within play, for instance from AC-3 to LPCM, so the next
                // sample carries the new type to the connected peer.
                if (m_audio->format && *m_audio->format != format) {
                    std::lock_guard lock(m_sessionMutex);
                    const int stream = m_session->AudioStream();
                    m_audio->nextType =
                        AudioType(format, m_session->AudioAttributes(stream).value_or(DvdAudioAttributes{}));
                }
                m_audio->format = format;
                // Counts sound that the queue took, since IsFarAhead waits for sound that the
                // renderer can really get.
                if (Deliver(Stream::Audio, bytes, pack.pts, generation) && pack.pts)
                    if (const std::optional<REFERENCE_TIME> start = StreamTimeOf(*pack.pts))
                        m_place->latestSound = std::max(m_place->latestSound, TimeToTicks(*start));
            }
        } else if (pack.kind == DvdPackKind::Subpicture && pack.substream == m_place->physicalSubpicture) {
            if (pack.pts) {
                // The highlight names its unit by this time, which the decoder turns into the unit's start: the
                // ticks themselves, since 100 ns units turned back into ticks may fall short of the unit.
                if (const std::optional<int64_t> start = StreamTicksOf(*pack.pts)) {
                    // Kept before the highlight is sent, because SendHighlight names this unit by
                    // it. The highlight follows the pack, so that it comes after the unit it
                    // belongs to.
                    m_place->subpictureStart = *start;
                    Deliver(Stream::Subpicture, bytes, pack.pts, generation);
                    SendHighlight();
                    continue;
                }
            }
            // Packs that carry no time continue a unit already begun, and go out without a new
            // highlight.
            Deliver(Stream::Subpicture, bytes, pack.pts, generation);
        }
    }
}

// Sends one pack if its generation is still current, and tells whether the queue took it. An
// unconnected output gives false, so its packs are dropped and the others play on.
bool CDVDNavigator::Deliver(Stream stream, ByteSpan pack, std::optional<int64_t> pts, uint64_t generation)
{
    OutputPin& pin = stream == Stream::Video ? *m_video : stream == Stream::Audio ? *m_audio : *m_subpicture;
    if (!pin.IsConnected())
        return false;
    std::optional<REFERENCE_TIME> start;
    if (pts)
        start = StreamTimeOf(*pts);
    // Held over both the test and the sending. A flushing command takes this lock before it raises
    // the generation, so a pack that passed the test has gone into a queue that is being flushed
    // and cannot arrive after the new place has begun. m_mutex is not held while sending, which
    // may block.
    std::lock_guard deliverLock(m_deliverMutex);
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation)
            return false;
    }
    const bool sent = pin.Send(pack, start) == S_OK;
    std::lock_guard lock(m_mutex);
    // The first sample of a generation frees a command that waits for it in Perform. With 4 begun
    // and a pack of generation 5, it becomes 5; later packs of 5 change nothing.
    if (sent && m_begunPlaying < generation) {
        m_begunPlaying = generation;
        m_changed.notify_all();
    }
    return sent;
}

// Waits out a still, or until a wake. The deadline is set on the first call, so a button pressed 4
// s into a still of 10 s leaves 6 s to wait when the session reports the same still again.
void CDVDNavigator::WaitForStill(std::stop_token stop, int seconds)
{
    Place& place = *m_place;
    if (!place.inStill) {
        place.inStill = true;
        if (seconds != kInfiniteStill)
            place.stillEnd = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // The pack goes to the video output by itself, and a failure does not matter to the wait.
        // Without a video queue Send does nothing.
        std::lock_guard deliverLock(m_deliverMutex);
        (void)m_video->Send(SequenceEndPack(), std::nullopt);
    }
    {
        std::unique_lock lock(m_mutex);
        const auto woken = [&] { return m_wake || stop.stop_requested(); };
        if (place.stillEnd)
            m_changed.wait_until(lock, *place.stillEnd, woken);
        else
            m_changed.wait(lock, woken);
    }
    // The time is tested and not the reason for waking, since both may come together. A wake
    // before the deadline leaves the still as it is, and the session decides what is next.
    if (place.stillEnd && std::chrono::steady_clock::now() >= *place.stillEnd) {
        std::lock_guard lock(m_sessionMutex);
        m_session->SkipStill();
        place.inStill = false;
        place.stillEnd.reset();
    }
}

// Works through what the session has told since the last call, in order, on the reading thread.
// Events go out without the session's or m_mutex's lock held, so a listener may call back into the
// filter.
void CDVDNavigator::HandleNotices(uint64_t generation)
{
    std::vector<DvdNotice> notices;
    int64_t titleTime = 0;
    DvdDomain domain = DvdDomain::Stop;
    int framesPerSecond = 25;
    bool backwards = false;
    double speed = 1;
    {
        std::lock_guard lock(m_sessionMutex);
        notices = m_session->TakeNotices();
        if (notices.empty())
            return;
        // One picture of the session for the whole batch, taken with the notices, so that the time
        // and domain fit together.
        titleTime = m_session->TitleTime();
        domain = m_session->Domain();
        framesPerSecond = m_session->Layout().video.framesPerSecond;
    }
    {
        std::lock_guard lock(m_mutex);
        backwards = m_backwards;
        speed = m_speed;
    }
    // Where the packs that follow these notices begin: the first unit that starts among them, else past all that
    // went out before.
    std::optional<int64_t> unitBegun;
    for (const DvdNotice& notice : notices) {
        switch (notice.kind) {
        case DvdNotice::Kind::Jump:
            // A forward jump drops what is queued. Clearing latestStream afterwards lets the next
            // unit begin from the clock, not after packs that were flushed. Backwards, each step
            // is itself a jump, and a new run would flush the unit just sent and clear
            // backwardsShown.
            if (!backwards) {
                BeginRun(true);
                m_place->latestStream = 0;
            }
            break;
        case DvdNotice::Kind::Unit: {
            if (backwards && domain == DvdDomain::Title) {
                // Show this unit, then step back past it.
                const int64_t target =
                    titleTime - (notice.value2 - notice.value) - int64_t(double(kBackwardsStepTicks) * speed);
                // At 10 s (900000 ticks), with a unit of 45000 ticks and speed 2, the target is
                // 900000 - 45000 - 90000 = 765000, which is 8.5 s. The step does not raise the
                // generation, so the pack in hand is still delivered.
                if (m_place->backwardsShown && target > 0) {
                    std::lock_guard lock(m_sessionMutex);
                    (void)m_session->PlayAtTime(target);
                } else if (m_place->backwardsShown) {
                    // There is no room for another step, so play turns forwards at normal speed
                    // from the start of the title.
                    std::lock_guard lock(m_mutex);
                    m_backwards = false;
                    m_speed = 1;
                    backwards = false;
                }
                m_place->backwardsShown = true;
            }
            OnUnitStart(notice.value, notice.value2);
            if (!unitBegun)
                unitBegun = StreamTicksOf(notice.value);
            const int64_t second = titleTime / kDvdTicksPerSecond;
            bool events = false;
            {
                std::lock_guard lock(m_mutex);
                events = m_timeCodeEvents;
            }
            // A menu tells its own time, from the start of its program chain.
            const bool timed = domain == DvdDomain::Title || domain == DvdDomain::VideoManagerMenu ||
                               domain == DvdDomain::VideoTitleSetMenu;
            // Units are shorter than a second or so and several may share one, so the event goes
            // out when the second changes.
            if (events && timed && second != m_place->lastSecond) {
                m_place->lastSecond = second;
                NotifyEvent(EC_DVD_CURRENT_HMSF_TIME, PackedTimecode(TimecodeOf(titleTime, framesPerSecond)),
                            TimecodeFlagsOf(framesPerSecond));
            }
            break;
        }
        case DvdNotice::Kind::Domain:
            // Fast and backwards play are the title's: a menu that the disc goes to plays at normal speed.
            if (DvdDomain(notice.value) != DvdDomain::Title && (backwards || speed != 1)) {
                {
                    std::lock_guard lock(m_mutex);
                    m_backwards = false;
                    m_speed = 1;
                }
                // Backwards, the jump here began no run of its own.
                BeginRun(backwards);
                if (backwards)
                    m_place->latestStream = 0;
                backwards = false;
                speed = 1;
            }
            // A run that has begun anew has its times from the unit that anchors it.
            if (unitBegun || m_place->anchored)
                BeginDomain(TicksToTime(unitBegun.value_or(m_place->latestStream)), DvdDomain(notice.value));
            else
                m_place->unanchoredDomain = DvdDomain(notice.value);
            NotifyEvent(EC_DVD_DOMAIN_CHANGE, notice.value);
            // The next domain may stand at the same second, which must be told again.
            m_place->lastSecond = -1;
            SendSubpictureState();
            break;
        case DvdNotice::Kind::Title:
            NotifyEvent(EC_DVD_TITLE_CHANGE, notice.value);
            break;
        case DvdNotice::Kind::Chapter:
            NotifyEvent(EC_DVD_CHAPTER_START, notice.value);
            break;
        case DvdNotice::Kind::Buttons:
            NotifyEvent(EC_DVD_BUTTON_CHANGE, notice.value, notice.value2);
            break;
        case DvdNotice::Kind::Operations:
            NotifyEvent(EC_DVD_VALID_UOPS_CHANGE, notice.value);
            break;
        case DvdNotice::Kind::Angle:
            NotifyEvent(EC_DVD_ANGLE_CHANGE, notice.value, notice.value2);
            break;
        case DvdNotice::Kind::AudioStream:
            // The first value is compared with the substream of the packs; the second is the
            // stream number that the listener hears.
            m_place->physicalAudio = int(notice.value);
            NotifyEvent(EC_DVD_AUDIO_STREAM_CHANGE, notice.value2);
            break;
        case DvdNotice::Kind::SubpictureStream:
            if (m_place->physicalSubpicture != int(notice.value)) {
                // The last unit's time belongs to the other stream, so highlights fall back on the
                // anchor until a pack of this one comes.
                m_place->physicalSubpicture = int(notice.value);
                m_place->subpictureStart = -1;
            }
            SendSubpictureState();
            NotifyEvent(EC_DVD_SUBPICTURE_STREAM_CHANGE, notice.value3, notice.value2);
            break;
        case DvdNotice::Kind::Palette:
            SendPalette();
            break;
        case DvdNotice::Kind::Highlight:
            SendHighlight();
            break;
        case DvdNotice::Kind::Warning:
            NotifyEvent(EC_DVD_WARNING, notice.value);
            break;
        }
    }
    (void)generation;
}

// Records that a domain is shown from a stream time on. After a jump times may go back, so entries
// at or past the new start are dropped: starts of 0, 50 and 80 with a new one at 50 become 0 and
// 50. This keeps the list in rising order, which the search in DomainAt needs.
void CDVDNavigator::BeginDomain(REFERENCE_TIME from, DvdDomain domain)
{
    // Pictures on show lag the reading by a few seconds at most, across a few changes of domain.
    constexpr size_t kDomainsKept = 16;
    std::lock_guard lock(m_domainsMutex);
    while (!m_domains.empty() && m_domains.back().from >= from)
        m_domains.pop_back();
    m_domains.push_back({from, domain});
    if (m_domains.size() > kDomainsKept)
        m_domains.pop_front();
}

void CDVDNavigator::ForgetDomains()
{
    std::lock_guard lock(m_domainsMutex);
    m_domains.clear();
}

// Tells what is shown at a stream time, as opposed to Domain() of the session, which is where the
// reading stands. With starts at 0 and 5 s, 3 s finds the first and exactly 5 s the second; a time
// before the first start finds nothing.
std::optional<DvdDomain> CDVDNavigator::DomainAt(REFERENCE_TIME streamTime)
{
    std::lock_guard lock(m_domainsMutex);
    const auto after = std::ranges::upper_bound(m_domains, streamTime, {}, &DomainStart::from);
    if (after == m_domains.begin())
        return std::nullopt;
    return std::prev(after)->domain;
}

void CDVDNavigator::SendPalette()
{
    // Asked before the session's lock is taken, and the peer is set after it is released, so that
    // no other filter's code runs under that lock. The two functions below do the same.
    const ComPtr<IKsPropertySet> peer = m_subpicture->PeerProperties();
    if (!peer)
        return;
    AM_PROPERTY_SPPAL palette;
    {
        std::lock_guard lock(m_sessionMutex);
        palette = DvdPaletteOf(m_session->Clut());
    }
    peer->Set(AM_KSPROPSETID_DvdSubPic, AM_PROPERTY_DVDSUBPIC_PALETTE, BytesOf(palette));
}

void CDVDNavigator::SendHighlight()
{
    const ComPtr<IKsPropertySet> peer = m_subpicture->PeerProperties();
    if (!peer)
        return;
    std::optional<DvdButtonArea> area;
    DvdVideoAttributes video;
    {
        std::lock_guard lock(m_sessionMutex);
        area = m_session->HighlightArea();
        video = m_session->VideoAttributes();
    }
    // The decoder matches the highlight to a unit by its start. Without a subpicture unit so far,
    // the start of the run stands in for it.
    const int64_t start = m_place->subpictureStart >= 0 ? m_place->subpictureStart : m_place->anchorStream;
    const AM_PROPERTY_SPHLI highlight =
        area ? DvdHighlightOf(*area, uint32_t(start), video.width, video.height) : AM_PROPERTY_SPHLI{};
    // Without a highlighted button a zeroed highlight is sent, which replaces the one sent before.
    peer->Set(AM_KSPROPSETID_DvdSubPic, AM_PROPERTY_DVDSUBPIC_HLI, BytesOf(highlight));
}

void CDVDNavigator::SendSubpictureState()
{
    const ComPtr<IKsPropertySet> peer = m_subpicture->PeerProperties();
    if (!peer)
        return;
    int32_t shown = 1;
    {
        std::lock_guard lock(m_sessionMutex);
        shown = m_session->SubpictureShown() ? 1 : 0;
    }
    peer->Set(AM_KSPROPSETID_DvdSubPic, AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON, BytesOf(shown));
}

// Commands

template <class Command>
HRESULT CDVDNavigator::Perform(uint32_t flags, Command&& command)
{
    const bool flush = flags & kDvdCmdFlush;
    // Keeps the filter's state, and so the outputs' queues and the reading thread, as they are until the command
    // is made; not while it waits for the new place.
    std::unique_lock stateLock(StateLock());
    // A thread that can be joined was started with a disc and active pins. Without one there is
    // nothing to flush, and no new place to wait for.
    const bool reading = m_thread.joinable();
    std::unique_lock flushLock(m_flushMutex, std::defer_lock);
    if (flush && reading) {
        flushLock.lock();
        // Must come before m_deliverMutex is asked for. The reading thread may hold that lock
        // while blocked on a full queue, and the flush is what lets it go.
        for (OutputPin* pin : {m_video.get(), m_audio.get(), m_subpicture.get()}) {
            if (COutputQueue* queue = pin->Queue())
                queue->BeginFlush();
        }
    }
    HRESULT result = S_OK;
    uint64_t generation = 0;
    {
        std::unique_lock deliverLock(m_deliverMutex, std::defer_lock);
        if (flush && reading)
            deliverLock.lock();
        std::lock_guard sessionLock(m_sessionMutex);
        // Leaves no queue in a flush: a reading thread is started with a session, and a session is
        // replaced but not taken away.
        if (!m_session)
            return E_UNEXPECTED;
        result = command(*m_session);
        std::lock_guard lock(m_mutex);
        // A refused command leaves the generation as it was, so the pack being read is still
        // delivered and play goes on.
        if (flush && Succeeded(result))
            ++m_generation;
        generation = m_generation;
        m_wake = true;
        m_changed.notify_all();
    }
    if (flushLock.owns_lock()) {
        // Ended after the generation was raised, so an old pack that tries now is turned away in
        // Deliver. After a refused command the queues simply open again.
        for (OutputPin* pin : {m_video.get(), m_audio.get(), m_subpicture.get()}) {
            if (COutputQueue* queue = pin->Queue())
                queue->EndFlush();
        }
        flushLock.unlock();
    }
    stateLock.unlock();
    // Waits for the first sample of the new generation, a failure of the reading, or three
    // seconds. A command that does not flush raises no generation, so it has nothing to wait for.
    // The result is the command's own, even when the time runs out.
    if ((flags & kDvdCmdBlock) && flush && Succeeded(result) && reading) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kBlockingWait, [&] { return m_begunPlaying >= generation || m_failed; });
    }
    return result;
}

// Runs a reader on the session under its lock, and gives E_UNEXPECTED when there is no disc. The
// reader's return type must be able to hold a Failure, which is why the callers name a Result type
// on their lambdas.
template <class Reader>
auto CDVDNavigator::Query(Reader&& read) -> decltype(read(std::declval<DvdSession&>()))
{
    std::lock_guard lock(m_sessionMutex);
    if (!m_session)
        return Failure{E_UNEXPECTED};
    return read(*m_session);
}

HRESULT CDVDNavigator::PlayForwards(double speed, uint32_t flags)
{
    // Written this way round so that NaN is refused along with zero and negative speeds.
    if (!(speed > 0))
        return E_INVALIDARG;
    {
        std::lock_guard lock(m_mutex);
        m_speed = speed;
        m_backwards = false;
    }
    // The session has nothing to do; the forced flush begins a new run, in which BeginRun and the
    // time stamps take up the speed set above.
    return Perform(flags | kDvdCmdFlush, [](DvdSession&) { return S_OK; });
}

HRESULT CDVDNavigator::PlayBackwards(double speed, uint32_t flags)
{
    if (!(speed > 0))
        return E_INVALIDARG;
    // The speed is set within the command, unlike in PlayForwards, so that a refusal outside a
    // title leaves it as it was. The lock is gone before Perform takes m_mutex itself.
    return Perform(flags | kDvdCmdFlush, [&](DvdSession& session) {
        if (session.Domain() != DvdDomain::Title)
            return VFW_E_DVD_INVALIDDOMAIN;
        std::lock_guard lock(m_mutex);
        m_speed = speed;
        m_backwards = true;
        return S_OK;
    });
}

// Holds the reading and not the graph: what is already queued still plays out, and the thread
// stops at the top of its loop.
HRESULT CDVDNavigator::Pause(bool on)
{
    std::lock_guard lock(m_mutex);
    m_paused = on;
    m_changed.notify_all();
    return S_OK;
}

HRESULT CDVDNavigator::PlayTitle(int32_t title, uint32_t flags)
{
    // Arguments may be captured by reference, here and below, because Perform runs the command
    // before it returns.
    return Perform(flags, [&](DvdSession& session) { return session.PlayTitle(title); });
}

HRESULT CDVDNavigator::PlayChapterInTitle(int32_t title, int32_t chapter, uint32_t flags)
{
    return Perform(flags, [&](DvdSession& session) { return session.PlayChapterInTitle(title, chapter); });
}

HRESULT CDVDNavigator::PlayChapter(int32_t chapter, uint32_t flags)
{
    return Perform(flags, [&](DvdSession& session) { return session.PlayChapter(chapter); });
}

HRESULT CDVDNavigator::PlayPrevChapter(uint32_t flags)
{
    return Perform(flags, [](DvdSession& session) { return session.PlayPrevChapter(); });
}

HRESULT CDVDNavigator::PlayNextChapter(uint32_t flags)
{
    return Perform(flags, [](DvdSession& session) { return session.PlayNextChapter(); });
}

HRESULT CDVDNavigator::PlayAtTime(DvdHmsfTimecode time, uint32_t flags)
{
    // Frames are left out, so the jump goes to a whole second: 1:02:03 is 3723 s, or 335070000
    // ticks.
    const int64_t seconds = int64_t(time.hours) * 3600 + time.minutes * 60 + time.seconds;
    return Perform(flags, [&](DvdSession& session) { return session.PlayAtTime(seconds * kDvdTicksPerSecond); });
}

HRESULT CDVDNavigator::ShowMenu(DvdMenuId menu, uint32_t flags)
{
    return Perform(flags, [&](DvdSession& session) {
        const HRESULT shown = session.ShowMenu(menu);
        // A menu plays at normal speed: fast or backwards play ends with the title.
        if (Succeeded(shown)) {
            std::lock_guard lock(m_mutex);
            m_speed = 1;
            m_backwards = false;
        }
        return shown;
    });
}

HRESULT CDVDNavigator::ReturnFromSubmenu(uint32_t flags)
{
    return Perform(flags, [](DvdSession& session) { return session.ReturnFromSubmenu(); });
}

HRESULT CDVDNavigator::Resume(uint32_t flags)
{
    return Perform(flags, [](DvdSession& session) { return session.Resume(); });
}

HRESULT CDVDNavigator::SelectRelativeButton(DvdRelativeButton direction)
{
    // Button commands pass no flags, so what is queued plays on. Perform still wakes the reading
    // thread, which lets a menu that stands in a still react at once.
    return Perform(0, [&](DvdSession& session) { return session.SelectRelativeButton(direction); });
}

HRESULT CDVDNavigator::ActivateButton()
{
    return Perform(0, [](DvdSession& session) { return session.ActivateButton(); });
}

HRESULT CDVDNavigator::SelectAtPosition(QPoint point)
{
    return Perform(0, [&](DvdSession& session) { return session.SelectAtPosition(point.x(), point.y()); });
}

HRESULT CDVDNavigator::ActivateAtPosition(QPoint point)
{
    return Perform(0, [&](DvdSession& session) { return session.ActivateAtPosition(point.x(), point.y()); });
}

HRESULT CDVDNavigator::SelectAudioStream(int32_t stream, uint32_t flags)
{
    return Perform(flags, [&](DvdSession& session) { return session.SelectAudioStream(stream); });
}

HRESULT CDVDNavigator::SelectSubpictureStream(int32_t stream, uint32_t flags)
{
    return Perform(flags, [&](DvdSession& session) { return session.SelectSubpictureStream(stream); });
}

HRESULT CDVDNavigator::SetSubpictureState(bool on, uint32_t flags)
{
    return Perform(flags, [&](DvdSession& session) { return session.ShowSubpictures(on); });
}

HRESULT CDVDNavigator::SelectAngle(int32_t angle, uint32_t flags)
{
    return Perform(flags, [&](DvdSession& session) { return session.SelectAngle(angle); });
}

HRESULT CDVDNavigator::SelectDefaultMenuLanguage(const QString& language)
{
    return Perform(0, [&](DvdSession& session) { return session.SetDefaultMenuLanguage(language); });
}

HRESULT CDVDNavigator::SelectDefaultAudioLanguage(const QString& language, DvdAudioLanguageExtension)
{
    return Perform(0, [&](DvdSession& session) { return session.SetDefaultAudioLanguage(language); });
}

HRESULT CDVDNavigator::SelectDefaultSubpictureLanguage(const QString& language, DvdSubpictureLanguageExtension)
{
    return Perform(0, [&](DvdSession& session) { return session.SetDefaultSubpictureLanguage(language); });
}

HRESULT CDVDNavigator::SetState(IDvdState& state, uint32_t flags)
{
    // Takes states made by GetState, whose fields can be read back; another implementation of the
    // interface is refused.
    const auto* ours = dynamic_cast<CDvdState*>(&state);
    if (!ours)
        return E_INVALIDARG;
    const DvdStateFields fields = ours->Fields();
    return Perform(flags | kDvdCmdFlush, [&](DvdSession& session) -> HRESULT {
        // Checked under the session's lock, against the disc that is in use at that moment. A
        // state of another disc is refused before the session is touched.
        if (fields.discId != session.Layout().discId)
            return E_INVALIDARG;
        return session.RestoreState(fields);
    });
}

// What can be read

QString CDVDNavigator::GetDVDDirectory()
{
    // Both are replaced together under this lock, so the path fits the session.
    std::lock_guard lock(m_sessionMutex);
    return m_session ? m_directory : QString();
}

Result<uint64_t> CDVDNavigator::GetDiscID()
{
    return Query([](DvdSession& session) -> Result<uint64_t> { return session.Layout().discId; });
}

Result<DvdVolumeInfo> CDVDNavigator::GetDVDVolumeInfo()
{
    return Query(
        [](DvdSession& session) -> Result<DvdVolumeInfo> { return DvdVolumeInfo{.titles = session.Titles()}; });
}

Result<int32_t> CDVDNavigator::GetNumberOfChapters(int32_t title)
{
    return Query([&](DvdSession& session) -> Result<int32_t> {
        const int chapters = session.Chapters(title);
        return chapters > 0 ? Result<int32_t>(chapters) : Failure{E_INVALIDARG};
    });
}

Result<DvdDomain> CDVDNavigator::GetCurrentDomain()
{
    return Query([](DvdSession& session) -> Result<DvdDomain> { return session.Domain(); });
}

// Gives the place of the reading, which can be ahead of what is on show. Outside a title the
// title, chapter and time are 0, while the flags still tell the frame rate.
Result<DvdPlaybackLocation> CDVDNavigator::GetCurrentLocation()
{
    return Query([](DvdSession& session) -> Result<DvdPlaybackLocation> {
        const int fps = session.Layout().video.framesPerSecond;
        const bool inTitle = session.Domain() == DvdDomain::Title;
        return DvdPlaybackLocation{inTitle ? session.Title() : 0, inTitle ? session.Chapter() : 0,
                                   TimecodeOf(inTitle ? session.TitleTime() : 0, fps), TimecodeFlagsOf(fps)};
    });
}

Result<DvdTitleTime> CDVDNavigator::GetTotalTitleTime()
{
    return Query([](DvdSession& session) -> Result<DvdTitleTime> {
        const int64_t duration = session.TitleDuration();
        // No duration means that there is no title to measure, and is told as a wrong domain.
        if (duration <= 0)
            return Failure{VFW_E_DVD_INVALIDDOMAIN};
        const int fps = session.Layout().video.framesPerSecond;
        return DvdTitleTime{TimecodeOf(duration, fps), TimecodeFlagsOf(fps)};
    });
}

// The bits name what is forbidden, not what is allowed.
Result<uint32_t> CDVDNavigator::GetCurrentUOPS()
{
    return Query([](DvdSession& session) -> Result<uint32_t> { return session.ForbiddenOperations(); });
}

Result<DvdButtons> CDVDNavigator::GetCurrentButton()
{
    return Query([](DvdSession& session) -> Result<DvdButtons> { return session.Buttons(); });
}

Result<DvdStreamChoice> CDVDNavigator::GetCurrentAudio()
{
    return Query([](DvdSession& session) -> Result<DvdStreamChoice> {
        // A negative stream number is given as 0.
        return DvdStreamChoice{session.AudioStreams(), std::max(session.AudioStream(), 0)};
    });
}

Result<DvdStreamChoice> CDVDNavigator::GetCurrentSubpicture()
{
    return Query([](DvdSession& session) -> Result<DvdStreamChoice> {
        return DvdStreamChoice{session.SubpictureStreams(), std::max(session.SubpictureStream(), 0),
                               !session.SubpictureShown()};
    });
}

Result<DvdStreamChoice> CDVDNavigator::GetCurrentAngle()
{
    return Query([](DvdSession& session) -> Result<DvdStreamChoice> {
        const DvdStreamChoice angles = session.Angles();
        // Where the session has no angles to tell of, the call fails; it does not give a choice of
        // none.
        return angles.count > 0 ? Result<DvdStreamChoice>(angles) : Failure{VFW_E_DVD_INVALIDDOMAIN};
    });
}

Result<QString> CDVDNavigator::GetAudioLanguage(int32_t stream)
{
    return Query([&](DvdSession& session) -> Result<QString> {
        const auto attributes = session.AudioAttributes(stream);
        return attributes ? Result<QString>(attributes->language) : Failure{E_INVALIDARG};
    });
}

Result<DvdAudioAttributes> CDVDNavigator::GetAudioAttributes(int32_t stream)
{
    return Query([&](DvdSession& session) -> Result<DvdAudioAttributes> {
        const auto attributes = session.AudioAttributes(stream);
        return attributes ? Result<DvdAudioAttributes>(*attributes) : Failure{E_INVALIDARG};
    });
}

Result<QString> CDVDNavigator::GetSubpictureLanguage(int32_t stream)
{
    return Query([&](DvdSession& session) -> Result<QString> {
        const auto attributes = session.SubpictureAttributes(stream);
        return attributes ? Result<QString>(attributes->language) : Failure{E_INVALIDARG};
    });
}

Result<DvdSubpictureAttributes> CDVDNavigator::GetSubpictureAttributes(int32_t stream)
{
    return Query([&](DvdSession& session) -> Result<DvdSubpictureAttributes> {
        const auto attributes = session.SubpictureAttributes(stream);
        return attributes ? Result<DvdSubpictureAttributes>(*attributes) : Failure{E_INVALIDARG};
    });
}

QString CDVDNavigator::GetDefaultAudioLanguage()
{
    // This form has no way to tell an error, so without a disc the language is an empty string.
    return Query([](DvdSession& session) -> Result<QString> { return session.DefaultAudioLanguage(); }).ValueOr({});
}

QString CDVDNavigator::GetDefaultSubpictureLanguage()
{
    return Query([](DvdSession& session) -> Result<QString> { return session.DefaultSubpictureLanguage(); })
        .ValueOr({});
}

Result<DvdVideoAttributes> CDVDNavigator::GetCurrentVideoAttributes()
{
    return Query([](DvdSession& session) -> Result<DvdVideoAttributes> { return session.VideoAttributes(); });
}

// Takes a bookmark that SetState can bring back, under one session lock so that its fields fit
// together. Before a menu or title has been reached there is no place worth keeping, and it fails.
Result<ComPtr<IDvdState>> CDVDNavigator::GetState()
{
    return Query([](DvdSession& session) -> Result<ComPtr<IDvdState>> {
        const DvdDomain domain = session.Domain();
        if (domain == DvdDomain::Stop || domain == DvdDomain::FirstPlay)
            return Failure{VFW_E_DVD_INVALIDDOMAIN};
        const bool inTitle = domain == DvdDomain::Title;
        DvdStateFields fields{.discId = session.Layout().discId,
                              .domain = domain,
                              .title = inTitle ? session.Title() : 0,
                              .chapter = inTitle ? session.Chapter() : 0,
                              .timeMs = uint32_t(inTitle ? session.TitleTime() * 1000 / kDvdTicksPerSecond : 0),
                              .audioStream = std::max(session.AudioStream(), 0),
                              .subpictureStream = std::max(session.SubpictureStream(), 0),
                              .subpictureShown = session.SubpictureShown(),
                              .angle = std::max(session.Angles().current, 1)};
        fields.machine = session.MachineState();
        return ComPtr<IDvdState>(MakeCom<CDvdState>(fields));
    });
}

DvdReadFailures CDVDNavigator::GetReadFailures()
{
    std::lock_guard lock(m_sessionMutex);
    // Without a disc it gives the default value.
    return m_session ? m_session->ReadFailures() : DvdReadFailures{};
}
