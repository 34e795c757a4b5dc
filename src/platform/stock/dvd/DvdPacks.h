#pragma once

// The 2048-byte packs of a DVD's program stream, told apart by what they carry, and the sub-picture palette and
// button highlight in the form that the decoders take them. Nothing here trusts the disc: a pack that is cut short
// or malformed is `DvdPackKind::Other`.

#include "platform/base/Bytes.h"
#include "platform/graph/PropertySets.h"

#include <cstdint>
#include <optional>

inline constexpr size_t kDvdPackSize = 2048;
inline constexpr int64_t kDvdTicksPerSecond = 90000;

enum class DvdPackKind {
    Navigation, ///< Presentation and search data; nothing is delivered from it.
    Video,
    Ac3,
    Dts,
    Lpcm,
    Mpeg, ///< MPEG-1 or MPEG-2 audio.
    Subpicture,
    Other, ///< Padding, streams a DVD does not have, and damaged packs.
};

struct DvdPack {
    DvdPackKind kind = DvdPackKind::Other;
    /// The audio stream (0-7) or sub-picture stream (0-31) as the pack numbers it; 0 for video.
    int substream = 0;
    std::optional<int64_t> pts; ///< 90 kHz, 33 bits.
    bool scrambled = false;     ///< Its payload is encrypted.
};

/// What one pack holds. `pack` may be shorter than `kDvdPackSize` only when damaged.
DvdPack SplitDvdPack(ByteSpan pack);

/// The colour table of a program chain, 0x00YYCrCb each, as libdvdnav hands it over.
AM_PROPERTY_SPPAL DvdPaletteOf(std::span<const uint32_t, 16> clut);

struct DvdButtonArea {
    int left = 0;
    int top = 0;
    int right = 0; ///< Inclusive, as the disc gives it.
    int bottom = 0;
    /// Emphasis 2, emphasis 1, pattern and background colours in the high 16 bits, their contrasts in the low.
    uint32_t colours = 0;
};

/// The highlight that a decoder draws over the sub-picture shown at `startTicks` (stream time, 90 kHz). An area
/// with its corners the wrong way round, or outside a picture of `width` x `height`, is clipped to it, and one that
/// is empty then gives no highlight (HLISS 0).
AM_PROPERTY_SPHLI DvdHighlightOf(const DvdButtonArea& area, uint32_t startTicks, int width, int height);
