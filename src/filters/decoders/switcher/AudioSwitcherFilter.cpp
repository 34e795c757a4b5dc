/*
 * Reshapes the active input's sound according to the settings and passes it on.
 * MakeOutputMediaType derives the output type and, with it, the channel masks that Convert later
 * mixes by, so the speaker map and down-sampling change only under WhilePaused. For each sample
 * Transform sets the times, then applies channel mode, spectrum, conversion and levelling in that
 * order. m_transformMutex keeps the mode, levels, ring and masks steady while a sample is in work.
 */
#include "filters/decoders/switcher/AudioSwitcherFilter.h"

#include "util/GraphHelpers.h"

namespace {

constexpr int kDownsampledRate = 44100;

} // namespace

void ApplyAudioSwitcherChannelMode(ChannelMode mode, IFilterGraph* graph, SpectrumRing ring)
{
    if (const auto switcher = ComQuery<IAudioSwitcherFilter>(FindGraphFilterByClsid(CLSID_AudioSwitcher, graph)))
        switcher->SetChannelMode(mode, ring);
}

void* CAudioSwitcherFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAudioSwitcherFilter>(this, iid))
        return found;
    return CStreamSwitcherFilter::NonDelegatingQueryInterface(iid);
}

// Settings

Result<uint32_t> CAudioSwitcherFilter::GetInputChannelMask() const
{
    const std::optional<CMediaType> type = ActiveInputType();
    if (!type)
        return Failure{E_UNEXPECTED};
    const auto* wave = type->Format<WAVEFORMATEXTENSIBLE>();
    return wave && wave->Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? uint32_t(wave->dwChannelMask) : 0;
}

int CAudioSwitcherFilter::GetInputChannelCount() const
{
    const std::optional<CMediaType> type = ActiveInputType();
    return type ? type->Format<WAVEFORMATEX>()->nChannels : 0;
}

void CAudioSwitcherFilter::SetSpeakerMap(const SpeakerMapping& map)
{
    // An equal map returns before the graph is paused, so setting it again does not interrupt the
    // sound.
    if (map == GetSpeakerMap())
        return;
    WhilePaused([&] {
        ActivateInput(ActiveInput());
        std::lock_guard lock(m_transformMutex);
        m_speakerMap = map;
    });
}

void CAudioSwitcherFilter::EnableDownsamplingTo44100(bool enable)
{
    if (enable != m_downsamples)
        WhilePaused([&] { m_downsamples = enable; });
}

void CAudioSwitcherFilter::SetLevelSettings(const LevelSettings& levels)
{
    std::lock_guard lock(m_transformMutex);
    // Only switching normalisation on or off forgets the peak; a new boost alone keeps it.
    if (std::exchange(m_levels, levels).normalize != levels.normalize)
        m_leveller.ForgetPeak();
}

void CAudioSwitcherFilter::SetChannelMode(ChannelMode mode, SpectrumRing ring)
{
    // Waits for a Transform in progress, which may be writing to the old ring. After that the
    // caller may free it.
    std::lock_guard lock(m_transformMutex);
    m_mode = mode;
    m_ring = ring;
}

// Types

HRESULT CAudioSwitcherFilter::CheckMediaType(const CMediaType& type)
{
    const auto* block = type.Format<WAVEFORMATEX>();
    if (!block)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const WAVEFORMATEX wave = *block;
    const uint16_t tag = wave.wFormatTag;
    if (wave.nChannels > 2 && tag != WAVE_FORMAT_EXTENSIBLE)
        return VFW_E_INVALIDMEDIATYPE;

    const bool knownTag = tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT ||
                          tag == WAVE_FORMAT_DOLBY_AC3_SPDIF ||
                          (tag == WAVE_FORMAT_EXTENSIBLE && type.Format<WAVEFORMATEXTENSIBLE>());
    const bool knownDepth = wave.wBitsPerSample >= 8 && wave.wBitsPerSample <= 32 && wave.wBitsPerSample % 8 == 0;
    // Transform divides by the block size and the sample rate, so neither may be zero.
    const bool hasFrames = wave.nChannels != 0 && wave.nSamplesPerSec != 0 && wave.nBlockAlign != 0;
    return type.majortype == MEDIATYPE_Audio && knownTag && knownDepth && hasFrames ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

CMediaType CAudioSwitcherFilter::MakeOutputMediaType(const CMediaType& input)
{
    std::lock_guard lock(m_transformMutex);
    // Cleared before any return, or Convert would go on mixing by the masks of an earlier type.
    m_speakerSources.clear();
    const std::optional<PcmFormat> from = PcmFormat::Of(input);
    if (!from)
        return input;

    PcmFormat to = *from;
    // Only ever lowers the rate: 48000 becomes 44100, while 32000 stays.
    if (m_downsamples && to.bitsPerSample <= 16)
        to.sampleRate = std::min(to.sampleRate, kDownsampledRate);
    if (m_speakerMap.isCustom && size_t(from->channels) <= SpeakerMapping::kSpeakers) {
        uint32_t speakers = 0;
        for (size_t speaker = 0; speaker < SpeakerMapping::kSpeakers; ++speaker) {
            if (const uint32_t sources =
                    m_speakerMap.sources[from->channels - 1][speaker] & ((1u << from->channels) - 1)) {
                // Masks are stored in rising speaker order, the order of channels in the output.
                // If a stereo input feeds speaker 0 from its first channel and speaker 2 from
                // both, the masks are 1 and 3, the speaker bits 0b101 and the output has two
                // channels. Bits for channels that the input lacks were masked off above.
                m_speakerSources.push_back(sources);
                speakers |= 1u << speaker;
            }
        }
        // A map that leaves every speaker silent for this channel count is passed over, and the
        // input's own channels remain.
        if (speakers != 0) {
            to.channels = std::popcount(speakers);
            to.channelMask = speakers;
            return to.ToExtensibleMediaType();
        }
    }
    return to == *from ? input : to.ToMediaType();
}

// Streaming

void CAudioSwitcherFilter::ForgetPeak()
{
    std::lock_guard lock(m_transformMutex);
    m_leveller.ForgetPeak();
}

HRESULT CAudioSwitcherFilter::DeliverEndFlush()
{
    // Takes and releases the mutex by itself, so it is not held during the call to the base class.
    ForgetPeak();
    return CStreamSwitcherFilter::DeliverEndFlush();
}

HRESULT CAudioSwitcherFilter::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    ForgetPeak();
    return CStreamSwitcherFilter::DeliverNewSegment(start, stop, rate);
}

