/*
 * Turns encoded audio into PCM or float samples, or wraps AC-3 and DTS frames in S/PDIF bursts.
 * Receive follows the input's time stamps, appends the stripped payload to m_undecoded and lets
 * the format's decoder read from it. The decoder calls back DeliverPcm or DeliverSpdifBurst, and
 * both end in Deliver, which stamps and sends one output sample. These steps share m_time, the
 * time of the next output: a discontinuity empties it until a stamped input comes, and it must
 * hold a value whenever a decoder delivers.
 */
#include "filters/decoders/audio/MpaDecFilter.h"

#include "filters/decoders/DecoderInputPin.h"
#include "filters/decoders/audio/MpaDecSettingsWnd.h"
#include "util/PcmSamples.h"

namespace {

/// Input times that are nearer than this to the running time are taken as jitter.
constexpr REFERENCE_TIME kLargestDrift = 100 * kUnitsPerMillisecond;

constexpr PcmFormat kSpdifCarrier{48000, 2, 16};
constexpr size_t kBurstAlignment = 2048;

struct InputFormat {
    GUID subtype;
    /// Whether it may come in the packs or packets of a program stream too.
    bool inPackets;
    mpadec::DecoderPtr (*makeDecoder)(const CMediaType&);
    std::optional<SurroundFormat> passesThroughAs;
};

constexpr InputFormat kInputFormats[] = {
    {MEDIASUBTYPE_MP3, false, mpadec::MakeMpegAudioDecoder},
    {MEDIASUBTYPE_MPEG1AudioPayload, false, mpadec::MakeMpegAudioDecoder},
    {MEDIASUBTYPE_MPEG1Payload, false, mpadec::MakeMpegAudioDecoder},
    {MEDIASUBTYPE_MPEG1Packet, false, mpadec::MakeMpegAudioDecoder},
    {MEDIASUBTYPE_MPEG2_AUDIO, true, mpadec::MakeMpegAudioDecoder},
    {MEDIASUBTYPE_DOLBY_AC3, true, mpadec::MakeAc3Decoder, SurroundFormat::Ac3},
    {MEDIASUBTYPE_WAVE_DOLBY_AC3, false, mpadec::MakeAc3Decoder, SurroundFormat::Ac3},
    {MEDIASUBTYPE_DTS, true, mpadec::MakeDtsDecoder, SurroundFormat::Dts},
    {MEDIASUBTYPE_WAVE_DTS, false, mpadec::MakeDtsDecoder, SurroundFormat::Dts},
    {MEDIASUBTYPE_DVD_LPCM_AUDIO, true, mpadec::MakeDvdLpcmDecoder},
    {MEDIASUBTYPE_HDMV_LPCM_AUDIO, false, mpadec::MakeHdmvLpcmDecoder},
    {MEDIASUBTYPE_AAC, true, mpadec::MakeAacDecoder},
    {MEDIASUBTYPE_MP4A, true, mpadec::MakeAacDecoder},
    {MEDIASUBTYPE_mp4a, true, mpadec::MakeAacDecoder},
    {MEDIASUBTYPE_PS2_PCM, true, mpadec::MakePs2PcmDecoder},
    {MEDIASUBTYPE_PS2_ADPCM, true, mpadec::MakePs2AdpcmDecoder},
    {MEDIASUBTYPE_Vorbis2, false, mpadec::MakeVorbisDecoder},
};

// The subtype is matched first, then the way it is carried: AC-3 may come as plain audio or in PES
// packets, while MP3 in PES packets is refused.
const InputFormat* FindInputFormat(const CMediaType& type)
{
    const auto format = std::ranges::find(kInputFormats, type.subtype, &InputFormat::subtype);
    if (format == std::end(kInputFormats))
        return nullptr;
    const GUID& major = type.majortype;
    const bool isPackets =
        major == MEDIATYPE_DVD_ENCRYPTED_PACK || major == MEDIATYPE_MPEG2_PACK || major == MEDIATYPE_MPEG2_PES;
    return major == MEDIATYPE_Audio || (isPackets && format->inPackets) ? format : nullptr;
}

/// Null for a type that cannot be decoded.
mpadec::DecoderPtr MakeDecoder(const CMediaType& type)
{
    const InputFormat* format = FindInputFormat(type);
    // Factories such as MakeAacDecoder dereference the WAVEFORMATEX without a test, so its
    // presence has to be settled before one is called.
    const bool hasBlock = type.Format<WAVEFORMATEX>() || type.subtype == MEDIASUBTYPE_Vorbis2;
    return format && hasBlock ? format->makeDecoder(type) : nullptr;
}

PcmFormat OutputFormat(DecoderSampleFormat kind, int sampleRate, int channels, uint32_t channelMask = 0)
{
    const int bits = kind == DecoderSampleFormat::Pcm16 ? 16 : kind == DecoderSampleFormat::Pcm24 ? 24 : 32;
    PcmFormat format{sampleRate, channels, bits, kind == DecoderSampleFormat::IeeeFloat, channelMask};
    // Deep integer samples need the extensible block, and that block needs a mask.
    if (channelMask == 0 && !format.isFloat && bits > 16)
        format.channelMask = channels == 2 ? SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT : SPEAKER_FRONT_CENTER;
    return format;
}

CMediaType MakeAudioMediaType(const PcmFormat& format)
{
    return format.channelMask != 0 ? format.ToExtensibleMediaType() : format.ToMediaType();
}

CMediaType MakeSpdifMediaType()
{
    CMediaType type = kSpdifCarrier.ToMediaType();
    type.Format<WAVEFORMATEX>()->wFormatTag = WAVE_FORMAT_DOLBY_AC3_SPDIF;
    return type;
}

/// Applies two gains in turn, clips, and rounds halves away from zero.
template <class Sample>
void StoreSamples(std::span<const float> samples, float firstGain, float secondGain, uint8_t* to)
{
    for (const float sample : samples) {
        // Damaged frames can decode to values that are not numbers.
        const float amplified = sample * firstGain * secondGain;
        // std::clamp would let a NaN through, and converting that to an integer is undefined.
        const float level = std::isnan(amplified) ? 0 : std::clamp(amplified, -1.0f, 1.0f);
        // The product is taken in double, because the 24-bit precision of a float is too coarse
        // for 32-bit samples.
        if constexpr (requires { Sample::kMax; })
            Sample::Store(to, int64_t(double(level) * Sample::kMax + std::copysign(0.5, level)));
        else
            Sample::Store(to, level);
        to += Sample::kSize;
    }
}

} // namespace

