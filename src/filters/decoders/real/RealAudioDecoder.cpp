/*
 * Turns RealAudio packets into PCM samples. The input type's format block yields a header and
 * codec data, with which `OpenDecoder` sets up libavcodec while the connection is negotiated.
 * While streaming, `Receive` hands AAC packets straight to `DecodeFrame`; packets of other codecs
 * first collect in `Gather` until a block is full and `Regroup` has ordered its frames.
 * `DecodeFrame` converts the result through `ToOutputFormat`, stamps it and delivers it. The
 * running time in `m_bufferStart` comes from a sync point and then advances by the length of the
 * decoded audio.
 */
#include "filters/decoders/real/RealAudioDecoder.h"

#include "filters/decoders/real/Regroup.h"
#include "util/MediaTypes.h"

extern "C" {
#include <libswresample/swresample.h>
}

namespace {

constexpr int kOutputBufferCount = 8;
/// The bit rates and frame sizes of SIPR's four flavours.
constexpr int kSiprBitRates[] = {5000, 6500, 8500, 16000};
// Indexed by the same flavour as the bit rates, so both tables need the same length and order.
constexpr int kSiprFrameSizes[] = {29, 19, 37, 20};
/// A block holds no more than this, whatever a damaged header says.
constexpr size_t kLargestBlock = 16 << 20;

// The array of five is four characters and the closing zero, so a code of another length does not
// compile.
GUID Subtype(const char (&code)[5])
{
    return FourCCGuid(FourCC(code));
}

// These types skip the gathering of blocks, in `OpenDecoder` as well as in `Receive`.
bool IsAac(const GUID& subtype)
{
    return subtype == MEDIASUBTYPE_AAC || subtype == Subtype("RAAC") || subtype == Subtype("RACP");
}

// `AV_CODEC_ID_NONE` doubles as the sign that a subtype is not supported; both type checks rely on
// it.
AVCodecID CodecOf(const GUID& subtype)
{
    const std::pair<GUID, AVCodecID> kCodecs[] = {
        {Subtype("14_4"), AV_CODEC_ID_RA_144}, {Subtype("28_8"), AV_CODEC_ID_RA_288},
        {Subtype("ATRC"), AV_CODEC_ID_ATRAC3}, {Subtype("COOK"), AV_CODEC_ID_COOK},
        {Subtype("DNET"), AV_CODEC_ID_AC3},    {Subtype("SIPR"), AV_CODEC_ID_SIPR},
    };
    if (IsAac(subtype))
        return AV_CODEC_ID_AAC;
    for (const auto& [guid, codec] : kCodecs) {
        if (guid == subtype)
            return codec;
    }
    return AV_CODEC_ID_NONE;
}

uint32_t ChannelMask(int channels)
{
    // The masks for 3 to 6 channels, so 6 channels take index 3, 0x3F, with six bits set. For
    // other counts the result is 0, and `GetOutputTypes` then offers no extensible type.
    constexpr uint32_t kMasks[] = {0x7, 0x33, 0x37, 0x3F};
    return channels >= 3 && channels <= 6 ? kMasks[channels - 3] : 0;
}

} // namespace

CRealAudioDecoder::CRealAudioDecoder() : CTransformFilter(kClsid) {}

HRESULT CRealAudioDecoder::CheckInputType(const CMediaType& type)
{
    if (type.majortype != MEDIATYPE_Audio || CodecOf(type.subtype) == AV_CODEC_ID_NONE || !type.Format<WAVEFORMATEX>())
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A connected input keeps its open decoder. Before that, opening the decoder is itself the
    // test of the type.
    if (m_input->IsConnected())
        return S_OK;
    return OpenDecoder(type);
}

HRESULT CRealAudioDecoder::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    const bool takes = input.majortype == MEDIATYPE_Audio && CodecOf(input.subtype) != AV_CODEC_ID_NONE;
    return takes && output.majortype == MEDIATYPE_Audio && output.subtype == MEDIASUBTYPE_PCM ? S_OK
                                                                                              : VFW_E_TYPE_NOT_ACCEPTED;
}

