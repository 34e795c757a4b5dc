/*
 * Integer PCM is turned into floats and queued by channel until a whole encoder block is there,
 * then goes through libavcodec one block at a time. Encode may be called repeatedly with pieces of
 * differing sizes; Flush comes last, sends what still waits and drains the encoder. Both empty
 * m_units first, so the bytes of the units they hand out last only until the next call of either.
 */
#include "capture/AvAudioEncoder.h"

#include "capture/AvEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace {

// Little-endian samples scaled to -1 up to just under 1. 8-bit PCM is unsigned with silence at
// 128, so 0 gives -1.0; the wider sizes are signed.
float SampleAt(const uint8_t* bytes, int bytesPerSample)
{
    switch (bytesPerSample) {
    case 1:
        return float(int(bytes[0]) - 128) / 128.0f;
    case 2:
        return float(int16_t(bytes[0] | bytes[1] << 8)) / 32768.0f;
    case 3:
        // The three bytes fill the top of the 32-bit word so that their sign bit becomes its sign:
        // 00 00 80 gives -1.0.
        return float(int32_t(uint32_t(bytes[0]) << 8 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 24)) /
               2147483648.0f;
    default:
        return float(int32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24)) / 2147483648.0f;
    }
}

} // namespace

CAvAudioEncoder::CAvAudioEncoder(const char* codecName, int sampleRate, int channels, int bitsPerSample,
                                 int64_t bitRate)
    : m_channels(channels), m_bytesPerSample(bitsPerSample / 8), m_waiting(size_t(std::max(channels, 0)))
{
    // Returning here leaves m_context null, which IsOpen reports and on which Encode and Flush
    // return false.
    if (sampleRate <= 0 || channels <= 0 || m_bytesPerSample < 1 || m_bytesPerSample > 4)
        return;
    m_context = OpenAvEncoder(codecName, [&](AVCodecContext& context) {
        context.sample_rate = sampleRate;
        av_channel_layout_default(&context.ch_layout, channels);
        context.sample_fmt = AV_SAMPLE_FMT_FLTP;
        context.bit_rate = bitRate;
        context.time_base = {1, sampleRate};
    });
    if (!m_context)
        return;
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
}

CAvAudioEncoder::~CAvAudioEncoder()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
}

int CAvAudioEncoder::BlockFrames() const
{
    // An encoder that takes blocks of any length reports a frame size of 0.
    return m_context && m_context->frame_size > 0 ? m_context->frame_size : 1024;
}

ByteSpan CAvAudioEncoder::Configuration() const
{
    if (!m_context || !m_context->extradata)
        return {};
    return {m_context->extradata, size_t(m_context->extradata_size)};
}

bool CAvAudioEncoder::Receive(std::vector<EncodedUnit>& out)
{
    for (;;) {
        const int result = avcodec_receive_packet(m_context, m_packet);
        // EAGAIN means that the encoder wants more input, EOF that it is drained; neither is a
        // failure.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        // The bytes are copied because the packet is released below. A deque leaves its elements
        // in place as it grows, so units already handed out stay valid.
        Bytes& bytes = m_units.emplace_back(m_packet->data, m_packet->data + m_packet->size);
        out.push_back({.bytes = bytes, .keyFrame = true, .presentation = m_packet->pts, .decode = m_packet->dts});
        av_packet_unref(m_packet);
    }
}

bool CAvAudioEncoder::EncodeBlock(int frames, std::vector<EncodedUnit>& out)
{
    av_frame_unref(m_frame);
    m_frame->format = m_context->sample_fmt;
    m_frame->nb_samples = frames;
    m_frame->sample_rate = m_context->sample_rate;
    av_channel_layout_copy(&m_frame->ch_layout, &m_context->ch_layout);
    if (av_frame_get_buffer(m_frame, 0) < 0)
        return false;
    for (int channel = 0; channel < m_channels; ++channel) {
        std::vector<float>& waiting = m_waiting[size_t(channel)];
        std::copy_n(waiting.begin(), frames, reinterpret_cast<float*>(m_frame->extended_data[channel]));
        waiting.erase(waiting.begin(), waiting.begin() + frames);
    }
    // Times count sample frames, matching the time base of 1 / sampleRate.
    m_frame->pts = m_nextPts;
    m_nextPts += frames;
    return avcodec_send_frame(m_context, m_frame) >= 0 && Receive(out);
}

bool CAvAudioEncoder::Encode(ByteSpan pcm, std::vector<EncodedUnit>& out)
{
    m_units.clear();
    if (!m_context)
        return false;
    const size_t frameBytes = size_t(m_bytesPerSample) * size_t(m_channels);
    const size_t frames = pcm.size() / frameBytes;
    for (size_t i = 0; i < frames; ++i)
        for (int channel = 0; channel < m_channels; ++channel)
            m_waiting[size_t(channel)].push_back(
                SampleAt(pcm.data() + i * frameBytes + size_t(channel * m_bytesPerSample), m_bytesPerSample));
    const int block = BlockFrames();
    // With blocks of 1024, 1500 waiting frames send one block and leave 476.
    while (m_waiting[0].size() >= size_t(block))
        if (!EncodeBlock(block, out))
            return false;
    return true;
}

bool CAvAudioEncoder::Flush(std::vector<EncodedUnit>& out)
{
    m_units.clear();
    if (!m_context)
        return false;
    if (!m_waiting[0].empty()) {
        const bool small = (m_context->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
        const size_t block = size_t(BlockFrames());
        // Such an encoder needs a full last block, so silence fills it: 476 frames become 1024.
        if (!small)
            for (auto& waiting : m_waiting)
                waiting.resize(block, 0.0f);
        if (!EncodeBlock(int(m_waiting[0].size()), out))
            return false;
    }
    // A null frame starts the draining; after it the encoder accepts no more sound.
    return avcodec_send_frame(m_context, nullptr) >= 0 && Receive(out);
}