void CAudioSwitcherFilter::Stamp(SampleProperties& properties, REFERENCE_TIME duration)
{
    if (properties.start) {
        // Read once, so that a change from elsewhere cannot shift start and stop by different
        // amounts.
        const REFERENCE_TIME shift = m_timeShift;
        m_nextStart = AddTimes(*properties.start, shift);
        m_nextStop = properties.stop ? AddTimes(*properties.stop, shift) : AddTimes(m_nextStart, duration);
    }
    // A sample without a start continues from the one before: after 120 to 130 ms, the next 10 ms
    // get 130 to 140.
    properties.SetTime(m_nextStart, m_nextStop);
    m_nextStart = AddTimes(m_nextStart, duration);
    m_nextStop = AddTimes(m_nextStop, duration);
}

HRESULT CAudioSwitcherFilter::Transform(const CStreamSwitcherInputPin& from, IMediaSample& input, IMediaSample& output)
{
    std::lock_guard lock(m_transformMutex);
    const WAVEFORMATEX wave = *from.CurrentMediaType().Format<WAVEFORMATEX>();
    const size_t frames = input.Data().size() / wave.nBlockAlign;
    const REFERENCE_TIME duration = MulDiv(int64_t(frames), kUnitsPerSecond, wave.nSamplesPerSec);
    const Segment segment = from.CurrentSegment();
    // Stamped before the format is looked at, so that sound which is not PCM gets the shift too.
    // At rate 2, 441 frames at 44100 Hz last 5 ms, not 10.
    Stamp(output.Properties(), DivideByRate(duration, segment.rate));
    if (input.Properties().discontinuity)
        m_leveller.ForgetPeak();

    const std::optional<PcmFormat> format = PcmFormat::Of(from.CurrentMediaType());
    if (!format)
        return CStreamSwitcherFilter::Transform(from, input, output);

    // Drops a partial frame at the end: of 1026 bytes in blocks of 4, 1024 go on.
    output.SetData(input.Data().first(frames * wave.nBlockAlign));
    // Both steps work on the input's format and so come before Convert; floating-point sound skips
    // them.
    if (!format->isFloat) {
        ApplyChannelMode(m_mode, output.Data(), *format);
        if (m_ring.IsUsable()) {
            if (!m_spectrum || m_spectrum->Format() != *format)
                m_spectrum.emplace(*format);
            // Stamp has set the start in every case, so it can be read without a check.
            m_spectrum->Accumulate(output.Data(), segment.ToPosition(*output.Properties().start) / kUnitsPerMillisecond,
                                   m_ring);
        }
    }
    const PcmFormat outputFormat = *PcmFormat::Of(m_output.CurrentMediaType());
    Convert(output, *format, outputFormat);
    // Levelled last, so the gain acts on the mixed and resampled sound in the output's format.
    m_leveller.Apply(m_levels, output.Data(), outputFormat);
    return output.Data().empty() ? S_FALSE : S_OK;
}

void CAudioSwitcherFilter::Convert(IMediaSample& sample, const PcmFormat& from, const PcmFormat& to)
{
    // Mixing comes first, so the resampler already gets the output's channels.
    if (!m_speakerSources.empty()) {
        MixIntoSpeakers(sample.Data(), from, m_speakerSources, m_scratch);
        sample.SetData(m_scratch);
    }
    if (from.sampleRate == to.sampleRate) {
        // Dropped when the rates agree, so a later conversion starts with a fresh one.
        m_resampler.reset();
        return;
    }
    // Kept from sample to sample while the conversion stays the same, and replaced as soon as a
    // rate or the output format differs.
    if (!m_resampler || !m_resampler->Converts(from.sampleRate, to))
        m_resampler.emplace(from.sampleRate, to);
    m_resampler->Resample(sample.Data(), m_scratch);
    sample.SetData(m_scratch);
}
