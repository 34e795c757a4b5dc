/*
 * Finds an encoder by name, lets the caller fill in its context and opens it; the caller then owns
 * the context.
 */
#include "capture/AvEncoder.h"

#include "platform/stock/ffmpeg/Ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

AVCodecContext* OpenAvEncoder(const char* name, const std::function<void(AVCodecContext&)>& configure)
{
    ffmpeg::SilenceLog();
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    configure(*context);
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The free also nulls `context`, so a failed open returns null.
    if (avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}
