#pragma once

// Picture files, on any thread.

#include "content/frames/Frame.h"
#include "platform/base/Result.h"

#include <QBuffer>
#include <QImageReader>

enum class ImageFormat {
    Unknown = 0,
    Bmp,
    Gif,
    Jpeg,
    Png,
    Ico,
    Tiff,
    Tga,
    Pcx,
    Wbmp,
    Wmf,
    Jp2,
    Jpc,
    Pgx,
    Pnm,
    Ras,
    Mng = 17,
};

ImageFormat GetImageFormatFromExt(const QString& path);

/// Decodes the frames or pages of a picture file one after another. It reads in-memory files too.
class PictureReader {
public:
    struct Picture {
        QImage image;
        std::chrono::milliseconds delay; ///< 0 when the file gives none.
    };

    /// Fails for an extension that names no picture format, and for a file that cannot be read.
    static Result<std::unique_ptr<PictureReader>> Open(const QString& path);

    /// Empty after the last frame, and for one that is damaged.
    std::optional<Picture> Next();
    /// The size that the file gives its pictures, before any is decoded; invalid when it gives none.
    QSize Size() const;

private:
    PictureReader() = default;
    bool Advance();

    QBuffer m_file;
    QByteArray m_format; ///< As Qt names it.
    QImageReader m_reader;
    int m_index = 0;
    std::optional<int> m_pageCount; ///< Empty for an animation.
    std::vector<std::chrono::milliseconds> m_gifDelays;
};

/// An opaque copy, the right way up.
QImage FrameToImage(ConstFrame frame, int bitCount = 32);

/// `quality`, from 0 to 100, is for JPEG.
HRESULT SaveImageFile(const QString& path, const QImage& image, ImageFormat format, int quality);
HRESULT SaveImageFileResized(const QString& path, const QImage& image, ImageFormat format, int quality, QSize size);
/// Saves a frame of 24 or 32 bits as a photo, in JPEG.
HRESULT CreateBitmapFromPixels(const QString& path, ConstFrame frame, int bitCount = 32);
