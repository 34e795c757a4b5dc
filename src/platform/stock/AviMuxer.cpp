/*
 * Writes the samples of its connected inputs into one AVI file through libavformat, sending the
 * bytes to the `IStream` of the output pin's peer. Pausing from the stopped state builds a
 * `Writing` with a file stream for each connected input and writes the header. Each `Receive` then
 * passes its sample to `Write`, which works out its time and makes a packet of it. `Finish` closes
 * the file once the running inputs have ended, or at `Stop`. `m_writingMutex` guards the open
 * file, whose per-input state is indexed by the input's place in `Pins()`.
 */
#include "platform/stock/AviMuxer.h"

#include "platform/graph/FileSink.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/MediaGuids.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

namespace {

constexpr int kIoBufferBytes = 1 << 16;
/// In the buffered mode the file is written in pieces this large.
constexpr int kBufferedIoBytes = 1 << 22;
constexpr AVRational kUnits{1, int(kUnitsPerSecond)};
/// The largest picture side the file takes.
constexpr int64_t kLargestSide = 16384;

struct VideoCoding {
    uint32_t fourcc;
    AVCodecID codec;
};

/// The video codings the file keeps, by the bitmap header's compression.
constexpr std::array kVideoCodings{
    VideoCoding{FourCC("YUY2"), AV_CODEC_ID_RAWVIDEO}, VideoCoding{FourCC("I420"), AV_CODEC_ID_RAWVIDEO},
    VideoCoding{FourCC("NV12"), AV_CODEC_ID_RAWVIDEO}, VideoCoding{FourCC("H264"), AV_CODEC_ID_H264},
    VideoCoding{FourCC("XVID"), AV_CODEC_ID_MPEG4},    VideoCoding{FourCC("MJPG"), AV_CODEC_ID_MJPEG},
};

std::optional<AVCodecID> VideoCodecOf(const BITMAPINFOHEADER& bitmap)
{
    // BI_RGB is no four-character code, so the bit count has to tell the layouts apart; the
    // codings in the table are matched by their code alone.
    if (bitmap.biCompression == BI_RGB)
        return bitmap.biBitCount == 24 || bitmap.biBitCount == 32 ? std::optional(AV_CODEC_ID_RAWVIDEO) : std::nullopt;
    const auto* found = std::ranges::find(kVideoCodings, bitmap.biCompression, &VideoCoding::fourcc);
    return found == kVideoCodings.end() ? std::nullopt : std::optional(found->codec);
}

std::optional<AVCodecID> AudioCodecOf(const WAVEFORMATEX& wave)
{
    switch (wave.wFormatTag) {
    case WAVE_FORMAT_PCM:
        return wave.wBitsPerSample == 8    ? std::optional(AV_CODEC_ID_PCM_U8)
               : wave.wBitsPerSample == 16 ? std::optional(AV_CODEC_ID_PCM_S16LE)
               : wave.wBitsPerSample == 24 ? std::optional(AV_CODEC_ID_PCM_S24LE)
                                           : std::nullopt;
    case WAVE_FORMAT_MPEGLAYER3:
        return AV_CODEC_ID_MP3;
    case WAVE_FORMAT_AAC:
        return AV_CODEC_ID_AAC;
    default:
        return std::nullopt;
    }
}

/// A frame's length as a fraction of a second: the rate that the length, rounded to 100 ns, stands for when it is a
/// whole or an NTSC one, else the length as it is.
AVRational FrameTimeBase(REFERENCE_TIME frameLength)
{
    // Relative, so 0.01 % of the rate. A length of 333667 gives 29.97000: 30/1 is too far off, but
    // 29.97 * 1001 rounds to 30000, so the result is 1001/30000. A length of 400000 gives 1/25 at
    // the first try.
    constexpr double kClose = 1e-4;
    const double rate = double(kUnitsPerSecond) / double(frameLength);
    for (const int denominator : {1, 1001}) {
        const double numerator = std::round(rate * denominator);
        // A rate below 0.5 rounds to 0 over 1, which would make a time base with a zero
        // denominator.
        if (numerator > 0 && std::abs(numerator / denominator - rate) < rate * kClose)
            return {denominator, int(numerator)};
    }
    AVRational length{0, 0};
    // A frame of 0.4 s, 2.5 a second, is near neither kind of rate and is reduced from
    // 4000000/10000000 to 2/5.
    av_reduce(&length.num, &length.den, frameLength, kUnitsPerSecond, INT32_MAX);
    return length;
}

/// Fills the stream's parameters from the type; false for a type the file cannot keep.
bool DescribeStream(const CMediaType& type, AVStream& stream)
{
    AVCodecParameters& parameters = *stream.codecpar;
    if (type.majortype == MEDIATYPE_Video) {
        const auto* info = type.Format<VIDEOINFOHEADER>();
        const std::optional<AVCodecID> codec = info ? VideoCodecOf(info->bmiHeader) : std::nullopt;
        // Widened before `abs`, since the height is negative for a top-down picture and the lowest
        // 32-bit value has no positive counterpart.
        const int64_t rows = std::abs(int64_t(info ? info->bmiHeader.biHeight : 0));
        // The frame length must be positive because `FrameTimeBase` divides by it.
        if (!codec || info->AvgTimePerFrame <= 0 || info->bmiHeader.biWidth <= 0 ||
            info->bmiHeader.biWidth > kLargestSide || rows == 0 || rows > kLargestSide)
            return false;
        parameters.codec_type = AVMEDIA_TYPE_VIDEO;
        parameters.codec_id = *codec;
        parameters.codec_tag = info->bmiHeader.biCompression;
        parameters.width = info->bmiHeader.biWidth;
        parameters.height = int(rows);
        parameters.bits_per_coded_sample = info->bmiHeader.biBitCount;
        stream.time_base = FrameTimeBase(info->AvgTimePerFrame);
        stream.avg_frame_rate = av_inv_q(stream.time_base);
        return true;
    }
    const auto* wave = type.Format<WAVEFORMATEX>();
    if (type.majortype != MEDIATYPE_Audio || !wave || wave->nSamplesPerSec == 0 || wave->nChannels == 0)
        return false;
    const AVCodecID codec = AudioCodecOf(*wave).value_or(AV_CODEC_ID_NONE);
    if (codec == AV_CODEC_ID_NONE)
        return false;
    parameters.codec_type = AVMEDIA_TYPE_AUDIO;
    parameters.codec_id = codec;
    parameters.codec_tag = wave->wFormatTag;
    parameters.sample_rate = int(wave->nSamplesPerSec);
    av_channel_layout_default(&parameters.ch_layout, wave->nChannels);
    // Samples in one coded frame; 0 marks uncompressed sound, and `Write` goes by that when it
    // chooses how to time a sample.
    parameters.frame_size = codec == AV_CODEC_ID_MP3 ? 1152 : codec == AV_CODEC_ID_AAC ? 1024 : 0;
    // A coded stream's block is the coding's frame, which the writer works out itself.
    parameters.block_align = parameters.frame_size == 0 ? wave->nBlockAlign : 0;
    parameters.bits_per_coded_sample = wave->wBitsPerSample;
    parameters.bit_rate = int64_t(wave->nAvgBytesPerSec) * 8;
    // `cbSize` is the type's own claim, so it is cut to the bytes that really follow the header.
    const ByteSpan extra =
        type.BytesAfter<WAVEFORMATEX>().first(std::min<size_t>(wave->cbSize, type.BytesAfter<WAVEFORMATEX>().size()));
    if (!extra.empty()) {
        // libavcodec's readers may run past the end of the extra data, hence the zeroed padding,
        // which the recorded size leaves out. The memory belongs to the stream's parameters and
        // goes with the format context.
        parameters.extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::copy(extra.begin(), extra.end(), parameters.extradata);
        parameters.extradata_size = int(extra.size());
    }
    stream.time_base = {1, int(wave->nSamplesPerSec)};
    return true;
}

// Output callback of the AVIO context; `opaque` is the `IStream`. A block counts as written whole
// or not at all.
int WriteToStream(void* opaque, uint8_t* data, int size)
{
    auto& stream = *static_cast<IStream*>(opaque);
    return Succeeded(stream.Write(ByteSpan(data, size_t(size)))) ? size : AVERROR(EIO);
}

// Seek callback, which the muxer needs to go back and fill in sizes in the headers. Returns the
// new position, or -1 for what the stream cannot answer here, such as a seek from the end or a
// query for the size.
int64_t SeekInStream(void* opaque, int64_t offset, int whence)
{
    auto& stream = *static_cast<IStream*>(opaque);
    // AVSEEK_FORCE is a flag that may be added to the origin, so it is masked off before the
    // comparison.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += stream.Position();
        break;
    default:
        return -1;
    }
    return Succeeded(stream.Seek(offset)) ? offset : -1;
}

} // namespace

