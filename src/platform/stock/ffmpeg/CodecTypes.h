#pragma once

// Media types and FFmpeg's descriptions of streams, each made from the other.

#include "platform/stock/ffmpeg/Ffmpeg.h"

#include <functional>

namespace ffmpeg {

/// The type of an audio or video stream; empty for other kinds. A codec without a four-character code or wave format
/// tag gets a subtype that only `CodecParametersOf` knows, and so do raw pictures and all PCM but little-endian
/// integers.
std::optional<CMediaType> MediaTypeOf(const AVStream& stream);

/// What a decoder needs to know, with the codec's private data in the form that FFmpeg expects. Null when the type
/// names no codec or lacks its format block.
Owned<AVCodecParameters> CodecParametersOf(const CMediaType& type);

/// An open decoder whose times are `REFERENCE_TIME`s, or null. `configure` may set options before it opens.
Owned<AVCodecContext> OpenDecoder(const AVCodecParameters& parameters,
                                  const std::function<void(AVCodecContext&)>& configure = {});

} // namespace ffmpeg
