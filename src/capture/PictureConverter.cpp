#include "capture/PictureConverter.h"

extern "C" {
#include <libswscale/swscale.h>
}

PictureConverter::PictureConverter(int width, int height) : m_width(width), m_height(height)
{
    m_context = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                               nullptr, nullptr);
    if (m_context) {
        // The matrix and range that the encoders state, said rather than left to the library's default.
        static_assert(kColours.matrix == AVCOL_SPC_SMPTE170M && !kColours.fullRange);
        const int* matrix = sws_getCoefficients(SWS_CS_SMPTE170M);
        constexpr int kFullRange = 1;
        constexpr int kLimitedRange = 0;
        // Brightness, contrast and saturation as they are, in the library's 16.16 fixed point.
        constexpr int kSameBrightness = 0;
        constexpr int kSameScale = 1 << 16;
        sws_setColorspaceDetails(m_context, matrix, kFullRange, matrix, kLimitedRange, kSameBrightness, kSameScale,
                                 kSameScale);
    }
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    // Rows are padded so that the converter's vector code may write whole blocks.
    m_strides[0] = (width + 63) & ~63;
    m_strides[1] = m_strides[2] = (chromaWidth + 63) & ~63;
    m_picture.assign(size_t(m_strides[0]) * size_t(height) + 2 * size_t(m_strides[1]) * size_t(chromaHeight) + 64, 0);
    m_planes[0] = m_picture.data();
    m_planes[1] = m_planes[0] + size_t(m_strides[0]) * size_t(height);
    m_planes[2] = m_planes[1] + size_t(m_strides[1]) * size_t(chromaHeight);
}

PictureConverter::~PictureConverter()
{
    sws_freeContext(m_context);
}

bool PictureConverter::Convert(ConstFrame frame)
{
    if (!m_context || frame.width != m_width || frame.height != m_height)
        return false;
    // The frame's last row in memory is the picture's top.
    const uint8_t* top = frame.Row(frame.height - 1);
    const uint8_t* const source[]{top};
    const int sourceStride[]{-frame.pitch};
    sws_scale(m_context, source, sourceStride, 0, m_height, m_planes, m_strides);
    return true;
}