/// A file being written, from the pause to the end.
struct CAviMuxFilter::Writing {
    // Holds the reference that keeps the stream alive while the AVIO context has a bare pointer to
    // it.
    ComPtr<IStream> stream;
    AVFormatContext* context = nullptr;
    /// The file's stream of each input, by the input's place; -1 for an input that is not connected.
    std::vector<int> streams;
    // The last time given to each input's packets, in its stream's time base; -1 at first, so that
    // the first packet may be at 0.
    std::vector<int64_t> lastPoints;
    // Sample frames of uncompressed sound written so far, by the input's place.
    std::vector<int64_t> soundFrames;
    // Connected inputs whose end has not come yet.
    int running = 0;
    // Start of the first sample timed by its own start. The inputs share it, so their offsets from
    // each other are kept.
    std::optional<REFERENCE_TIME> origin;
    // Set when a write fails; from then on samples are refused and no further trailer is tried.
    bool failed = false;
    bool interleaved = true;

    // Also cleans up after a `Pause` that gives up halfway. After `Finish` the AVIO context is
    // already gone and just the format context is left.
    ~Writing()
    {
        if (!context)
            return;
        if (context->pb) {
            // Freed through the context, because libavformat may have replaced the buffer it was
            // given, and `avio_context_free` does not free it.
            av_freep(&context->pb->buffer);
            avio_context_free(&context->pb);
        }
        avformat_free_context(context);
    }
};

