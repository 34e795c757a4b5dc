#include "capture/AudioGrabber.h"

#include "capture/Recording.h"
#include "platform/graph/MediaGuids.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace {

constexpr int kLoopbackFrames = 512;
/// Beyond this much, the backlog of the system's sound is dropped.
constexpr int kLoopbackSeconds = 10;
/// A backlog of the system's sound that stays this long is lag; less than this many pieces of it is not.
constexpr int kLagWindowSeconds = 1;
constexpr int kLagKeptPieces = 2;
constexpr char kMonitorOfDefaultOutput[] = "@DEFAULT_MONITOR@";

WAVEFORMATEX DefaultFormat()
{
    return {.wFormatTag = WAVE_FORMAT_PCM,
            .nChannels = 2,
            .nSamplesPerSec = 44100,
            .nAvgBytesPerSec = 176400,
            .nBlockAlign = 4,
            .wBitsPerSample = 16};
}

std::span<const int16_t> Samples(ByteSpan bytes)
{
    return {reinterpret_cast<const int16_t*>(bytes.data()), bytes.size() / 2};
}

pa_simple* AsStream(void* stream)
{
    return static_cast<pa_simple*>(stream);
}

} // namespace

LoopbackLag::LoopbackLag(size_t windowBytes, size_t keptBytes, size_t frameBytes)
    : m_window(windowBytes), m_kept(keptBytes), m_frameBytes(std::max<size_t>(frameBytes, 1))
{}

size_t LoopbackLag::AfterTake(size_t taken, size_t buffered)
{
    m_consumed += taken;
    m_floor = std::min(m_floor, buffered);
    if (m_consumed < m_window)
        return 0;
    const size_t lag = m_floor > m_kept ? m_floor - m_kept : 0;
    m_consumed = 0;
    m_floor = SIZE_MAX;
    return lag - lag % m_frameBytes;
}

CAudioGrabberIPTransformFilter::CAudioGrabberIPTransformFilter()
    : CTransInPlaceFilter(kClsid, Access::Modifies), m_format(DefaultFormat())
{}

CAudioGrabberIPTransformFilter::~CAudioGrabberIPTransformFilter()
{
    m_stop = true;
    CloseLoopback();
    if (m_levels)
        m_levels({.block = -1});
}

void* CAudioGrabberIPTransformFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAudioGrabberIPTransformFilter>(this, iid))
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
    return S_OK;
}

WAVEFORMATEX CAudioGrabberIPTransformFilter::Format() const
{
    CAutoLock lock(m_lock);
    return m_format;
}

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
    const pa_sample_spec spec{PA_SAMPLE_S16LE, m_loopbackRate, uint8_t(channels)};
    const uint32_t fragment = uint32_t(kLoopbackFrames * channels * 2);
    const pa_buffer_attr attributes{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), fragment};
    int error = 0;
    m_loopback = pa_simple_new(nullptr, "Melodra", PA_STREAM_RECORD, kMonitorOfDefaultOutput, "System mix", &spec,
                               nullptr, &attributes, &error);
    m_loopbackOpen = m_loopback != nullptr;
    if (m_loopbackOpen) {
        m_stop = false;
        const size_t frameBytes = size_t(channels) * 2;
        m_loopbackBuffer.reserve(size_t(m_loopbackRate) * frameBytes);
        m_loopbackLag.emplace(size_t(m_loopbackRate) * frameBytes * kLagWindowSeconds,
                              size_t(kLoopbackFrames) * kLagKeptPieces * frameBytes, frameBytes);
    }
    return m_loopbackOpen;
}

void CAudioGrabberIPTransformFilter::StartLoopback(std::function<void()> lost)
{
    if (m_loopbackOpen && !m_loopbackThread.joinable()) {
        m_loopbackLost = std::move(lost);
        m_loopbackRunning = true;
        m_loopbackThread = std::thread([this] { CaptureLoopback(); });
    }
}

void CAudioGrabberIPTransformFilter::CloseLoopback()
{
    m_loopbackRunning = false;
    if (m_loopbackThread.joinable())
        m_loopbackThread.join();
    if (m_loopback)
        pa_simple_free(AsStream(std::exchange(m_loopback, nullptr)));
    m_loopbackOpen = false;
}

void CAudioGrabberIPTransformFilter::CaptureLoopback()
{
    Bytes piece(size_t(kLoopbackFrames) * m_loopbackChannels * 2);
    const size_t limit = size_t(m_loopbackRate) * m_loopbackChannels * 2 * kLoopbackSeconds;
    while (m_loopbackRunning && !m_stop) {
        int error = 0;
        if (pa_simple_read(AsStream(m_loopback), piece.data(), piece.size(), &error) < 0) {
            // The microphone no longer waits for it.
            m_loopbackRunning = false;
            m_loopbackArrived.notify_all();
            if (!m_stop && m_loopbackLost)
                m_loopbackLost();
            break;
        }
        if (State() != FilterState::Running)
            continue;
        std::unique_lock lock(m_loopbackLock);
        if (m_loopbackBuffer.size() + piece.size() > limit)
            m_loopbackBuffer.clear();
        Append(m_loopbackBuffer, piece);
        lock.unlock();
        m_loopbackArrived.notify_all();
    }
    m_loopbackArrived.notify_all();
}

