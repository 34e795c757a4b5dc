#pragma once

// Perspective-correct textured triangles drawn from a mip chain into an "XRGB8888" image.

#include "pixmap/PixImage.h"

#include <cstdint>

/// A vertex in clip space, as clipping and set-up carry it.
struct PixVertex {
    float x, y, z, w;
    float colour[4]; ///< Carried through, read by no span routine.
    float u, v;      ///< In level-0 content pixels.
    int32_t outcode;
};

/// Outcode bits of a vertex outside the clip volume.
enum PixOutcode : int32_t {
    kPixBelowY = 1,
    kPixAboveY = 2,
    kPixBelowX = 4,
    kPixAboveX = 8,
    kPixBelowZ = 16,
    kPixAboveZ = 32,
};

/// An input vertex: x, y, z, u, v.
struct PixTexturedPoint {
    float x, y, z, u, v;
};

/// Draws `indexCount / 3` triangles through `matrix` (16 floats by rows, or null for none). Filter modes: 0 nearest,
/// 1 bilinear, 2 trilinear, 3 trilinear bicubic (levels built for bicubic sampling). False, with nothing drawn, for
/// a destination other than "XRGB8888", another mode, or no level.
bool PixDrawTriangles(const PixImage& destination, const PixImage* const* levels, int levelCount,
                      const PixTexturedPoint* vertices, int vertexCount, const int32_t* indices, int indexCount,
                      int filterMode, float lodBias, const float* matrix);

/// Per channel of bytes 0-2 a + (((b - a) t + 128) >> 8); byte 3 is 0.
uint32_t PixLerpRgb32(uint32_t a, uint32_t b, int t);
uint32_t PixSampleBilinear(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, int tx, int ty);
/// Four rows of four texels, weighted by the bicubic table's phases.
uint32_t PixSampleBicubic(const uint32_t* const rows[4], int phaseX, int phaseY);
/// Phase i holds the weights, in 1/16384, of the texels at -1, 0, 1 and 2 for a fraction i / 256 (A = -0.75).
const int32_t* PixBicubicPhase(int phase);

int32_t PixOutcodeOf(const PixVertex& vertex);
PixVertex PixLerpVertex(const PixVertex& a, const PixVertex& b, float t);
/// Clips a triangle against the planes of `planes` in clip space; the polygon's vertex count, 0 when dropped.
int PixClipTriangle(const PixVertex (&triangle)[3], int32_t planes, PixVertex (&polygon)[18]);
