#pragma once

// FFmpeg's headers, and owners for its objects.

#include "platform/base/Time.h"
#include "platform/graph/MediaType.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct SwrContext;
struct SwsContext;

namespace ffmpeg {

struct Deleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    void operator()(SwrContext* context) const;
    void operator()(SwsContext* context) const;
};

template <class Object>
using Owned = std::unique_ptr<Object, Deleter>;

/// The unit of `REFERENCE_TIME`.
inline constexpr AVRational kReferenceTimeBase{1, kUnitsPerSecond};

/// Empty for `AV_NOPTS_VALUE`.
std::optional<REFERENCE_TIME> ToReferenceTime(int64_t time, AVRational base = kReferenceTimeBase);

/// The speakers of a mask that has that many bits, else the usual ones for the count. It needs no freeing.
AVChannelLayout ChannelLayoutOf(int channels, uint32_t mask);
/// 0 when a wave format cannot name the layout's speakers.
uint32_t ChannelMaskOf(const AVChannelLayout& layout);

/// No buffer of the libraries may be larger: a picture's plane of 7680 x 4320 samples of 16 bits fits, a length that
/// a damaged file makes up does not.
inline constexpr size_t kLargestAllocation = size_t(64) << 20;

/// Keeps the libraries from writing to standard error, and holds each of their allocations to `kLargestAllocation`.
/// To be called before using them.
void SilenceLog();

} // namespace ffmpeg