Bytes CAudioGrabberIPTransformFilter::TakeLoopback(size_t bytes)
{
    std::unique_lock lock(m_loopbackLock);
    // A stalled monitor holds the microphone back only so long; then what is there is mixed.
    m_loopbackArrived.wait_for(lock, kLoopbackWait, [&] {
        return m_loopbackBuffer.empty() || m_loopbackBuffer.size() >= bytes || m_stop || !m_loopbackRunning;
    });
    const size_t taken = std::min(bytes, m_loopbackBuffer.size());
    Bytes chunk(m_loopbackBuffer.begin(), m_loopbackBuffer.begin() + ptrdiff_t(taken));
    size_t used = taken;
    if (m_loopbackLag)
        used += m_loopbackLag->AfterTake(taken, m_loopbackBuffer.size() - taken);
    // A backlog that is cut leaves a step in the sound; the chunk's end fades into what comes before the sound
    // that follows.
    const size_t fadeBytes = std::min({kCutFadeFrames * m_loopbackChannels * 2, taken, used - taken});
    if (fadeBytes > 0) {
        const auto* after = reinterpret_cast<const int16_t*>(m_loopbackBuffer.data() + used - fadeBytes);
        CrossFade({reinterpret_cast<int16_t*>(chunk.data() + taken - fadeBytes), fadeBytes / 2}, {after, fadeBytes / 2},
                  m_loopbackChannels);
    }
    m_loopbackBuffer.erase(m_loopbackBuffer.begin(), m_loopbackBuffer.begin() + ptrdiff_t(used));
    return chunk;
}

HRESULT CAudioGrabberIPTransformFilter::CheckInputType(const CMediaType& type)
{
    CAutoLock lock(m_lock);
    const WAVEFORMATEX* wave = type.Format<WAVEFORMATEX>();
    const bool fits = type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM && wave &&
                      wave->wBitsPerSample == m_format.wBitsPerSample && wave->nChannels == m_format.nChannels &&
                      wave->nSamplesPerSec == m_format.nSamplesPerSec;
    return fits ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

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
            out[2 * i + channel] = int16_t(std::clamp(a + b - ((a * b) >> 16), -32768, 32767));
        }
    }
}

void CAudioGrabberIPTransformFilter::PairMono(std::span<const int16_t> microphone, std::span<const int16_t> system,
                                              std::span<int16_t> out)
{
    const size_t samples = microphone.size();
    for (size_t i = 0; i < samples; ++i) {
        out[2 * i] = microphone[i];
        out[2 * i + 1] = i < system.size() ? system[i] : int16_t(0);
    }
}

void CAudioGrabberIPTransformFilter::CrossFade(std::span<int16_t> tail, std::span<const int16_t> next, size_t channels)
{
    const size_t frames = tail.size() / std::max<size_t>(channels, 1);
    for (size_t i = 0; i < frames * channels; ++i) {
        const int32_t weight = int32_t(i / channels + 1);
        const int32_t from = tail[i];
        tail[i] = int16_t(from + (int32_t(next[i]) - from) * weight / int32_t(frames + 1));
    }
}

std::vector<AudioLevels> CAudioGrabberIPTransformFilter::MeasureLevels(ByteSpan stereo, uint32_t sampleRate)
{
    const std::span<const int16_t> samples = Samples(stereo);
    const size_t frames = samples.size() / 2;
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

void CAudioGrabberIPTransformFilter::DeliverAudio(ByteSpan pcm)
{
    if (m_levels)
        for (const AudioLevels& block : MeasureLevels(pcm, m_format.nSamplesPerSec))
            m_levels(block);
    RecorderSlot& slot = m_slot == RecorderSlotId::Record ? Product().Recording.preview : Product().Recording.screen;
    WriteRecordingAudio(slot, pcm);
}

HRESULT CAudioGrabberIPTransformFilter::TransformInPlace(IMediaSample& sample)
{
    CAutoLock lock(m_lock);
    const ByteSpan microphone = sample.Data();
    if (microphone.empty())
        return S_OK;
    if (!m_loopbackOpen) {
        DeliverAudio(microphone);
        return S_OK;
    }
    Bytes chunk = TakeLoopback(microphone.size());
    if (m_systemOnly) {
        // The microphone's block sets the time even when it is not heard: what the monitor did not deliver in
        // time is silence.
        chunk.resize(microphone.size(), 0);
        DeliverAudio(chunk);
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
    DeliverAudio(m_output);
    return S_OK;
}
