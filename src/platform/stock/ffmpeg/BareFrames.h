#pragma once

// Matroska stores WavPack and TTA without the headers of their own files, which the library's decoders need.

#include "platform/base/Bytes.h"
#include "platform/graph/FormatBlocks.h"

namespace ffmpeg {

/// The blocks of a WavPack frame, each behind its header; empty when the frame is damaged. `privateData` names the
/// version. A frame that has its headers stays as it is.
Bytes WithWavPackHeaders(ByteSpan frame, ByteSpan privateData);

/// The header of a TTA stream whose last frame holds that many samples of each channel; 0 for a whole frame.
Bytes TtaHeader(const WAVEFORMATEX& wave, uint32_t lastFrameLength);

/// How many samples of each channel a TTA frame holds, when that is fewer than a whole frame's. Nothing but the
/// frame's own codes says so exactly.
std::optional<uint32_t> ShortTtaFrameLength(ByteSpan frame, const WAVEFORMATEX& wave);

} // namespace ffmpeg