CMpaDecFilter::CMpaDecFilter() : CTransformFilter(kClsid)
{
    m_input = std::make_unique<CDecoderInputPin>(*this);
}

CMpaDecFilter::~CMpaDecFilter()
{
    // A graph has a decoder for each track, and those that nobody touched must not undo a change made in another.
    if (m_settings != m_loadedSettings || !MpaDecSettings::AreStored())
        m_settings.Save();
}

void* CMpaDecFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IMpaDecFilter, ISpecifyPropertyPages, ISpecifyPropertyPages2>(this, iid))
        return found;
    return CTransformFilter::NonDelegatingQueryInterface(iid);
}

// Settings

MpaDecSettings CMpaDecFilter::Settings() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

void CMpaDecFilter::SetOutputSampleFormat(DecoderSampleFormat format)
{
    std::lock_guard lock(m_settingsMutex);
    m_settings.SetSampleFormat(format);
}

void CMpaDecFilter::SetNormalizing(bool normalize)
{
    std::lock_guard lock(m_settingsMutex);
    if (std::exchange(m_settings.normalize, normalize) != normalize)
        m_peak = kLowestPeak;
}

void CMpaDecFilter::SetSpeakerLayout(SurroundFormat format, int layout)
{
    std::lock_guard lock(m_settingsMutex);
    m_settings.Of(format).layout = layout;
}

void CMpaDecFilter::SetDynamicRangeFlag(SurroundFormat format, bool set)
{
    std::lock_guard lock(m_settingsMutex);
    m_settings.Of(format).dynamicRangeFlag = set;
}

