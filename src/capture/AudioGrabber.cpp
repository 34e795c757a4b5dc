/*
 * Records the microphone's PCM blocks, alone or together with the system's sound, into a recorder
 * slot and reports their levels. Configure settles the formats and opens the system mix, and
 * StartLoopback then lets its pieces into a queue. TransformInPlace sets the pace: for each
 * microphone block it takes as many bytes from the queue, waiting a limited time, combines the two
 * and hands stereo to DeliverAudio. m_lock guards the configuration and is held for the whole of a
 * block, while m_loopbackLock guards the queue, so pieces can arrive and a stop can be asked for
 * during the wait.
 */
#include "capture/AudioGrabber.h"
#include "capture/Compressors.h"
#include "capture/RecordTrace.h"

#include "capture/Recording.h"
#include "platform/audio/SoundServer.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/MediaGuids.h"
#include "platform/stock/capture/AudioCapture.h"

namespace {

WAVEFORMATEX DefaultFormat()
{
    return {.wFormatTag = WAVE_FORMAT_PCM,
            .nChannels = 2,
            .nSamplesPerSec = 44100,
            .nAvgBytesPerSec = 176400,
            .nBlockAlign = 4,
            .wBitsPerSample = 16};
}

// A view and not a copy, valid only as long as the bytes are; an odd last byte is dropped.
std::span<const int16_t> Samples(ByteSpan bytes)
{
    return {reinterpret_cast<const int16_t*>(bytes.data()), bytes.size() / 2};
}

} // namespace

CAudioGrabberIPTransformFilter::CAudioGrabberIPTransformFilter()
    : CTransInPlaceFilter(kClsid, Access::Modifies), m_format(DefaultFormat())
{}

CAudioGrabberIPTransformFilter::~CAudioGrabberIPTransformFilter()
{
    // Set before the monitor goes, so that its end is not reported as a loss. The sink then gets
    // block -1, which MeasureLevels never produces, as its last report.
    m_stop = true;
    CloseLoopback();
    if (m_levels)
        m_levels({.block = -1});
}

void* CAudioGrabberIPTransformFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAudioGrabberIPTransformFilter, ISpecifyPropertyPages, IPersistStream>(this, iid))
        return found;
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid);
}

HRESULT CAudioGrabberIPTransformFilter::GetValue(int64_t& value)
{
    value = m_value;
    return S_OK;
}

HRESULT CAudioGrabberIPTransformFilter::SetValue(int64_t value)
{
    m_value = value;
    SetDirty(true);
    return S_OK;
}

// Copied under the lock, since Configure changes several fields one after another.
WAVEFORMATEX CAudioGrabberIPTransformFilter::Format() const
{
    CAutoLock lock(m_lock);
    return m_format;
}

