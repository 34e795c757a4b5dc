#include "content/Pictures.h"

#include "platform/base/File.h"
#include "platform/base/Paths.h"
#include "util/frames/FrameCopy.h"

namespace {

constexpr int kPhotoQuality = 95;

struct Extension {
    const char* name; ///< Also what Qt calls the format.
    ImageFormat format;
};

using enum ImageFormat;
constexpr Extension kExtensions[] = {
    {"bmp", Bmp},  {"gif", Gif},   {"jpg", Jpeg}, {"jpeg", Jpeg}, {"png", Png},   {"ico", Ico},
    {"tif", Tiff}, {"tiff", Tiff}, {"tga", Tga},  {"pcx", Pcx},   {"wbmp", Wbmp}, {"wmf", Wmf},
    {"emf", Wmf},  {"jp2", Jp2},   {"j2k", Jp2},  {"jpc", Jpc},   {"j2c", Jpc},   {"pgx", Pgx},
    {"ppm", Pnm},  {"pnm", Pnm},   {"pgm", Pnm},  {"ras", Ras},   {"mng", Mng},   {"jng", Mng},
};

/// Null for `Unknown`.
const char* QtNameOf(ImageFormat format)
{
    const auto found = std::ranges::find(kExtensions, format, &Extension::format);
    return found != std::end(kExtensions) ? found->name : nullptr;
}

} // namespace

ImageFormat GetImageFormatFromExt(const QString& path)
{
    const QString extension = LowerCaseExtension(path).mid(1);
    const auto found =
        std::ranges::find_if(kExtensions, [&](const Extension& known) { return extension == known.name; });
    return found != std::end(kExtensions) ? found->format : Unknown;
}

Result<std::unique_ptr<PictureReader>> PictureReader::Open(const QString& path)
{
    const char* format = QtNameOf(GetImageFormatFromExt(path));
    if (!format)
        return Failure{VFW_E_UNKNOWN_FILE_TYPE};
    const Result<Bytes> contents = ReadWholeFile(path);
    if (!contents)
        return contents.Error();

    std::unique_ptr<PictureReader> reader(new PictureReader);
    reader->m_file.setData(ToByteArray(*contents));
    reader->m_file.open(QIODevice::ReadOnly);
    // Some formats have no signature, so the extension decides where the contents do not.
    const QByteArray detected = QImageReader::imageFormat(&reader->m_file);
    reader->m_file.seek(0);
    reader->m_reader.setFormat(detected.isEmpty() ? QByteArray(format) : detected);
    reader->m_reader.setDevice(&reader->m_file);
    return reader;
}

std::optional<PictureReader::Picture> PictureReader::Next()
{
    // An animation moves on as it is read; pages must be turned.
    const bool animated = m_reader.supportsAnimation();
    if (m_index > 0 &&
        !(animated ? m_reader.canRead() : m_index < m_reader.imageCount() && m_reader.jumpToImage(m_index)))
        return std::nullopt;
    ++m_index;
    QImage image = m_reader.read();
    if (image.isNull())
        return std::nullopt;
    return Picture{std::move(image), std::chrono::milliseconds(animated ? std::max(m_reader.nextImageDelay(), 0) : 0)};
}

QImage FrameToImage(ConstFrame frame, int bitCount)
{
    QImage image(frame.Size(), QImage::Format_BGR888);
    const Plane rows{image.bits(), int(image.bytesPerLine())};
    if (image.isNull() || !ConvertRgbDepth(frame.width, frame.height, rows, 24, frame.RowsFromTop(), bitCount))
        return {};
    return image;
}

HRESULT SaveImageFile(const QString& path, const QImage& image, ImageFormat format, int quality)
{
    QBuffer encoded;
    if (format == Unknown || !image.save(&encoded, QtNameOf(format), format == Jpeg ? quality : -1))
        return E_FAIL;
    return ReplaceFile(path, AsBytes(encoded.data()));
}

HRESULT SaveImageFileResized(const QString& path, const QImage& image, ImageFormat format, int quality, QSize size)
{
    return SaveImageFile(path, image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), format, quality);
}

HRESULT CreateBitmapFromPixels(const QString& path, ConstFrame frame, int bitCount)
{
    return SaveImageFile(path, FrameToImage(frame, bitCount), Jpeg, kPhotoQuality);
}
