#pragma once

#include "content/frames/Frame.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

/// Turns 32-bit bottom-up frames of one size into planar 4:2:0 pictures, as encoders take them.
class PictureConverter {
public:
    /// What its pictures' colours mean, as a stream that can say so states it: those of standard definition at
    /// limited range, whatever the size. Streams that cannot say so (Xvid, Windows Media) leave players to guess, and
    /// some guess high definition's colours for a large picture.
    struct Colours {
        AVColorPrimaries primaries;
        AVColorTransferCharacteristic transfer;
        AVColorSpace matrix;
        bool fullRange;
    };
    static constexpr Colours kColours{AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M, AVCOL_SPC_SMPTE170M, false};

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