class CAviMuxFilter::InputPin final : public CBaseInputPin {
public:
    InputPin(CAviMuxFilter& mux, int number)
        : CBaseInputPin(mux, QString("Input %1").arg(number, 2, 10, QChar('0'))), m_mux(mux)
    {}

    HRESULT CheckMediaType(const CMediaType& type) override
    {
        return CAviMuxFilter::Takes(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT CompleteConnect(IPin& peer) override
    {
        RETURN_IF_FAILED(CBaseInputPin::CompleteConnect(peer));
        // The free input has just been used up, so the next source needs a new one.
        m_mux.AddFreeInput();
        return S_OK;
    }

    HRESULT Receive(IMediaSample& sample) override
    {
        RETURN_IF_FAILED(CBaseInputPin::Receive(sample));
        if (CheckStreaming() != S_OK)
            return S_FALSE;
        return m_mux.Write(*this, sample);
    }

    HRESULT EndOfStream() override
    {
        // An end that comes while the pin is not streaming is not counted, so it cannot close the
        // file.
        if (CheckStreaming() == S_OK)
            m_mux.InputEnded(*this);
        return S_OK;
    }

private:
    CAviMuxFilter& m_mux;
};

class CAviMuxFilter::OutputPin final : public CBaseOutputPin {
public:
    explicit OutputPin(CAviMuxFilter& mux) : CBaseOutputPin(mux, "AVI Out") {}

    std::vector<CMediaType> EnumMediaTypes() override { return {CMediaType{MEDIATYPE_Stream, MEDIASUBTYPE_Avi}}; }
    HRESULT CheckMediaType(const CMediaType& type) override
    {
        return type.majortype == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_Avi ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    /// The file writer's stream; null when the pin writes somewhere else.
    ComPtr<IStream> Stream() const
    {
        const ComPtr<IPin> peer = ConnectedTo();
        return peer ? ComQuery<IStream>(ComPtr<IUnknown>(peer)) : nullptr;
    }

private:
    // The file travels through `Stream()` and not in samples, so a token buffer will do.
    AllocatorProperties DecideBufferSize() override { return {1, 1}; }
};

CAviMuxFilter::CAviMuxFilter() : CBaseFilter(kClsid), m_output(std::make_unique<OutputPin>(*this))
{
    AddFreeInput();
}

CAviMuxFilter::~CAviMuxFilter() = default;

void* CAviMuxFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IConfigAviMux, IConfigInterleaving>(this, iid))
        return found;
    return CBaseFilter::NonDelegatingQueryInterface(iid);
}

std::vector<CBasePin*> CAviMuxFilter::Pins()
{
    const std::scoped_lock lock(m_pinsMutex);
    std::vector<CBasePin*> pins;
    for (const std::unique_ptr<InputPin>& input : m_inputs)
        pins.push_back(input.get());
    pins.push_back(m_output.get());
    return pins;
}

// Tries the type on a throwaway stream, so that a connection is judged by the same rules as the
// stream made in `Pause`. Freeing the context frees the stream and its extra data too.
bool CAviMuxFilter::Takes(const CMediaType& type)
{
    AVFormatContext* context = avformat_alloc_context();
    AVStream* stream = avformat_new_stream(context, nullptr);
    const bool takes = stream && DescribeStream(type, *stream);
    avformat_free_context(context);
    return takes;
}

// Adds an input when none is unconnected. It goes at the end, which leaves the places of the
// others as they were.
void CAviMuxFilter::AddFreeInput()
{
    const std::scoped_lock lock(m_pinsMutex);
    const bool free = std::ranges::any_of(m_inputs, [](const auto& input) { return !input->IsConnected(); });
    if (!free)
        m_inputs.push_back(std::make_unique<InputPin>(*this, int(m_inputs.size()) + 1));
}

HRESULT CAviMuxFilter::SetMasterStream(int stream)
{
    if (stream < -1)
        return E_INVALIDARG;
    m_master = stream;
    return S_OK;
}

HRESULT CAviMuxFilter::SetOutputCompatibilityIndex(bool compatible)
{
    m_compatible = compatible;
    return S_OK;
}

// `Pause` reads the mode and the interleaving when it opens a file; a change made while one is
// open waits for the next.
HRESULT CAviMuxFilter::SetMode(InterleavingMode mode)
{
    m_mode = mode;
    return S_OK;
}

HRESULT CAviMuxFilter::SetInterleaving(REFERENCE_TIME leave, REFERENCE_TIME preroll)
{
    if (leave < 0 || preroll < 0)
        return E_INVALIDARG;
    m_leave = leave;
    return S_OK;
}

HRESULT CAviMuxFilter::Pause()
{
    CAutoLock lock(StateLock());
    // A pause out of running goes on with the file already open.
    if (IsStopped()) {
        const ComPtr<IStream> stream = m_output->Stream();
        if (!stream)
            return VFW_E_NOT_CONNECTED;
        // Kept local until the header is written, so each early return below frees what was made
        // and leaves `m_writing` alone.
        auto writing = std::make_unique<Writing>();
        writing->stream = stream;
        if (avformat_alloc_output_context2(&writing->context, nullptr, "avi", nullptr) < 0)
            return E_OUTOFMEMORY;
        const InterleavingMode mode = m_mode;
        writing->interleaved = mode == InterleavingMode::Capture || mode == InterleavingMode::Full;
        const int bufferBytes = mode == InterleavingMode::NoneBuffered ? kBufferedIoBytes : kIoBufferBytes;
        auto* buffer = static_cast<uint8_t*>(av_malloc(size_t(bufferBytes)));
        writing->context->pb =
            avio_alloc_context(buffer, bufferBytes, 1, stream.Get(), nullptr, WriteToStream, SeekInStream);
        if (!writing->context->pb) {
            // No AVIO context was made to carry the buffer, so the destructor would miss it.
            av_free(buffer);
            return E_OUTOFMEMORY;
        }
        // From 100 ns units to libavformat's microseconds: 10000000 becomes 1000000.
        writing->context->max_interleave_delta = av_rescale_q(m_leave, kUnits, AV_TIME_BASE_Q);
        for (const CBasePin* pin : Pins()) {
            const auto* input = dynamic_cast<const InputPin*>(pin);
            if (!input)
                continue;
            int index = -1;
            if (input->IsConnected()) {
                AVStream* out = avformat_new_stream(writing->context, nullptr);
                if (!out || !DescribeStream(input->CurrentMediaType(), *out))
                    return VFW_E_TYPE_NOT_ACCEPTED;
                index = out->index;
                ++writing->running;
            }
            // Unconnected inputs get an entry too, so that an index here equals the place in
            // `Pins()`, where the output comes last.
            writing->streams.push_back(index);
        }
        writing->lastPoints.assign(writing->streams.size(), -1);
        writing->soundFrames.assign(writing->streams.size(), 0);
        // Writing the header may change the streams' time bases, which is why `Write` reads them
        // anew for each sample.
        if (writing->running > 0 && avformat_write_header(writing->context, nullptr) < 0)
            return STG_E_WRITEFAULT;
        const std::scoped_lock writingLock(m_writingMutex);
        m_writing = std::move(writing);
    }
    // The base class follows last, so that samples arriving once the pins are active find the file
    // open.
    return CBaseFilter::Pause();
}

HRESULT CAviMuxFilter::Stop()
{
    CAutoLock lock(StateLock());
    // Done before `m_writingMutex` is taken, so that a `Write` under way can still finish.
    const HRESULT stopped = CBaseFilter::Stop();
    const std::scoped_lock writingLock(m_writingMutex);
    Finish(false);
    m_writing.reset();
    return stopped;
}

HRESULT CAviMuxFilter::Write(InputPin& input, IMediaSample& sample)
{
    const std::scoped_lock lock(m_writingMutex);
    Writing* writing = m_writing.get();
    // After `Finish` the AVIO context is null, so samples that come late are turned away here.
    if (!writing || writing->failed || !writing->context->pb)
        return S_FALSE;
    const std::vector<CBasePin*> pins = Pins();
    const auto place = size_t(std::ranges::find(pins, static_cast<CBasePin*>(&input)) - pins.begin());
    // An input added since the file was opened has a place beyond the end of `streams`.
    if (place >= writing->streams.size() || writing->streams[place] < 0)
        return S_FALSE;
    AVStream& stream = *writing->context->streams[writing->streams[place]];
    const SampleProperties& properties = sample.Properties();
    const ByteSpan data = sample.Data();

    int64_t point = 0;
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream.codecpar->block_align > 0 &&
        stream.codecpar->frame_size == 0) {
        // Uncompressed sound is laid end to end.
        point = av_rescale_q(writing->soundFrames[place], {1, stream.codecpar->sample_rate}, stream.time_base);
        // 4096 bytes of 16-bit stereo, at 4 bytes a block, move the next sample on by 1024 frames.
        // The samples' own start times play no part.
        writing->soundFrames[place] += int64_t(data.size()) / stream.codecpar->block_align;
    } else if (properties.start) {
        if (!writing->origin)
            writing->origin = *properties.start;
        // With the origin at 10000000 and a time base of 1/25, a start of 10800000 gives point 2.
        // A sample from before the origin is put at 0.
        point = av_rescale_q_rnd(std::max<REFERENCE_TIME>(*properties.start - *writing->origin, 0), kUnits,
                                 stream.time_base, AV_ROUND_NEAR_INF);
    } else {
        point = writing->lastPoints[place] + 1;
    }
    // libavformat refuses times that do not grow within a stream, so a second sample that rounds
    // to point 2 goes to 3.
    point = std::max(point, writing->lastPoints[place] + 1);
    writing->lastPoints[place] = point;

