#pragma once

#include "platform/base/Bytes.h"

#include <QImage>
#include <QString>

/// Draws one still frame of a movie file, without a window: the frame in the middle of its timeline.
class COffscreenFlash {
public:
    /// 24 or 32.
    explicit COffscreenFlash(int bitCount) : m_bitCount(bitCount) {}

    /// A packed bitmap: a 40-byte BITMAPINFOHEADER (bottom-up, uncompressed), then rows padded to 4 bytes. Empty
    /// when the file is no movie that can be played.
    Bytes Open(const QString& path, int width, int height);

    /// The same frame as a picture, the right way up.
    static QImage MiddleFrame(const QString& path, QSize size);
    /// The same for the bytes of a movie.
    static QImage MiddleFrameOf(QByteArray movie, QSize size);

private:
    int m_bitCount;
};
