#pragma once

// Each reader is given the bits after the start code, or after an extension's identifier. Those that can fail do so
// for a missing marker bit, a forbidden value or too few bytes.

#include "filters/decoders/mpeg2/Records.h"
#include "platform/base/BitReader.h"

namespace mpeg2 {

/// A sequence header with its extensions.
struct SequenceHeaders {
    Sequence sequence;
    ColourDescription colour;
    QuantiserMatrices matrices;
};

/// A picture header with its extensions.
struct PictureHeaders {
    Picture picture;
    PictureCoding coding;
};

std::optional<SequenceHeaders> ReadSequenceHeader(BitReader& in);
[[nodiscard]] bool ReadSequenceExtension(BitReader& in, Sequence& sequence);
[[nodiscard]] bool ReadSequenceDisplayExtension(BitReader& in, SequenceHeaders& headers);

std::optional<Gop> ReadGopHeader(BitReader& in);

std::optional<PictureHeaders> ReadPictureHeader(BitReader& in);
[[nodiscard]] bool ReadPictureCodingExtension(BitReader& in, const Sequence& sequence, PictureHeaders& headers);
[[nodiscard]] bool ReadPictureDisplayExtension(BitReader& in, const Sequence& sequence, Picture& picture);
/// Leaves `matrices` alone when it fails.
[[nodiscard]] bool ReadQuantMatrixExtension(BitReader& in, QuantiserMatrices& matrices);

} // namespace mpeg2
