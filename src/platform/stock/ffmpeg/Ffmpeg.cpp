/*
 * Converts times and channel layouts between FFmpeg's forms and the program's, frees scaler and
 * resampler contexts, and sets the libraries' global limits once for the process.
 */
#include "platform/stock/ffmpeg/Ffmpeg.h"

#include <mutex>

extern "C" {
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ffmpeg {

void Deleter::operator()(SwrContext* context) const
{
    swr_free(&context);
}

void Deleter::operator()(SwsContext* context) const
{
    sws_freeContext(context);
}

std::optional<REFERENCE_TIME> ToReferenceTime(int64_t time, AVRational base)
{
    if (time == AV_NOPTS_VALUE)
        return std::nullopt;
    // In a base of 1/90000, a time of 180000 gives 20,000,000 units, or 2 s.
    return MulDiv(time, base.num * kUnitsPerSecond, base.den);
}

AVChannelLayout ChannelLayoutOf(int channels, uint32_t mask)
{
    AVChannelLayout layout{};
    // Mask 0x3 with 2 channels is used as it is; with 6 channels its bit count differs, so the
    // default layout is taken.
    if (std::popcount(mask) != channels || av_channel_layout_from_mask(&layout, mask) < 0)
        av_channel_layout_default(&layout, channels);
    return layout;
}

uint32_t ChannelMaskOf(const AVChannelLayout& layout)
{
    const bool fits = layout.order == AV_CHANNEL_ORDER_NATIVE && layout.u.mask < AV_CH_TOP_BACK_RIGHT * 2;
    return fits ? uint32_t(layout.u.mask) : 0;
}

void SilenceLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kLargestAllocation);
    });
}

} // namespace ffmpeg