int CRealAudioDecoder::OutputBits() const
{
    const WAVEFORMATEX* wave = m_input->CurrentMediaType().Format<WAVEFORMATEX>();
    const int bits = wave ? wave->wBitsPerSample : 0;
    // Widths other than 8, 24 and 32, including a missing 0, become 16. The offered types, the
    // buffer size and the conversion all ask here, so they agree.
    return bits == 8 || bits == 24 || bits == 32 ? bits : 16;
}

std::vector<CMediaType> CRealAudioDecoder::GetOutputTypes()
{
    const WAVEFORMATEX* wave = m_input->CurrentMediaType().Format<WAVEFORMATEX>();
    if (!m_input->IsConnected() || !wave)
        return {};
    const PcmFormat format{int(wave->nSamplesPerSec), wave->nChannels, OutputBits(), false,
                           ChannelMask(wave->nChannels)};
    std::vector<CMediaType> types;
    // The type with a channel mask comes first; the plain one follows, and is the only one for
    // mono and stereo.
    if (format.channelMask)
        types.push_back(format.ToExtensibleMediaType());
    PcmFormat plain = format;
    plain.channelMask = 0;
    types.push_back(plain.ToMediaType());
    return types;
}

AllocatorProperties CRealAudioDecoder::DecideBufferSize()
{
    const WAVEFORMATEX* wave = m_input->CurrentMediaType().Format<WAVEFORMATEX>();
    // One second of output: 2 channels at 44100 Hz and 16 bits make 176400 bytes. Without a format
    // the size is 0, which is raised to 1 below.
    const size_t second = wave ? size_t(wave->nChannels) * wave->nSamplesPerSec * OutputBits() / 8 : 0;
    return {kOutputBufferCount, std::max<size_t>(second, 1)};
}

/// The codec's own data, as libavcodec takes it.
HRESULT CRealAudioDecoder::OpenDecoder(const CMediaType& type)
{
    // Dropped first, so a rejected type leaves no decoder behind and `StartStreaming` fails.
    m_decoder.reset();
    const WAVEFORMATEX& wave = *type.Format<WAVEFORMATEX>();
    const ByteSpan format = type.format;
    // A `cbSize` equal to the size of the structure is taken to mean that no extra bytes follow.
    const size_t extraSize = wave.cbSize == sizeof(WAVEFORMATEX) ? 0 : wave.cbSize;
    // This check has to come before the spans below are cut, since it ensures that they lie within
    // the format.
    if (wave.nSamplesPerSec == 0 || wave.nChannels == 0 || sizeof(WAVEFORMATEX) + extraSize > format.size())
        return VFW_E_TYPE_NOT_ACCEPTED;

    Bytes extra;
    // Plain AAC has no such header. The cleared one gives it a block size of 0 instead of values
    // from an earlier type.
    m_header = {};
    if (type.subtype == MEDIASUBTYPE_AAC) {
        extra = ToBytes(format.subspan(sizeof(WAVEFORMATEX), extraSize));
    } else {
        if (format.size() <= sizeof(WAVEFORMATEX) + extraSize)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const ByteSpan data = format.subspan(sizeof(WAVEFORMATEX) + extraSize);
        const size_t start = rm::FindRealAudioHeader(data);
        // The start is limited to the end of the data, so a position beyond it yields an empty
        // span for the reader to reject.
        const auto header = rm::ReadRealAudioHeader(data.subspan(std::min(start, data.size())));
        if (!header)
            return VFW_E_TYPE_NOT_ACCEPTED;
        m_header = *header;
        // The codec data lies at an offset counted from the start of the header: a big-endian
        // 32-bit length, then the bytes. A length that exceeds the rest is cut to what is there.
        ByteReader in(data.subspan(std::min(start + header->codecDataOffset, data.size())));
        const uint32_t length = in.U32BE();
        extra = ToBytes(in.Take(std::min<uint64_t>(length, in.Remaining())));
        // The AAC configuration carries a byte that says what follows.
        if (IsAac(type.subtype) && !extra.empty())
            extra.erase(extra.begin());
        // A block of frames must have a size, and one that can be held.
        const size_t block = BlockSize(m_header);
        if (!IsAac(type.subtype) && (block == 0 || block > kLargestBlock || m_header.codedFrameSize == 0))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }

    const AVCodec* codec = avcodec_find_decoder(CodecOf(type.subtype));
    // When libavcodec has no such decoder, the context stays null and the type is refused.
    ffmpeg::Owned<AVCodecContext> decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder)
        return VFW_E_TYPE_NOT_ACCEPTED;
    decoder->sample_rate = int(wave.nSamplesPerSec);
    av_channel_layout_default(&decoder->ch_layout, wave.nChannels);
    // `Receive` later uses `block_align` as the size of one unit to decode. It is the sub-packet
    // size if there is one, else the coded frame size; SIPR and 28_8 replace it below.
    decoder->block_align = m_header.subPacketSize ? m_header.subPacketSize : int(m_header.codedFrameSize);
    if (type.subtype == Subtype("SIPR")) {
        // The flavour indexes both tables, so it is checked first. Flavour 3 gives 16000 bits per
        // second and frames of 20 bytes.
        if (m_header.flavor >= std::size(kSiprBitRates))
            return VFW_E_TYPE_NOT_ACCEPTED;
        decoder->bit_rate = kSiprBitRates[m_header.flavor];
        decoder->block_align = kSiprFrameSizes[m_header.flavor];
    } else if (type.subtype == Subtype("28_8")) {
        // The same size by which `Regroup` deinterleaves the rows of this codec.
        decoder->block_align = int(m_header.codedFrameSize);
    }
    if (!extra.empty()) {
        // libavcodec may read past the end of the extra data, so it requires zeroed padding. The
        // context frees this memory itself, which is why it comes from libavcodec's allocator.
        decoder->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!decoder->extradata)
            return E_OUTOFMEMORY;
        std::copy(extra.begin(), extra.end(), decoder->extradata);
        decoder->extradata_size = int(extra.size());
    }
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Stored only once it is open, so `m_decoder` is either null or ready for use.
    m_decoder = std::move(decoder);
    m_subtype = type.subtype;
    // The old resampler was set up for the frames of the previous decoder; the next frame creates
    // a new one.
    m_resampler.reset();
    return S_OK;
}

