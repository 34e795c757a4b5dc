/*
 * Each source format is checked for length, unpacked to 32-bit pixels and, where its size differs
 * from the scaler's own, stretched bilinearly. The public converters differ only in the layout
 * they describe and meet in `Convert`, which picks the direct or the two-step path. The source is
 * checked before `Convert` runs, so the work buffer is sized only from a picture known to be
 * there.
 */
#include "content/frames/FrameScaler.h"

#include "content/frames/Scaling.h"
#include "util/frames/FrameConvert.h"
#include "util/frames/FrameCopy.h"

namespace {

bool Holds(ByteSpan buffer, QSize size, int64_t rowBytes)
{
    // Dividing the buffer by the height, rather than multiplying the row up, keeps huge sizes from
    // overflowing; rounding down loses nothing, as the row length is whole.
    return !size.isEmpty() && rowBytes <= int64_t(buffer.size()) / size.height();
}

bool HoldsBitmap(ByteSpan buffer, QSize size, int bitCount)
{
    return Holds(buffer, size, DibPitch(size.width(), bitCount));
}

} // namespace

bool CFrameScaler::ConvertYV12(MutableByteSpan target, ByteSpan source, QSize sourceSize)
{
    return ConvertPlanar(target, source, sourceSize, true);
}

bool CFrameScaler::ConvertI420(MutableByteSpan target, ByteSpan source, QSize sourceSize)
{
    return ConvertPlanar(target, source, sourceSize, false);
}

bool CFrameScaler::ConvertYUY2(MutableByteSpan target, ByteSpan source, QSize sourceSize)
{
    return HoldsBitmap(source, sourceSize, 16) && Convert(target, sourceSize, [&](Frame rgb) {
               const ConstPlane rows = ConstFrame::Packed(source.data(), sourceSize, 16).Rows();
               // YUV comes top row first while frames keep the bottom row first, so the target is
               // walked from its top.
               return ConvertYuy2ToRgb(rgb.width, rgb.height, rgb.RowsFromTop(), 32, rows);
           });
}

bool CFrameScaler::ScaleRgb(MutableByteSpan target, ByteSpan source, QSize sourceSize)
{
    if (!HoldsBitmap(source, sourceSize, 32) || !HoldsBitmap(target, m_size, 32))
        return false;
    ScaleBilinear(Frame::Packed(target.data(), m_size), ConstFrame::Packed(source.data(), sourceSize));
    return true;
}

bool CFrameScaler::ConvertRgbA(MutableByteSpan target, ByteSpan source, QSize sourceSize)
{
    return ConvertDepth(target, source, sourceSize, 24);
}

bool CFrameScaler::ConvertRgbB(MutableByteSpan target, ByteSpan source, QSize sourceSize)
{
    return ConvertDepth(target, source, sourceSize, 16);
}

bool CFrameScaler::ConvertPlanar(MutableByteSpan target, ByteSpan source, QSize sourceSize, bool vFirst)
{
    // A quarter-size pair of colour planes adds half a byte per pixel. At 640x480, luma takes
    // 307200 bytes, the second plane starts there, the third at 384000, and the end is 460800.
    return Holds(source, sourceSize, int64_t(sourceSize.width()) * 3 / 2) &&
           Convert(target, sourceSize, [&](Frame rgb) {
               const size_t lumaBytes = size_t(rgb.width) * rgb.height;
               ConstPlanar420 planes{source.data(), source.data() + lumaBytes, source.data() + lumaBytes * 5 / 4,
                                     rgb.width};
               if (vFirst)
                   std::swap(planes.u, planes.v);
               return ConvertPlanar420ToRgb(rgb.width, rgb.height, rgb.RowsFromTop(), 32, planes);
           });
}

bool CFrameScaler::ConvertDepth(MutableByteSpan target, ByteSpan source, QSize sourceSize, int bitCount)
{
    return HoldsBitmap(source, sourceSize, bitCount) && Convert(target, sourceSize, [&](Frame rgb) {
               const ConstPlane rows = ConstFrame::Packed(source.data(), sourceSize, bitCount).Rows();
               // Both sides are bottom-up here, so the rows go across in stored order.
               return ConvertRgbDepth(rgb.width, rgb.height, rgb.Rows(), 32, rows, bitCount);
           });
}

bool CFrameScaler::Convert(MutableByteSpan target, QSize sourceSize, const std::function<bool(Frame)>& toRgb32)
{
    // With equal sizes the target is written directly, so its length must be checked first; on the
    // other path `ScaleRgb` checks it.
    if (sourceSize == m_size)
        return HoldsBitmap(target, m_size, 32) && toRgb32(Frame::Packed(target.data(), m_size));
    m_unscaled.resize(size_t(sourceSize.width()) * sourceSize.height() * kFramePixelBytes);
    return toRgb32(Frame::Packed(m_unscaled.data(), sourceSize)) && ScaleRgb(target, m_unscaled, sourceSize);
}