// Settles two formats. `format` returns what is recorded, which is 16-bit stereo in every case;
// m_format is what the input pin accepts and may be mono. With mono asked for and a loopback rate
// of 48000, m_format has 2 bytes a frame and 96000 a second, `format` 4 and 192000. If the system
// mix does not open, both stay at 44100 Hz stereo.
HRESULT CAudioGrabberIPTransformFilter::Configure(WAVEFORMATEX& format, bool monitoring, bool systemOnly, bool mono,
                                                  RecorderSlotId slot, LevelSink levels)
{
    CAutoLock lock(m_lock);
    format.nChannels = 2;
    format.wBitsPerSample = 16;
    format.nSamplesPerSec = 44100;
    m_format = format;
    m_monitoring = monitoring;
    m_systemOnly = systemOnly;
    m_slot = slot;
    m_levels = std::move(levels);
    // One channel serves only to put microphone and system side by side; the system's sound alone
    // keeps both of its own.
    if (monitoring && OpenLoopback(!mono || systemOnly ? 2 : 1)) {
        m_format.nChannels = m_loopbackChannels;
        m_format.nSamplesPerSec = m_loopbackRate;
        format.nSamplesPerSec = m_loopbackRate;
    }
    // The derived fields follow the rate and the channels.
    m_format.nBlockAlign = uint16_t(m_format.nChannels * m_format.wBitsPerSample / 8);
    m_format.nAvgBytesPerSec = m_format.nSamplesPerSec * m_format.nBlockAlign;
    format.nBlockAlign = uint16_t(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return S_OK;
}

bool CAudioGrabberIPTransformFilter::OpenLoopback(int channels)
{
    CloseLoopback();
    m_loopbackChannels = uint16_t(channels);
    // The flags are reset and the queue is made before the monitor, whose callbacks use them: an
    // end reported early would otherwise be wiped out.
    m_systemMixGone = false;
    m_microphoneIsSystemMix = false;
    m_stop = false;
    m_loopbackQueue.emplace(m_loopbackRate, m_loopbackChannels);
    m_monitor = std::make_unique<SystemMixStream>(
        m_loopbackRate, m_loopbackChannels, LoopbackQueue::kPieceFrames * size_t(channels) * 2,
        [this](ByteSpan piece) { TakeMonitorPiece(piece); }, [this] { OnMonitorEnded(); });
    m_loopbackOpen = m_monitor->IsOpen();
    // Read before a monitor that failed to open is dropped.
    m_serverUnanswered = m_monitor->Unanswered();
    if (!m_loopbackOpen)
        m_monitor.reset();
    return m_loopbackOpen;
}

// Needs a loopback that Configure has opened; does nothing without one or when already running.
// Until then TakeMonitorPiece throws the pieces away.
void CAudioGrabberIPTransformFilter::StartLoopback(std::function<void()> lost)
{
    if (!m_loopbackOpen || m_loopbackRunning)
        return;
    // Stored before the running flag is set, because OnMonitorEnded may call it as soon as it sees
    // that flag.
    m_loopbackLost = std::move(lost);
    m_loopbackRunning = true;
    // A system mix that ended before it ran is reported here: either this or the end's own report sees the other.
    if (m_systemMixGone && m_loopbackRunning.exchange(false) && !m_stop && m_loopbackLost)
        m_loopbackLost();
}

// Called once, with m_lock held, at the first block that is not empty while the filter runs.
void CAudioGrabberIPTransformFilter::OnFirstSound(std::function<void()> sounding)
{
    CAutoLock lock(m_lock);
    m_firstSound = std::move(sounding);
}

// Ends a wait in TakeLoopback early. It must not take m_lock, which TransformInPlace holds during
// that wait. OpenLoopback clears the stop again.
void CAudioGrabberIPTransformFilter::RequestStop()
{
    {
        // Under the lock of the wait, so that a block that has just found no stop does not miss the wake.
        CAutoLock lock(m_loopbackLock);
        m_stop = true;
    }
    m_loopbackArrived.notify_all();
}

void CAudioGrabberIPTransformFilter::CloseLoopback()
{
    // Cleared first, so that an end reported while the monitor goes finds nothing running and does
    // not call m_loopbackLost.
    m_loopbackRunning = false;
    m_monitor.reset();
    m_loopbackOpen = false;
    m_serverUnanswered = false;
}

void CAudioGrabberIPTransformFilter::TakeMonitorPiece(ByteSpan piece)
{
    // Sound from before the start, or while the filter is not running, would otherwise pile up in
    // the queue and be mixed with later microphone blocks.
    if (!m_loopbackRunning || m_stop || State() != FilterState::Running)
        return;
    RecordTrace("monitor %zu", piece.size());
    std::unique_lock lock(m_loopbackLock);
    m_loopbackQueue->Append(piece);
    // Released before the wake, so that the waiting block does not run straight into a held lock.
    lock.unlock();
    m_loopbackArrived.notify_all();
}

void CAudioGrabberIPTransformFilter::OnMonitorEnded()
{
    // The microphone no longer waits for it, and is heard even where it was muted.
    m_systemMixGone = true;
    // The mix is marked gone before this exchange, while StartLoopback sets running before it
    // looks at that mark, so one of them sees the other. The exchange gives true to one caller
    // only, so the loss is reported once. It also ends the wait in TakeLoopback.
    const bool wasRunning = m_loopbackRunning.exchange(false);
    m_loopbackArrived.notify_all();
    if (wasRunning && !m_stop && m_loopbackLost)
        m_loopbackLost();
}

// Microphone and loopback share rate, channels and sample width, so an equal number of bytes
// covers an equal time. The result may be shorter than asked; the callers fill the gap with
// silence or the microphone alone.
Bytes CAudioGrabberIPTransformFilter::TakeLoopback(size_t bytes)
{
    std::unique_lock lock(m_loopbackLock);
    const size_t arrived = m_loopbackQueue->Size();
    // The system's sound of the microphone's block is on its way, a piece at a time. A stalled monitor holds the
    // microphone back only so long; then what is there is mixed, and later blocks do not wait until it delivers again.
    const auto asked = std::chrono::steady_clock::now();
    bool stalled = false;
    // The wait gives up the lock, so pieces can be appended meanwhile. It yields false only on a
    // timeout with too few bytes; a stop or a lost mix does not count as a stall.
    if (m_loopbackQueue->ShouldWait(bytes) && m_loopbackRunning && !m_stop &&
        !m_loopbackArrived.wait_for(lock, kLoopbackWait,
                                    [&] { return m_loopbackQueue->Size() >= bytes || m_stop || !m_loopbackRunning; })) {
        m_loopbackQueue->MarkStalled(bytes);
        stalled = true;
    }
    const size_t waiting = m_loopbackQueue->Size();
    Bytes chunk = m_loopbackQueue->Take(bytes, arrived);
    if (RecordTraceOn())
        RecordTrace("mix bytes %zu arrived %zu waiting %zu taken %zu left %zu waited %lld stalled %d", bytes, arrived,
                    waiting, chunk.size(), m_loopbackQueue->Size(),
                    TraceMicros(std::chrono::steady_clock::now()) - TraceMicros(asked), int(stalled));
    return chunk;
}

HRESULT CAudioGrabberIPTransformFilter::CompleteConnect(PinDirection direction, IPin& peer)
{
    CAutoLock lock(m_lock);
    if (direction != PinDirection::Input || !m_loopbackOpen)
        return S_OK;
    // A microphone that is the system mix would hear it twice, mixed with itself: it is recorded once, alone.
    const auto source = ComQuery<IAudioInputSource>(&peer.Filter());
    if (source && source->ReadsServerDefault() && DefaultSourceIsSystemMix()) {
        // m_format keeps the loopback's rate and channels, since the pin has been agreed on it. A
        // mono microphone then takes the left-only path in TransformInPlace.
        CloseLoopback();
        m_microphoneIsSystemMix = true;
    }
    return S_OK;
}

// Nothing here converts sound, so width, channels and rate must equal what Configure settled: at
// 48000 Hz a 44100 Hz microphone is refused.
HRESULT CAudioGrabberIPTransformFilter::CheckInputType(const CMediaType& type)
{
    CAutoLock lock(m_lock);
    const WAVEFORMATEX* wave = type.Format<WAVEFORMATEX>();
    const bool fits = type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM && wave &&
                      wave->wBitsPerSample == m_format.wBitsPerSample && wave->nChannels == m_format.nChannels &&
                      wave->nSamplesPerSec == m_format.nSamplesPerSec;
    return fits ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// `out` needs the microphone's length; surplus system frames are ignored.
void CAudioGrabberIPTransformFilter::MixStereo(std::span<const int16_t> microphone, std::span<const int16_t> system,
                                               std::span<int16_t> out)
{
    // The system's frames keep their own places; where the monitor fell short the microphone plays alone.
    const size_t frames = microphone.size() / 2;
    const size_t systemFrames = system.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        for (size_t channel = 0; channel < 2; ++channel) {
            const int32_t a = microphone[2 * i + channel];
            if (i >= systemFrames) {
                out[2 * i + channel] = int16_t(a);
                continue;
            }
            const int32_t b = system[2 * i + channel];
            // The product term tempers loud sums: 10000 and 10000 give 18475. The clamp is still
            // needed, as 20000 and 20000 give 33897, which becomes 32767. The product of two
            // 16-bit samples fits in 32 bits.
            out[2 * i + channel] = int16_t(std::clamp(a + b - ((a * b) >> 16), -32768, 32767));
        }
    }
}

// Puts the microphone on the left and the system on the right, with silence where the system falls
// short: {5, 6} and {9} give 5, 9, 6, 0. `out` needs twice the microphone's samples.
void CAudioGrabberIPTransformFilter::PairMono(std::span<const int16_t> microphone, std::span<const int16_t> system,
                                              std::span<int16_t> out)
{
    const size_t samples = microphone.size();
    for (size_t i = 0; i < samples; ++i) {
        out[2 * i] = microphone[i];
        out[2 * i + 1] = i < system.size() ? system[i] : int16_t(0);
    }
}

std::vector<AudioLevels> CAudioGrabberIPTransformFilter::MeasureLevels(ByteSpan stereo, uint32_t sampleRate)
{
    const std::span<const int16_t> samples = Samples(stereo);
    const size_t frames = samples.size() / 2;
    // At least 1, or the loop below would not advance. At 4410 frames a block, 10000 frames give
    // three blocks, the last of 1180. Numbering starts at 0 again with each call.
    const size_t perBlock = std::max<size_t>(sampleRate / kMeterBlocksPerSecond, 1);
    std::vector<AudioLevels> levels;
    for (size_t first = 0; first < frames; first += perBlock) {
        AudioLevels block{.block = int(levels.size())};
        for (size_t i = first; i < std::min(first + perBlock, frames); ++i) {
            block.left = std::max(block.left, samples[2 * i]);
            block.right = std::max(block.right, samples[2 * i + 1]);
        }
        levels.push_back(block);
    }
    return levels;
}

// Expects 16-bit stereo, which every path of TransformInPlace provides. The level sink is called
// here with m_lock still held.
void CAudioGrabberIPTransformFilter::DeliverAudio(ByteSpan pcm, std::chrono::steady_clock::time_point arrived)
{
    if (m_levels)
        for (const AudioLevels& block : MeasureLevels(pcm, m_format.nSamplesPerSec))
            m_levels(block);
    RecorderSlot& slot = m_slot == RecorderSlotId::Record ? Product().Recording.preview : Product().Recording.screen;
    WriteRecordingAudio(slot, pcm, arrived);
}

// Leaves the sample itself unchanged: the combined sound goes to the recorder slot and not down
// the graph.
HRESULT CAudioGrabberIPTransformFilter::TransformInPlace(IMediaSample& sample)
{
    // The sound's time is when the microphone delivered it, not when the system mix let it go on.
    const auto arrived = std::chrono::steady_clock::now();
    CAutoLock lock(m_lock);
    const ByteSpan microphone = sample.Data();
    if (microphone.empty())
        return S_OK;
    // Blocks that come before the filter runs do not use up the callback, which is emptied before
    // it is called.
    if (m_firstSound && State() == FilterState::Running)
        std::exchange(m_firstSound, nullptr)();
    RecordTrace("microphone %zu at %lld", microphone.size(), TraceMicros(arrived));
    if (!m_loopbackOpen && m_format.nChannels == 1) {
        // A mono microphone that was to go beside the system mix goes on the left alone.
        m_output.resize(microphone.size() * 2);
        PairMono(Samples(microphone), {}, {reinterpret_cast<int16_t*>(m_output.data()), m_output.size() / 2});
        DeliverAudio(m_output, arrived);
        return S_OK;
    }
    if (!m_loopbackOpen) {
        DeliverAudio(microphone, arrived);
        return S_OK;
    }
    Bytes chunk = TakeLoopback(microphone.size());
    // Once the mix has ended, a system-only recording goes on to the mixing below, where the
    // microphone fills what the queue no longer holds.
    if (m_systemOnly && !m_systemMixGone) {
        // The microphone's block sets the time even when it is not heard: what the monitor did not deliver in
        // time is silence.
        chunk.resize(microphone.size(), 0);
        DeliverAudio(chunk, arrived);
        return S_OK;
    }
    if (m_loopbackChannels == 1) {
        m_output.resize(microphone.size() * 2);
        PairMono(Samples(microphone), Samples(chunk),
                 {reinterpret_cast<int16_t*>(m_output.data()), m_output.size() / 2});
    } else {
        m_output.resize(microphone.size());
        MixStereo(Samples(microphone), Samples(chunk),
                  {reinterpret_cast<int16_t*>(m_output.data()), m_output.size() / 2});
    }
    DeliverAudio(m_output, arrived);
    return S_OK;
}

void RegisterCaptureFilters()
{
    SystemFilterMapper().RegisterFilter({.clsid = CAudioGrabberIPTransformFilter::kClsid,
                                         .name = CAudioGrabberIPTransformFilter::kName,
                                         .factory = MakeObject<CAudioGrabberIPTransformFilter>});
    RegisterCompressors();
}
