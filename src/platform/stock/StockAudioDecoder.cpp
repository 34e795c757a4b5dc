/*
 * Turns decoded audio frames into interleaved integer PCM samples. The base class shows each
 * packet to `Prepare`, which may rewrite or reject it, and hands every frame that comes out to
 * `DeliverFrame`, which times it, packs it and announces a changed format. Output types are
 * negotiated from `m_expected`, which is taken from the decoder whenever the input type is set and
 * is guarded by its own mutex.
 */
#include "platform/stock/StockAudioDecoder.h"

#include "platform/graph/ClassIds.h"
#include "platform/stock/ffmpeg/BareFrames.h"

#include <cmath>

namespace {

// Matched exactly against the first field of the subtype, hence both spellings of one code. A
// match makes `CheckInputType` refuse the stream.
constexpr uint32_t kCodesWithOwnDecoder[] = {WAVE_FORMAT_MPEG, WAVE_FORMAT_MPEGLAYER3, WAVE_FORMAT_DOLBY_AC3,
                                             WAVE_FORMAT_DTS,  WAVE_FORMAT_AAC,        FourCC("mp4a"),
                                             FourCC("MP4A")};

/// Containers round their times, so sound runs on without a seam unless they differ from the count by more than this.
constexpr REFERENCE_TIME kTimeTolerance = 100 * kUnitsPerMillisecond;
constexpr int kOutputBuffers = 4;

PcmFormat OutputFormat(const AVCodecContext& decoder, int sampleRate, const AVChannelLayout& layout)
{
    int bits = 16;
    // Only 32-bit integer frames give more than 16 bits. A raw depth of 20 or 24 gives 24; 0,
    // which means unknown, gives 32.
    if (av_get_packed_sample_fmt(decoder.sample_fmt) == AV_SAMPLE_FMT_S32)
        bits = decoder.bits_per_raw_sample > 0 && decoder.bits_per_raw_sample <= 24 ? 24 : 32;
    return {sampleRate, layout.nb_channels, bits, false, ffmpeg::ChannelMaskOf(layout)};
}

/// A sample in the top bits of 32.
template <class Sample>
int32_t FullScale(Sample value)
{
    constexpr int kSilenceOfBytes = 0x80;
    constexpr Sample kScale16 = std::is_floating_point_v<Sample> ? Sample(0x8000) : Sample();
    // Floats are rounded at 16 bits because only the top two bytes are kept: 0.5 becomes 16384,
    // then 0x40000000, and 1.0 is clamped to 32767. Unsigned bytes are centred first, so 0x80
    // becomes 0.
    if constexpr (std::is_floating_point_v<Sample>)
        return int32_t(std::lrint(std::clamp(value * kScale16, -kScale16, kScale16 - 1))) << 16;
    else if constexpr (sizeof value == 1)
        return (value - kSilenceOfBytes) << 24;
    else
        return value << (32 - 8 * sizeof value);
}

template <class Sample, size_t kSize>
void InterleaveAs(const AVFrame& frame, uint8_t* out)
{
    const int channels = frame.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame.format));
    const size_t step = planar ? 1 : channels;
    for (int channel = 0; channel < channels; ++channel) {
        // Planar frames have one plane for each channel and are read with step 1. Packed ones have
        // a single plane, read from the channel's offset in steps of the channel count.
        // `extended_data` also reaches planes beyond the eighth.
        const auto* in =
            reinterpret_cast<const Sample*>(frame.extended_data[planar ? channel : 0]) + (planar ? 0 : channel);
        for (size_t i = 0; i < size_t(frame.nb_samples); ++i) {
            const int32_t value = FullScale(in[i * step]);
            // The last bytes of a little-endian integer are its highest: 0x12345678 cut to three
            // bytes is stored as 56 34 12.
            std::memcpy(out + (i * channels + channel) * kSize, BytesOf(value).last(kSize).data(), kSize);
        }
    }
}

HRESULT Interleave(const AVFrame& frame, const PcmFormat& format, IMediaSample& sample)
{
    uint8_t* out = sample.Resize(size_t(frame.nb_samples) * format.FrameSize()).data();
    switch (av_get_packed_sample_fmt(AVSampleFormat(frame.format))) {
    case AV_SAMPLE_FMT_U8:
        InterleaveAs<uint8_t, 2>(frame, out);
        return S_OK;
    case AV_SAMPLE_FMT_S16:
        InterleaveAs<int16_t, 2>(frame, out);
        return S_OK;
    case AV_SAMPLE_FMT_S32:
        (format.bitsPerSample == 24 ? InterleaveAs<int32_t, 3> : InterleaveAs<int32_t, 4>)(frame, out);
        return S_OK;
    case AV_SAMPLE_FMT_FLT:
        InterleaveAs<float, 2>(frame, out);
        return S_OK;
    case AV_SAMPLE_FMT_DBL:
        InterleaveAs<double, 2>(frame, out);
        return S_OK;
    default:
        return VFW_E_UNSUPPORTED_AUDIO;
    }
}

} // namespace

CStockAudioDecoder::CStockAudioDecoder() : CStockDecoder(CLSID_ACMWrapper, MEDIATYPE_Audio) {}

bool CStockAudioDecoder::IsForAnother(const CMediaType& type, AVCodecID) const
{
    return PcmFormat::Of(type) ||
           (IsFourCCGuid(type.subtype) && std::ranges::count(kCodesWithOwnDecoder, type.subtype.Data1) != 0);
}

