/*
 * Lets libavformat demultiplex a file that is reached through an `IAsyncReader`. The library's
 * reads and seeks come back through two callbacks into `ReaderIo`, which keeps the position and
 * the latest transport error. `Container::Open` probes the format, `ReadHeader` builds the format
 * context, and `Seek`, `Read` and `PropertiesOf` then work on that context. The library learns of
 * a transport error only as EIO; the HRESULT waits in `m_failure` until `Seek` clears it.
 */
#include "platform/stock/ffmpeg/Container.h"

namespace ffmpeg {
namespace {

constexpr int kBufferSize = 32 * 1024;
constexpr AVRational kFormatTimeBase{1, AV_TIME_BASE};
/// A file that starts later than this was cut from a broadcast; an earlier start is a codec's delay.
constexpr REFERENCE_TIME kLongestLeadIn = kUnitsPerSecond;

// What the library may read and keep while it learns the streams, and the index it may build, whatever a file says.
constexpr int64_t kMostProbedBytes = 5'000'000;
constexpr int64_t kLongestProbe = 5 * AV_TIME_BASE;
constexpr unsigned kMostIndexBytes = 1 << 20; ///< For each stream.
constexpr unsigned kMostStreams = 64;

} // namespace

// The context keeps `this` for its callbacks, so the object must stay at one address for as long
// as the context lives.
ReaderIo::ReaderIo(IAsyncReader& reader) : m_reader(&reader)
{
    const auto read = [](void* self, uint8_t* bytes, int size) {
        return static_cast<ReaderIo*>(self)->Read({bytes, size_t(size)});
    };
    const auto seek = [](void* self, int64_t offset, int whence) {
        return static_cast<ReaderIo*>(self)->Seek(offset, whence);
    };
    m_context =
        avio_alloc_context(static_cast<uint8_t*>(av_malloc(kBufferSize)), kBufferSize, 0, this, read, nullptr, seek);
}

ReaderIo::~ReaderIo()
{
    // The library may have replaced the buffer since the constructor, so the one to free is the
    // context's present one. `avio_context_free` does not free it.
    av_free(m_context->buffer);
    avio_context_free(&m_context);
}

bool ReaderIo::IsComplete() const
{
    const StreamLength length = m_reader->Length().ValueOr({});
    return length.total > 0 && length.available >= length.total;
}

void ReaderIo::ForgetFailure()
{
    m_failure = S_OK;
    m_context->error = 0;
    m_context->eof_reached = 0;
}

int ReaderIo::Read(MutableByteSpan buffer)
{
    const auto withinFile = [&](int64_t total) {
        return size_t(std::clamp<int64_t>(total - m_position, 0, std::ssize(buffer)));
    };
    // Of 100 bytes in all, a request for 32 at position 90 shrinks to 10. At 100 or beyond it
    // shrinks to nothing, `SyncRead` is skipped and the end is reported.
    if (const int64_t total = TotalLength(); total > 0)
        buffer = buffer.first(withinFile(total));
    const HRESULT result = buffer.empty() ? S_OK : m_reader->SyncRead(m_position, buffer);
    if (Failed(result)) {
        m_failure = result;
        return AVERROR(EIO);
    }
    // A stream of unknown length learns it when it ends.
    const size_t count = result == S_OK ? buffer.size() : withinFile(TotalLength());
    m_position += int64_t(count);
    return count > 0 ? int(count) : AVERROR_EOF;
}

int64_t ReaderIo::Seek(int64_t offset, int whence)
{
    // While the length is unknown, a request for the size falls through to EINVAL. A seek only
    // moves the position, so one beyond the end succeeds and the next read reports the end.
    if (const int64_t total = TotalLength(); whence == AVSEEK_SIZE && total > 0)
        return total;
    if (whence != SEEK_SET || offset < 0)
        return AVERROR(EINVAL);
    return m_position = offset;
}

Result<std::unique_ptr<Container>> Container::Open(IAsyncReader& reader, std::span<const std::string_view> formats)
{
    SilenceLog();
    std::unique_ptr<Container> container(new Container(reader));
    AVIOContext* io = container->m_io.Context();
    const auto failure = [&] {
        const HRESULT cause = container->m_io.ReadFailure();
        return Failure{Failed(cause) ? cause : VFW_E_INVALID_FILE_FORMAT};
    };

    const AVInputFormat* format = nullptr;
    if (av_probe_input_buffer2(io, &format, "", nullptr, 0, 0) < 0 || std::ranges::count(formats, format->name) == 0)
        return failure();

    if (!container->ReadHeader(*format))
        return failure();
    // A start that is not known is an empty optional, which compares less than any value, so the
    // origin stays 0. A start of 10 s becomes the origin; one of 0.5 s does not.
    if (const auto start = ToReferenceTime(container->m_context->start_time, kFormatTimeBase); start > kLongestLeadIn)
        container->m_origin = *start;
    return container;
}

bool Container::ReadHeader(const AVInputFormat& format)
{
    // Looking for an index at the end of a file that is still arriving would wait for all of it.
    const bool complete = m_io.IsComplete();
    AVIOContext* io = m_io.Context();
    // When `Seek` calls this again, the context stands wherever reading left it. The rewind is
    // done while the context still counts as seekable.
    avio_seek(io, 0, SEEK_SET);
    io->seekable = complete ? AVIO_SEEKABLE_NORMAL : 0;

    AVFormatContext* opening = avformat_alloc_context();
    opening->pb = io;
    opening->probesize = kMostProbedBytes;
    opening->max_analyze_duration = kLongestProbe;
    opening->max_index_size = kMostIndexBytes;
    opening->max_streams = int(kMostStreams);
    // On failure the library frees the context and sets `opening` to null, so `context` must take
    // ownership only after this call.
    const bool opened = avformat_open_input(&opening, "", &format, nullptr) >= 0;
    Owned<AVFormatContext> context(opening);
    const bool understood = opened && avformat_find_stream_info(opening, nullptr) >= 0;
    io->seekable = AVIO_SEEKABLE_NORMAL;
    if (!understood || Failed(m_io.ReadFailure()))
        return false;
    // The old context is replaced only now, so a failed second attempt leaves it in use and
    // `m_lacksIndex` set for another try at the next seek.
    m_context = std::move(context);
    m_lacksIndex = !complete;
    return true;
}

std::optional<REFERENCE_TIME> Container::Duration() const
{
    return ToReferenceTime(m_context->duration, kFormatTimeBase);
}

void Container::Seek(REFERENCE_TIME position)
{
    if (m_untouched && position == 0)
        return;
    m_untouched = false;
    m_io.ForgetFailure();
    if (m_lacksIndex && m_io.IsComplete())
        ReadHeader(*m_context->iformat);
    const auto seek = [this](REFERENCE_TIME time, int flags) {
        // Stream -1 makes the library count in `AV_TIME_BASE`. With an origin of 10 s, position 2
        // s becomes 12,000,000.
        return av_seek_frame(m_context.get(), -1, MulDiv(AddTimes(time, m_origin), AV_TIME_BASE, kUnitsPerSecond),
                             flags) >= 0;
    };
    if (!seek(position, AVSEEK_FLAG_BACKWARD) && !seek(0, AVSEEK_FLAG_BACKWARD))
        seek(0, AVSEEK_FLAG_ANY);
}

HRESULT Container::Read(AVPacket& packet)
{
    m_untouched = false;
    av_packet_unref(&packet);
    const int result = av_read_frame(m_context.get(), &packet);
    // The transport's error comes before the library's result, which could otherwise pass for the
    // end of the file.
    RETURN_IF_FAILED(m_io.ReadFailure());
    return result < 0 ? S_FALSE : S_OK;
}

SampleProperties Container::PropertiesOf(const AVPacket& packet) const
{
    const AVStream& stream = *Streams()[packet.stream_index];
    const bool isVideo = stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    // Each kind falls back to its other time stamp when the preferred one is missing. With
    // neither, the sample gets no times.
    const bool useDecodingTime = isVideo ? packet.dts != AV_NOPTS_VALUE : packet.pts == AV_NOPTS_VALUE;

    SampleProperties properties{.syncPoint = (packet.flags & AV_PKT_FLAG_KEY) != 0};
    if (const auto time = ToReferenceTime(useDecodingTime ? packet.dts : packet.pts, stream.time_base)) {
        const REFERENCE_TIME start = SubtractTimes(*time, m_origin);
        const REFERENCE_TIME duration = ToReferenceTime(packet.duration, stream.time_base).value_or(0);
        // A duration of 0 or an unknown one becomes one unit, so that the stop lies after the
        // start.
        properties.SetTime(start, AddTimes(start, std::max<REFERENCE_TIME>(duration, 1)));
    }
    return properties;
}

} // namespace ffmpeg