HRESULT CRealAudioDecoder::StartStreaming()
{
    if (!m_decoder)
        return E_FAIL;
    // The buffer holds exactly one block, which `Gather` relies on; for plain AAC it is empty.
    m_buffer.assign(BlockSize(m_header), 0);
    m_fill = 0;
    m_bufferStart = 0;
    avcodec_flush_buffers(m_decoder.get());
    return S_OK;
}

void CRealAudioDecoder::StopStreaming()
{
    m_buffer = {};
    m_fill = 0;
}

HRESULT CRealAudioDecoder::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    // A partly gathered block and the decoder's memory belong to the old position and must not run
    // into the new segment.
    m_fill = 0;
    m_bufferStart = 0;
    if (m_decoder)
        avcodec_flush_buffers(m_decoder.get());
    return CTransformFilter::NewSegment(start, stop, rate);
}

size_t CRealAudioDecoder::BlockSize(const rm::RealAudioHeader& header)
{
    // Zero if either factor is zero, which `OpenDecoder` refuses for the codecs that gather
    // blocks. A frame size of 600 and a height of 16 give 9600 bytes.
    return size_t(header.frameSize) * header.subPacketHeight;
}

Bytes CRealAudioDecoder::Regroup(const GUID& subtype, const rm::RealAudioHeader& header, ByteSpan block)
{
    const size_t w = header.frameSize;
    const size_t h = header.subPacketHeight;
    const size_t s = header.subPacketSize;
    // Starts as a copy, so a block that matches no branch comes back as it was. SIPR is
    // unscrambled in place, while the other two branches read from `block` and write to `frames`.
    Bytes frames = ToBytes(block);
    // A row of `w` bytes must split into whole sub-packets; testing `s` first also avoids a
    // division by zero.
    if (s > 0 && w % s == 0 && (subtype == Subtype("COOK") || subtype == Subtype("ATRC")))
        real::Deinterleave(block, frames, w, h, s);
    else if (subtype == Subtype("SIPR"))
        real::UnscrambleSipr(frames, w, h);
    else if (subtype == Subtype("28_8") && header.codedFrameSize > 0)
        real::DeinterleaveRows(block, frames, w, h, header.codedFrameSize);
    return frames;
}