    AVPacket* packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, int(data.size())) < 0) {
        av_packet_free(&packet);
        return E_OUTOFMEMORY;
    }
    // Copied, because the interleaving writer may hold the packet back until long after the sample
    // has been returned.
    std::copy(data.begin(), data.end(), packet->data);
    packet->stream_index = stream.index;
    packet->pts = point;
    packet->dts = point;
    packet->flags = properties.syncPoint ? AV_PKT_FLAG_KEY : 0;
    const int written = writing->interleaved ? av_interleaved_write_frame(writing->context, packet)
                                             : av_write_frame(writing->context, packet);
    // Right for both calls: the interleaving one has taken the contents and left the packet blank,
    // the plain one leaves them to the caller.
    av_packet_free(&packet);
    if (written < 0) {
        writing->failed = true;
        NotifyEvent(EC_ERRORABORT, STG_E_WRITEFAULT);
        return STG_E_WRITEFAULT;
    }
    return S_OK;
}

void CAviMuxFilter::InputEnded(InputPin&)
{
    const std::scoped_lock lock(m_writingMutex);
    if (m_writing && --m_writing->running <= 0)
        Finish(true);
}

// Completes and closes the file. A second call does nothing, as when `Stop` follows the end of the
// inputs, because the first leaves the AVIO context null.
void CAviMuxFilter::Finish(bool tellWriter)
{
    Writing* writing = m_writing.get();
    if (!writing || !writing->context->pb)
        return;
    // Matches the condition for the header in `Pause`: a trailer may not be written without one.
    const bool begun = std::ranges::any_of(writing->streams, [](int stream) { return stream >= 0; });
    if (begun && !writing->failed) {
        // A null packet drains what the interleaving still holds back.
        if (writing->interleaved)
            av_interleaved_write_frame(writing->context, nullptr);
        writing->failed = av_write_trailer(writing->context) < 0;
    }
    // Even a failed file gets its buffered bytes out; freeing the context would drop them. The
    // commit has to come after this, and the end of stream after both, so that the writer hears of
    // it when the bytes are there.
    avio_flush(writing->context->pb);
    av_freep(&writing->context->pb->buffer);
    avio_context_free(&writing->context->pb);
    writing->stream->Commit();
    if (tellWriter)
        m_output->DeliverEndOfStream();
}
