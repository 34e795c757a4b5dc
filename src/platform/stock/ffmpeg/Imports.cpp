// FFmpeg's functions that the program calls, each calling the library's own, which is opened at the first call into
// it. Most runs of the tools and many of the player split our own formats and never call FFmpeg, whose libraries
// bring well over a hundred others that took half of a short run's start. A function that the program comes to call
// is added here, or the program does not link.

#include "platform/base/DeferredLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// The number in the file name comes from the headers this is compiled with: `AV_STRINGIFY` expands
// the macro before quoting it, so a major version of 59 would give libavutil.so.59. The program
// reads and writes fields of structures such as `AVFrame` and `AVChannelLayout` directly, and
// their layout may change between major versions, so a library of another major must not be opened
// in its place. `constinit` has the object set up before any code runs, so its state does not
// depend on the order in which static objects are initialised, and a constructor that could not
// run at compile time would not compile.
constinit DeferredLibrary avutil{"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)};
// Every FFmpeg library counts its own major version, so this name has to come from this library's
// macro and not from avutil's. The packet functions go through this object although their prefix
// resembles that of the frame functions: packets belong to libavcodec, frames to libavutil.
// libavcodec is itself linked against libavutil, and the loader shares one copy between them when
// the names agree. That is why a frame allocated through `avutil` can be filled by
// `avcodec_receive_frame`, and why the allocation limit that `SilenceLog` sets through `avutil`
// holds for decoders too.
constinit DeferredLibrary avcodec{"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)};
// libavformat is linked against libavcodec and libavutil, so opening it has the loader bring in
// those two as well. In `Container::Open` the first calls, `av_log_set_level` and `av_max_alloc`
// in `SilenceLog` and then `av_malloc` for the read buffer, go to `avutil`, and
// `avio_alloc_context` is the first to come here. The limit is therefore in place before
// libavformat allocates anything for that container. The read and seek callbacks passed to it are
// plain function pointers, so the library calls back into the program directly and they need no
// entry below.
constinit DeferredLibrary avformat{"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
// `SwrContext` is only declared in the program's own header, so its users pass the pointer along
// and leave creation, setup and freeing to the functions forwarded here. An `Owned<SwrContext>`
// that is empty does not reach this library when it is destroyed, because `std::unique_ptr` calls
// its deleter only for a pointer that is not null. The layouts that `swr_alloc_set_opts2` takes
// are libavutil's type, so the majors of both libraries must come from the same set of headers, as
// they do here.
constinit DeferredLibrary swresample{"libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)};
// `PictureConverter::Convert` comes here for `sws_getContext` when the formats or sizes change and
// for `sws_scale` with each picture; `Deleter` comes here for `sws_freeContext`. Describing a
// picture does not: `PictureFormat` takes the sizes and planes of its YUV layouts from libavutil's
// image functions and works out those of RGB itself, so media types can be offered and compared
// without this library. `Convert` calls `SilenceLog` before it makes a scaler, so the limit on
// allocations is set before libswscale asks for memory.
constinit DeferredLibrary swscale{"libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)};

} // namespace

// The arguments are the library object, the function's name, its parameters with their types, and
// the names to pass on. The parameter list must repeat the header's types in the header's order,
// so that it stands for the very function the callers see; the names are free. The last list must
// keep that order too: the compiler would not notice width and height exchanged in
// `av_image_get_buffer_size`, as both are int. The parentheses keep the commas of a list within
// one macro argument, and a function without parameters needs two empty pairs. A variadic function
// cannot be forwarded by such a list.
DEFERRED_FUNCTION(avutil, av_channel_layout_copy, (AVChannelLayout * dst, const AVChannelLayout* src), (dst, src))
DEFERRED_FUNCTION(avutil, av_channel_layout_default, (AVChannelLayout * layout, int channels), (layout, channels))
DEFERRED_FUNCTION(avutil, av_channel_layout_from_mask, (AVChannelLayout * layout, uint64_t mask), (layout, mask))
DEFERRED_FUNCTION(avutil, av_dict_free, (AVDictionary * *dictionary), (dictionary))
DEFERRED_FUNCTION(avutil, av_dict_get,
                  (const AVDictionary* dictionary, const char* key, const AVDictionaryEntry* previous, int flags),
                  (dictionary, key, previous, flags))
DEFERRED_FUNCTION(avutil, av_dict_set, (AVDictionary * *dictionary, const char* key, const char* value, int flags),
                  (dictionary, key, value, flags))
DEFERRED_FUNCTION(avutil, av_frame_alloc, (), ())
DEFERRED_FUNCTION(avutil, av_frame_free, (AVFrame * *frame), (frame))
DEFERRED_FUNCTION(avutil, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
DEFERRED_FUNCTION(avutil, av_frame_unref, (AVFrame * frame), (frame))
DEFERRED_FUNCTION(avutil, av_free, (void* pointer), (pointer))
DEFERRED_FUNCTION(avutil, av_freep, (void* pointer), (pointer))
DEFERRED_FUNCTION(avutil, av_get_bytes_per_sample, (AVSampleFormat format), (format))
DEFERRED_FUNCTION(avutil, av_get_packed_sample_fmt, (AVSampleFormat format), (format))
DEFERRED_FUNCTION(avutil, av_image_fill_arrays,
                  (uint8_t * data[4], int lineSizes[4], const uint8_t* source, AVPixelFormat format, int width,
                   int height, int align),
                  (data, lineSizes, source, format, width, height, align))
DEFERRED_FUNCTION(avutil, av_image_get_buffer_size, (AVPixelFormat format, int width, int height, int align),
                  (format, width, height, align))
DEFERRED_FUNCTION(avutil, av_log_set_level, (int level), (level))
DEFERRED_FUNCTION(avutil, av_malloc, (size_t size), (size))
DEFERRED_FUNCTION(avutil, av_mallocz, (size_t size), (size))
DEFERRED_FUNCTION(avutil, av_max_alloc, (size_t largest), (largest))
DEFERRED_FUNCTION(avutil, av_opt_set_double, (void* object, const char* name, double value, int flags),
                  (object, name, value, flags))
DEFERRED_FUNCTION(avutil, av_opt_set_sample_fmt, (void* object, const char* name, AVSampleFormat format, int flags),
                  (object, name, format, flags))
DEFERRED_FUNCTION(avutil, av_reduce, (int* numerator, int* denominator, int64_t num, int64_t den, int64_t largest),
                  (numerator, denominator, num, den, largest))
DEFERRED_FUNCTION(avutil, av_rescale_q, (int64_t value, AVRational from, AVRational to), (value, from, to))
DEFERRED_FUNCTION(avutil, av_rescale_q_rnd, (int64_t value, AVRational from, AVRational to, AVRounding rounding),
                  (value, from, to, rounding))
DEFERRED_FUNCTION(avutil, av_sample_fmt_is_planar, (AVSampleFormat format), (format))
DEFERRED_FUNCTION(avutil, av_strerror, (int error, char* text, size_t size), (error, text, size))

DEFERRED_FUNCTION(avcodec, av_get_exact_bits_per_sample, (AVCodecID codec), (codec))
DEFERRED_FUNCTION(avcodec, av_get_pcm_codec, (AVSampleFormat format, int bigEndian), (format, bigEndian))
DEFERRED_FUNCTION(avcodec, av_new_packet, (AVPacket * packet, int size), (packet, size))
DEFERRED_FUNCTION(avcodec, av_packet_alloc, (), ())
DEFERRED_FUNCTION(avcodec, av_packet_free, (AVPacket * *packet), (packet))
DEFERRED_FUNCTION(avcodec, av_packet_new_side_data, (AVPacket * packet, AVPacketSideDataType type, size_t size),
                  (packet, type, size))
DEFERRED_FUNCTION(avcodec, av_packet_rescale_ts, (AVPacket * packet, AVRational from, AVRational to),
                  (packet, from, to))
DEFERRED_FUNCTION(avcodec, av_packet_unref, (AVPacket * packet), (packet))
DEFERRED_FUNCTION(avcodec, avcodec_alloc_context3, (const AVCodec* codec), (codec))
DEFERRED_FUNCTION(avcodec, avcodec_decode_subtitle2,
                  (AVCodecContext * context, AVSubtitle* subtitle, int* gotSubtitle, AVPacket* packet),
                  (context, subtitle, gotSubtitle, packet))
DEFERRED_FUNCTION(avcodec, avcodec_find_decoder, (AVCodecID codec), (codec))
DEFERRED_FUNCTION(avcodec, avcodec_find_encoder_by_name, (const char* name), (name))
DEFERRED_FUNCTION(avcodec, avcodec_flush_buffers, (AVCodecContext * context), (context))
DEFERRED_FUNCTION(avcodec, avcodec_free_context, (AVCodecContext * *context), (context))
DEFERRED_FUNCTION(avcodec, avcodec_get_type, (AVCodecID codec), (codec))
DEFERRED_FUNCTION(avcodec, avcodec_open2, (AVCodecContext * context, const AVCodec* codec, AVDictionary** options),
                  (context, codec, options))
DEFERRED_FUNCTION(avcodec, avcodec_parameters_alloc, (), ())
DEFERRED_FUNCTION(avcodec, avcodec_parameters_free, (AVCodecParameters * *parameters), (parameters))
DEFERRED_FUNCTION(avcodec, avcodec_parameters_to_context,
                  (AVCodecContext * context, const AVCodecParameters* parameters), (context, parameters))
DEFERRED_FUNCTION(avcodec, avcodec_receive_frame, (AVCodecContext * context, AVFrame* frame), (context, frame))
DEFERRED_FUNCTION(avcodec, avcodec_receive_packet, (AVCodecContext * context, AVPacket* packet), (context, packet))
DEFERRED_FUNCTION(avcodec, avcodec_send_frame, (AVCodecContext * context, const AVFrame* frame), (context, frame))
DEFERRED_FUNCTION(avcodec, avcodec_send_packet, (AVCodecContext * context, const AVPacket* packet), (context, packet))
DEFERRED_FUNCTION(avcodec, avsubtitle_free, (AVSubtitle * subtitle), (subtitle))

DEFERRED_FUNCTION(avformat, av_codec_get_id, (const AVCodecTag* const* tags, unsigned int tag), (tags, tag))
DEFERRED_FUNCTION(avformat, av_codec_get_tag, (const AVCodecTag* const* tags, AVCodecID codec), (tags, codec))
DEFERRED_FUNCTION(avformat, av_interleaved_write_frame, (AVFormatContext * context, AVPacket* packet),
                  (context, packet))
DEFERRED_FUNCTION(avformat, av_probe_input_buffer2,
                  (AVIOContext * io, const AVInputFormat** format, const char* url, void* logContext,
                   unsigned int offset, unsigned int largest),
                  (io, format, url, logContext, offset, largest))
DEFERRED_FUNCTION(avformat, av_read_frame, (AVFormatContext * context, AVPacket* packet), (context, packet))
DEFERRED_FUNCTION(avformat, av_seek_frame, (AVFormatContext * context, int stream, int64_t time, int flags),
                  (context, stream, time, flags))
DEFERRED_FUNCTION(avformat, av_write_frame, (AVFormatContext * context, AVPacket* packet), (context, packet))
DEFERRED_FUNCTION(avformat, av_write_trailer, (AVFormatContext * context), (context))
DEFERRED_FUNCTION(avformat, avformat_alloc_context, (), ())
DEFERRED_FUNCTION(avformat, avformat_alloc_output_context2,
                  (AVFormatContext * *context, const AVOutputFormat* format, const char* formatName,
                   const char* fileName),
                  (context, format, formatName, fileName))
DEFERRED_FUNCTION(avformat, avformat_close_input, (AVFormatContext * *context), (context))
DEFERRED_FUNCTION(avformat, avformat_find_stream_info, (AVFormatContext * context, AVDictionary** options),
                  (context, options))
DEFERRED_FUNCTION(avformat, avformat_free_context, (AVFormatContext * context), (context))
DEFERRED_FUNCTION(avformat, avformat_get_mov_audio_tags, (), ())
DEFERRED_FUNCTION(avformat, avformat_get_mov_video_tags, (), ())
DEFERRED_FUNCTION(avformat, avformat_get_riff_audio_tags, (), ())
DEFERRED_FUNCTION(avformat, avformat_get_riff_video_tags, (), ())
DEFERRED_FUNCTION(avformat, avformat_new_stream, (AVFormatContext * context, const AVCodec* codec), (context, codec))
DEFERRED_FUNCTION(avformat, avformat_open_input,
                  (AVFormatContext * *context, const char* url, const AVInputFormat* format, AVDictionary** options),
                  (context, url, format, options))
DEFERRED_FUNCTION(avformat, avformat_write_header, (AVFormatContext * context, AVDictionary** options),
                  (context, options))
DEFERRED_FUNCTION(avformat, avio_alloc_context,
                  (unsigned char* buffer, int size, int writing, void* opaque, int (*read)(void*, uint8_t*, int),
                   int (*write)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int)),
                  (buffer, size, writing, opaque, read, write, seek))
DEFERRED_FUNCTION(avformat, avio_close, (AVIOContext * io), (io))
DEFERRED_FUNCTION(avformat, avio_context_free, (AVIOContext * *io), (io))
DEFERRED_FUNCTION(avformat, avio_flush, (AVIOContext * io), (io))
DEFERRED_FUNCTION(avformat, avio_open2,
                  (AVIOContext * *io, const char* url, int flags, const AVIOInterruptCB* interrupt,
                   AVDictionary** options),
                  (io, url, flags, interrupt, options))
DEFERRED_FUNCTION(avformat, avio_read_partial, (AVIOContext * io, unsigned char* buffer, int size), (io, buffer, size))
DEFERRED_FUNCTION(avformat, avio_seek, (AVIOContext * io, int64_t offset, int whence), (io, offset, whence))
DEFERRED_FUNCTION(avformat, avio_size, (AVIOContext * io), (io))

DEFERRED_FUNCTION(swresample, swr_alloc_set_opts2,
                  (SwrContext * *context, AVChannelLayout* outLayout, AVSampleFormat outFormat, int outRate,
                   AVChannelLayout* inLayout, AVSampleFormat inFormat, int inRate, int logOffset, void* logContext),
                  (context, outLayout, outFormat, outRate, inLayout, inFormat, inRate, logOffset, logContext))
DEFERRED_FUNCTION(swresample, swr_close, (SwrContext * context), (context))
DEFERRED_FUNCTION(swresample, swr_convert,
                  (SwrContext * context, uint8_t** out, int outCount, const uint8_t** in, int inCount),
                  (context, out, outCount, in, inCount))
DEFERRED_FUNCTION(swresample, swr_free, (SwrContext * *context), (context))
DEFERRED_FUNCTION(swresample, swr_get_out_samples, (SwrContext * context, int inSamples), (context, inSamples))
DEFERRED_FUNCTION(swresample, swr_init, (SwrContext * context), (context))
DEFERRED_FUNCTION(swresample, swr_set_matrix, (SwrContext * context, const double* matrix, int stride),
                  (context, matrix, stride))

DEFERRED_FUNCTION(swscale, sws_freeContext, (SwsContext * context), (context))
DEFERRED_FUNCTION(swscale, sws_getCoefficients, (int colourSpace), (colourSpace))
DEFERRED_FUNCTION(swscale, sws_getContext,
                  (int sourceWidth, int sourceHeight, AVPixelFormat sourceFormat, int width, int height,
                   AVPixelFormat format, int flags, SwsFilter* sourceFilter, SwsFilter* filter,
                   const double* parameters),
                  (sourceWidth, sourceHeight, sourceFormat, width, height, format, flags, sourceFilter, filter,
                   parameters))
DEFERRED_FUNCTION(swscale, sws_scale,
                  (SwsContext * context, const uint8_t* const source[], const int sourceStrides[], int sliceTop,
                   int sliceHeight, uint8_t* const target[], const int targetStrides[]),
                  (context, source, sourceStrides, sliceTop, sliceHeight, target, targetStrides))
DEFERRED_FUNCTION(swscale, sws_setColorspaceDetails,
                  (SwsContext * context, const int inverseTable[4], int sourceRange, const int table[4], int range,
                   int brightness, int contrast, int saturation),
                  (context, inverseTable, sourceRange, table, range, brightness, contrast, saturation))
