#include "content/Pictures.h"

#include "platform/base/ByteReader.h"
#include "platform/base/File.h"
#include "platform/base/Paths.h"
#include "platform/stock/ffmpeg/PictureFormat.h"
#include "util/frames/FrameCopy.h"
#include "util/images/PictureLimits.h"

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

/// The codec for a format that Qt has no reader for, or null.
const AVCodec* FindPictureCodec(const QByteArray& qtName)
{
    constexpr std::pair<ImageFormat, AVCodecID> kCodecs[] = {{Pcx, AV_CODEC_ID_PCX},
                                                             {Jp2, AV_CODEC_ID_JPEG2000},
                                                             {Jpc, AV_CODEC_ID_JPEG2000},
                                                             {Pgx, AV_CODEC_ID_PGX},
                                                             {Ras, AV_CODEC_ID_SUNRAST}};
    for (const auto& [format, codec] : kCodecs) {
        if (qtName == QtNameOf(format))
            return avcodec_find_decoder(codec);
    }
    return nullptr;
}

QImage ImageOf(const AVFrame& frame)
{
    // With a spare row, since the converter may write a vector's length past the last.
    const QSize size(frame.width, frame.height);
    QImage image(size + QSize(0, 1), QImage::Format_ARGB32);
    const ffmpeg::PictureView rows{AV_PIX_FMT_BGRA, size, {image.bits()}, {int(image.bytesPerLine())}};
    if (image.isNull() || Failed(ffmpeg::PictureConverter().Convert(ffmpeg::PictureView::Of(frame), rows)))
        return {};
    return image.copy({QPoint(), size});
}

/// Null for a damaged file, and for a picture that is larger than Qt's own readers allow.
QImage DecodePicture(const AVCodec& codec, const QByteArray& file)
{
    ffmpeg::SilenceLog();
    const ffmpeg::Owned<AVCodecContext> decoder(avcodec_alloc_context3(&codec));
    const ffmpeg::Owned<AVPacket> packet(av_packet_alloc());
    const ffmpeg::Owned<AVFrame> frame(av_frame_alloc());
    decoder->max_pixels = (int64_t(QImageReader::allocationLimit()) << 20) / kFramePixelBytes;
    if (file.isEmpty() || !std::in_range<int>(file.size()) || av_new_packet(packet.get(), int(file.size())) < 0)
        return {};
    std::copy_n(file.constData(), file.size(), packet->data);
    const bool decoded = avcodec_open2(decoder.get(), &codec, nullptr) == 0 &&
                         avcodec_send_packet(decoder.get(), packet.get()) == 0 &&
                         avcodec_receive_frame(decoder.get(), frame.get()) == 0;
    return decoded ? ImageOf(*frame) : QImage();
}

void SkipGifPalette(ByteReader& in, uint8_t flags)
{
    constexpr uint8_t kHasPalette = 0x80;
    if (flags & kHasPalette)
        in.Skip(3 * (2 << (flags & 7)));
}

struct GifLayout {
    std::vector<std::chrono::milliseconds> delays; ///< Each frame's, as the file has it, since Qt lengthens short ones.
    QSize screen;                                  ///< The logical screen that the frames are drawn on.
    QSize frames;                                  ///< What the frames reach, from the top left corner.
};

/// Walks the blocks whatever the signature says, as the toolkit's decoder does once the extension has chosen it.
GifLayout ReadGifLayout(ByteSpan file)
{
    constexpr uint8_t kExtension = '!';
    constexpr uint8_t kImage = ',';
    constexpr uint8_t kGraphicControl = 0xF9;

    ByteReader in(file);
    in.Skip(6); // The signature.
    GifLayout layout;
    const int screenWidth = in.U16LE();
    layout.screen = QSize(screenWidth, in.U16LE());
    const uint8_t flags = in.U8();
    in.Skip(2); // The background and the aspect ratio.
    SkipGifPalette(in, flags);

    int hundredths = 0;
    for (uint8_t block = in.U8(); block == kExtension || block == kImage; block = in.U8()) {
        if (block == kImage) {
            const int left = in.U16LE();
            const int top = in.U16LE();
            const int width = in.U16LE();
            const int height = in.U16LE();
            layout.frames = layout.frames.expandedTo(QSize(left + width, top + height));
            SkipGifPalette(in, in.U8());
            in.Skip(1); // The code size.
            layout.delays.emplace_back(std::exchange(hundredths, 0) * 10);
        } else if (in.U8() == kGraphicControl) {
            ByteReader control(in.Take(in.U8()));
            control.Skip(1); // The flags.
            hundredths = control.U16LE();
        }
        while (const uint8_t length = in.U8())
            in.Skip(length);
    }
    return layout;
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
    if (HasChunkLongerThanItsFile(*contents))
        return Failure{VFW_E_INVALID_FILE_FORMAT};

    std::unique_ptr<PictureReader> reader(new PictureReader);
    reader->m_file.setData(ToByteArray(*contents));
    reader->m_file.open(QIODevice::ReadOnly);
    // Some formats have no signature, so the extension decides where the contents do not.
    const QByteArray detected = QImageReader::imageFormat(&reader->m_file);
    reader->m_file.seek(0);
    reader->m_format = detected.isEmpty() ? QByteArray(format) : detected;
    reader->m_reader.setFormat(reader->m_format);
    reader->m_reader.setDevice(&reader->m_file);
    // An animation moves on as it is read. Pages must be turned, and can only be counted before the first is read.
    if (!reader->m_reader.supportsAnimation())
        reader->m_pageCount = reader->m_reader.imageCount();
    QSize claimed = reader->m_reader.size();
    if (reader->m_format == "gif") {
        GifLayout layout = ReadGifLayout(*contents);
        reader->m_gifDelays = std::move(layout.delays);
        // A screen of no size takes the size of the frames.
        claimed = layout.screen.isEmpty() ? layout.frames : layout.screen.expandedTo(layout.frames);
    }
    if (!IsWithinPictureLimit(claimed))
        return Failure{VFW_E_INVALID_FILE_FORMAT};
    return reader;
}

QSize PictureReader::Size() const
{
    // Qt gives a GIF's first frame, but draws every frame on the logical screen, whose size comes first.
    if (m_format == "gif") {
        ByteReader in(AsBytes(m_file.data()));
        in.Skip(6);
        const int width = in.U16LE();
        const int height = in.U16LE();
        return in.Overrun() ? QSize() : QSize(width, height);
    }
    return m_reader.size();
}

bool PictureReader::Advance()
{
    return m_pageCount ? m_index < *m_pageCount && m_reader.jumpToImage(m_index) : m_reader.canRead();
}

std::optional<PictureReader::Picture> PictureReader::Next()
{
    QImage image;
    if (const AVCodec* codec = FindPictureCodec(m_format))
        image = m_index == 0 ? DecodePicture(*codec, m_file.data()) : QImage();
    else if (m_index == 0 || Advance())
        image = m_reader.read();
    if (image.isNull())
        return std::nullopt;
    const size_t index = m_index++;
    const std::chrono::milliseconds delay(std::max(m_reader.nextImageDelay(), 0));
    return Picture{std::move(image), index < m_gifDelays.size() ? m_gifDelays[index] : delay};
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
