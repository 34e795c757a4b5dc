#pragma once

#include "content/frames/Frame.h"

struct SwsContext;

/// Turns 32-bit bottom-up frames of one size into planar 4:2:0 pictures, as encoders take them.
class PictureConverter {
public:
    PictureConverter(int width, int height);
    PictureConverter(const PictureConverter&) = delete;
    ~PictureConverter();

    /// False for a frame of another size.
    bool Convert(ConstFrame frame);
    uint8_t* Plane(int index) { return m_planes[index]; }
    int Stride(int index) const { return m_strides[index]; }

private:
    int m_width;
    int m_height;
    SwsContext* m_context = nullptr;
    Bytes m_picture;
    uint8_t* m_planes[3]{};
    int m_strides[3]{};
};
