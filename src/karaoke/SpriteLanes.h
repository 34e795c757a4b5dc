#pragma once

// Lays a sprite's coverage planes, each in its own paint, over a run of pixels of one row. Each pixel blends every
// layer in turn, so that one pixel is a long dependent chain; the vector families take several pixels at once, a pixel
// in each lane, with the plain routine's arithmetic to the bit.

#include <cstddef>
#include <cstdint>
#include <span>

enum class LaneFamily { Plain, Sse2, Avx2 };

/// The family that the processor and `MELODRA_CPU` allow.
LaneFamily DetectedLaneFamily();
/// The family that sprites are laid with: the detected one, unless another was chosen since.
LaneFamily SpriteLaneFamily();
/// Holds sprite laying to `family`, or to what the processor allows of it.
void SetSpriteLaneFamily(LaneFamily family);

/// Bytes that the vector families may read past the end of a plane.
constexpr size_t kLanePlanePadding = 16;

/// One plane as it is laid this time.
struct LaneLayer {
    /// The plane's first texel, inside its border.
    const uint8_t* plane;
    /// The paint's colour, 0 to 255 each.
    int blue, green, red;
    /// The paint's alpha, 0 to 65535, over the largest coverage, 65280, in 1/2^24.
    int64_t alpha;
    /// Sampled one pixel right and down, by the run's shift.
    bool shifted;
    /// The plane's bit in the run's squares.
    uint32_t bit = ~uint32_t(0);
};

/// A run of pixels of one row that all lie inside the triangle being filled, and where they sample the sprite.
struct LaneRun {
    /// The run's first pixel, four bytes (blue, green, red, alpha) a pixel.
    uint8_t* pixels = nullptr;
    int count = 0;
    /// The first pixel's texel position and its steps along the run, in 1/65536 of a texel.
    int64_t u = 0, v = 0, stepU = 0, stepV = 0;
    /// Added to a pixel's texel position for the shifted layers.
    int64_t shiftU = 0, shiftV = 0;
    bool shifts = false;
    /// The pixels are premultiplied colour and alpha, whose alpha the layers blend too; otherwise they are a
    /// picture's, whose alpha becomes 255 wherever anything is laid.
    bool layer = false;
    int width = 0, height = 0, stride = 0;
    /// Squares of `block` texels, a power of two, row by row, each with the bits of the planes that draw something in
    /// it; none when not known.
    const uint32_t* covered = nullptr;
    /// The same for the planes that cover every texel of a square wholly.
    const uint32_t* whole = nullptr;
    int block = 1, blocksAcross = 0;
    /// The same for each row of texels, `block` across; none when not known.
    const uint32_t* rowCovered = nullptr;
    const uint32_t* rowWhole = nullptr;
    /// What the layers alone decide, found once by KnowLayers for all the runs that lay them; found again for each
    /// run when not known.
    bool layersKnown = false;
    /// Whether the paints' alphas fit the vector families' arithmetic.
    bool layersFit = false;
    /// The bits of the planes of the layers that sample at the pixels' own places, and at the shifted ones.
    uint32_t plainBits = 0, shiftedBits = 0;
};

/// Notes in the run what the layers alone decide, for the runs that lay these layers to share.
void KnowLayers(LaneRun& run, std::span<const LaneLayer> layers);

/// Lays the layers over the run's pixels in `family`.
void ShadeRun(LaneFamily family, const LaneRun& run, std::span<const LaneLayer> layers);

/// A run of pixels of one row inside the triangle being filled, which takes a sprite's layers already laid over one
/// another: four bytes a texel, premultiplied blue, green, red and alpha, with the sprite's border.
struct FlatRun {
    uint8_t* pixels = nullptr;
    int count = 0;
    /// As in a LaneRun.
    int64_t u = 0, v = 0, stepU = 0, stepV = 0;
    /// The border's corner.
    const uint8_t* flat = nullptr;
    int width = 0, height = 0, stride = 0;
    bool layer = false;
    /// As in a LaneRun, with the bits of the planes that were laid over one another: where every one of them covers
    /// the squares about a group wholly or not at all, its texels are all the same.
    const uint32_t* covered = nullptr;
    const uint32_t* whole = nullptr;
    int block = 1, blocksAcross = 0;
    uint32_t planes = 0;
};

/// Lays the flattened sprite over the run's pixels in `family`.
void ShadeFlatRun(LaneFamily family, const FlatRun& run);