std::optional<ByteSpan> CRealAudioDecoder::Gather(ByteSpan data)
{
    // Between calls `m_fill` stays below the block size, so the subtraction cannot wrap around. A
    // block of 9600 bytes with packets of 600 is complete at the sixteenth packet; until then the
    // result is empty.
    const size_t block = BlockSize(m_header);
    // A packet that would pass the block is dropped, and the block starts again.
    if (m_buffer.size() < block || data.size() > block - m_fill) {
        m_fill = 0;
        return std::nullopt;
    }
    std::copy(data.begin(), data.end(), m_buffer.begin() + ptrdiff_t(m_fill));
    m_fill += data.size();
    if (m_fill < block)
        return std::nullopt;
    m_fill = 0;
    // The returned span points into `m_frames`, so it is valid only until the next block is
    // complete.
    m_frames = Regroup(m_subtype, m_header, ByteSpan(m_buffer).first(block));
    return m_frames;
}

HRESULT CRealAudioDecoder::Receive(IMediaSample& sample)
{
    // Samples of other streams are passed on unchanged.
    if (sample.Properties().streamId != AM_STREAM_MEDIA)
        return m_output->Deliver(sample);
    const ByteSpan data = sample.Data();
    if (data.empty() || !m_decoder)
        return S_OK;
    const SampleProperties& properties = sample.Properties();
    // A sync point begins a new block, so an unfinished one is discarded. Only here are the time
    // and the discontinuity taken from the input; packets in between continue the running time.
    if (properties.syncPoint) {
        m_fill = 0;
        m_bufferStart = properties.start.value_or(0);
        m_bufferDiscontinuity = properties.discontinuity;
    }

    REFERENCE_TIME start = m_bufferStart;
    if (IsAac(m_subtype)) {
        RETURN_IF_FAILED(DecodeFrame(data, start));
    } else if (const std::optional<ByteSpan> frames = Gather(data)) {
        // libavcodec takes regrouped frames one unit of its own at a time, as ffmpeg hands them on, and the blocks
        // of the other codecs as they came, whole.
        const bool regrouped = m_subtype == Subtype("COOK") || m_subtype == Subtype("ATRC") ||
                               m_subtype == Subtype("SIPR") || m_subtype == Subtype("28_8");
        const auto unit = regrouped ? size_t(m_decoder->block_align) : 0;
        // If the unit is 0 or does not divide the block, the block goes to the decoder whole. With
        // 9600 bytes and a unit of 60 there are 160 calls. The step is never 0, because
        // `OpenDecoder` refuses empty blocks, and so the loop ends.
        const size_t w = unit > 0 && frames->size() % unit == 0 ? unit : frames->size();
        for (size_t offset = 0; offset + w <= frames->size(); offset += w)
            RETURN_IF_FAILED(DecodeFrame(frames->subspan(offset, w), start));
    }
    // `DecodeFrame` has moved the time past the decoded audio, and the next packet or block
    // continues from there.
    m_bufferStart = start;
    return S_OK;
}

