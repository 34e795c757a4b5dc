#include "capture/AvMuxer.h"

#include "platform/stock/ffmpeg/Ffmpeg.h"

#include "capture/RecordTexts.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <numeric>

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
/// Room kept for what the close writes besides the index, and for a packet's own framing.
constexpr int64_t kClosingBytes = 64 * 1024;
constexpr int64_t kFramingBytes = 64;
/// The index that the close writes grows by at most this much with each packet.
constexpr int64_t kIndexBytesPerPacket = 16;

int WritePacket(void* opaque, uint8_t* data, int size)
{
    auto& file = *static_cast<RecordingFile*>(opaque);
    return file.Write({data, size_t(size)}) ? size : AVERROR(EIO);
}

/// What libavformat says of one of its results, in its own words.
QString ErrorText(int result)
{
    char text[AV_ERROR_MAX_STRING_SIZE]{};
    av_strerror(result, text, sizeof text);
    return QString::fromUtf8(text);
}

int64_t SeekFile(void* opaque, int64_t offset, int whence)
{
    auto& file = *static_cast<RecordingFile*>(opaque);
    if (whence == AVSEEK_SIZE)
        return -1;
    const int64_t target = (whence & ~AVSEEK_FORCE) == SEEK_CUR ? file.Position() + offset : offset;
    return (whence & ~AVSEEK_FORCE) != SEEK_END && file.Seek(target) ? target : AVERROR(EIO);
}

} // namespace

AvMuxer::AvMuxer(const char* formatName, const QString& path)
    : m_path(path), m_file(std::make_unique<RecordingFile>(path))
{
    ffmpeg::SilenceLog();
    if (m_file->Failure()) {
        m_failure = m_file->Failure();
        return;
    }
    if (const int result = avformat_alloc_output_context2(&m_context, nullptr, formatName, nullptr);
        result < 0 || !m_context) {
        Check(result < 0 ? result : AVERROR_MUXER_NOT_FOUND);
        return;
    }
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer)
        m_io = avio_alloc_context(buffer, kIoBufferBytes, 1, m_file.get(), nullptr, WritePacket, SeekFile);
    m_packet = av_packet_alloc();
    if (!m_io || !m_packet) {
        if (!m_io)
            av_free(buffer);
        Check(AVERROR(ENOMEM));
        return;
    }
    m_context->pb = m_io;
    m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
}

AvMuxer::~AvMuxer()
{
    Finish();
    av_packet_free(&m_packet);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    avformat_free_context(m_context);
}

bool AvMuxer::Check(int result)
{
    if (result >= 0 && !m_file->Failed())
        return true;
    // A failure before the header is written is one of the start: nothing was recorded.
    if (!m_failure)
        m_failure = m_file->Failure().value_or(
            Tr(m_begun ? kWriteFailedText : kCannotWriteRecordingText).arg(m_path, ErrorText(result)));
    return false;
}

void AvMuxer::SetTag(const char* key, const char* value)
{
    if (m_context && !m_begun)
        av_dict_set(&m_context->metadata, key, value, 0);
}

int AvMuxer::AddStream(const Stream& description, bool video)
{
    if (!m_context || m_begun)
        return -1;
    AVStream* stream = avformat_new_stream(m_context, nullptr);
    if (!stream) {
        Check(AVERROR(ENOMEM));
        return -1;
    }
    AVCodecParameters& codec = *stream->codecpar;
    codec.codec_type = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    codec.codec_id = AVCodecID(description.codecId);
    codec.codec_tag = description.codecTag;
    codec.bit_rate = description.bitRate;
    codec.bits_per_coded_sample = description.bitsPerCodedSample;
    if (video) {
        codec.width = description.width;
        codec.height = description.height;
        codec.format = AV_PIX_FMT_YUV420P;
        stream->avg_frame_rate = {description.timeBase, 1};
    } else {
        codec.sample_rate = description.sampleRate;
        av_channel_layout_default(&codec.ch_layout, description.channels);
        codec.block_align = description.blockAlign;
        codec.frame_size = description.frameSize;
    }
    if (!description.extradata.empty()) {
        codec.extradata =
            static_cast<uint8_t*>(av_mallocz(description.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!codec.extradata) {
            Check(AVERROR(ENOMEM));
            return -1;
        }
        std::copy(description.extradata.begin(), description.extradata.end(), codec.extradata);
        codec.extradata_size = int(description.extradata.size());
    }
    stream->time_base = {1, description.timeBase};
    m_timeBases.push_back(description.timeBase);
    m_lastBytes.push_back(0);
    return stream->index;
}

bool AvMuxer::Begin()
{
    if (!m_context || m_failure)
        return false;
    if (!m_file->Reserve(kClosingBytes))
        return Check(AVERROR(ENOSPC));
    m_begun = Check(avformat_write_header(m_context, nullptr));
    if (m_begun) {
        avio_flush(m_io);
        m_file->MarkWhole();
        // The header is accepted: only now does the recording take the place of a file that was there.
        m_begun = m_file->Commit();
        Check(0);
    }
    return m_begun;
}

bool AvMuxer::Write(int stream, const EncodedUnit& unit, int64_t duration, bool interleave)
{
    if (!m_begun || m_finished || m_failure || stream < 0)
        return false;
    // Each packet comes with the room for what the writer still holds (about one packet of each stream, for the
    // interleaving) and for closing the file after it, so that a full disk still leaves a finished file.
    m_lastBytes[size_t(stream)] = int64_t(unit.bytes.size()) + kFramingBytes;
    ++m_packets;
    const int64_t held = std::accumulate(m_lastBytes.begin(), m_lastBytes.end(), int64_t(0));
    if (!m_file->Reserve(held + kClosingBytes + kIndexBytesPerPacket * m_packets))
        return Check(AVERROR(ENOSPC));
    av_packet_unref(m_packet);
    if (av_new_packet(m_packet, int(unit.bytes.size())) < 0)
        return Check(AVERROR(ENOMEM));
    std::copy(unit.bytes.begin(), unit.bytes.end(), m_packet->data);
    m_packet->stream_index = stream;
    m_packet->pts = unit.presentation;
    m_packet->dts = unit.decode;
    m_packet->duration = duration;
    if (unit.keyFrame)
        m_packet->flags |= AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(m_packet, {1, m_timeBases[size_t(stream)]}, m_context->streams[stream]->time_base);
    const int result =
        interleave ? av_interleaved_write_frame(m_context, m_packet) : av_write_frame(m_context, m_packet);
    if (result >= 0) {
        avio_flush(m_io);
        m_file->MarkWhole();
    }
    return Check(result);
}

bool AvMuxer::Finish()
{
    if (!m_begun || std::exchange(m_finished, true))
        return !m_failure;
    m_file->BeginClosing();
    if (m_failure) {
        // What the writer holds of a packet cut short is dropped; the file ends at the last whole one, where the
        // writer goes on to close it.
        m_io->buf_ptr = m_io->buf_ptr_max = m_io->buffer;
        m_io->error = 0;
        avio_seek(m_io, m_file->Position(), SEEK_SET);
    }
    Check(av_write_trailer(m_context));
    if (m_io)
        avio_flush(m_io);
    m_file->Close();
    Check(0);
    return !m_failure;
}
