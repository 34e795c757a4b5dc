#pragma once

// The canvas that the drawn slide transitions paint on: pictures drawn as perspective-textured quadrilaterals into a
// target of 32-bit pixels.

#include "pixmap/PixImage.h"
#include "pixmap/PixMipChain.h"

#include <cstdint>

class CTransitionCanvas {
public:
    /// Records the target and the pictures' size. `mode` is the filter of the drawing: 0 nearest, 1 bilinear,
    /// 2 trilinear, 3 trilinear bicubic. The target's first row in memory is the frame's top, y = -1.
    void Setup(int mode, uint32_t background, uint8_t* target, int targetStride, int targetWidth, int targetHeight,
               int sourceStride, int sourceWidth, int sourceHeight);
    /// Fills the target with the background.
    void Clear();
    /// Draws the picture into the quadrilateral of corners (x[i], y[i]) in the frame's -1..1 coordinates, in the order
    /// top left, top right, bottom left, bottom right. Mode -1 takes the whole picture; modes 1 and 0 take only the
    /// c leftmost or rightmost columns, c = |x[3] - x[2]| x width / depth, where c lies between 1 and width - 1.
    /// Corners that turn the picture's back to the viewer draw nothing.
    void WipeStep(int mode, float depth, const float x[4], const float y[4], const uint8_t* picture);
    /// Draws `count` columns of the picture from `first` into the quadrilateral.
    void CopyStrip(int first, int count, const float x[4], const float y[4], const uint8_t* picture);
    void Free();

    bool IsSetUp() const { return m_target.data != nullptr; }

private:
    /// Columns [u0, u1) of the picture into the corners.
    void Draw(float u0, float u1, const float x[4], const float y[4], const uint8_t* picture);
    /// Builds the mip chain of the picture unless the chain already holds it for the current mode.
    void Prepare(const PixImage& picture);

    int m_mode = 1;
    uint32_t m_background = 0;
    PixImage m_target;
    int m_sourceStride = 0;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    PixMipChain m_chain;
    int m_chainMode = -1; ///< The mode the chain was built for; -1 while it holds nothing.
};