CMediaType CStockAudioDecoder::ExpectedType() const
{
    std::lock_guard lock(m_expectedMutex);
    return m_expected.ToMediaType();
}

HRESULT CStockAudioDecoder::CheckTransform(const CMediaType&, const CMediaType& output)
{
    return output == ExpectedType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<CMediaType> CStockAudioDecoder::GetOutputTypes()
{
    return {ExpectedType()};
}

AllocatorProperties CStockAudioDecoder::DecideBufferSize()
{
    return {.bufferCount = kOutputBuffers};
}

HRESULT CStockAudioDecoder::SetMediaType(PinDirection direction, const CMediaType& type)
{
    RETURN_IF_FAILED(CStockDecoder::SetMediaType(direction, type));
    if (direction == PinDirection::Input) {
        std::lock_guard lock(m_expectedMutex);
        m_expected = OutputFormat(Decoder(), Decoder().sample_rate, Decoder().ch_layout);
    } else {
        // No real format equals an empty one, so the next frame goes through `ChangeOutputType`
        // again under the newly set type.
        m_delivered = {};
    }
    return S_OK;
}

bool CStockAudioDecoder::Prepare(AVPacket& packet)
{
    if (Decoder().codec_id == AV_CODEC_ID_WAVPACK)
        return RestoreWavPack(packet);
    if (Decoder().codec_id == AV_CODEC_ID_TTA)
        AnnounceShortTtaFrame({packet.data, size_t(packet.size)});
    return true;
}

bool CStockAudioDecoder::RestoreWavPack(AVPacket& packet)
{
    // The correction data of a hybrid stream follows its frame under the same time. The library cannot apply it.
    if (packet.flags & AV_PKT_FLAG_KEY)
        m_lastSyncPoint = packet.pts;
    else if (packet.pts == m_lastSyncPoint)
        return false;

    m_restored = ffmpeg::WithWavPackHeaders({packet.data, size_t(packet.size)},
                                            {Decoder().extradata, size_t(Decoder().extradata_size)});
    // The packet only borrows these bytes, so they live in a member that outlasts this call and is
    // still there when `Decode` sends the packet.
    packet.data = m_restored.data();
    packet.size = int(m_restored.size());
    // An empty result makes `Receive` drop the packet without feeding the decoder.
    return !m_restored.empty();
}

/// The decoder takes a short frame only when the header that it was opened with foretold that length.
void CStockAudioDecoder::AnnounceShortTtaFrame(ByteSpan frame)
{
    CMediaType type = m_input->CurrentMediaType();
    const WAVEFORMATEX wave = *type.Format<WAVEFORMATEX>();
    // Bytes that already follow the format are left alone; a header is built only where there are
    // none.
    if (!type.BytesAfter<WAVEFORMATEX>().empty())
        return;
    if (const auto length = ffmpeg::ShortTtaFrameLength(frame, wave)) {
        type.SetFormat(wave, ffmpeg::TtaHeader(wave, *length));
        // Calling the base version by name reopens the decoder but leaves `m_expected` as it is.
        // While streaming, the base first drains the old decoder, so its frames go out ahead of
        // this packet.
        CStockDecoder::SetMediaType(PinDirection::Input, type);
    }
}

REFERENCE_TIME CStockAudioDecoder::StartOf(const AVFrame& frame) const
{
    if (frame.pts == AV_NOPTS_VALUE)
        return m_nextStart.value_or(0);
    // The running count wins over small differences. If 1.00 s is due, a frame stamped 1.05 s
    // starts at 1.00 s, but one stamped 1.20 s starts at 1.20 s. After a reset there is no count,
    // and the stamp is used.
    return m_nextStart && std::abs(SubtractTimes(frame.pts, *m_nextStart)) <= kTimeTolerance ? *m_nextStart : frame.pts;
}

HRESULT CStockAudioDecoder::DeliverFrame(const AVFrame& frame)
{
    const REFERENCE_TIME start = StartOf(frame);
    // Advanced even for frames that are then dropped, so the count stays true. At 48000 Hz, 1152
    // samples last 24 ms, or 12 ms at rate 2.
    m_nextStart = AddTimes(start, StreamDuration(MulDiv(frame.nb_samples, kUnitsPerSecond, frame.sample_rate)));
    // A frame that ends by time 0 is not delivered; one that straddles 0 goes out whole with a
    // negative start.
    if (*m_nextStart <= 0)
        return S_OK;

    const auto buffer = m_output->GetDeliveryBuffer();
    if (!buffer)
        return buffer.Code();
    IMediaSample& sample = **buffer;
    // Rate and layout come from the frame, not the decoder, so a change in mid-stream is noticed
    // with the first frame that has it.
    const PcmFormat format = OutputFormat(Decoder(), frame.sample_rate, frame.ch_layout);
    HRESULT result = Interleave(frame, format, sample);
    if (Succeeded(result) && format != m_delivered)
        result = ChangeOutputType(format.ToMediaType(), sample);
    if (Failed(result)) {
        NotifyEvent(EC_ERRORABORT, result);
        return result;
    }
    // Recorded only after success, so a format whose announcement failed is not taken for
    // delivered.
    m_delivered = format;
    return Deliver(sample, start, *m_nextStart);
}