HRESULT CRealAudioDecoder::DecodeFrame(ByteSpan frame, REFERENCE_TIME& start)
{
    // Declared outside the branch because the packet only points at these bytes, which must last
    // until they are sent.
    Bytes swapped;
    if (m_subtype == Subtype("DNET")) {
        // The stream stores each 16-bit word of AC-3 the other way round.
        swapped = ToBytes(frame);
        // With an odd number of bytes the last one stays where it is.
        for (size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        frame = swapped;
    }
    m_packet->data = const_cast<uint8_t*>(frame.data());
    m_packet->size = int(frame.size());
    m_decoded.clear();
    // A packet that the decoder refuses is skipped without an error, so one damaged frame does not
    // stop the stream; the time does not advance for it.
    if (avcodec_send_packet(m_decoder.get(), m_packet.get()) < 0)
        return S_OK;
    // One packet can give several frames or none. Their samples are joined into a single output
    // sample.
    while (avcodec_receive_frame(m_decoder.get(), m_frame.get()) == 0) {
        const Result<ByteSpan> pcm = ToOutputFormat(*m_frame);
        if (pcm)
            Append(m_decoded, *pcm);
    }
    if (m_decoded.empty())
        return S_OK;

    const auto buffer = m_output->GetDeliveryBuffer();
    if (!buffer)
        return buffer.Code();
    IMediaSample& output = **buffer;
    // A media type on the buffer announces a change of the output format. It has to be adopted
    // before the format is read for the time stamps.
    if (output.Properties().mediaType)
        m_output->SetMediaType(*output.Properties().mediaType);
    const PcmFormat format = PcmFormat::Of(m_output->CurrentMediaType()).value_or(PcmFormat{});
    const int64_t bytesPerSecond = int64_t(format.sampleRate) * format.FrameSize();
    if (bytesPerSecond <= 0)
        return E_UNEXPECTED;
    // The length in whole milliseconds, from the byte count: 4096 bytes at 176400 per second give
    // 23 ms.
    const REFERENCE_TIME stop = start + int64_t(m_decoded.size()) * 1000 / bytesPerSecond * kUnitsPerMillisecond;
    SampleProperties& properties = output.Properties();
    // The buffer may carry properties from earlier use, so all are reset except the media type.
    properties = {.mediaType = std::move(properties.mediaType)};
    properties.SetTime(start, stop);
    properties.syncPoint = true;
    // Reported once, on the first output after the sync point that brought it.
    properties.discontinuity = std::exchange(m_bufferDiscontinuity, false);
    const MutableByteSpan room = output.Resize(m_decoded.size());
    // Copies as much as the resized buffer holds, which may be less than was decoded.
    std::copy(m_decoded.begin(), m_decoded.begin() + ptrdiff_t(room.size()), room.begin());
    const REFERENCE_TIME from = start;
    // The time advances before the test below, so audio that starts before zero is decoded and
    // counted but not delivered.
    start = stop;
    if (from < 0)
        return S_OK;
    const HRESULT result = m_output->Deliver(output);
    return result == S_OK ? S_OK : result;
}

/// Interleaved integers of the output's width, in the input's order of channels.
Result<ByteSpan> CRealAudioDecoder::ToOutputFormat(const AVFrame& frame)
{
    const int bits = OutputBits();
    // There is no packed 24-bit format here, so 24 bits are converted as 32 and shortened at the
    // end.
    const AVSampleFormat target = bits == 8 ? AV_SAMPLE_FMT_U8 : bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
    // Created with the first frame, whose layout and rate serve for both sides; just the sample
    // format changes. Later frames reuse it until `OpenDecoder` drops it.
    if (!m_resampler) {
        SwrContext* resampler = nullptr;
        AVChannelLayout* layout = const_cast<AVChannelLayout*>(&frame.ch_layout);
        if (swr_alloc_set_opts2(&resampler, layout, target, frame.sample_rate, layout, AVSampleFormat(frame.format),
                                frame.sample_rate, 0, nullptr) < 0 ||
            swr_init(resampler) < 0) {
            swr_free(&resampler);
            return Failure{E_FAIL};
        }
        m_resampler.reset(resampler);
    }
    const int channels = frame.ch_layout.nb_channels;
    const int width = av_get_bytes_per_sample(target);
    // The rate stays the same, so the output needs room for no more samples than the frame has.
    m_converted.resize(size_t(frame.nb_samples) * channels * width);
    uint8_t* out[] = {m_converted.data()};
    const int converted = swr_convert(m_resampler.get(), out, frame.nb_samples,
                                      const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (converted < 0)
        return Failure{E_FAIL};
    size_t size = size_t(converted) * channels * width;
    if (bits == 24) {
        // The top three bytes of each 32-bit sample.
        size_t to = 0;
        // The lowest byte comes first, so it is byte 0 of each sample that is dropped. Writing
        // never overtakes reading: bytes 5 to 7 of the second sample move to 3 to 5, which makes
        // the work in place possible.
        for (size_t from = 0; from < size; from += 4, to += 3)
            std::copy_n(&m_converted[from + 1], 3, &m_converted[to]);
        size = to;
    }
    // Points into `m_converted`, which the next call overwrites; `DecodeFrame` appends it to
    // `m_decoded` at once.
    return ByteSpan(m_converted).first(size);
}