void CMpaDecFilter::SetBoostFactor(float boost)
{
    std::lock_guard lock(m_settingsMutex);
    // A value below 1 becomes 1, and so does NaN, since the comparison in std::max is then false.
    m_settings.boost = std::max(1.0f, boost);
}

std::vector<CLSID> CMpaDecFilter::GetPages()
{
    return {CMpaDecSettingsWnd::kClsid};
}

ComPtr<IPropertyPage> CMpaDecFilter::CreatePage(const CLSID& page)
{
    return page == CMpaDecSettingsWnd::kClsid ? MakeCom<CInternalPropertyPageTempl<CMpaDecSettingsWnd>>() : nullptr;
}

// Connection

HRESULT CMpaDecFilter::CheckInputType(const CMediaType& type)
{
    // The decoder is built only to be dropped: its factory may look inside the format block, so
    // nothing less tells whether the stream can be decoded.
    return MakeDecoder(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMpaDecFilter::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    const bool isUncompressed = output.subtype == MEDIASUBTYPE_PCM || output.subtype == MEDIASUBTYPE_IEEE_FLOAT;
    return output.majortype == MEDIATYPE_Audio && isUncompressed ? CheckInputType(input) : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<CMediaType> CMpaDecFilter::GetOutputTypes()
{
    const std::optional<CMediaType> input = m_input->ConnectionMediaType();
    if (!input)
        return {};
    const MpaDecSettings settings = Settings();
    if (const auto surround = FindInputFormat(*input)->passesThroughAs;
        surround && settings.Of(*surround).PassesThrough())
        return {MakeSpdifMediaType()};
    // Vorbis is handled first because it has no WAVEFORMATEX for the code below to read.
    if (const auto* vorbis = input->Format<VORBISFORMAT2>())
        return {MakeAudioMediaType(OutputFormat(settings.sampleFormat, vorbis->SamplesPerSec, vorbis->Channels))};

    // Only a decoded frame tells the real layout, which then rides on its sample.
    const WAVEFORMATEX wave = *input->Format<WAVEFORMATEX>();
    return {
        MakeAudioMediaType(OutputFormat(settings.sampleFormat, wave.nSamplesPerSec, std::min<int>(wave.nChannels, 2)))};
}

AllocatorProperties CMpaDecFilter::DecideBufferSize()
{
    // For 32-bit stereo at 48 kHz, one buffer holds 0.3 seconds.
    return {.bufferCount = 4, .bufferSize = 115'200};
}

HRESULT CMpaDecFilter::SetMediaType(PinDirection direction, const CMediaType& type)
{
    if (direction == PinDirection::Input && !IsStopped()) {
        m_decoder = MakeDecoder(type);
        m_peak = kLowestPeak;
    }
    return S_OK;
}

// Streaming

HRESULT CMpaDecFilter::StartStreaming()
{
    m_decoder = MakeDecoder(m_input->CurrentMediaType());
    // Starting at 0 lets input be decoded even if it has no time stamp yet.
    m_time = 0;
    m_discontinuity = false;
    Restart();
    return m_decoder ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

void CMpaDecFilter::StopStreaming()
{
    m_decoder.reset();
}

// Drops what belongs to the old position. The decoder, m_time and m_discontinuity are left to the
// callers, which treat them differently.
void CMpaDecFilter::Restart()
{
    m_undecoded.clear();
    m_soundEnd.reset();
    m_peak = kLowestPeak;
}

HRESULT CMpaDecFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    Restart();
    m_rate = rate;
    // Frames overlap and borrow bits from those before them: a used decoder would mix the old position into the new.
    if (m_decoder)
        m_decoder = MakeDecoder(m_input->CurrentMediaType());
    return CTransformFilter::NewSegment(start, stop, rate);
}

HRESULT CMpaDecFilter::EndFlush()
{
    Restart();
    return CTransformFilter::EndFlush();
}

HRESULT CMpaDecFilter::EndOfStream()
{
    // Deliver needs a time to stamp with. The exchanged bytes live until Finish returns, and the
    // call comes before the end of the stream is passed on, so that the last sound precedes it.
    if (m_decoder && m_time)
        m_decoder->Finish(std::exchange(m_undecoded, {}), *this);
    return CTransformFilter::EndOfStream();
}

void CMpaDecFilter::FollowTimeOf(const SampleProperties& input)
{
    // This goes first: Restart clears m_soundEnd, which this same input may set again below, and
    // an empty m_time makes its start count however near it is.
    if (input.discontinuity) {
        Restart();
        m_discontinuity = true;
        m_time.reset();
    }
    // At a running time of 5.00 s, an input stamped 5.04 s leaves the time alone, so the output
    // stays gapless. One stamped 5.20 s moves it, and the leftover bytes of the old position are
    // dropped.
    if (input.start && (!m_time || std::abs(SubtractTimes(*input.start, *m_time)) > kLargestDrift)) {
        m_undecoded.clear();
        m_time = input.start;
    }
    if ((input.typeSpecificFlags & kSoundEndsAtStop) && input.stop)
        m_soundEnd = input.stop;
}

HRESULT CMpaDecFilter::Receive(IMediaSample& sample)
{
    if (sample.Properties().streamId != AM_STREAM_MEDIA)
        return m_output->Deliver(sample);
    // Has to precede Append, as it may clear m_undecoded.
    FollowTimeOf(sample.Properties());
    if (!m_time)
        return S_OK;

    Append(m_undecoded, CDecoderInputPin::StripPesHeaders(sample.Data(), m_input->CurrentMediaType().Pair()));
    ByteReader in(m_undecoded);
    const HRESULT result = m_decoder->Decode(in, Settings(), *this);
    // Only what was read is removed, even after a failure; a partial frame waits for the next
    // sample.
    m_undecoded.erase(m_undecoded.begin(), m_undecoded.begin() + ptrdiff_t(in.Position()));
    return result;
}

template <class Fill>
HRESULT CMpaDecFilter::Deliver(const CMediaType& type, size_t size, REFERENCE_TIME duration, Fill fill)
{
    // The time moves on even if nothing is sent, so that dropped sound still takes up its span. At
    // rate 2, 20 ms of sound takes 10 ms.
    const REFERENCE_TIME start = *m_time;
    m_time = AddTimes(start, DivideByRate(duration, m_rate));
    // A block that still begins before 0 is dropped; FromTimeZero has already trimmed a PCM block
    // that reaches past 0.
    if (start < 0 || size == 0)
        return S_OK;

    const auto buffer = m_output->GetDeliveryBuffer();
    if (!buffer)
        return buffer.Code();
    IMediaSample& sample = **buffer;
    RETURN_IF_FAILED(ChangeOutputType(type, sample));
    SampleProperties& properties = sample.Properties();
    properties.SetTime(start, *m_time);
    properties.syncPoint = true;
    // The mark is taken only once there is a buffer with the right type, so an earlier failure
    // leaves it for the next sample.
    properties.discontinuity = std::exchange(m_discontinuity, false);
    fill(sample.Resize(size));
    return m_output->Deliver(sample);
}

float CMpaDecFilter::NormalizingGain(std::span<const float> samples)
{
    // Between resets the peak can only rise, so the gain can only fall: a peak of 0.5 gives 2, a
    // later 0.8 gives 1.25, and quieter sound keeps 1.25. A NaN sample changes nothing, because
    // std::max then keeps its first argument.
    float peak = m_peak;
    for (const float sample : samples)
        peak = std::max(peak, std::abs(sample));
    m_peak = peak;
    return 1 / peak;
}

/// What a block holds from time 0 on. The samples before it are the encoder's delay or the priming of a decoder that
/// started early: they are not heard, and the block's time starts at 0.
mpadec::PcmBlock CMpaDecFilter::FromTimeZero(const mpadec::PcmBlock& block)
{
    if (!m_time || *m_time >= 0 || block.channels <= 0 || block.sampleRate <= 0)
        return block;
    const size_t frames = block.samples.size() / size_t(block.channels);
    // m_time counts in time already divided by the rate, so multiplying by the rate leads back to
    // source frames. At -10 ms, rate 1 and 48 kHz, 480 frames are skipped.
    const double early = double(-*m_time) * m_rate * block.sampleRate / kUnitsPerSecond;
    const auto skipped = size_t(std::min<int64_t>(std::llround(early), int64_t(frames)));
    // Returned whole and with its negative time, the block is dropped by Deliver, which moves the
    // time on by its full duration.
    if (skipped == frames)
        return block;
    // Needed even if no frame is skipped: a start that lies a fraction of a frame before 0 would
    // make Deliver drop the block.
    m_time = 0;
    mpadec::PcmBlock kept = block;
    kept.samples = block.samples.subspan(skipped * size_t(block.channels));
    return kept;
}

mpadec::PcmBlock CMpaDecFilter::UpToSoundEnd(const mpadec::PcmBlock& block) const
{
    if (!m_soundEnd || !m_time || block.channels <= 0 || block.sampleRate <= 0)
        return block;
    const size_t frames = block.samples.size() / size_t(block.channels);
    // With 20 ms left at 48 kHz and rate 1, 960 of 1024 frames stay. A block past the end keeps
    // none, and Deliver then sends nothing.
    const double left = double(*m_soundEnd - *m_time) * m_rate * block.sampleRate / kUnitsPerSecond;
    const auto kept = size_t(std::clamp<int64_t>(std::llround(left), 0, int64_t(frames)));
    mpadec::PcmBlock cut = block;
    cut.samples = block.samples.first(kept * size_t(block.channels));
    return cut;
}

HRESULT CMpaDecFilter::DeliverPcm(const mpadec::PcmBlock& whole)
{
    // FromTimeZero runs first because it may set m_time, from which UpToSoundEnd measures.
    const mpadec::PcmBlock block = UpToSoundEnd(FromTimeZero(whole));
    const MpaDecSettings settings = Settings();
    const PcmFormat format = OutputFormat(settings.sampleFormat, block.sampleRate, block.channels, block.channelMask);
    const size_t size = block.samples.size() * format.bitsPerSample / 8;
    return Deliver(MakeAudioMediaType(format), size, format.DurationOf(size), [&](MutableByteSpan data) {
        const float normalizing = settings.normalize ? NormalizingGain(block.samples) : 1;
        // The gain grows with the logarithm of the setting: a boost of 10 doubles the samples.
        const float boost = settings.boost > 1 ? 1 + std::log10(settings.boost) : 1;
        WithSample(format,
                   [&]<class Sample>(Sample) { StoreSamples<Sample>(block.samples, normalizing, boost, data.data()); });
    });
}

HRESULT CMpaDecFilter::DeliverSpdifBurst(ByteSpan frame, int bitRate, mpadec::BurstType type)
{
    const int64_t bits = std::ssize(frame) * 8;
    const std::array<uint16_t, 4> preamble{0xF872, 0x4E1F, uint16_t(type), uint16_t(bits)};
    // The bytes that the carrier plays while the frame lasts: 1792 bytes at 448,000 bit/s last 32
    // ms, which at 192,000 bytes a second makes 6144, already a multiple of 2048.
    const size_t playedBytes = MulDiv(kSpdifCarrier.sampleRate * kSpdifCarrier.FrameSize(), bits, bitRate);
    const size_t needed = std::max(sizeof preamble + frame.size(), playedBytes);
    const size_t size = (needed + kBurstAlignment - 1) / kBurstAlignment * kBurstAlignment;

    return Deliver(MakeSpdifMediaType(), size, MulDiv(bits, kUnitsPerSecond, bitRate), [&](MutableByteSpan burst) {
        std::ranges::fill(burst, 0);
        std::ranges::copy(BytesOf(preamble), burst.begin());
        // The carrier's 16-bit words are little-endian, so the two bytes of each pair change
        // places. If the frame's length is odd, its last byte lands one place further on, where
        // the rounding of `size` leaves room.
        for (size_t i = 0; i < frame.size(); ++i)
            burst[sizeof preamble + (i ^ 1)] = frame[i];
    });
}
