/*
 * Converts 32-bit pictures to YUV 4:2:0 and passes them through a libavcodec encoder, with one
 * send and one receive for each `Encode`. If the constructor leaves the context null, `Encode` and
 * `Drain` return nothing. `Drain` is meant to be called repeatedly after the last picture; its
 * first call ends the input, and `Encode` refuses frames from then on.
 */
#include "capture/AvVideoEncoder.h"

#include "capture/AvEncoder.h"

#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
}

CAvVideoEncoder::CAvVideoEncoder(const char* codecName, int width, int height, int frameRate, int64_t bitRate)
    : m_converter(width, height)
{
    if (width <= 0 || height <= 0)
        return;
    const int rate = std::max(frameRate, 1);
    m_context = OpenAvEncoder(codecName, [&](AVCodecContext& context) {
        context.width = width;
        context.height = height;
        context.pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame, so `Encode` can use its index as the pts unchanged: at 25 frames
        // a second, index 50 is shown at two seconds.
        context.time_base = {1, rate};
        context.framerate = {rate, 1};
        context.bit_rate = bitRate;
        context.gop_size = rate * 8;
        context.thread_count = 1;
        // Motion JPEG takes the limited range of the converter's pictures only so.
        if (std::string_view(codecName) == "mjpeg")
            context.strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    });
    if (!m_context)
        return;
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = width;
    m_frame->height = height;
}

CAvVideoEncoder::~CAvVideoEncoder()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_context);
}

std::optional<EncodedUnit> CAvVideoEncoder::Receive()
{
    const int result = avcodec_receive_packet(m_context, m_packet);
    // The encoder wants more input first, which is no failure, so the unit is empty; errors and
    // the end of the stream give nothing.
    if (result == AVERROR(EAGAIN))
        return EncodedUnit{};
    if (result < 0)
        return std::nullopt;
    // Copied before the unref below, which may free the packet's data.
    m_output.assign(m_packet->data, m_packet->data + m_packet->size);
    EncodedUnit unit{.bytes = m_output,
                     .keyFrame = (m_packet->flags & AV_PKT_FLAG_KEY) != 0,
                     .presentation = m_packet->pts,
                     .decode = m_packet->dts};
    av_packet_unref(m_packet);
    return unit;
}

std::optional<EncodedUnit> CAvVideoEncoder::Encode(ConstFrame frame, int64_t index)
{
    if (!m_context || m_draining || !m_converter.Convert(frame))
        return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        m_frame->data[i] = m_converter.Plane(i);
        m_frame->linesize[i] = m_converter.Stride(i);
    }
    m_frame->pts = index;
    if (avcodec_send_frame(m_context, m_frame) < 0)
        return std::nullopt;
    return Receive();
}

std::optional<EncodedUnit> CAvVideoEncoder::Drain()
{
    if (!m_context)
        return std::nullopt;
    if (!m_draining) {
        m_draining = true;
        avcodec_send_frame(m_context, nullptr);
    }
    std::optional<EncodedUnit> unit = Receive();
    // An empty unit ends the draining too, so a caller can loop until nothing comes.
    if (!unit || unit->bytes.empty())
        return std::nullopt;
    return unit;
}
