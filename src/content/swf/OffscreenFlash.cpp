/*
 * Loads a movie into a FlashPlayer of its own, moves it to the middle frame and returns the
 * picture, or packs that picture behind a bitmap header. The player lives only as long as the
 * call, so nothing but the bit count is kept between calls.
 */
#include "content/swf/OffscreenFlash.h"

#include "content/frames/Frame.h"
#include "content/swf/FlashPlayer.h"

namespace {

QImage MiddleFrameOfPlayer(FlashPlayer& player)
{
    // Frames count from 0, so 10 of them give frame 5, the sixth, and a single one gives frame 0.
    player.GotoFrame(player.TotalFrames() / 2);
    return player.Picture();
}

} // namespace

QImage COffscreenFlash::MiddleFrame(const QString& path, QSize size)
{
    if (size.isEmpty())
        return {};
    FlashPlayer player(size);
    player.SetBackgroundColor(0);
    return player.LoadMovie(path) ? MiddleFrameOfPlayer(player) : QImage();
}

QImage COffscreenFlash::MiddleFrameOf(QByteArray movie, QSize size)
{
    if (size.isEmpty())
        return {};
    FlashPlayer player(size);
    player.SetBackgroundColor(0);
    return player.LoadMovieData(std::move(movie)) ? MiddleFrameOfPlayer(player) : QImage();
}

Bytes COffscreenFlash::Open(const QString& path, int width, int height)
{
    if (m_bitCount != 24 && m_bitCount != 32)
        return {};
    const QImage picture = MiddleFrame(path, QSize(width, height));
    if (picture.isNull())
        return {};
    const QImage rows = picture.convertToFormat(m_bitCount == 24 ? QImage::Format_BGR888 : QImage::Format_ARGB32);
    const BITMAPINFOHEADER header = RgbBitmapHeader(QSize(width, height), m_bitCount);
    const size_t pitch = DibPitch(width, m_bitCount);
    // Starts as zeros, so the padding that the row copies skip stays 0: 5 pixels of 24 bits fill
    // 15 of 16 bytes.
    Bytes block(sizeof header + header.biSizeImage, 0);
    std::memcpy(block.data(), &header, sizeof header);
    for (int y = 0; y < height; ++y)
        std::memcpy(block.data() + sizeof header + size_t(y) * pitch, rows.constScanLine(height - 1 - y),
                    size_t(width) * size_t(m_bitCount / 8));
    return block;
}
