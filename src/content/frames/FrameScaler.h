#pragma once

#include "content/frames/Frame.h"

#include <functional>

/// Turns the pictures of cameras and screens into 32-bit frames of one size, stretching them to it.
///
/// A source is laid out as a media sample is: RGB bottom-up with padded rows, YUV top-down. A converter answers false,
/// and writes nothing, when a buffer is too short or a size is impossible for the format.
class CFrameScaler {
public:
    explicit CFrameScaler(QSize size) : m_size(size) {}

    void Resize(QSize size) { m_size = size; }
    /// Gives back the working memory until the next conversion.
    void Free() { m_unscaled = Bytes(); }

    bool ConvertYV12(MutableByteSpan target, ByteSpan source, QSize sourceSize);
    bool ConvertI420(MutableByteSpan target, ByteSpan source, QSize sourceSize);
    bool ConvertYUY2(MutableByteSpan target, ByteSpan source, QSize sourceSize);
    /// From 32 bits.
    bool ScaleRgb(MutableByteSpan target, ByteSpan source, QSize sourceSize);
    /// From 24 bits.
    bool ConvertRgbA(MutableByteSpan target, ByteSpan source, QSize sourceSize);
    /// From 16 bits, 5-6-5.
    bool ConvertRgbB(MutableByteSpan target, ByteSpan source, QSize sourceSize);

private:
    bool ConvertPlanar(MutableByteSpan target, ByteSpan source, QSize sourceSize, bool vFirst);
    bool ConvertDepth(MutableByteSpan target, ByteSpan source, QSize sourceSize, int bitCount);
    bool Convert(MutableByteSpan target, QSize sourceSize, const std::function<bool(Frame)>& toRgb32);

    QSize m_size;
    Bytes m_unscaled;
};
